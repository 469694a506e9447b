/*
 * Tests for the bot sheets: the configure sheet from loading a bundle's schema to posting a new
 * instance, the removal sheet, the webhook sheet, the permission card, and the spacing the sheets
 * share. Most tests build on the BotViewsTest fixture, whose simulator `sim` answers the requests
 * that the `store` and `transport` make. They wait on it through `await`, `eventually` and
 * `roundTrip`. Faults set on a simulator path shape each failure case. Request counts, read after
 * `clearRequests`, show that nothing reached the platform when a save was refused.
 */
#include "BotViewsTestSupport.h"

#include "bots/ui/BotInputField.h"
#include "bots/ui/ConfigureSheet.h"
#include "design/VLScrim.h"
#include "support/ControlsInside.h"
#include "bots/ui/PermissionCard.h"
#include "bots/ui/RemovalSheet.h"
#include "bots/ui/WebhookSheet.h"

#include "design/EnvironmentValues.h"
#include "design/SectionLabel.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLScroll.h"
#include "design/VLSelect.h"
#include "design/VLWebIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

namespace {

// The simulator's first listed bundle, which the tests treat as bnd-trend: its schema is served at
// /client/bots/bnd-trend, and a save posts its id as botId.
BotBundle trendBundle(const sim::SimPlatform& sim)
{
    return BotBundle::fromJson(sim.bots()["bundles"][0]);
}

// An input of the bundle's schema, neither required nor advanced, without a value.
json schemaInput(const std::string& name, const char* type, const std::string& label)
{
    // Every key that a schema input carries is set, with all flags false, so that an added input
    // reads like one of the bundle's own ordinary inputs.
    return {{"name", name},      {"type", type},       {"group", "main"},  {"label", label}, {"hint", ""},
            {"required", false}, {"advanced", false}, {"secret", false}, {"hasValue", false}};
}

// findChildren searches at every depth, so the texts of labels nested inside rows and sections are
// gathered as well.
QStringList labelTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Only SectionLabel captions are gathered, so an empty result means the sheet built no section.
QStringList sectionTexts(const QWidget& root)
{
    QStringList texts;
    for (const VLDesign::SectionLabel* label : root.findChildren<VLDesign::SectionLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

// --- configure sheet ---

class ConfigureSheetTest : public BotViewsTest {
protected:
    // The sheet is neither shown nor presented, so callers await load() themselves. The dismiss
    // callback only counts, which lets a test tell that a save succeeded without the sheet closing
    // anything.
    std::unique_ptr<ConfigureSheet> open(BotBundle bundle)
    {
        auto sheet = std::make_unique<ConfigureSheet>(*model, *store, std::move(bundle), [this] { ++dismissals; });
        return sheet;
    }

    // The instance the last POST created, as the simulator keeps it (its body's
    // fields; the reload after it replaces the last request recorded on the path).
    json createdInstance()
    {
        // Checking for exactly three instances ties each caller to a single creation on top of the
        // listing's starting instances. For that reason the loop in
        // SaveWaitsForTheInputsTheTraderIsShown erases each creation before the next row.
        const json instances = sim.bots()["instances"];
        EXPECT_EQ(instances.size(), 3u);
        // On an empty array, an empty object is returned instead of back(), so the callers'
        // lookups get null values rather than reading past the end.
        return instances.empty() ? json::object() : instances.back();
    }

    // Counts calls of the sheet's dismiss callback. A count of 1 is the sign that the POST
    // succeeded.
    int dismissals = 0;
};

TEST_F(ConfigureSheetTest, FirstChoicesFollowTheBundleAndTheAccount)
{
    // M15 is chosen whenever the bundle lists it or lists nothing. Otherwise the first listed
    // timeframe is chosen. Trace: {H1, D1} gives H1, {H1, M15} gives M15 although it stands
    // second, and {} gives M15.
    BotBundle bundle;
    bundle.timeframes = {"H1", "D1"};
    EXPECT_EQ(ConfigureSheet::initialTimeframe(bundle), "H1");
    bundle.timeframes = {"H1", "M15"};
    EXPECT_EQ(ConfigureSheet::initialTimeframe(bundle), "M15");
    bundle.timeframes = {};
    EXPECT_EQ(ConfigureSheet::initialTimeframe(bundle), "M15");
    EXPECT_EQ(ConfigureSheet::offeredTimeframes(bundle),
              (std::vector<QString>{"M1", "M5", "M15", "M30", "H1", "H4", "D1"}));
    // A non-empty account symbol wins even when it is not in the list (GBPUSD against {EURUSD}).
    // An empty one falls back to the list's first entry, and an empty list gives an empty symbol.
    EXPECT_EQ(ConfigureSheet::initialSymbol("", {"EURUSD", "XAUUSD"}), "EURUSD");
    EXPECT_EQ(ConfigureSheet::initialSymbol("GBPUSD", {"EURUSD"}), "GBPUSD");
    EXPECT_EQ(ConfigureSheet::initialSymbol("", {}), "");
}

TEST_F(ConfigureSheetTest, LoadsTheSchemaAndPostsTheExpectedBody)
{
    json bots = sim.bots();
    // A third input of type symbol, at index 2, shows whether a symbol input follows the sheet's
    // own symbol until the trader touches it.
    bots["schemas"]["bnd-trend"]["inputs"].push_back(schemaInput("pair", "symbol", "Second pair"));
    sim.setBots(bots);
    // Set before the sheet opens, so the active symbol becomes the initial symbol instead of the
    // list's first.
    model->setActiveSymbol("XAUUSD");
    auto sheet = open(trendBundle(sim));
    await(sheet->load());
    EXPECT_EQ(sheet->name(), "Trend Follower");
    EXPECT_EQ(sheet->symbol(), "XAUUSD");
    EXPECT_EQ(sheet->timeframe(), "M15");
    EXPECT_EQ(last("/client/bots/bnd-trend").header("Authorization"), std::string("Bearer ") + kToken);
    ASSERT_EQ(sheet->schema().size(), 3u);
    ASSERT_EQ(sheet->inputFields().size(), 3u);
    BotInputField* pair = sheet->inputFields()[2];
    EXPECT_EQ(pair->select()->selection().toString(), "XAUUSD") << "an untouched symbol input follows the sheet";
    sheet->setSymbol("EURUSD");
    EXPECT_EQ(pair->select()->selection().toString(), "EURUSD");
    EXPECT_FALSE(sheet->inputFields()[0]->field()->isNumeric()) << "the sheet's fields have no numeric look";

    // Name emptied and fast set to 150, while slow stays untouched. The expected body then holds
    // the bundle's name and only the edited input.
    sheet->setName("");
    sheet->inputFields()[0]->field()->entry()->clear();
    QTest::keyClicks(sheet->inputFields()[0]->field()->entry(), "150");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // Busy is already true when the click returns, before the request has an answer.
    EXPECT_TRUE(sheet->busy());
    ASSERT_TRUE(eventually([&] { return dismissals == 1; }));
    const json created = createdInstance();
    EXPECT_EQ(created["botId"], "bnd-trend");
    EXPECT_EQ(created["name"], "Trend Follower") << "an empty name sends the bundle's";
    EXPECT_EQ(created["symbol"], "EURUSD");
    EXPECT_EQ(created["timeframe"], "M15");
    EXPECT_EQ(created["inputs"], (json{{"fast", 150}}));
}

// The window system shows the sheet again when its window comes back from
// minimised: the trader's entries stay and the schema is not asked for again.
// Only a sheet coming on screen afresh starts over.
TEST_F(ConfigureSheetTest, RestoringTheWindowKeepsTheEntries)
{
    QWidget window;
    window.resize(600, 700);
    // Parented directly to the window, not presented, and load() is never called: the schema
    // request comes from the sheet being shown.
    auto* sheet = new ConfigureSheet(*model, *store, trendBundle(sim), [this] { ++dismissals; }, &window);
    window.show();
    const char* schemaPath = "/client/bots/bnd-trend";
    ASSERT_TRUE(eventually([&] { return !sheet->schema().empty(); }));
    EXPECT_EQ(sim.requestCount(schemaPath), 1u);
    sheet->setName(QStringLiteral("Mine"));
    sheet->setTimeframe(QStringLiteral("H1"));

    window.showMinimized();
    QCoreApplication::processEvents();
    window.showNormal();
    QCoreApplication::processEvents();
    // Lets any request on the schema path arrive before it is counted, so the count of 1 means no
    // request was made, not that one was still in flight.
    settled(schemaPath);
    EXPECT_EQ(sim.requestCount(schemaPath), 1u) << "no second schema request";
    EXPECT_EQ(sheet->name(), QStringLiteral("Mine"));
    EXPECT_EQ(sheet->timeframe(), QStringLiteral("H1"));

    // Hiding and showing the sheet itself counts as coming on screen afresh: the schema is asked
    // for again and the name returns to the bundle's.
    sheet->hide();
    sheet->show();
    ASSERT_TRUE(eventually([&] { return sim.requestCount(schemaPath) == 2; }));
    EXPECT_EQ(sheet->name(), QStringLiteral("Trend Follower")) << "a sheet shown afresh starts over";
}

// A bot is never created with inputs its trader did not see: while the list
// is on its way Save waits, and when it failed Save says so and asks again.
TEST_F(ConfigureSheetTest, SaveWaitsForTheInputsTheTraderIsShown)
{
    sim::Fault unreadable;
    // A well-formed answer whose inputs array is empty. The sheet reports it as unreadable instead
    // of treating it as a bundle with no inputs.
    unreadable.body = R"({"ok":true,"data":{"inputs":[]}})";
    sim::Fault down;
    down.status = 500;
    down.error = "Schema store down.";
    sim::Fault slow;
    slow.delayMs = 400;
    const struct {
        const char* name;
        sim::Fault fault;
        QString problem;
    } rows[] = {
        {"a failing list", down,
         "The bot's inputs could not be loaded: Schema store down."},
        {"a list that does not read", unreadable,
         "The bot's inputs could not be loaded: Unexpected response from server."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Faults are cleared at the start of each row, because the previous row cleared them
        // part-way through.
        sim.clearFaults();
        sim.setFault("/client/bots/bnd-trend", row.fault);
        auto sheet = open(trendBundle(sim));
        await(sheet->load());
        EXPECT_TRUE(sheet->schema().empty());
        EXPECT_EQ(sheet->problem(), row.problem) << "the failure is said, not swallowed";
        sheet->setName("Mine");
        // Requests are cleared here, so the counts below cover only what the saves send.
        sim.clearRequests();
        sheet->save();
        // The retry text is set as soon as save() returns. The row's failure text comes back once
        // the repeated request fails.
        EXPECT_EQ(sheet->problem(), "The bot's inputs could not be loaded: loading them again…");
        ASSERT_TRUE(eventually([&] { return sheet->problem() == row.problem; })) << "asked again, failed again";
        EXPECT_EQ(sim.requestCount("/client/bot-instances"), 0u) << "no instance with inputs {}";

        // The platform answers again: Save fetches the list first and shows it.
        sim.clearFaults();
        // The first save after the fault is gone only fetches and shows the two inputs. The third
        // save is the one that posts.
        sheet->save();
        ASSERT_TRUE(eventually([&] { return sheet->schema().size() == 2u; }));
        EXPECT_FALSE(sheet->problem());
        EXPECT_EQ(sim.requestCount("/client/bot-instances"), 0u) << "the trader sees the inputs before they go";
        EXPECT_EQ(sheet->name(), "Mine") << "the entries stay";
        sheet->save();
        ASSERT_TRUE(eventually([&] { return dismissals > 0; }));
        EXPECT_EQ(createdInstance()["name"], "Mine");
        // The counter is reset and the created instance erased, so the next row starts with the
        // same listing and createdInstance's count of three still holds.
        dismissals = 0;
        json bots = sim.bots();
        bots["instances"].erase(bots["instances"].size() - 1);
        sim.setBots(bots);
    }

    // A slow list: Save waits for it rather than sending what it has.
    sim.clearFaults();
    sim.setFault("/client/bots/bnd-trend", slow);
    auto sheet = open(trendBundle(sim));
    // The load is kept as a task and not awaited, so save() runs while the 400 ms delayed schema
    // is still on its way.
    QCoro::Task<void> loading = sheet->load();
    sim.clearRequests();
    sheet->save();
    EXPECT_EQ(sheet->problem(), "The bot's inputs are still loading. Save once they show.");
    await(std::move(loading));
    EXPECT_FALSE(sheet->problem());
    // Once the schema arrives the problem clears, but the earlier Save was not queued: nothing is
    // posted.
    EXPECT_EQ(sim.requestCount("/client/bot-instances"), 0u);
}

TEST_F(ConfigureSheetTest, AFailedSaveShowsItsOwnFailureAndKeepsTheEntries)
{
    auto sheet = open(trendBundle(sim));
    await(sheet->load());
    // An older store error, so the test can check that the sheet's own failure replaces it.
    store->setError(QStringLiteral("An older failure."));
    failWith("/client/bot-instances", 200, "Too many bots.");
    // Typed after the slow field's default text without clearing it. The field read 26 before,
    // which gives the 260 checked below.
    QTest::keyClicks(sheet->inputFields()[1]->field()->entry(), "0");
    sheet->save();
    ASSERT_TRUE(eventually([&] { return !sheet->busy(); }));
    EXPECT_EQ(sheet->problem(), "Too many bots.");
    EXPECT_EQ(sheet->problemLabel()->text(), "Too many bots.");
    EXPECT_EQ(store->error(), "Too many bots.");
    EXPECT_EQ(sheet->edits().values.value("slow"), "260");
    EXPECT_EQ(dismissals, 0);

    sim.clearFaults();
    sheet->save();
    // The problem clears as soon as save() returns, before the new request is answered.
    EXPECT_FALSE(sheet->problem()) << "the next Save clears it first";
    ASSERT_TRUE(eventually([&] { return dismissals == 1; }));
}

// Under a long list of inputs the problem line lies below the fold: a
// refusal scrolls it into view.
TEST_F(ConfigureSheetTest, AProblemIsScrolledIntoView)
{
    json bots = sim.bots();
    // 24 extra inputs on top of the bundle's two give the 26 awaited below, enough that the body
    // needs to scroll.
    for (int i = 0; i < 24; ++i)
        bots["schemas"]["bnd-trend"]["inputs"].push_back(
            schemaInput("extra" + std::to_string(i), "string", "Extra " + std::to_string(i)));
    sim.setBots(bots);
    QWidget window;
    window.resize(600, 900);
    auto* sheet = new ConfigureSheet(*model, *store, trendBundle(sim), [this] { ++dismissals; }, &window);
    sheet->resize(sheet->sizeHint());
    window.show();
    ASSERT_TRUE(eventually([&] { return sheet->schema().size() == 26u; }));
    QCoreApplication::processEvents();
    QScrollArea* area = sheet->scroll()->scrollArea();
    ASSERT_TRUE(area);
    const auto inView = [&] {
        // The problem line's rectangle in viewport coordinates. It counts as in view only when the
        // visible viewport holds it whole.
        const QRect line(sheet->problemLabel()->mapTo(area->viewport(), QPoint(0, 0)), sheet->problemLabel()->size());
        return area->viewport()->rect().contains(line);
    };
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the body scrolls";
    // Scrolled to the top, so the problem line starts out of view and only the refusal can bring
    // it in.
    area->verticalScrollBar()->setValue(0);

    failWith("/client/bot-instances", 200, "Too many bots.");
    sheet->save();
    ASSERT_TRUE(eventually([&] { return sheet->problem().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->problemLabel()->isVisible());
    EXPECT_TRUE(inView());
}

TEST_F(ConfigureSheetTest, WithoutATransportNothingIsSentAndNoStaleTextShows)
{
    // A default-constructed store, given an older error so that any stale text showing on the
    // sheet would be caught.
    BotsStore idle;
    idle.setError(QStringLiteral("An older failure."));
    ConfigureSheet sheet(*model, idle, trendBundle(sim), [this] { ++dismissals; });
    await(sheet.load());
    sim.clearRequests();
    sheet.save();
    ASSERT_TRUE(eventually([&] { return !sheet.busy(); }));
    EXPECT_FALSE(sheet.problem());
    EXPECT_EQ(sim.requestCount("/client/bot-instances"), 0u);
    EXPECT_EQ(dismissals, 0);
}

// The bundle declares "Fast period" 1 to 200 in steps of 1: a value outside
// is refused on screen with the range, and nothing reaches the platform.
TEST_F(ConfigureSheetTest, ValuesOutsideTheDeclaredBoundsAreRefused)
{
    auto sheet = open(trendBundle(sim));
    await(sheet->load());
    EXPECT_EQ(sheet->inputFields()[0]->field()->hint(), "Bars in the fast average. Takes 1 to 200, in steps of 1.");
    const QString range = QString::fromUtf8("\u201CFast period\u201D takes 1 to 200, in steps of 1.");
    // Values below 1, above 200, negative and far out of range are each refused with the same
    // range text, with the sheet not busy and no POST.
    for (const char* typed : {"0", "201", "-20", "5000"}) {
        SCOPED_TRACE(typed);
        sim.clearRequests();
        sheet->inputFields()[0]->field()->entry()->clear();
        QTest::keyClicks(sheet->inputFields()[0]->field()->entry(), typed);
        sheet->save();
        EXPECT_FALSE(sheet->busy());
        EXPECT_EQ(sheet->problem(), range);
        // Lets any stray request arrive before the count, so a zero here is not a request still in
        // flight.
        roundTrip();
        EXPECT_EQ(sim.requestCount("/client/bot-instances"), 0u);
    }
    sheet->inputFields()[0]->field()->entry()->clear();
    // 200 is accepted and sent as a number: the upper bound is inclusive.
    QTest::keyClicks(sheet->inputFields()[0]->field()->entry(), "200");
    sheet->save();
    ASSERT_TRUE(eventually([&] { return dismissals == 1; }));
    EXPECT_EQ(createdInstance()["inputs"], (json{{"fast", 200}}));
}

// A bundle's name, signature and input labels and hints of 10,000
// characters keep every control of the sheet inside it.
TEST_F(ConfigureSheetTest, LongTextsStayInTheirBoxes)
{
    // 6000 + 1 + 3999 makes 10,000 characters with a single break point, at the blank.
    const std::string longText = std::string(6000, 'B') + " " + std::string(3999, 'b');
    json bots = sim.bots();
    for (json& input : bots["schemas"]["bnd-trend"]["inputs"]) {
        input["label"] = longText;
        input["hint"] = longText;
    }
    sim.setBots(bots);
    BotBundle bundle = trendBundle(sim);
    bundle.name = QString::fromStdString(longText);
    QWidget window;
    window.resize(1460, 920);
    auto* sheet = new ConfigureSheet(*model, *store, bundle, [] {});
    VLDesign::VLScrim::present(&window, sheet);
    window.show();
    await(sheet->load());
    QCoreApplication::processEvents();
    const velmo::test::ControlsInBox shown = velmo::test::controlsInBox(*sheet, window);
    EXPECT_TRUE(shown.outside.isEmpty()) << shown.outside.join(", ").toStdString();
    // More than three controls checked, so an empty outside list cannot come from measuring
    // nothing.
    EXPECT_GT(shown.checked, 3);
    EXPECT_LE(sheet->width(), window.width());
}

TEST_F(ConfigureSheetTest, AnUnreadableNumberRefusesTheSave)
{
    auto sheet = open(trendBundle(sim));
    await(sheet->load());
    sim.clearRequests();
    sheet->inputFields()[0]->field()->entry()->clear();
    // A fraction is refused as not whole before any range check or request.
    QTest::keyClicks(sheet->inputFields()[0]->field()->entry(), "1.5");
    sheet->save();
    EXPECT_FALSE(sheet->busy());
    EXPECT_EQ(sheet->problem(), QString::fromUtf8("\u201CFast period\u201D needs a whole number."));
    roundTrip();
    EXPECT_EQ(sim.requestCount("/client/bot-instances"), 0u);
}

// --- removal sheet ---

TEST(RemovalSheet, SectionsFollowThePlan)
{
    BotRemoval plan;
    plan.bundle.name = "Grid Trader";
    plan.note = "Two bots stop.";
    EXPECT_EQ(RemovalSheet::titleFor(plan), "Remove Grid Trader?");
    {
        // Each sheet stands in its own block, so it is destroyed before the plan changes for the
        // next one.
        RemovalSheet sheet(plan, [] {}, [] {});
        // With no instances and no positions the sheet has no section, yet it still shows the
        // warning and the plan's note.
        EXPECT_TRUE(sectionTexts(sheet).isEmpty());
        EXPECT_TRUE(labelTexts(sheet).contains("This cannot be undone."));
        EXPECT_TRUE(labelTexts(sheet).contains("Two bots stop."));
    }
    BotInstance running;
    running.id = "a";
    running.name = "Grid on gold";
    running.running = true;
    plan.instances = {running};
    {
        RemovalSheet sheet(plan, [] {}, [] {});
        EXPECT_EQ(sectionTexts(sheet), QStringList{"These stop"});
        // One running instance but no open positions: only "These stop" shows, and nothing about
        // closing trades.
        EXPECT_FALSE(labelTexts(sheet).join(' ').contains("never closes a trade"));
    }
    plan.openPositions = {{.id = 1, .symbol = "EURUSD", .side = "Buy", .volume = 1},
                          {.id = 2, .symbol = "EURUSD", .side = "SELL", .volume = 0.5}};
    RemovalSheet sheet(plan, [] {}, [] {});
    EXPECT_EQ(sectionTexts(sheet), (QStringList{"These stop", "These stay open"}));
    const QStringList texts = labelTexts(sheet);
    EXPECT_TRUE(texts.contains("Buy"));
    // The side is shown in title case whatever its case in the plan (SELL becomes Sell). A volume
    // of 1 shows as 1.00 and 0.5 shows as 0.5.
    EXPECT_TRUE(texts.contains("Sell"));
    EXPECT_TRUE(texts.contains("1.00"));
    EXPECT_TRUE(texts.contains("0.5"));
}

TEST_F(BotViewsTest, RemoveClosesTheSheetAtOnceEvenWhenTheRemovalFails)
{
    await(store->refresh());
    failWith("/client/bots/bnd-trend", 500);
    BotRemoval plan = await(transport->removal("bnd-trend"));
    int dismissed = 0;
    int confirmed = 0;
    // Confirm runs the store's removal without awaiting it, so the click returns before the
    // failing request is answered.
    RemovalSheet sheet(plan, [&] { ++dismissed; }, [&] {
        ++confirmed;
        store->remove(plan.bundle); // the presenter's task, not awaited
    });
    QTest::mouseClick(sheet.removeButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed, 1);
    // The sheet is dismissed once by Remove itself, before the 500 answer reaches the store.
    EXPECT_EQ(dismissed, 1) << "closed before the request has an answer";
    ASSERT_TRUE(eventually([&] { return store->error().has_value(); }));
    EXPECT_EQ(store->error(), "Nope.");

    // Cancel dismisses again without a second confirmation.
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(confirmed, 1) << "Cancel only dismisses";
}

// --- webhook sheet ---

TEST(WebhookSheet, CopyLeavesExactlyTheAddressAsPlainText)
{
    // The doubled slash after the port has to survive the copy exactly as given.
    const QString url = QStringLiteral("http://127.0.0.1:1//hooks/inst-1/abc123");
    int closed = 0;
    WebhookSheet sheet(url, [&] { ++closed; });
    EXPECT_EQ(sheet.addressText()->toPlainText(), url);
    EXPECT_FALSE(sheet.addressText()->acceptRichText());
    // A different text set beforehand, so the check below proves that Copy replaced it.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
    // Two clicks in a row still leave exactly the address, neither doubled nor appended.
    QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(QApplication::clipboard()->text() == url) << "the clipboard holds another text";
    // Only a text/plain format is offered, so the address pastes without markup.
    EXPECT_EQ(mime->formats(), QStringList{"text/plain"});
    EXPECT_EQ(closed, 0) << "Copy leaves the sheet open";
    QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    // Done and the close button each dismiss once, which gives two.
    EXPECT_EQ(closed, 2);
}

// A token has no slash or blank to break at: the address still wraps inside
// the 520 pt sheet.
TEST(WebhookSheet, ALongTokenWrapsInsideTheSheet)
{
    // 72 unbroken characters after the path, so the text wraps only if breaks inside a word are
    // allowed.
    const QString url = QStringLiteral("http://127.0.0.1:8080/hooks/inst-1/") + QString(72, u'k');
    WebhookSheet sheet(url, [] {});
    sheet.resize(sheet.sizeHint().width(), sheet.heightForWidth(sheet.sizeHint().width()));
    sheet.show();
    QApplication::processEvents();
    QTextEdit* address = sheet.addressText();
    EXPECT_EQ(sheet.width(), WebhookSheet::sheetWidth);
    // The address box's right edge stays at least 18 inside the sheet's width.
    EXPECT_LE(address->mapTo(&sheet, QPoint(address->width(), 0)).x(), WebhookSheet::sheetWidth - 18);
    const QTextLayout* layout = address->document()->firstBlock().layout();
    ASSERT_NE(layout, nullptr);
    EXPECT_GE(layout->lineCount(), 2);
    // The box is at least as tall as its lines, with 2 px of leeway for rounding.
    EXPECT_GE(address->height(), layout->lineCount() * address->fontMetrics().lineSpacing() - 2)
        << "every line shows";
}

// --- permission card ---

TEST(PermissionCard, SignatureRowAndSentence)
{
    const VLDesign::Palette palette = VLDesign::Theme::dark();
    struct Row {
        const char* signature;
        const char* title;
        bool warns;
    } rows[] = {{"unsigned", "Unsigned bundle", true},
                {"signed", "Signed", false},
                {"UNSIGNED", "Unsigned", false},
                {"", "", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.signature);
        QWidget host;
        // The palette is set on the host, and the card's icon colour is compared against this same
        // palette.
        VLDesign::Env::palette.set(&host, palette);
        auto* card = new PermissionCard({}, row.signature, &host);
        EXPECT_EQ(card->titleLabel()->text(), row.title);
        host.show();
        EXPECT_EQ(card->icon()->color(), row.warns ? palette.warning() : palette.accent());
        // With empty permissions, every row gives the same sentence about trading on this account
        // only.
        EXPECT_EQ(card->sentenceLabel()->text(), "This bot asks for nothing beyond trading on this account.");
    }
}

TEST(PermissionCard, ALongSentenceWrapsAndGrowsTheCard)
{
    BotPermissions permissions;
    // Five hosts and three flags make a sentence long enough to wrap at 200 pt but much less at
    // 900.
    permissions.network = std::vector<QString>{"api.one.example", "api.two.example", "api.three.example",
                                               "api.four.example", "api.five.example"};
    permissions.ai = true;
    permissions.notify = true;
    permissions.email = true;
    PermissionCard narrow(permissions, "signed");
    PermissionCard wide(permissions, "signed");
    narrow.setFixedWidth(200);
    wide.setFixedWidth(900);
    narrow.show();
    wide.show();
    EXPECT_TRUE(narrow.sentenceLabel()->wordWrap());
    EXPECT_GT(narrow.heightForWidth(200), wide.heightForWidth(900));
}

// --- geometry shared by the sheets ---

// A sheet given the height its hint asks for at its hinted width leaves the
// modal's own 12 pt under the body and 4 over the footer, 16 in all, between
// the last of its content and its buttons; its section caption starts at the
// content's leading edge.
TEST_F(ConfigureSheetTest, SheetsLeaveTheModalsPaddingAboveTheirFooter)
{
    // The store is refreshed first, so the configure case has the store's lists loaded.
    await(store->refresh());
    const BotBundle bundle = BotBundle::fromJson(sim.bots()["bundles"][0]);
    struct Case {
        const char* name;
        std::function<VLDesign::VLModal*()> make;
        QAbstractButton* (*button)(VLDesign::VLModal*);
    };
    const Case cases[] = {
        {"webhook, a long token",
         [] {
             return new WebhookSheet(QStringLiteral("http://127.0.0.1:8080/hooks/inst-1/") +
                                         QString("4f9c2a7d1e6b8c3f0a5d9e2b").repeated(3),
                                     [] {});
         },
         [](VLDesign::VLModal* s) -> QAbstractButton* { return static_cast<WebhookSheet*>(s)->doneButton(); }},
        {"webhook, a short address",
         [] { return new WebhookSheet(QStringLiteral("http://127.0.0.1:1/hooks/a"), [] {}); },
         [](VLDesign::VLModal* s) -> QAbstractButton* { return static_cast<WebhookSheet*>(s)->doneButton(); }},
        {"configure",
         [&] {
             auto* sheet = new ConfigureSheet(*model, *store, bundle, [] {});
             await(sheet->load());
             return sheet;
         },
         [](VLDesign::VLModal* s) -> QAbstractButton* { return static_cast<ConfigureSheet*>(s)->saveButton(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VLDesign::VLModal> sheet(c.make());
        const int width = sheet->sizeHint().width();
        // The hinted width equals the minimum width, so the card cannot be laid out narrower than
        // its hint.
        EXPECT_EQ(width, sheet->minimumWidth()) << "the hint is the card's own width";
        // Shown first, so the sheet's looks (taller controls) are in force when it is measured.
        sheet->show();
        QApplication::processEvents();
        // The sheet is resized to its hinted width and to the height it asks for at that width.
        // The spacing is measured only at this size.
        sheet->resize(width, sheet->heightForWidth(width));
        QApplication::processEvents();
        // The body layout's first item is the content whose bottom edge is measured against the
        // footer button.
        QWidget* content = sheet->body()->layout()->itemAt(0)->widget();
        ASSERT_TRUE(content);
        const int contentBottom = content->mapTo(sheet.get(), QPoint(0, content->height())).y();
        const int buttonTop = c.button(sheet.get())->mapTo(sheet.get(), QPoint()).y();
        // 12 under the body plus 4 over the footer: the gap is 16 exactly, with no extra stretch
        // at this height.
        EXPECT_EQ(buttonTop - contentBottom, 12 + 4);
        for (VLDesign::SectionLabel* caption : sheet->findChildren<VLDesign::SectionLabel*>()) {
            if (caption->isVisible()) {
                // Each visible caption starts at the same x as the content's leading edge in sheet
                // coordinates.
                EXPECT_EQ(caption->mapTo(sheet.get(), QPoint()).x(), content->mapTo(sheet.get(), QPoint()).x());
            }
        }
    }
}
