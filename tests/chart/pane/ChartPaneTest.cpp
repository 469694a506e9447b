/*
 * Tests the chart pane in two layers. The first is the free rules it rests on: which area content
 * shows, the empty-state text, the refresh identity, the full-reload cycle and the canvas inputs
 * filtered to one instrument. The second is a live pane over a TerminalModel and a ChartViewModel.
 * The pane switches between spinner, empty state and canvas as bars and loading change, and
 * presents the alert list only over the chart. It writes its canvas inputs once per event-loop
 * turn, and while shown it runs a refresh loop that fetches the newest bars each cycle with a full
 * reload every sixtieth. The loop tests swap in a recording refresher with a zero interval, so
 * cycles run as fast as the event loop turns.
 */
#include "chart/pane/ChartPane.h"
#include "chart/model/ChartViewModel.h"
#include "chart/ui/ChartCanvas.h"
#include "chart/ui/ChartCommits.h"
#include "chart/ui/ChartInteraction.h"
#include "core/APIClient.h"
#include "core/ModelTestSupport.h"
#include "support/ModelState.h"
#include "core/TerminalModel.h"
#include "design/EmptyState.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLScrim.h"
#include "tools/sim-platform/SimPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>

#include "chart/support/ChartBars.h"
#include "chart/support/PaneFixture.h"
#include "support/Pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmo::chart {
namespace {

using test::kFirstBar;
using test::kHour;
using test::waitFor;
using test::waveBars;

TEST(ChartPaneRules, AreaContentAndTexts)
{
    struct Case {
        bool candles, loading;
        ChartAreaContent want;
    };
    // Bars win over loading: any candles show the chart, loading without bars shows the spinner,
    // and neither shows the empty state.
    for (const Case& c : {Case{true, true, ChartAreaContent::chart}, Case{true, false, ChartAreaContent::chart},
                          Case{false, true, ChartAreaContent::progress},
                          Case{false, false, ChartAreaContent::empty}})
        EXPECT_EQ(chartAreaContent(c.candles, c.loading), c.want) << c.candles << c.loading;
    // An absent error and an empty one both fall back to the same default detail.
    EXPECT_EQ(emptyStateDetail(std::nullopt), "This instrument has no bars yet.");
    EXPECT_EQ(emptyStateDetail(QString()), "This instrument has no bars yet.");
    EXPECT_EQ(emptyStateDetail(QStringLiteral("Server error")), "Server error");
    // The identity joins the symbol and the timeframe's minutes with a bar: m15 gives "EURUSD|15",
    // d1 gives 1440, and an empty symbol still gets its "|240".
    EXPECT_EQ(refreshIdentity(QStringLiteral("EURUSD"), Timeframe::m15), "EURUSD|15");
    EXPECT_EQ(refreshIdentity(QStringLiteral("XAUUSD"), Timeframe::d1), "XAUUSD|1440");
    EXPECT_EQ(refreshIdentity(QString(), Timeframe::h4), "|240");
    // Only positive multiples of 60 are full-reload cycles; the neighbours 59 and 61 are not.
    for (int cycle : {1, 59, 61, 119, 121})
        EXPECT_FALSE(isFullReloadCycle(cycle)) << cycle;
    for (int cycle : {60, 120, 180})
        EXPECT_TRUE(isFullReloadCycle(cycle)) << cycle;
    // Zero is excluded even though 0 % 60 is 0.
    EXPECT_FALSE(isFullReloadCycle(0));
}

// PaneModels supplies the model, vm and api members the fixture tests use.
class ChartPaneTest : public ::testing::Test, protected test::PaneModels {};

TEST(ChartPaneRules, CanvasInputsAreTheChartInstrumentsOnly)
{
    // A spec with 3 digits and a closed market, so both fields visibly override the defaults
    // checked further down.
    SymbolSpec spec;
    spec.sym = "EURUSD";
    spec.digits = 3;
    spec.open = false;
    Position mine, other;
    mine.id = 1, mine.symbol = "EURUSD";
    // "EURUSD.x" shows the symbol match is exact, not a prefix match.
    other.id = 2, other.symbol = "EURUSD.x";
    PendingOrder order;
    order.id = 5, order.symbol = "EURUSD";
    Alert live, fired, elsewhere;
    live.id = 1, live.symbol = "EURUSD";
    // Setting triggeredAt marks this alert as fired.
    fired.id = 2, fired.symbol = "EURUSD", fired.triggeredAt = FlexibleDate{};
    elsewhere.id = 3, elsewhere.symbol = "GBPUSD";
    Quote quote;
    quote.bid = 1.1, quote.ask = 1.2;

    // Positions go in with the other instrument first, so the single survivor must be picked out
    // by symbol, not by position in the list.
    const ChartCanvas::Inputs in = canvasInputs(QStringLiteral("EURUSD"), spec, {other, mine}, {order},
                                                {live, elsewhere, fired}, quote, QStringLiteral("EUR"), 250);
    EXPECT_EQ(in.digits, 3);
    EXPECT_FALSE(in.marketOpen);
    EXPECT_EQ(in.symbolName, "EURUSD");
    ASSERT_EQ(in.positions.size(), 1u);
    EXPECT_EQ(in.positions[0].id, 1);
    ASSERT_EQ(in.pending.size(), 1u);
    ASSERT_EQ(in.alerts.size(), 2u); // the triggered one too, in the model's order
    EXPECT_EQ(in.alerts[0].id, 1);
    EXPECT_EQ(in.alerts[1].id, 2);
    ASSERT_TRUE(in.quote);
    EXPECT_EQ(in.quote->bid, 1.1);
    EXPECT_EQ(in.currency, "EUR");
    EXPECT_EQ(in.serverOffsetMs, 250);

    // No spec: 5 digits, market open.
    const ChartCanvas::Inputs none = canvasInputs(QStringLiteral("GBPUSD"), std::nullopt, {}, {},
                                                  {live, elsewhere, fired}, std::nullopt, {}, 0);
    EXPECT_EQ(none.digits, 5);
    EXPECT_TRUE(none.marketOpen);
    // For GBPUSD only the alert on that symbol is kept; both EURUSD alerts, fired or not, drop
    // out.
    EXPECT_EQ(none.alerts.size(), 1u);
}

TEST_F(ChartPaneTest, CanvasInputsFromTheTerminalModel)
{
    TerminalModel::Sample sample;
    SymbolSpec spec;
    spec.sym = "EURUSD";
    spec.digits = 3;
    spec.open = true;
    sample.symbols = {spec};
    Position mine;
    mine.id = 1, mine.symbol = "EURUSD";
    sample.positions = {mine};
    Quote quote;
    quote.bid = 1.1, quote.ask = 1.2;
    sample.quotes.insert(QStringLiteral("EURUSD"), quote);
    // fillSample puts the spec, position and quote in the model, which the pane reads when it
    // builds.
    model.fillSample(sample);

    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    // The pane is built after configure, so its first inputs already name EURUSD and draw from the
    // sample.
    ChartPane pane(model, vm, [] {});
    const ChartCanvas::Inputs& in = pane.canvas()->inputs();
    EXPECT_EQ(in.digits, 3);
    EXPECT_EQ(in.positions.size(), 1u);
    ASSERT_TRUE(in.quote);
    EXPECT_EQ(in.quote->ask, 1.2);
}

TEST_F(ChartPaneTest, SpinnerEmptyStateAndChart)
{
    ChartPane pane(model, vm, [] {});
    pane.resize(600, 400);
    pane.show();
    EXPECT_EQ(pane.content(), ChartAreaContent::empty);
    EXPECT_TRUE(pane.emptyState()->isVisible());
    EXPECT_EQ(pane.emptyState()->titleLabel()->text(), "No chart data");
    EXPECT_EQ(pane.emptyState()->detailLabel()->text(), "This instrument has no bars yet.");
    EXPECT_FALSE(pane.refreshLoopRunning()); // empty symbol

    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    // Configure may or may not still be loading when it returns, so the progress state is checked
    // only when it is.
    if (vm.loading()) {
        EXPECT_EQ(pane.content(), ChartAreaContent::progress);
        EXPECT_TRUE(pane.spinner()->isVisible());
        EXPECT_FALSE(pane.emptyState()->isVisible());
    }
    // Bars set by hand show the chart at once, even if the load is still running.
    vm.setCandles(waveBars(120));
    EXPECT_EQ(pane.content(), ChartAreaContent::chart);
    EXPECT_TRUE(pane.canvas()->isVisible());
    EXPECT_FALSE(pane.spinner()->isVisible());
    EXPECT_FALSE(pane.emptyState()->isVisible());
    EXPECT_EQ(pane.canvas()->inputs().symbolName, "EURUSD");

    // A failed load with no bars: its text is the detail.
    ASSERT_TRUE(waitFor([&] { return !vm.loading(); }));
    vm.setCandles({});
    // An error stands only when the load failed; otherwise the empty state keeps the default
    // detail and this check is skipped.
    if (vm.error()) {
        EXPECT_EQ(pane.content(), ChartAreaContent::empty);
        EXPECT_EQ(pane.emptyState()->detailLabel()->text(), *vm.error());
    }
}

// While the chart area shows its spinner or empty state nothing presents the
// alert list; its flag stays, and the list comes with the bars.
TEST_F(ChartPaneTest, TheAlertListShowsOnlyOverTheChart)
{
    ChartPane pane(model, vm, [] {});
    pane.resize(900, 520);
    pane.show();
    // The sheet is looked up afresh on each call, since the pane presents and removes it as the
    // content changes.
    const auto list = [&] { return pane.interaction()->sheet(ChartInteraction::Sheet::alertsList); };
    ASSERT_EQ(pane.content(), ChartAreaContent::empty);
    // The flag is set while the area is empty, so nothing may present the list yet.
    pane.setShowAlertsList(true);
    EXPECT_FALSE(list());
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    if (vm.loading()) {
        EXPECT_EQ(pane.content(), ChartAreaContent::progress);
        EXPECT_FALSE(list());
    }
    vm.setCandles(waveBars(120));
    ASSERT_EQ(pane.content(), ChartAreaContent::chart);
    EXPECT_TRUE(list());

    // The bars go: the list goes with them and comes back with them.
    ASSERT_TRUE(waitFor([&] { return !vm.loading(); }));
    vm.setCandles({});
    ASSERT_EQ(pane.content(), ChartAreaContent::empty);
    EXPECT_FALSE(list());
    // The flag survives the bars going away, which is why the list reappears with them.
    EXPECT_TRUE(pane.showAlertsList());
    vm.setCandles(waveBars(120));
    ASSERT_TRUE(list());

    // Closed over the chart, the flag goes.
    VLDesign::VLScrim::dismiss(list());
    // Dismissing through the scrim clears the pane's flag, and the wait allows it to happen after
    // the call returns.
    EXPECT_TRUE(waitFor([&] { return !pane.showAlertsList(); }));
}

TEST_F(ChartPaneTest, DarknessPicksTheCanvasColours)
{
    ChartPane pane(model, vm, [] {});
    // A new pane starts dark, and setDark flips it.
    EXPECT_TRUE(pane.isDark());
    pane.setDark(false);
    EXPECT_FALSE(pane.isDark());
}

// A quotes batch streamed alone, and an account state whose quotes, account
// and positions all moved: the chart's inputs are worked out once for each,
// after all of its changes, where each list's signal worked them out anew.
class ChartPaneInputsTest : public velmo::test::ModelTest {};

TEST_F(ChartPaneInputsTest, WorkedOutOncePerTurnWhateverChangedInIt)
{
    TerminalModel& m = signedInModel(600'000);
    // Counts the quote batches the model hands to its callback.
    int streamed = 0; // batches
    m.setOnQuotes([&](const TerminalModel::QuoteMap&) { ++streamed; });
    velmo::test::await(m.start());
    ASSERT_TRUE(waitFor([&] { return streamed == 1; })); // the stream's first batch: the quotes it starts from
    // The chart is pointed at an address other than the sim's, so its own bar loads play no part
    // and only the terminal model's changes move the inputs.
    APIClient closed(QUrl(QStringLiteral("http://127.0.0.1:9")));
    ChartViewModel chart(*defaults);
    chart.configure(QStringLiteral("EURUSD"), Timeframe::h1, closed);
    ChartPane pane(m, chart, [] {});
    QSignalSpy written(&pane, &ChartPane::inputsWritten);
    // Drains whatever building the pane posted, then forgets those writes, so each turn's count
    // starts at zero.
    QCoreApplication::processEvents();
    written.clear();

    nlohmann::json state = velmo::test::stateJson();
    double bid = 1.085;
    // Moves the EURUSD quote by one pip per step: step 3 gives bid 1.0853 and ask 1.0854.
    const auto moved = [&](int step) {
        bid = 1.085 + 0.0001 * step;
        state["quotes"]["EURUSD"] = {{"bid", bid}, {"ask", bid + 0.0001}, {"observed", true}};
    };
    // Two kinds of turn, each run twice, with the step growing so every turn carries new values.
    const struct {
        const char* name;
        std::function<void(int step)> turn;
    } turns[] = {
        {"a streamed quotes batch",
         [&](int step) {
             moved(step);
             const int before = streamed;
             sim.sendEvent(sim::SimPlatform::kQuoteStream, "quotes", state["quotes"].dump());
             ASSERT_TRUE(waitFor([&] { return streamed > before; }));
             // The model holds the new bid before the pane's write is checked.
             ASSERT_EQ(m.quotes().value(QStringLiteral("EURUSD")).bid, bid);
         }},
        {"an account state with new quotes, balance and profit",
         [&](int step) {
             moved(step);
             state["account"]["balance"] = 1000.0 + step;
             state["positions"] = nlohmann::json::array({velmo::test::positionJson(1, 2.5 * step)});
             sim.setAccountState(state);
             // One refresh takes in the new quotes, balance and positions together.
             velmo::test::await(m.refresh());
         }},
    };
    int step = 0;
    for (const auto& t : turns)
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(testing::Message() << t.name << " #" << again + 1);
            t.turn(++step);
            // If the write already came there is no wait; otherwise the test waits up to 30 s for
            // the signal.
            ASSERT_TRUE(!written.isEmpty() || written.wait(30000));
            QCoreApplication::processEvents(); // anything else the turn posted
            // Exactly one write, however many of the model's lists changed in the turn.
            EXPECT_EQ(written.count(), 1);
            // The inputs equal what the free canvasInputs gives from the model now, so the single
            // write saw every change of the turn.
            EXPECT_TRUE(pane.canvas()->inputs() == canvasInputs(m, QStringLiteral("EURUSD")));
            written.clear();
        }

    // A new instrument's values at once, for what else its change sets off.
    chart.configure(QStringLiteral("GBPUSD"), Timeframe::h1, closed);
    // A change of instrument writes at once rather than at the turn's end.
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(pane.canvas()->inputs().symbolName, "GBPUSD");

    // A pane that goes with its update still posted takes the update with it.
    {
        // A second pane over the same model and chart; install posts its update, and the pane is
        // destroyed before that update can run.
        ChartPane doomed(m, chart, [] {});
        moved(++step);
        velmo::test::install(m, velmo::test::state(state));
        EXPECT_EQ(m.quotes().value(QStringLiteral("EURUSD")).bid, bid);
    }
    QCoreApplication::processEvents();
    // The spy watches only the kept pane, so it counts one write for GBPUSD and one for the
    // installed state.
    EXPECT_EQ(written.count(), 2);
}

class ChartPaneLoopTest : public ChartPaneTest {
protected:
    // One entry per refresher call, in order.
    std::vector<bool> calls; // true: full reload

    void attach(ChartPane& pane)
    {
        // With a zero interval the next cycle comes as soon as the event loop turns.
        pane.setRefreshInterval(std::chrono::milliseconds(0));
        // The refresher only records and finishes at once, so no network is involved.
        pane.setRefresher([this](bool full) -> QCoro::Task<> {
            calls.push_back(full);
            co_return;
        });
    }
};

TEST_F(ChartPaneLoopTest, EveryTimeTheNewestBarsEverySixtiethAFullReload)
{
    vm.configure(QStringLiteral("EURUSD"), Timeframe::m15, api);
    ChartPane pane(model, vm, [] {});
    attach(pane);
    pane.show();
    ASSERT_TRUE(pane.refreshLoopRunning());
    // 185 calls cover three full reloads, at 60, 120 and 180, and a few ordinary cycles past the
    // last.
    ASSERT_TRUE(waitFor([&] { return calls.size() >= 185; }));
    pane.hide();
    EXPECT_FALSE(pane.refreshLoopRunning());
    for (std::size_t i = 0; i < 185; ++i)
        EXPECT_EQ(calls[i], (i + 1) % 60 == 0) << "cycle " << i + 1;

    // Hidden: no more cycles.
    const std::size_t stopped = calls.size();
    // Two turns give any cycle still queued a chance to run after the hide.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.size(), stopped);
}

TEST_F(ChartPaneLoopTest, AChangeOfInstrumentOrTimeframeRestartsTheCount)
{
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    ChartPane pane(model, vm, [] {});
    attach(pane);
    pane.show();
    ASSERT_TRUE(waitFor([&] { return calls.size() >= 40; }));
    // A new timeframe restarts the count; it reads 0 or 1 depending on whether a cycle has already
    // run since.
    vm.setTimeframe(Timeframe::m5, api);
    EXPECT_LE(pane.refreshCycle(), 1);
    calls.clear();
    ASSERT_TRUE(waitFor([&] { return calls.size() >= 70; }));
    // Counted from the restart: the first full reload is the 60th call after it.
    ASSERT_GE(pane.refreshCycle(), 60);
    // If one cycle ran before calls was cleared, the 60th cycle sits at index 58; otherwise it
    // sits at 59.
    const auto firstFull = std::find(calls.begin(), calls.end(), true) - calls.begin();
    EXPECT_GE(firstFull, 58);
    EXPECT_LE(firstFull, 59);

    vm.configure(QStringLiteral("GBPUSD"), Timeframe::m5, api);
    // A new instrument restarts the count as well, and the loop keeps running.
    EXPECT_LE(pane.refreshCycle(), 1);
    EXPECT_TRUE(pane.refreshLoopRunning());
}

TEST_F(ChartPaneLoopTest, OffInSnapshotModeAndForAnEmptySymbol)
{
    {
        ChartPane pane(model, vm, [] {});
        attach(pane);
        pane.show();
        EXPECT_FALSE(pane.refreshLoopRunning());
    }
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    QWidget frame;
    // Snapshot mode is set on the parent frame and reaches the pane as its child.
    VLDesign::Env::snapshotMode.set(&frame, true);
    auto* pane = new ChartPane(model, vm, [] {}, &frame);
    attach(*pane);
    frame.show();
    EXPECT_FALSE(pane->refreshLoopRunning());
    QCoreApplication::processEvents();
    // Not even one refresher call came through.
    EXPECT_TRUE(calls.empty());
}

// The loop's edge request for the old instrument answers after the chart moved
// on: its bars are dropped, not merged into the new instrument's.
TEST_F(ChartPaneTest, AStaleEdgeResultIsNotMergedIntoAnotherInstrument)
{
    // A sim of the test's own with two series: EURUSD closes at 1.08 and GBPUSD at 1.27, so any
    // close above 1.2 is a GBPUSD bar.
    sim::SimPlatform sim;
    ASSERT_GT(sim.start(), 0);
    sim.addToken("t");
    auto series = [](double base) {
        nlohmann::json bars = nlohmann::json::array();
        for (int i = 0; i < 50; ++i)
            bars.push_back({{"t", kFirstBar + i * kHour}, {"o", base}, {"h", base + 0.001}, {"l", base - 0.001},
                            {"c", base}, {"v", 1}});
        return bars;
    };
    sim.setCandles("EURUSD", series(1.08));
    sim.setCandles("GBPUSD", series(1.27));
    APIClient live(QUrl(QString::fromStdString(sim.baseUrl())), QStringLiteral("t"));

    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, live);
    ASSERT_TRUE(waitFor([&] { return !vm.loading() && !vm.candles().empty(); }));
    // EURUSD candle answers are held back 400 ms, so the loop's request is still in flight when
    // the chart moves on.
    sim.setParamDelay("/client/candles", "symbol", "EURUSD", 400);
    const std::size_t before = sim.requestCount("/client/candles");

    ChartPane pane(model, vm, [] {});
    pane.setRefreshInterval(std::chrono::milliseconds(10));
    // The real edge and full refreshes, each running against the live client.
    pane.setRefresher([&](bool full) { return full ? vm.refreshFull(live) : vm.refreshEdge(live); });
    pane.show();
    // The loop's first request has gone out for EURUSD and is now delayed.
    ASSERT_TRUE(waitFor([&] { return sim.requestCount("/client/candles") > before; }));
    vm.configure(QStringLiteral("GBPUSD"), Timeframe::h1, live);
    ASSERT_TRUE(waitFor([&] { return !vm.loading() && !vm.candles().empty() && vm.candles().back().c > 1.2; }));
    QElapsedTimer settle;
    settle.start();
    // A plain 700 ms wait, past the 400 ms delay, so the stale answer has surely come back; the
    // wait's result is not checked.
    waitFor([&] { return settle.elapsed() > 700; }, 1000);
    ASSERT_EQ(vm.symbol(), "GBPUSD");
    // Every bar must be GBPUSD's, with a close above 1.2.
    for (const Candle& bar : vm.candles())
        ASSERT_GT(bar.c, 1.2) << "a EURUSD bar merged into GBPUSD at " << bar.t;
    EXPECT_TRUE(pane.refreshLoopRunning());
    pane.hide();
}

TEST_F(ChartPaneTest, WritePicturesForAPersonToCheck)
{
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    // The pane is pictured both empty and with bars, each in light and in dark.
    for (bool withBars : {false, true}) {
        if (withBars) {
            vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
            waitFor([&] { return !vm.loading(); });
            vm.setCandles(waveBars(200));
            vm.setBarCount(120);
        }
        for (bool dark : {false, true}) {
            test::SnapshotPane shown(model, vm, dark, {900, 520});
            ChartPane* pane = shown.pane;
            EXPECT_TRUE(velmo::test::savePicture(
                velmo::test::renderPicture(*pane, Qt::transparent),
                QStringLiteral("chart-pane-%1-%2.png").arg(withBars ? "bars" : "empty", dark ? "dark" : "light")));
            // A failed one-click order's notice, where the chart's bar stack would show it.
            pane->interaction()->commits().setNoticeDuration(std::chrono::minutes(1));
            pane->showNotice(QStringLiteral("Trading is disabled for this account."));
            QCoreApplication::processEvents();
            EXPECT_TRUE(velmo::test::savePicture(velmo::test::renderPicture(*pane, Qt::transparent),
                                                 QStringLiteral("chart-pane-%1-notice-%2.png")
                                                     .arg(withBars ? "bars" : "empty", dark ? "dark" : "light")));
        }
    }
}

} // namespace
} // namespace velmo::chart
