/*
 * Tests for PositionEditorModel and PendingEditorModel, run against the simulated platform in
 * `sim` through the TicketTest fixture. Each test holds a position or pending order built from
 * JSON and builds an editor on the shared model. It calls start() to fill the texts from that
 * opened copy, then drives setters and save(), close() or cancel(). It waits for settle() before
 * reading the request body from `sim` and the state the model ends up in.
 */
#include "trading/OrderEditors.h"
#include "support/ModelState.h"

#include "QtPrinters.h"
#include "TicketTestSupport.h"

#include <QSignalSpy>

using namespace velmo;
using velmo::test::TicketTest;

namespace {

// Builds a position JSON with profit 12.5, volume 0.3 and open price 1.08, then copies every key
// of `extra` over it. For example, {"volume", 0.2} replaces the 0.3.
nlohmann::json positionWith(std::int64_t id, const nlohmann::json& extra)
{
    nlohmann::json p = velmo::test::positionJson(id, 12.5);
    p["volume"] = 0.3;
    p["openPrice"] = 1.08;
    // The overrides run after the defaults, so a key in `extra` always wins.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// Adds nothing to TicketTest; it only gives these tests their own fixture name.
class EditorTest : public TicketTest {};

} // namespace

TEST_F(EditorTest, PositionStartsFromTheOpenedCopy)
{
    // Each value is chosen to be cut or rounded: sl 1.071234567 shows as "1.07123" at five
    // decimals, a trail of 1234567 shows as "1234570", and a 130-character comment is cut to 120.
    const Position p = holdPosition(positionWith(
        7, {{"sl", 1.071234567}, {"tp", 1.1}, {"trailDistance", 1234567}, {"comment", QString(130, u'x').toStdString()}}));
    PositionEditorModel editor(*model, p);
    editor.start();
    EXPECT_EQ(editor.slText(), "1.07123");
    EXPECT_EQ(editor.tpText(), "1.10000");
    EXPECT_EQ(editor.trailText(), "1234570");
    EXPECT_EQ(editor.commentText(), QString(120, u'x'));
    EXPECT_FALSE(editor.ladder().on());
    EXPECT_EQ(editor.profitText(), "+12.50 USD");
    EXPECT_EQ(editor.profitTone(), PositionEditorModel::Tone::up);
    EXPECT_EQ(editor.lotsText(), "0.3 lots");

    // Cell 0 holds the open price and cell 1 the live Bid for a buy; cell 2 reads "0.00020" with
    // the fixture's quotes.
    const auto cells = editor.priceCells();
    EXPECT_EQ(cells[0].value, "1.08000");
    EXPECT_EQ(cells[1].label, "Current (Bid)");
    EXPECT_EQ(cells[1].value, "1.08500");
    EXPECT_EQ(cells[2].value, "0.00020");

    // The header follows the live position; without it, the opened copy.
    nlohmann::json s = velmo::test::ticketStateJson();
    // Installing a state whose position 7 has pnl -3 and volume 0.2 changes the header texts
    // without restarting the editor.
    s["positions"] = nlohmann::json::array({positionWith(7, {{"pnl", -3.0}, {"volume", 0.2}})});
    velmo::test::install(*model, velmo::test::state(s));
    EXPECT_EQ(editor.profitText(), "-3.00 USD");
    EXPECT_EQ(editor.profitTone(), PositionEditorModel::Tone::down);
    EXPECT_EQ(editor.lotsText(), "0.2 lots");
    EXPECT_EQ(editor.partialSummary(), "Off");
    // Once the installed state no longer carries this position, the lots text falls back to the
    // opened copy's 0.3.
    velmo::test::install(*model, velmo::test::state(velmo::test::ticketStateJson()));
    EXPECT_EQ(editor.lotsText(), "0.3 lots");
    auto unquoted = velmo::test::ticketStateJson();
    // With no quotes at all, both live price cells show a dash instead of a number.
    unquoted["quotes"] = nlohmann::json::object();
    velmo::test::install(*model, velmo::test::state(unquoted));
    EXPECT_EQ(editor.priceCells()[1].value, "—");
    EXPECT_EQ(editor.priceCells()[2].value, "—");
}

TEST_F(EditorTest, PositionTextsEdgeCases)
{
    // Tiny trailing distances stay decimal, so the decimal field keeps the number.
    EXPECT_EQ(trailText(0.00001), "0.00001");
    // Whole-ish values keep only the digits they need ("12.5"), and long fractions round to six
    // significant digits (0.123456789 gives "0.123457").
    EXPECT_EQ(trailText(12.5), "12.5");
    EXPECT_EQ(trailText(0.123456789), "0.123457");

    // A sell on US500 with zero profit and a 0.005 lot volume covers the Ask label, the neutral
    // tone and prices with two decimals.
    Position sell = holdPosition(positionWith(8, {{"side", "SELL"}, {"symbol", "US500"}, {"openPrice", 101.456},
                                                  {"pnl", 0.0}, {"volume", 0.005}}));
    PositionEditorModel editor(*model, sell);
    editor.start();
    EXPECT_FALSE(editor.isBuy());
    EXPECT_EQ(editor.priceCells()[1].label, "Current (Ask)");
    EXPECT_EQ(editor.profitText(), "0.00 USD");
    EXPECT_EQ(editor.profitTone(), PositionEditorModel::Tone::text);
    // Copies the open price 101.456 into the stop loss, rounded to this symbol's two decimals as
    // "101.46".
    editor.setSlToEntry();
    EXPECT_EQ(editor.slText(), "101.46");
    EXPECT_DOUBLE_EQ(editor.sliderMaximum(), 0.01);
    EXPECT_DOUBLE_EQ(editor.sliderStep(), 0.5);
    // A partial equal to the whole volume still reads as "x of y", as the summary and confirmation
    // title show.
    editor.setPartial(0.005);
    EXPECT_EQ(editor.partialSummary(), "0.005 of 0.005 lots");
    EXPECT_EQ(editor.confirmTitle(), "Close 0.005 of 0.005 US500?");
    EXPECT_EQ(editor.closeButtonTitle(), "Close 0.005 Lots");
}

TEST_F(EditorTest, PositionSaveSendsNullsAndAlwaysTps)
{
    const Position p = holdPosition(positionWith(9, {{"sl", 1.07}, {"tp", 1.1}, {"trailDistance", 15}, {"comment", " keep "}}));
    PositionEditorModel editor(*model, p);
    editor.start();
    // Clearing sl, tp and trail must send explicit JSON nulls, not leave the keys out.
    editor.setSlText("");
    editor.setTpText("");
    editor.setTrailText("");
    // Against the opened " keep " the text "keep" counts as no change, so the body carries no
    // "comment" key.
    editor.setCommentText("keep");
    QSignalSpy dismissed(&editor, &PositionEditorModel::dismissRequested);
    editor.save();
    // Checked straight after save(), before the simulated reply arrives: the button shows progress
    // and is off.
    EXPECT_EQ(editor.saveTitle(), "Saving…");
    EXPECT_FALSE(editor.saveEnabled());
    ASSERT_TRUE(settle(editor));
    nlohmann::json body = lastBody("/client/positions/9");
    EXPECT_EQ(sim.lastRequest("/client/positions/9")->method, "PATCH");
    EXPECT_TRUE(body["sl"].is_null());
    EXPECT_TRUE(body["tp"].is_null());
    EXPECT_TRUE(body["trailDistance"].is_null());
    EXPECT_EQ(body["tps"], nlohmann::json::array());
    EXPECT_FALSE(body.contains("comment"));
    EXPECT_EQ(dismissed.count(), 1);

    // Levels: "tp" is the first level whatever the typed text; a cleared comment sends "".
    PositionEditorModel ladder(*model, model->positions().front());
    ladder.start();
    ladder.setTpText("1.3");
    ladder.setCommentText("");
    // With the ladder on, the typed "1.3" is ignored and the body's "tp" is the first level's
    // 1.09. An empty comment is sent as "" because it differs from the stored "keep".
    ladder.ladder().enable(0.3, "1.09");
    ladder.ladder().setPrice(1, "1.095");
    ladder.save();
    ASSERT_TRUE(settle(ladder));
    body = lastBody("/client/positions/9");
    EXPECT_DOUBLE_EQ(body["tp"].get<double>(), 1.09);
    ASSERT_EQ(body["tps"].size(), 2u);
    EXPECT_EQ(body["comment"], "");
    EXPECT_EQ(model->positions().front().tps->size(), 2u);
}

TEST_F(EditorTest, PositionLadderRulesAndRejection)
{
    const Position p = holdPosition(positionWith(10, {}));
    PositionEditorModel editor(*model, p);
    editor.start();
    // Ladder checks run before any request: a level at 1.07 is below this buy's price, and an
    // empty level price is its own problem; the request count stays at zero.
    editor.ladder().setOn(true);
    editor.ladder().setRows({{QUuid::createUuid(), "1.07", "0.1"}});
    editor.save();
    EXPECT_EQ(editor.problem(), "Take profit 1 must be above the price.");
    // A refused check leaves the editor idle, so a corrected save can run at once.
    EXPECT_FALSE(editor.busy());
    editor.ladder().setRows({{QUuid::createUuid(), "", "0.1"}});
    editor.save();
    EXPECT_EQ(editor.problem(), "Enter a price for take profit 1.");
    EXPECT_EQ(requests("/client/positions/10"), 0u);

    editor.ladder().setOn(false);
    editor.setSlText("1.05");
    // The fault answers with status 200 but an error message. The message becomes the problem
    // line, and the typed stop loss stays in the field.
    sim.setFault("/client/positions/10", velmo::test::errorFault(200, "Stop loss too close."));
    editor.save();
    ASSERT_TRUE(settle(editor));
    EXPECT_EQ(editor.problem(), "Stop loss too close.");
    EXPECT_EQ(editor.slText(), "1.05");
}

TEST_F(EditorTest, PartialCloseHonoursBusy)
{
    const Position p = holdPosition(positionWith(11, {}));
    PositionEditorModel editor(*model, p);
    editor.start();
    // Partial close stays off until a partial volume is set.
    EXPECT_FALSE(editor.partialEnabled());
    editor.setPartial(0.1);
    EXPECT_TRUE(editor.partialEnabled());
    // The delay keeps the close in flight, so busy and the second close() can be observed.
    sim.setFault("/client/positions/11/close", velmo::test::delayFault(100));
    editor.close(0.1);
    EXPECT_TRUE(editor.busy());
    EXPECT_FALSE(editor.partialEnabled());
    editor.close(0.1); // ignored while the first runs
    ASSERT_TRUE(settle(editor));
    EXPECT_EQ(requests("/client/positions/11/close"), 1u);
    const nlohmann::json body = lastBody("/client/positions/11/close");
    EXPECT_EQ(sim.lastRequest("/client/positions/11/close")->method, "POST");
    EXPECT_DOUBLE_EQ(body["volume"].get<double>(), 0.1);
    ASSERT_EQ(model->positions().size(), 1u);
    // Closing 0.1 of 0.3 leaves the model's position at 0.2; NEAR allows for floating-point error.
    EXPECT_NEAR(model->positions().front().volume, 0.2, 1e-9);

    // A closed market disables both actions.
    Position closed = holdPosition(positionWith(12, {{"symbol", "XAUUSD"}}));
    PositionEditorModel shut(*model, closed);
    shut.setPartial(0.1);
    EXPECT_TRUE(shut.closed());
    EXPECT_FALSE(shut.saveEnabled());
    EXPECT_FALSE(shut.partialEnabled());
}

TEST_F(EditorTest, PositionEditorGoneMidRequest)
{
    const Position p = holdPosition(positionWith(13, {}));
    sim.setFault("/client/positions/13/close", velmo::test::delayFault(150));
    auto editor = std::make_unique<PositionEditorModel>(*model, p);
    // Closes the whole 0.3, then destroys the editor before the delayed reply. The model must
    // still apply the close and drop the position.
    editor->close(0.3);
    editor.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->positions().empty(); }, 30000));
}

TEST_F(EditorTest, PendingStartsAndSavesAsOpened)
{
    nlohmann::json order = velmo::test::pendingJson(21);
    order["price"] = 1.1;
    order["sl"] = 1.09;
    order["kind"] = "LIMIT";
    order["side"] = "Buy";
    // The order kind "LIMIT" becomes "Limit" in the title, and price and sl show at five decimals.
    PendingEditorModel editor(*model, holdOrder(order));
    editor.start();
    EXPECT_EQ(editor.priceText(), "1.10000");
    EXPECT_EQ(editor.slText(), "1.09000");
    EXPECT_EQ(editor.tpText(), "");
    EXPECT_EQ(editor.titleText(), "EURUSD Limit");
    EXPECT_TRUE(editor.isBuy());
    EXPECT_EQ(editor.lotsText(), "0.1 lots");
    // Saving an untouched order still sends price, sl, an explicit null tp and an empty tps array;
    // only an unchanged comment is left out.
    editor.save();
    ASSERT_TRUE(settle(editor));
    const auto request = sim.lastRequest("/client/pending/21");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "PATCH");
    const nlohmann::json body = request->json();
    EXPECT_DOUBLE_EQ(body["price"].get<double>(), 1.1);
    EXPECT_DOUBLE_EQ(body["sl"].get<double>(), 1.09);
    EXPECT_TRUE(body.contains("tp"));
    EXPECT_TRUE(body["tp"].is_null());
    EXPECT_EQ(body["tps"], nlohmann::json::array());
    EXPECT_FALSE(body.contains("comment"));

    // Any letter case of the kind gives the same "Stop" title, without calling start().
    for (const char* kind : {"stop", "Stop", "STOP"}) {
        PendingOrder o = editor.opened();
        o.kind = kind;
        EXPECT_EQ(PendingEditorModel(*model, o).titleText(), "EURUSD Stop") << kind;
    }
}

TEST_F(EditorTest, PendingPriceLadderAndCancel)
{
    nlohmann::json order = velmo::test::pendingJson(22);
    order["comment"] = "note";
    PendingEditorModel editor(*model, holdOrder(order));
    editor.start();
    // An empty price, a lone dot and zero each turn Save off.
    for (const char* text : {"", ".", "0"}) {
        editor.setPriceText(text);
        EXPECT_FALSE(editor.saveEnabled()) << text;
    }
    editor.setPriceText(".");
    // With an unreadable price, save() neither sends a request nor sets a problem line.
    editor.save(); // silently nothing
    EXPECT_EQ(editor.problem(), std::nullopt);
    EXPECT_FALSE(editor.busy());

    // The ladder is judged against the new order price.
    editor.setPriceText("1.1");
    editor.ladder().setOn(true);
    // The level 1.095 is judged against the typed 1.1, not the stored price, so it fails as below
    // the price.
    editor.ladder().setRows({{QUuid::createUuid(), "1.095", "0.1"}});
    editor.save();
    EXPECT_EQ(editor.problem(), "Take profit 1 must be above the price.");
    EXPECT_EQ(requests("/client/pending/22"), 0u);

    // Cancel uses the same path as the fault, so it fails with the 404 message.
    sim.setFault("/client/pending/22", velmo::test::errorFault(404, "Order not found."));
    editor.cancel();
    EXPECT_TRUE(editor.busy());
    EXPECT_FALSE(editor.cancelEnabled());
    EXPECT_EQ(editor.saveTitle(), "Saving…");
    // While the cancel is in flight, the earlier ladder problem stays until the reply replaces it.
    EXPECT_EQ(editor.problem(), "Take profit 1 must be above the price."); // a cancel keeps the line
    ASSERT_TRUE(settle(editor));
    EXPECT_EQ(editor.problem(), "Order not found.");

    sim.clearFaults();
    QSignalSpy dismissed(&editor, &PendingEditorModel::dismissRequested);
    editor.cancel();
    ASSERT_TRUE(settle(editor));
    // A cancel is a DELETE with an empty body; on success it dismisses once and removes the order
    // from the model.
    EXPECT_EQ(sim.lastRequest("/client/pending/22")->method, "DELETE");
    EXPECT_TRUE(sim.lastRequest("/client/pending/22")->body.empty());
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(model->pending().empty());
}
