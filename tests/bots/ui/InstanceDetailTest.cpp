/*
 * Drives the InstanceDetail widget against the simulated bots service that BotViewsTest provides:
 * the header and run button, the journal level filter, editing and saving inputs, and what
 * survives a reload or a switch to another instance. The show helper builds the view from a loaded
 * detail with the shared model and store and counts webhook presses. Tests then type, click, wait
 * with eventually for sim replies, and read requests by path and method. Several tests deselect
 * the store first, because its periodic GETs share the instance path with a save's PATCH.
 * BotJournalView is also tested alone, for painting only a window of rows and for matching a fresh
 * view when lines are given again.
 */
#include "BotViewsTestSupport.h"

#include "bots/ui/BotInputField.h"
#include "bots/ui/BotJournalView.h"
#include "bots/ui/InstanceDetail.h"
#include "design/OneLineLabel.h"
#include "core/Fmt.h"

#include "design/EmptyState.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLIconButton.h"
#include "design/VLStatusDot.h"
#include "design/VLSwitch.h"
#include "design/VLSwitchRow.h"

#include "support/InputMethod.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;
using VLDesign::VLStatusDot;

namespace {

// Types into a field as the trader would.
void type(VLDesign::VLField* field, const QString& text)
{
    // Clearing first makes the keys replace the field's text instead of adding to it.
    field->entry()->clear();
    QTest::keyClicks(field->entry(), text);
}

// Looks the field up by its schema input name. An unknown name records a test failure and returns
// null.
BotInputField* fieldNamed(const InstanceDetail& view, const char* name)
{
    for (BotInputField* field : view.inputFields()) {
        if (field->input().name == QLatin1String(name))
            return field;
    }
    ADD_FAILURE() << "no field " << name;
    return nullptr;
}

} // namespace

class InstanceDetailTest : public BotViewsTest {
protected:
    // Builds the view from the fixture's loaded detail with a webhook callback that only counts
    // presses, and shows it at a fixed size so the width-dependent checks have a stable frame.
    std::unique_ptr<InstanceDetail> show(const char* id)
    {
        const BotInstanceDetail detail = loadedDetail(id);
        auto view = std::make_unique<InstanceDetail>(*model, *store, detail, [this] { ++webhookPresses; });
        view->resize(640, 420);
        view->show();
        return view;
    }

    // A schema with a switch and a flag value, for the save cases.
    void addSwitchInput()
    {
        // Appends a bool input with a stored false value to the bnd-trend schema in the simulated
        // service, so the inputs pane gains a switch row. Tests call it before show so that the
        // loaded detail carries the new input.
        json bots = sim.bots();
        bots["schemas"]["bnd-trend"]["inputs"].push_back({{"name", "hedge"},
                                                          {"type", "bool"},
                                                          {"group", "main"},
                                                          {"label", "Hedge"},
                                                          {"hint", ""},
                                                          {"required", false},
                                                          {"advanced", false},
                                                          {"secret", false},
                                                          {"value", false},
                                                          {"hasValue", true}});
        sim.setBots(bots);
    }

    // Raised only by the callback that show passes to the view.
    int webhookPresses = 0;
};

TEST_F(InstanceDetailTest, HeaderShowsTheDetailAndTheListRecordsButton)
{
    auto view = show("inst-1");
    // For a running instance, the dot is running, the button offers Stop in the danger tone, and
    // the error label is hidden while there is no error.
    EXPECT_EQ(view->statusDot()->state(), VLStatusDot::State::running);
    ASSERT_NE(view->runButton(), nullptr);
    EXPECT_EQ(view->runButton()->title(), "Stop");
    EXPECT_EQ(view->runButton()->tone(), VLDesign::VLTone::danger);
    EXPECT_FALSE(view->lastErrorLabel()->isVisible());

    QTest::mouseClick(view->webhookButton(), Qt::LeftButton);
    EXPECT_EQ(webhookPresses, 1);

    // Clicking sends the stop request, and the title turns to Start only after the reply, hence
    // the second wait.
    QTest::mouseClick(view->runButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return sim.requestCount("/client/bot-instances/inst-1/stop") == 1; }));
    ASSERT_TRUE(eventually([&] { return view->runButton() && view->runButton()->title() == "Start"; }));
}

TEST_F(InstanceDetailTest, AnInstanceMissingFromTheListHasNoRunButtonButKeepsTheWebhook)
{
    auto view = show("inst-2");
    // The store's own loads of inst-2 would show it again over the orphan on a slow machine.
    store->select(std::nullopt);
    // Renaming the copy means the store's list no longer holds this instance, so the run button
    // goes while the webhook button stays.
    BotInstanceDetail orphan = view->detail();
    orphan.id = "inst-gone";
    orphan.state = "paused";
    orphan.lastError = QString(400, QLatin1Char('x'));
    view->setDetail(orphan);
    EXPECT_EQ(view->runButton(), nullptr);
    EXPECT_TRUE(view->webhookButton()->isVisible());
    EXPECT_EQ(view->statusDot()->state(), VLStatusDot::State::paused);
    EXPECT_TRUE(view->lastErrorLabel()->isVisible());
    // The 400-character error must not widen the header past 260 pixels.
    EXPECT_LE(view->lastErrorLabel()->width(), 260);
    QCoreApplication::processEvents(); // the layout gives it its width
    auto* shown = qobject_cast<VLDesign::OneLineLabel*>(view->lastErrorLabel());
    ASSERT_TRUE(shown);
    // After layout, the label shows a shortened text with an elision mark and keeps the whole
    // error in its tooltip.
    EXPECT_TRUE(shown->shownText().contains(QChar(0x2026)));
    EXPECT_TRUE(shown->toolTip().contains(QString(400, QLatin1Char('x'))));
}

TEST_F(InstanceDetailTest, TheLevelFilterWorksOnTheHeldLinesOnly)
{
    json bots = sim.bots();
    // The three lines are given newest first, and each covers one reading rule: an upper-case
    // level, a fractional-second time with a source line, and a date-only time.
    bots["journals"]["inst-1"] = json::array({
        {{"id", 3}, {"at", "2026-12-01T09:00:00Z"}, {"level", "ERROR"}, {"message", "shouty"}},
        {{"id", 2}, {"at", "2026-12-01T09:00:00.5Z"}, {"level", "error"}, {"line", 12}, {"message", "boom"}},
        {{"id", 1}, {"at", "2026-12-01"}, {"level", "warn"}, {"message", "hm"}},
    });
    sim.setBots(bots);
    auto view = show("inst-1");
    // The view follows the journal a frame after it changed.
    ASSERT_TRUE(eventually([&] { return view->journalView()->rows().size() == 3; }));
    // Taken here so that the later check can show that filtering sends no request of its own.
    const std::size_t journalRequests = sim.requestCount("/client/bot-instances/inst-1/journal");

    EXPECT_FALSE(view->journalShowsEmpty());
    EXPECT_EQ(view->journalView()->rows().size(), 3u);
    // Levels are matched case-exactly, so "ERROR" is unknown and falls back to info, leaving only
    // "boom" for the error filter.
    EXPECT_EQ(view->journalView()->rows()[0].level, VLDesign::VLJournalLine::Level::info) << "ERROR is no level";

    view->setLevel("error");
    ASSERT_EQ(view->journalView()->rows().size(), 1u);
    const BotJournalView::Row& row = view->journalView()->rows()[0];
    // The source line number is appended to the message after a middle dot with two spaces on each
    // side.
    EXPECT_EQ(row.message, QString::fromUtf8("boom  \u00B7  line 12"));
    EXPECT_EQ(row.time, Fmt::time().string(QDateTime::fromString("2026-12-01T09:00:00Z", Qt::ISODate)))
        << "a fraction of the second is read too";

    view->setLevel("trade");
    // No held line has the trade level, so the journal's empty state shows in place of rows.
    EXPECT_TRUE(view->journalShowsEmpty());
    EXPECT_EQ(view->journalEmpty()->titleLabel()->text(), "Nothing logged yet");
    EXPECT_LE(sim.requestCount("/client/bot-instances/inst-1/journal"), journalRequests + 1)
        << "filtering sends nothing (one periodic reload may land)";
}

TEST_F(InstanceDetailTest, JournalPaintsOnlyTheRowsInView)
{
    // With 400 equal rows in a 200-pixel view, the range from the top starts at row 0 and ends
    // between rows 6 and 19, so only that window is laid out and painted.
    BotJournalView view;
    std::vector<BotJournalLine> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back({.id = i, .at = "2026-12-01T10:00:00Z", .level = "info", .line = {}, .message = "line"});
    view.resize(400, 200);
    view.setLines(lines);
    const auto [first, last] = view.visibleRange(0, 200);
    EXPECT_EQ(first, 0u);
    EXPECT_GT(last, 5u);
    EXPECT_LT(last, 20u);
    const int height = view.contentHeight();
    // A 10-pixel window at the bottom ends at 400, one past the last row, and starts no earlier
    // than the last row.
    const auto [tailFirst, tailLast] = view.visibleRange(height - 10, 10);
    EXPECT_EQ(tailLast, 400u);
    EXPECT_GE(tailFirst, 399u);
}

// A journal given again keeps the rows it had made: what it then shows must
// be what a fresh view makes of the same lines, whatever changed between.
TEST(BotJournalView, LinesGivenAgainShowAsAFreshViewShowsThem)
{
    const auto line = [](std::int64_t id, const QString& message, const char* at = "2026-12-01T10:00:00Z") {
        // Builds an info line with no source line, with a default time that cases can override.
        return BotJournalLine{.id = id, .at = at, .level = "info", .line = {}, .message = message};
    };
    const std::vector<BotJournalLine> first{line(2, "two"), line(1, "one")};
    const QString longText = QString(300, QLatin1Char('x'));
    // Each case fills a kept view with the first lines at width 400, then resizes it and gives it
    // the next lines. A fresh view given only those lines at the final width must show the same
    // times, messages and content height, so rows cached under an old text, time or width would
    // fail the case.
    struct Case {
        const char* name;
        std::vector<BotJournalLine> next;
        int width;
    } cases[] = {
        {"the same lines", first, 400},
        {"a new line on top", {line(3, "three"), line(2, "two"), line(1, "one")}, 400},
        {"a line of the same id with another text", {line(2, "two, and much longer now " + longText), line(1, "one")}, 400},
        {"a line of the same id with another time", {line(2, "two", "2026-12-01T11:30:00Z"), line(1, "one")}, 400},
        {"a narrower view", first, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotJournalView kept;
        kept.resize(400, 300);
        kept.show();
        kept.setLines(first);
        kept.resize(c.width, 300);
        kept.setLines(c.next);
        BotJournalView fresh;
        fresh.resize(c.width, 300);
        fresh.show();
        fresh.setLines(c.next);
        ASSERT_EQ(kept.rows().size(), fresh.rows().size());
        for (std::size_t i = 0; i < kept.rows().size(); ++i) {
            EXPECT_EQ(kept.rows()[i].time, fresh.rows()[i].time);
            EXPECT_EQ(kept.rows()[i].message, fresh.rows()[i].message);
        }
        EXPECT_EQ(kept.contentHeight(), fresh.contentHeight());
    }
}

TEST_F(InstanceDetailTest, SaveSendsTypedInputsAndClearsTextsOnSuccess)
{
    // Adds the switch input before show, so the loaded detail includes the hedge switch.
    addSwitchInput();
    auto view = show("inst-1");
    view->setPane(InstanceDetail::Pane::inputs);
    store->select(std::nullopt); // periodic reloads would share the PATCH's path
    roundTrip();
    // The field starts from the loaded value 12 and is numeric, so the typed text is later sent as
    // a number.
    EXPECT_EQ(fieldNamed(*view, "fast")->field()->text(), "12");
    EXPECT_TRUE(fieldNamed(*view, "fast")->field()->isNumeric());

    type(fieldNamed(*view, "fast")->field(), "30");
    // Toggling the switch records a flag in the edits at once, separately from the texts.
    QTest::mouseClick(fieldNamed(*view, "hedge")->switchRow()->toggle(), Qt::LeftButton);
    EXPECT_EQ(view->edits().flags.value("hedge"), true);
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    // While the save is in flight, the save button is disabled, so a second click cannot send
    // another PATCH.
    EXPECT_TRUE(view->saving());
    EXPECT_FALSE(view->saveButton()->isEnabled());

    ASSERT_TRUE(eventually([&] { return !view->saving(); }));
    EXPECT_EQ(last("/client/bot-instances/inst-1").method, "PATCH");
    // Only edited inputs are sent: the text "30" goes as the number 30 and the switch as a bool.
    EXPECT_EQ(last("/client/bot-instances/inst-1").json(), (json{{"inputs", {{"fast", 30}, {"hedge", true}}}}));
    EXPECT_EQ(store->notice(), "Saved.");
    // After success, the texts are cleared but the flags remain, and the field shows the value
    // from the returned detail.
    EXPECT_TRUE(view->edits().values.isEmpty());
    EXPECT_EQ(view->edits().flags.value("hedge"), true) << "switch positions survive a save";
    EXPECT_EQ(fieldNamed(*view, "fast")->field()->text(), "30") << "the returned detail's value";
}

// A slow save clears only the texts it sent, as they were sent: what the
// trader types meanwhile stays, in its field, with the keys still there.
TEST_F(InstanceDetailTest, TypingDuringASaveIsKept)
{
    auto view = show("inst-1");
    view->setPane(InstanceDetail::Pane::inputs);
    store->select(std::nullopt); // periodic reloads would share the PATCH's path
    roundTrip();
    type(fieldNamed(*view, "fast")->field(), "30");
    // Holding the replies keeps the save open, so the typing below lands during the save.
    sim.holdReplies("/client/bot-instances/inst-1");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return sim.requestCount("PATCH", "/client/bot-instances/inst-1") == 1u; }));

    type(fieldNamed(*view, "slow")->field(), "40");
    QLineEdit* typing = fieldNamed(*view, "slow")->field()->entry();
    typing->setFocus();
    // Focus and a cursor inside the text are set so the check after the reply can show both
    // survive the view's refresh.
    typing->setCursorPosition(1);
    sim.releaseReplies("/client/bot-instances/inst-1");
    ASSERT_TRUE(eventually([&] { return !view->saving(); }));

    // Only fast was edited when save was pressed, so slow, typed later, is not in this PATCH.
    EXPECT_EQ(last("/client/bot-instances/inst-1").json(), (json{{"inputs", {{"fast", 30}}}}));
    EXPECT_FALSE(view->edits().values.contains("fast")) << "what was sent is cleared";
    EXPECT_EQ(view->edits().values.value("slow"), "40") << "what was typed meanwhile stays";
    EXPECT_EQ(fieldNamed(*view, "slow")->field()->text(), "40");
    QLineEdit* now = fieldNamed(*view, "slow")->field()->entry();
    EXPECT_EQ(QApplication::focusWidget(), now) << "the keys stay in the field being typed in";
    EXPECT_EQ(now->cursorPosition(), 1);

    // A text changed after it was sent is not the one the save cleared.
    type(fieldNamed(*view, "fast")->field(), "31");
    sim.holdReplies("/client/bot-instances/inst-1");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return sim.requestCount("PATCH", "/client/bot-instances/inst-1") == 2u; }));
    // This text differs from the 31 that was sent, so the reply must not clear it.
    type(fieldNamed(*view, "fast")->field(), "32");
    sim.releaseReplies("/client/bot-instances/inst-1");
    ASSERT_TRUE(eventually([&] { return !view->saving(); }));
    EXPECT_EQ(view->edits().values.value("fast"), "32");
    // The slow text was sent with the second save and matched on reply, so it is cleared.
    EXPECT_FALSE(view->edits().values.contains("slow")) << "sent with the second save";
}

TEST_F(InstanceDetailTest, AnUnreadableNumberRefusesTheSaveAndKeepsTheText)
{
    auto view = show("inst-1");
    view->setPane(InstanceDetail::Pane::inputs);
    // Clearing the request log keeps the later PATCH check from seeing any earlier request.
    sim.clearRequests();
    // Slow period takes whole numbers, so "3.5" is refused before any request is made and stays in
    // the edits.
    type(fieldNamed(*view, "slow")->field(), "3.5");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(view->saving());
    EXPECT_EQ(view->inputsProblem(), QString::fromUtf8("\u201CSlow period\u201D needs a whole number."));
    EXPECT_TRUE(view->problemLabel()->isVisible());
    EXPECT_EQ(view->edits().values.value("slow"), "3.5");
    roundTrip();
    EXPECT_FALSE(sim.lastRequest("/client/bot-instances/inst-1") &&
                 sim.lastRequest("/client/bot-instances/inst-1")->method == "PATCH");

    type(fieldNamed(*view, "slow")->field(), "abc");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    // A text that is not a number at all gets its own message, separate from the whole-number one.
    EXPECT_EQ(view->inputsProblem(), QString::fromUtf8("\u201CSlow period\u201D needs a number."));

    type(fieldNamed(*view, "slow")->field(), "30");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    // A valid value clears the problem and hides its label as the save starts.
    EXPECT_TRUE(view->inputsProblem().isEmpty());
    EXPECT_FALSE(view->problemLabel()->isVisible());
    ASSERT_TRUE(eventually([&] { return !view->saving(); }));
}

// Inputs typed through an input method in another script's digits are sent
// as the numbers typed; a numeric character that is no digit is refused.
TEST_F(InstanceDetailTest, InputsTypedInEveryScriptAreSentAsTyped)
{
    auto view = show("inst-1");
    view->setPane(InstanceDetail::Pane::inputs);
    store->select(std::nullopt); // periodic reloads would share the PATCH's path
    roundTrip();
    // A row with a null sent value must be refused with no new PATCH. The refusal defaults to the
    // "needs a number" text, and only the range case overrides it.
    const struct {
        const char* name;
        QString typed;
        json sent; // null: refused with `refusal`, nothing sent
        QString refusal = QString::fromUtf8("\u201CFast period\u201D needs a number.");
    } rows[] = {
        // Read as -3, below the declared 1: the minus is not lost on the way.
        {"Arabic-Indic with a full-width minus", "－٣", nullptr,
         QString::fromUtf8("\u201CFast period\u201D takes 1 to 200, in steps of 1.")},
        {"Arabic-Indic", "٣", 3},
        {"Extended Arabic-Indic", "۲۵", 25},
        {"Devanagari", "२६", 26},
        {"full-width", "２７", 27},
        {"vulgar fraction", "½", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = sim.requestCount("PATCH", "/client/bot-instances/inst-1");
        VLDesign::VLField* field = fieldNamed(*view, "fast")->field();
        field->entry()->clear();
        // The text is committed through the input method instead of typed as keys, as an input
        // method for another script would deliver it.
        commitText(field->entry(), row.typed);
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        if (row.sent.is_null()) {
            EXPECT_FALSE(view->saving());
            EXPECT_EQ(view->inputsProblem(), row.refusal);
            roundTrip();
            EXPECT_EQ(sim.requestCount("PATCH", "/client/bot-instances/inst-1"), before);
            continue;
        }
        ASSERT_TRUE(eventually([&] { return !view->saving(); }));
        EXPECT_EQ(sim.requestCount("PATCH", "/client/bot-instances/inst-1"), before + 1);
        // Digits of any script arrive at the service as the plain integer they spell.
        EXPECT_EQ(last("/client/bot-instances/inst-1").json(), (json{{"inputs", {{"fast", row.sent}}}}));
    }
}

TEST_F(InstanceDetailTest, AFailedSaveKeepsTheTypedValuesAndReportsInTheStore)
{
    auto view = show("inst-1");
    view->setPane(InstanceDetail::Pane::inputs);
    // The save alone is refused: the selected instance's reloads (GETs on the
    // same path) still load, so the store's error can only be the save's.
    failWith("/client/bot-instances/inst-1", 200, "Inputs are locked.", "PATCH");
    type(fieldNamed(*view, "fast")->field(), "15");
    const std::optional<QString> noticeBefore = store->notice();
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !view->saving(); }));
    // The failure shows as the store's error while the notice stays unchanged, and the typed text
    // and an enabled button are kept for a retry.
    EXPECT_EQ(store->error(), "Inputs are locked.");
    EXPECT_EQ(store->notice(), noticeBefore);
    EXPECT_EQ(view->edits().values.value("fast"), "15");
    EXPECT_EQ(fieldNamed(*view, "fast")->field()->text(), "15");
    EXPECT_TRUE(view->saveButton()->isEnabled());
}

TEST_F(InstanceDetailTest, AnotherInstanceEmptiesTheEditsAndKeepsTabAndFilter)
{
    addSwitchInput();
    auto view = show("inst-1");
    view->setPane(InstanceDetail::Pane::inputs);
    view->setLevel("trade");
    type(fieldNamed(*view, "fast")->field(), "20");
    QTest::mouseClick(fieldNamed(*view, "hedge")->switchRow()->toggle(), Qt::LeftButton);

    BotInstanceDetail same = view->detail();
    view->setDetail(same);
    // The same id counts as a reload, so typed texts survive it.
    EXPECT_EQ(view->edits().values.value("fast"), "20") << "a reload of the same instance keeps the edits";

    BotInstanceDetail other = same;
    other.id = "inst-2";
    // A different id empties both texts and flags, while the chosen pane and journal level stay.
    view->setDetail(other);
    EXPECT_TRUE(view->edits().values.isEmpty());
    EXPECT_TRUE(view->edits().flags.isEmpty());
    EXPECT_EQ(view->pane(), InstanceDetail::Pane::inputs);
    EXPECT_EQ(view->level(), "trade");
}

TEST_F(InstanceDetailTest, InputsCaptionFollowsRunning)
{
    // The caption depends only on whether the bot runs.
    EXPECT_EQ(InstanceDetail::caption(true), "Saving restarts this bot with the new values.");
    EXPECT_EQ(InstanceDetail::caption(false), "Nothing autosaves.");
}

TEST_F(InstanceDetailTest, WithoutATransportNothingIsSentAndTheTextsStay)
{
    const BotInstanceDetail detail = loadedDetail("inst-1");
    // A default store holds no transport, while the view still shares the fixture's model.
    BotsStore idle;
    InstanceDetail view(*model, idle, detail, [] {});
    // Deselecting stops the fixture store's reloads, so the request count below can only rise
    // through this view's save.
    store->select(std::nullopt); // its periodic reloads would share the path
    roundTrip();
    sim.clearRequests();
    type(fieldNamed(view, "fast")->field(), "8");
    // The save is called directly. It finishes without sending a request or raising a store error,
    // and the typed text stays.
    view.save();
    ASSERT_TRUE(eventually([&] { return !view.saving(); }));
    EXPECT_EQ(view.edits().values.value("fast"), "8");
    EXPECT_FALSE(idle.error());
    EXPECT_EQ(sim.requestCount("/client/bot-instances/inst-1"), 0u);
}
