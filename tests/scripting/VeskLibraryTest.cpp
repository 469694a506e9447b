/*
 * Tests VeskLibrary against the simulator set up by ScriptingTest. A refresh lists the served
 * bundles and downloads only the switched-on ones, each once; downloads that fail or are not
 * indicators are recorded as failures, and replies arriving after sign-out are dropped.
 * Per-indicator state (on, hidden, inputs, plot colours) is saved to the settings file and read
 * back by makeLibrary. ComputeTest opens indicator A, then runs calculations off the window's
 * thread and checks which results are installed when runs are repeated, superseded or take too
 * long. The last tests call VeskChartHandle directly for colour parsing, input checks and the
 * bound on a calculation's reply.
 */
#include "ScriptingTestSupport.h"
#include "support/RoundTrip.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <functional>

namespace velmo::test {
namespace {

// The QString forms of the ids "ind-a" and "ind-b" passed to serve.
const QString kA = QStringLiteral("ind-a");
const QString kB = QStringLiteral("ind-b");

TEST_F(ScriptingTest, RefreshWithoutTransportSendsNothing)
{
    // With no transport a refresh sends no listing request and reports no error.
    library->setTransport(nullptr);
    refresh();
    EXPECT_EQ(sim.requestCount("/client/bots"), 0u);
    EXPECT_FALSE(library->error());
}

TEST_F(ScriptingTest, RefreshOpensOnlySwitchedOnBundlesOnce)
{
    serve("ind-a", "Alpha", closeAndSpread().bytes());
    serve("ind-b", "Beta", closeAndSpread().bytes());
    library->setOn(kA, true); // its own opening runs later, after this refresh's
    refresh();
    EXPECT_EQ(library->bundles().size(), 2u);
    EXPECT_EQ(library->total(), 2);
    // B is listed but switched off, so its bytes are never requested.
    EXPECT_EQ(downloads("ind-a"), 1u);
    EXPECT_EQ(downloads("ind-b"), 0u);
    ASSERT_EQ(library->plotSpecs().value(kA).size(), 2u);
    EXPECT_EQ(library->plotSpecs().value(kA)[1].panel, QStringLiteral("Osc"));
    // The listing request asks only for bundles of the indicator kind.
    EXPECT_EQ(sim.lastRequest("/client/bots")->query.find("kind=indicator") != std::string::npos, true);

    // The switch's own task and two refreshes at once: still one download.
    // A zero timer set now fires after the switch's own, which has then started.
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 30000));
    // A further refresh and then two overlapping ones; the download count staying at 1 shows that
    // an opened bundle is not fetched again.
    finish(library->refresh());
    auto first = library->refresh();
    auto second = library->refresh();
    finish(std::move(first));
    finish(std::move(second));
    EXPECT_EQ(downloads("ind-a"), 1u);
    EXPECT_TRUE(library->loading().isEmpty());
    EXPECT_TRUE(library->failures().isEmpty());
}

TEST_F(ScriptingTest, ConcurrentRefreshesDownloadEachIndicatorOnce)
{
    serve("ind-a", "Alpha", closeAndSpread().bytes());
    library->setOn(kA, true);
    // Both refreshes are started before either is awaited.
    auto first = library->refresh();
    auto second = library->refresh();
    finish(std::move(first));
    finish(std::move(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->loading().isEmpty(); }, 30000));
    ASSERT_TRUE(velmo::test::roundTrip(sim));
    EXPECT_EQ(downloads("ind-a"), 1u);
}

TEST_F(ScriptingTest, BytesThatAreNoIndicatorRecordTheirFailureAndAreNotFetchedAgain)
{
    Indicator bot = closeAndSpread();
    // A valid indicator with its magic changed gets the same message as four bytes of garbage.
    bot.spec.magic = "VLB1";
    const velmo::bundlewriter::Bytes garbage{'n', 'o', 'p', 'e'};
    serve("ind-a", "Alpha", garbage);
    serve("ind-b", "Beta", bot.bytes());
    library->setOn(kA, true);
    library->setOn(kB, true);
    refresh();
    const QString message = QStringLiteral("That file is not an indicator this chart can draw.");
    EXPECT_EQ(library->failures().value(kA), message);
    EXPECT_EQ(library->failures().value(kB), message);
    // A recorded failure is not retried by a refresh: still one download.
    refresh();
    EXPECT_EQ(downloads("ind-a"), 1u);
    // Off and on again clears the failure and tries once more.
    library->setOn(kA, false);
    EXPECT_FALSE(library->failures().contains(kA));
    library->setOn(kA, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return library->failures().contains(kA); }, 30000));
    EXPECT_EQ(downloads("ind-a"), 2u);
}

TEST_F(ScriptingTest, FailedListingKeepsTheLastOneUntilTheNextSucceeds)
{
    serve("ind-a", "Alpha", closeAndSpread().bytes());
    refresh();
    // The listing fails with status 500: error() is set, yet the previous listing stays until a
    // later one succeeds.
    sim.setFault("/client/bots", status(500));
    refresh();
    ASSERT_TRUE(library->error());
    EXPECT_EQ(library->bundles().size(), 1u);
    sim.clearFaults();
    refresh();
    EXPECT_FALSE(library->error());
}

TEST_F(ScriptingTest, FailedDownloadIsRecorded)
{
    serve("ind-a", "Alpha", closeAndSpread().bytes());
    // A 500 on the download records a failure for A and leaves nothing loading.
    sim.setFault("/client/bots/ind-a/bytes", status(500));
    library->setOn(kA, true);
    refresh();
    EXPECT_TRUE(library->failures().contains(kA));
    EXPECT_TRUE(library->loading().isEmpty());
}

TEST_F(ScriptingTest, OversizedDownloadIsRefused)
{
    // One byte past kMaxBundleBytes gives the size message rather than the not-an-indicator one.
    velmo::bundlewriter::Bytes huge(VeskLibrary::kMaxBundleBytes + 1, 0);
    serve("ind-a", "Alpha", huge);
    library->setOn(kA, true);
    refresh();
    EXPECT_EQ(library->failures().value(kA), QStringLiteral("That file is too large to be an indicator."));
}

TEST_F(ScriptingTest, DownloadEndingAfterSwitchOffKeepsNothing)
{
    serve("ind-a", "Alpha", closeAndSpread().bytes());
    // The 150 ms delay keeps the download in flight while A is switched off.
    sim.setFault("/client/bots/ind-a/bytes", delay(150));
    library->setOn(kA, true);
    auto refreshing = library->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads("ind-a") == 1; }, 30000)); // under way
    library->setOn(kA, false);
    finish(std::move(refreshing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->loading().isEmpty(); }, 30000));
    ASSERT_TRUE(velmo::test::roundTrip(sim));
    library->setOn(kA, true); // active again, but its opening has not run yet
    // No plots and no failures after this compute show that the late download was not kept.
    library->compute(candles(10), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
    EXPECT_TRUE(library->plots().isEmpty());
    EXPECT_TRUE(library->failures().isEmpty());
}

// A listing or a download sent in one session and answered after it ended (sign-out
// hands the transport back) is dropped: nothing of it is listed or opened.
TEST_F(ScriptingTest, RepliesOfAnEndedSessionAreDropped)
{
    struct Row {
        const char* name;
        std::string path;
    };
    const Row rows[] = {{"listing", "/client/bots"}, {"download", "/client/bots/ind-a/bytes"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        served = json::array();
        serve("ind-a", "Alpha", closeAndSpread().bytes());
        // The stored state switches A on, so the new library opens A during its refresh.
        defaults->setData(QString::fromLatin1(VeskLibrary::kStateKey),
                          R"({"ind-a":{"on":true,"hidden":false,"inputs":"{}"}})");
        makeLibrary();
        const std::size_t sent = sim.requestCount(r.path);
        // The reply on this row's path is held until sign-out has happened.
        sim.holdReplies(r.path);
        auto refreshing = library->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount(r.path) == sent + 1; }, 30000));
        library->setTransport(nullptr);
        sim.releaseReplies(r.path);
        finish(std::move(refreshing));
        ASSERT_TRUE(QTest::qWaitFor([&] { return library->loading().isEmpty(); }, 30000));
        // In the listing row nothing is listed; in the download row the listing came back before
        // sign-out, so A is listed but not opened.
        EXPECT_EQ(library->bundles().empty(), std::string(r.name) == "listing");
        EXPECT_TRUE(library->plotSpecs().isEmpty());
        EXPECT_TRUE(library->failures().isEmpty());
        EXPECT_FALSE(library->error());
        library->compute(candles(5), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
        EXPECT_FALSE(library->calculating()); // nothing was opened
        // The transport is restored for the next row.
        library->setTransport(&*transport);
    }
}

TEST_F(ScriptingTest, RefusedStoredInputsLeaveTheIndicatorOpen)
{
    serve("ind-a", "Alpha", closeAndSpread().bytes());
    // The stored inputs are not valid JSON: a failure is recorded, yet the plots are still
    // declared.
    defaults->setData(QString::fromLatin1(VeskLibrary::kStateKey),
                      R"({"ind-a":{"on":true,"hidden":false,"inputs":"{not json"}})");
    makeLibrary();
    refresh();
    EXPECT_FALSE(library->failures().value(kA).isEmpty());
    EXPECT_EQ(library->plotSpecs().value(kA).size(), 2u);
    library->compute(candles(5), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->calculating(); }, 30'000));
    EXPECT_EQ(library->plots().value(kA).size(), 2u);
    // A successful calculation clears A's failure.
    EXPECT_FALSE(library->failures().contains(kA));
}

TEST_F(ScriptingTest, DeclarationReadsInputsAndPlotsWithTheirDefaults)
{
    Indicator indicator = closeAndSpread();
    // Worked reading: min given as the text "1" is dropped while max 200 is kept; "mode" has no
    // type and reads as "text", its option 2.5 gets "2.5" as both value and label; "broken" holds
    // a non-object option 3, so all its options are dropped.
    indicator.spec.schema = R"({"inputs":[)"
                            R"({"name":"length","type":"int","default":14,"min":"1","max":200,"step":1},)"
                            R"({"name":"mode","options":[{"value":2.5},{"value":"x","label":"Ex"}]},)"
                            R"({"name":"broken","options":[{"value":"a"},3]}]})";
    indicator.spec.image.plots[0].title = "";
    serve("ind-a", "Alpha", indicator.bytes());
    library->setOn(kA, true);
    refresh();
    const auto inputs = library->schemas().value(kA);
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].label, QStringLiteral("length"));
    EXPECT_EQ(inputs[0].type, QStringLiteral("int"));
    EXPECT_FALSE(inputs[0].min);
    EXPECT_EQ(inputs[0].max, 200.0);
    EXPECT_EQ(*inputs[0].defaultValue, VeskJson(14));
    EXPECT_EQ(inputs[1].type, QStringLiteral("text"));
    ASSERT_EQ(inputs[1].options.size(), 2u);
    EXPECT_EQ(inputs[1].options[0], (VeskLibrary::Option{QStringLiteral("2.5"), QStringLiteral("2.5")}));
    EXPECT_EQ(inputs[1].options[1], (VeskLibrary::Option{QStringLiteral("x"), QStringLiteral("Ex")}));
    EXPECT_TRUE(inputs[2].options.empty());
    const auto plots = library->plotSpecs().value(kA);
    // An empty plot title stays empty; it is not replaced by another name.
    EXPECT_EQ(plots[0].title, QString());
    EXPECT_EQ(plots[1].title, QStringLiteral("Body"));

    EXPECT_EQ(library->inputValue(kA, QStringLiteral("length")), VeskJson(14));
    library->setInput(kA, QStringLiteral("length"), VeskJson(20));
    EXPECT_EQ(library->inputValue(kA, QStringLiteral("length")), VeskJson(20));
    // Clearing the input with nullopt brings back its default, 14.
    library->setInput(kA, QStringLiteral("length"), std::nullopt);
    EXPECT_EQ(library->inputValue(kA, QStringLiteral("length")), VeskJson(14));
}

TEST_F(ScriptingTest, StateRoundTripsThroughTheSettingsFolder)
{
    library->setOn(kA, true);
    library->toggleHidden(kA);
    library->setInput(kA, QStringLiteral("length"), VeskJson(20));
    library->setInput(kA, QStringLiteral("abc"), VeskJson("x"));
    // The colour is read back as 0xFF0000: the top byte is not kept.
    library->setPlotColor(kA, 2, 0xFFFF0000u);
    library->toggleHidden(kB); // no entry yet: off and hidden
    makeLibrary();
    const VeskLibrary::Entry a = library->entries().value(kA);
    EXPECT_TRUE(a.on);
    EXPECT_TRUE(a.hidden);
    // Inputs are written in the order they were set, length before abc.
    EXPECT_EQ(a.inputs, QStringLiteral(R"({"length":20,"abc":"x"})"));
    EXPECT_EQ(library->plotColor(kA, 2), 0xFF0000u);
    EXPECT_FALSE(library->plotColor(kA, 1));
    EXPECT_FALSE(library->entries().value(kB).on);
    EXPECT_TRUE(library->entries().value(kB).hidden);

    // Switching off also clears hidden.
    library->setOn(kA, false);
    EXPECT_FALSE(library->entries().value(kA).hidden);
    library->resetSettings(kA);
    EXPECT_EQ(library->entries().value(kA).inputs, QStringLiteral("{}"));
    EXPECT_FALSE(library->entries().value(kA).colors);
    library->forget(kA);
    // Forgetting an id that has no entry leaves nothing behind.
    library->forget(QStringLiteral("never"));
    makeLibrary();
    EXPECT_FALSE(library->entries().contains(kA));
    EXPECT_FALSE(library->entries().contains(QStringLiteral("never")));
}

TEST_F(ScriptingTest, OneMalformedStoredEntryCostsOnlyItself)
{
    // Worked reading: ind-a carries an unknown key and null colors and is kept with both dropped;
    // ind-b lacks "hidden" and is dropped; ind-c's colour is 2^32, one past the largest 32-bit
    // value, and is dropped.
    const QByteArray stored = R"({"ind-a":{"on":true,"hidden":false,"inputs":"{}","colors":null,"extra":1},)"
                              R"("ind-b":{"on":true,"inputs":"{}"},)"
                              R"("ind-c":{"on":true,"hidden":false,"inputs":"{}","colors":{"0":4294967296}}})";
    const QString key = QString::fromLatin1(VeskLibrary::kStateKey);
    defaults->setData(key, stored);
    makeLibrary();
    EXPECT_EQ(library->entries().size(), 1);
    EXPECT_TRUE(library->entries().value(kA).on);
    EXPECT_FALSE(library->entries().value(kA).colors);
    // The first save keeps the stored text as it was under the ".unreadable" key and writes only
    // what was read.
    library->toggleHidden(kA);
    EXPECT_EQ(defaults->data(key + QStringLiteral(".unreadable")), stored);
    const QByteArray saved = defaults->data(key).value_or(QByteArray());
    EXPECT_FALSE(saved.contains("extra"));
    EXPECT_FALSE(saved.contains("colors"));

    defaults->setData(key, "not json");
    makeLibrary();
    EXPECT_TRUE(library->entries().isEmpty());

    // Nesting past the depth limit makes the whole stored value unreadable.
    defaults->setData(key, R"({"ind-a":{"on":true,"hidden":false,"inputs":"{}","x":)" + QByteArray(300, '[')
                               + QByteArray(300, ']') + "}}");
    makeLibrary();
    EXPECT_TRUE(library->entries().isEmpty());
}

TEST_F(ScriptingTest, ActiveListsKnownSwitchedOnBundlesByName)
{
    serve("c", "Cedar", closeAndSpread().bytes());
    serve("a", "ash", closeAndSpread().bytes());
    serve("b", "Birch", closeAndSpread().bytes());
    for (const char* id : {"a", "b", "c", "unknown"})
        library->setOn(QString::fromLatin1(id), true);
    EXPECT_TRUE(library->active().empty()); // nothing listed yet
    refresh();
    std::vector<QString> names;
    for (const BotBundle& bundle : library->active())
        names.push_back(bundle.name);
    // Switched-on bundles are sorted by name regardless of case, and "unknown", which was never
    // listed, is left out.
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("ash"), QStringLiteral("Birch"), QStringLiteral("Cedar")}));
}

class ComputeTest : public ScriptingTest {
protected:
    void openA(const Indicator& indicator = closeAndSpread())
    {
        // Each open is asserted to cost exactly one new download.
        const std::size_t before = downloads("ind-a");
        serve("ind-a", "Alpha", indicator.bytes());
        library->setOn(kA, true);
        refresh();
        ASSERT_EQ(downloads("ind-a"), before + 1);
    }
    // The last value of A's first plot, each time the library installs its plots.
    void collectInstalled(std::vector<double>& installed)
    {
        // Records the last value of A's first plot each time plotsChanged fires with plots for A.
        QObject::connect(library.get(), &VeskLibrary::plotsChanged, library.get(), [this, &installed] {
            const auto plots = library->plots().value(kA);
            if (!plots.empty())
                installed.push_back(plots[0].values.back());
        });
    }
    // Starts the calculations and waits for them to end.
    void compute(const std::vector<Candle>& list)
    {
        library->compute(list, QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !library->calculating(); }, 30'000));
    }
};

TEST_F(ComputeTest, RunsOnlyWhenTheSignatureChanges)
{
    openA();
    QSignalSpy plots(library.get(), &VeskLibrary::plotsChanged);
    // An empty candle list runs nothing; the counts then go 1, 1, 2, 3 as candles, the same
    // candles, a changed last close and a changed input follow.
    compute({});
    EXPECT_EQ(plots.count(), 0);
    std::vector<Candle> list = candles(10);
    compute(list);
    EXPECT_EQ(plots.count(), 1);
    const auto computed = library->plots().value(kA);
    ASSERT_EQ(computed.size(), 2u);
    EXPECT_EQ(computed[0].id, QStringLiteral("ind-a#0"));
    EXPECT_EQ(computed[1].style, QStringLiteral("histogram"));
    EXPECT_DOUBLE_EQ(computed[0].values[9], list[9].c);
    compute(list);
    EXPECT_EQ(plots.count(), 1); // same signature: nothing ran
    list.back().c += 0.0001;
    compute(list);
    EXPECT_EQ(plots.count(), 2);
    library->setInput(kA, QStringLiteral("x"), VeskJson(1));
    compute(list);
    EXPECT_EQ(plots.count(), 3);
}

TEST_F(ComputeTest, ViewsSplitOverlayAndPanesWithOverridesAndHiding)
{
    openA();
    compute(candles(10));
    // The top byte of 0xAB00FF00 is ignored, so the Body plot draws as pure green.
    library->setPlotColor(kA, 1, 0xAB00FF00u);
    // Close declares no panel and goes over the price; Body goes to the group "ind-a|Osc".
    const auto overlay = library->overlayPlots();
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay[0].title, QStringLiteral("Close"));
    const auto groups = library->panelGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("ind-a|Osc"));
    EXPECT_EQ(groups[0].plots[0].color, QColor(0, 255, 0));
    library->toggleHidden(kA);
    EXPECT_TRUE(library->overlayPlots().empty());
    EXPECT_TRUE(library->panelGroups().empty());
}

TEST_F(ComputeTest, PanelGroupsFollowFirstAppearance)
{
    Indicator indicator;
    // Panels A, B, A: groups follow first appearance, so A collects plots 0 and 2.
    for (const char* panel : {"A", "B", "A"}) {
        indicator.plot(panel, {callHost("close", 0)});
        indicator.spec.image.plots.back().panel = panel;
    }
    openA(indicator);
    compute(candles(4));
    const auto groups = library->panelGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, QStringLiteral("ind-a|A"));
    EXPECT_EQ(groups[0].plots.size(), 2u);
    EXPECT_EQ(groups[0].plots[1].id, QStringLiteral("ind-a#2"));
    EXPECT_EQ(groups[1].name, QStringLiteral("ind-a|B"));
}

TEST_F(ComputeTest, ScriptOutOfStepsShowsItsErrorAndIsNotRetriedForTheSameCandles)
{
    // Jump -1 jumps to itself, so the handler loops until its step budget runs out.
    openA(endless());
    const auto list = candles(10);
    compute(list);
    EXPECT_TRUE(library->plots().isEmpty());
    EXPECT_TRUE(library->failures().value(kA).contains(QStringLiteral("more steps")));
    // Running the same candles again changes no failure.
    QSignalSpy failures(library.get(), &VeskLibrary::failuresChanged);
    compute(list);
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(library->overlayPlots().empty());
}

// A bundle whose every step is slow (it grows the stack and turns it into map keys) runs
// off the window's thread: events keep being handled while it runs, and it ends with the
// wall-time error of its manifest in place of its plots.
TEST_F(ComputeTest, ASlowCalculationKeepsTheWindowResponsiveAndEndsWithItsTimeError)
{
    Indicator hostile = closeAndSpread();
    hostile.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"wallMs":300}})";
    // The loop's Jump -4 returns to StoreLocal, so the four ops repeat until the 300 ms wall time
    // ends them.
    hostile.handler("onCalculate", {op("StoreLocal", 60'000), op("MakeMap", 65'535), op("Pop"), op("Jump", -4)});
    openA(hostile);
    int ticks = 0;
    QTimer ticker;
    // Ticks counted while calculating prove that the window's event loop kept running during the
    // calculation.
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ticks += library->calculating() ? 1 : 0; });
    ticker.start(10);
    library->compute(candles(10), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
    EXPECT_TRUE(library->calculating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->calculating(); }, 30'000));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(library->failures().value(kA), QStringLiteral("This event took longer than it is allowed"));
    EXPECT_TRUE(library->plots().isEmpty());
}

// Inputs changed while a calculation runs wait for it, and its result (computed over the
// old inputs) is dropped for the run that follows.
TEST_F(ComputeTest, InputsChangedDuringACalculationApplyToTheNextOne)
{
    openA();
    QSignalSpy plots(library.get(), &VeskLibrary::plotsChanged);
    library->compute(candles(10), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
    ASSERT_TRUE(library->calculating());
    // The input changes while the first run is still going.
    library->setInput(kA, QStringLiteral("x"), VeskJson(1));
    compute(candles(10));  // queued behind the running one
    EXPECT_EQ(plots.count(), 1);
    EXPECT_EQ(library->plots().value(kA).size(), 2u);
    EXPECT_TRUE(library->failures().isEmpty());
}

// Switched off while calculating: nothing it computed is kept.
TEST_F(ComputeTest, ACalculationEndingAfterSwitchOffKeepsNothing)
{
    openA();
    library->compute(candles(10), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
    ASSERT_TRUE(library->calculating());
    // Switching A off while its run is going.
    library->setOn(kA, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->calculating(); }, 30'000));
    EXPECT_TRUE(library->plots().isEmpty());
    EXPECT_TRUE(library->failures().isEmpty());
}

// An indicator whose onCalculate goes on for its whole minute unless it is stopped.
Indicator endlessForAMinute()
{
    Indicator indicator = closeAndSpread();
    // The 60,000 ms wall time is the minute the run would last if not stopped.
    indicator.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"wallMs":60000}})";
    indicator.handler("onCalculate", {op("StoreLocal", 60'000), op("MakeMap", 65'535), op("Pop"), op("Jump", -4)});
    return indicator;
}

// One that takes a while and then succeeds: its plots are the closes.
Indicator slowButDone()
{
    Indicator indicator;
    indicator.plot("Close", {callHost("close", 0)});
    std::vector<velmo::bundlewriter::OpSpec> code;
    // Twenty rounds of the slow ops with no jump back, so the handler ends and the close plot is
    // computed.
    for (int i = 0; i < 20; ++i) {
        for (auto o : {op("StoreLocal", 60'000), op("MakeMap", 65'535), op("Pop")})
            code.push_back(o);
    }
    indicator.handler("onCalculate", std::move(code));
    return indicator;
}

// A run nobody wants any more ends at once, not when its wall time runs out, and leaves
// nothing behind: switched off, or its session gone (sign-out hands the transport back).
TEST_F(ComputeTest, ASupersededRunEndsAtOnceAndLeavesNothing)
{
    struct Row {
        const char* name;
        std::function<void(VeskLibrary&)> supersede;
    };
    // Each row supersedes the run in one way; makeLibrary gives each row a fresh library.
    const Row rows[] = {
        {"switched off", [](VeskLibrary& l) { l.setOn(kA, false); }},
        {"signed out", [](VeskLibrary& l) { l.setTransport(nullptr); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        makeLibrary();
        openA(endlessForAMinute());
        QSignalSpy plots(library.get(), &VeskLibrary::plotsChanged);
        QSignalSpy failures(library.get(), &VeskLibrary::failuresChanged);
        library->compute(candles(10), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
        ASSERT_TRUE(library->calculating());
        QTest::qWait(50); // well into its run
        r.supersede(*library);
        // Half its wall time: it ended because it was superseded, however busy the machine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !library->calculating(); }, 30'000));
        EXPECT_EQ(plots.count(), 0);
        EXPECT_EQ(failures.count(), 0);
        // The served list is cleared so the next row serves A afresh.
        served = json::array();
    }
}

// Destroying the library (as quitting does) stops its runs and waits only for them to
// notice, never for their wall time.
TEST_F(ComputeTest, DestroyingTheLibraryMidRunReturnsAtOnce)
{
    openA(endlessForAMinute());
    library->compute(candles(10), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
    ASSERT_TRUE(library->calculating());
    QTest::qWait(50);
    QElapsedTimer clock;
    clock.start();
    library.reset();
    // 30,000 ms is half the 60,000 ms wall time of endlessForAMinute.
    EXPECT_LT(clock.elapsed(), 30'000) << "half its wall time: the run was stopped, not waited out";
}

// A run started for one chart is superseded when the chart moves to another symbol or
// timeframe before it ends: its result is never installed, whether it was stopped (slow)
// or ended first (fast); only the run for what the chart shows now is. New candles for
// the same chart supersede nothing: the run ends and shows, then the newest runs.
TEST_F(ComputeTest, AResultForCandlesTheChartNoLongerShowsIsNeverInstalled)
{
    struct Row {
        const char* name;
        QString symbol;
        QString timeframe;
        std::vector<Candle> candles;
    };
    const Row rows[] = {
        {"another symbol", QStringLiteral("USDJPY"), QStringLiteral("M1"), candles(10, 150.0)},
        {"another timeframe", QStringLiteral("EURUSD"), QStringLiteral("H1"), candles(10, 1.3)},
    };
    for (const bool slow : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (slow ? ", slow" : ", fast"));
            makeLibrary();
            served = json::array();
            openA(slow ? slowButDone() : closeAndSpread());
            std::vector<double> installed;
            collectInstalled(installed);
            library->compute(candles(10), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
            // The second compute is issued straight after the first, before it can end.
            library->compute(r.candles, r.symbol, r.timeframe, 5);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !library->calculating(); }, 30'000));
            // Only the run for the symbol and timeframe now shown is installed: one value, its
            // last close.
            EXPECT_EQ(installed, std::vector<double>{r.candles.back().c});
            EXPECT_TRUE(library->failures().isEmpty());
        }
    }
}

// Quotes faster than the script: every run that starts completes and is shown, and of
// the candles that came meanwhile only the newest are calculated next.
TEST_F(ComputeTest, ARunSlowerThanTheQuotesStillArrives)
{
    openA(slowButDone());
    std::vector<double> installed;
    collectInstalled(installed);
    library->compute(candles(10), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
    std::vector<Candle> newest;
    // Twenty more compute calls arrive while the first run is still going, 21 in all.
    for (int tick = 1; tick <= 20; ++tick) {
        newest = candles(10, 1.1 + 0.001 * tick);
        library->compute(newest, QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->calculating(); }, 30'000));
    EXPECT_EQ(installed, (std::vector<double>{candles(10).back().c, newest.back().c}))
        << "the first run's result, then the newest's: two runs for twenty-one changes";
    EXPECT_TRUE(library->failures().isEmpty());
}

// A bundle declaring 100,000 plots is opened off the window's thread and refused with a
// message of its own; one with 50 plots computes and draws them all.
TEST_F(ComputeTest, ABundleWithMorePlotsThanAChartDrawsIsRefused)
{
    struct Row {
        const char* name;
        std::size_t plots;
        QString failure;
    };
    const Row rows[] = {
        {"a hundred thousand", 100'000,
         QStringLiteral("This indicator declares more plots than a chart can draw (at most 256).")},
        {"fifty", 50, QString()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        makeLibrary();
        served = json::array();
        Indicator indicator;
        indicator.plot("Close", {callHost("close", 0)});
        velmo::bundlewriter::PlotSpec plot = indicator.spec.image.plots.front();
        // The first plot copied r.plots times, so every plot draws the close.
        indicator.spec.image.plots.assign(r.plots, plot);
        serve("ind-a", "Alpha", indicator.bytes());
        library->setOn(kA, true);
        refresh();
        library->compute(candles(10), QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !library->calculating(); }, 30'000));
        EXPECT_EQ(library->failures().value(kA), r.failure);
        if (!r.failure.isEmpty()) {
            // A refused bundle keeps no plot specs and draws nothing.
            EXPECT_TRUE(library->plotSpecs().value(kA).empty());
            EXPECT_TRUE(library->overlayPlots().empty());
            continue;
        }
        EXPECT_EQ(library->plotSpecs().value(kA).size(), r.plots);
        const auto overlay = library->overlayPlots();
        ASSERT_EQ(overlay.size(), r.plots);
        EXPECT_DOUBLE_EQ(overlay.back().values[9], candles(10)[9].c);
    }
}

TEST(VeskChartHandle, ColoursAndRefusals)
{
    // Colours read as RRGGBBAA: "ff8800cc" gives red 255, green 136, blue 0, alpha 204; one or two
    // leading '#' or none are accepted.
    EXPECT_EQ(VeskChartHandle::colour(QStringLiteral("#ff8800cc")), QColor(255, 136, 0, 204));
    EXPECT_EQ(VeskChartHandle::colour(QStringLiteral("##ff8800cc")), QColor(255, 136, 0, 204));
    EXPECT_EQ(VeskChartHandle::colour(QStringLiteral("ff8800cc")), QColor(255, 136, 0, 204));
    // Six digits, a missing text and non-hex digits all fall back to QColor(61, 123, 245).
    for (const auto& text : {std::optional<QString>(QStringLiteral("#ff8800")), std::optional<QString>(),
                             std::optional<QString>(QStringLiteral("zzzzzzzz"))})
        EXPECT_EQ(VeskChartHandle::colour(text), QColor(61, 123, 245));
    // Empty bytes open no handle.
    EXPECT_FALSE(VeskChartHandle::open(QByteArray()));

    const auto bytes = closeAndSpread().bytes();
    auto handle = VeskChartHandle::open(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size())));
    ASSERT_TRUE(handle);
    // setInputs returns no value for accepted inputs and a message for JSON it cannot read.
    EXPECT_FALSE(handle->setInputs("{}"));
    EXPECT_TRUE(handle->setInputs("{nope").has_value());
    EXPECT_TRUE(handle->calculate({}, QStringLiteral("X"), 5, QStringLiteral("b")).empty());
    std::vector<Candle> list = candles(3);
    // Plot ids are the given prefix, "#" and the plot's index.
    const auto plots = handle->calculate(list, QStringLiteral("X"), 2, QStringLiteral("abc"));
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[1].id, QStringLiteral("abc#1"));
    EXPECT_EQ(plots[1].panel, QStringLiteral("Osc"));
    EXPECT_EQ(plots[0].values.size(), 3u);
}

// The terminal reads a calculation's reply up to the bound the runtime keeps it within, and
// takes a longer one for an unreadable reply.
TEST(VeskChartHandle, ReadsRepliesUpToTheRuntimesBound)
{
    const auto reply = [](const char* text) { return strdup(text); };
    // The reply is 11 bytes: a bound of 11 accepts it, 10 refuses it, and the default bound
    // accepts it.
    EXPECT_TRUE(VeskChartHandle::object(reply(R"({"ok":true})"), 11));
    EXPECT_FALSE(VeskChartHandle::object(reply(R"({"ok":true})"), 10));
    EXPECT_TRUE(VeskChartHandle::object(reply(R"({"ok":true})")));

    // As long a reply as a script can cause: every text at its cap of control characters,
    // each written as six bytes, in the most plots a chart draws and a full journal.
    const std::string controls(2 * VESK_REPLY_TEXT_MAX, '\x01');
    Indicator loud;
    const auto text = loud.text(controls);
    // One chart comment plus VESK_JOURNAL_LINES_MAX debug lines, each carrying the long text of
    // control characters.
    std::vector<velmo::bundlewriter::OpSpec> code{op("PushConst", text), callHost("chart.comment", 1), op("Pop")};
    for (int i = 0; i < VESK_JOURNAL_LINES_MAX; ++i) {
        for (const auto& o : {op("PushConst", text), callHost("log.debug", 1), op("Pop")})
            code.push_back(o);
    }
    loud.handler("onCalculate", code);
    // 256 plots whose title, style and panel are all the long text; plot p yields the constant p.
    for (int p = 0; p < 256; ++p) {
        loud.plot(controls, {op("PushConst", loud.integer(p))});
        loud.spec.image.plots.back().style = controls;
        loud.spec.image.plots.back().panel = controls;
    }
    const auto bytes = loud.bytes();
    auto handle = VeskChartHandle::open(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size())));
    ASSERT_TRUE(handle);
    const auto plots = handle->calculate(candles(3), QStringLiteral("X"), 5, QStringLiteral("loud"));
    ASSERT_EQ(plots.size(), 256u);
    // The last plot's value is 255, its index, and the first title ends in an ellipsis, showing
    // the long text was cut.
    EXPECT_EQ(plots[255].values[2], 255.0);
    EXPECT_TRUE(plots[0].title.endsWith(QChar(0x2026)));
}

} // namespace
} // namespace velmo::test
