/*
 * Tests the order ticket model: every ticket is built by the fixture's helper over the shared
 * model and configured before any check. Tests then drive the ticket's setters, stepper and
 * take-profit ladder and compare its derived texts and submit checks against the quotes in the
 * installed state (EURUSD bid 1.0850, ask 1.0852). Submitting is asynchronous. submit() sets busy,
 * settle() waits for the reply, and requests() and lastBody() read what reached "/client/orders"
 * on the simulated server. Watch-list or state changes must come before ticket() is called,
 * because configure() reads the model once.
 */
#include "trading/OrderTicketModel.h"
#include "support/ModelState.h"

#include "QtPrinters.h"
#include "TicketTestSupport.h"

#include <QSignalSpy>

using namespace velmo;
using velmo::test::TicketTest;

namespace {

class OrderTicketTest : public TicketTest {
protected:
    // Every test gets its tickets here, so each one has already run configure(). A given price
    // acts as a price picked on the chart, which ChartPickSetsSideAndKind shows makes the ticket
    // pending.
    std::unique_ptr<OrderTicketModel> ticket(const QString& symbol, std::optional<double> price = std::nullopt)
    {
        auto t = std::make_unique<OrderTicketModel>(*model, symbol, price);
        // Configuration happens once, at build time, so tests that change the watch list or
        // install new state build a fresh ticket afterwards.
        t->configure();
        return t;
    }
};

} // namespace

TEST_F(OrderTicketTest, ConfigureChoosesInstrumentAndVolume)
{
    // The opener's symbol, else the watch list's first, else the first instrument.
    EXPECT_EQ(ticket("US500")->chosen(), "US500");
    // With an empty watch list and no symbol from the opener, the first instrument of the state is
    // chosen.
    velmo::test::replaceWatchlist(*model, {});
    EXPECT_EQ(ticket("")->chosen(), "EURUSD");
    // A non-empty watch list wins over the instrument list, so its first entry, XAUUSD, is chosen.
    velmo::test::replaceWatchlist(*model, {"XAUUSD", "EURUSD"});
    EXPECT_EQ(ticket("")->chosen(), "XAUUSD");

    auto t = ticket("EURUSD");
    // EURUSD starts at 0.1, which limitsLine later reports as its minimum lot.
    EXPECT_DOUBLE_EQ(t->volume(), 0.1);
    EXPECT_EQ(t->volumeText(), "0.1");
    EXPECT_FALSE(t->pending());
    EXPECT_EQ(t->side(), "buy");

    // A symbol the state does not know still gets the same starting volume and text.
    auto unknown = ticket("ZZZ");
    EXPECT_DOUBLE_EQ(unknown->volume(), 0.1);
    EXPECT_EQ(unknown->volumeText(), "0.1");

    velmo::test::replaceWatchlist(*model, {});
    // With no watch list and an empty account there is nothing to fall back on, so the ticket
    // shows a placeholder title and cannot be sent.
    velmo::test::install(*model, AccountState{});
    auto none = ticket("");
    EXPECT_EQ(none->chosen(), "");
    EXPECT_EQ(none->instrumentTitle(), "Select Instrument");
    EXPECT_FALSE(none->canSubmit());
}

TEST_F(OrderTicketTest, ChartPickSetsSideAndKind)
{
    // Each row holds a symbol and a chart price, then the expected pending flag, side, order kind
    // and price text after configure().
    struct Case {
        const char* symbol;
        double price;
        bool pending;
        const char* side;
        const char* kind;
        const char* priceText;
    };
    // EURUSD trades at 1.0850 / 1.0852; FOO has no quote and no spec.
    const Case cases[] = {
        {"EURUSD", 1.0900, true, "sell", "limit", "1.09000"}, {"EURUSD", 1.0852, true, "buy", "stop", "1.08520"},
        {"EURUSD", 1.0800, true, "buy", "limit", "1.08000"},  {"EURUSD", 1.0851, true, "buy", "limit", "1.08510"},
        {"FOO", 1.2, true, "buy", "limit", "1.20000"},        {"EURUSD", 0, false, "buy", "limit", ""},
        {"US500", 4900.123, true, "buy", "limit", "4900.12"},
    };
    // The rows show how side and kind come from the price. 1.0900 is above the bid, giving a sell
    // limit. 1.0852 equals the ask, giving a buy stop. 1.0800 and 1.0851 are both under the ask
    // and give buy limits. FOO has no quote and falls back to a buy limit. A price of 0 leaves a
    // market ticket with an empty price. US500 formats the price to two digits.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.price));
        auto t = ticket(c.symbol, c.price);
        EXPECT_EQ(t->pending(), c.pending);
        EXPECT_EQ(t->side(), c.side);
        EXPECT_EQ(t->pendKind(), c.kind);
        EXPECT_EQ(t->priceText(), c.priceText);
    }
    // A sell whose price is at or under the bid is a stop.
    auto sell = ticket("EURUSD", 1.09);
    // Typing a price does not redo the side and kind picked on the chart. The ticket stays a sell
    // limit, so the hint names the rule that 1.0800 breaks and prints the bid with five digits.
    sell->setPriceText("1.0800");
    EXPECT_EQ(sell->pendingHint(), "A sell limit must sit above the current bid (1.08500).");
}

TEST_F(OrderTicketTest, VolumeStepperAndTyping)
{
    // Without a spec: 0.01 steps between 0.01 and 100.
    auto free = ticket("FOO");
    // Stepping up from the maximum stays at 100, and the text switches to two decimals.
    free->typeVolume("100");
    free->adjustVolume(1);
    EXPECT_DOUBLE_EQ(free->volume(), 100);
    EXPECT_EQ(free->volumeText(), "100.00");
    free->typeVolume("0.01");
    // Stepping down from the minimum stays at 0.01.
    free->adjustVolume(-1);
    EXPECT_DOUBLE_EQ(free->volume(), 0.01);

    // Half-lot steps snap a typed volume to the grid.
    auto index = ticket("US500");
    // 1.2 is not on the half-lot grid. Stepping up gives 1.5 and stepping down gives 0.5, so both
    // moves start from 1.0.
    index->typeVolume("1.2");
    index->adjustVolume(1);
    EXPECT_DOUBLE_EQ(index->volume(), 1.5);
    index->typeVolume("1.2");
    index->adjustVolume(-1);
    EXPECT_DOUBLE_EQ(index->volume(), 0.5);
    EXPECT_EQ(index->volumeText(), "0.5");

    auto t = ticket("EURUSD");
    // A comma is read as the decimal separator, and the text is rewritten with a dot.
    t->typeVolume("1,5");
    EXPECT_EQ(t->volumeText(), "1.5");
    EXPECT_DOUBLE_EQ(t->volume(), 1.5);
    // A typed value over the maximum is clamped to it and shown as "100.00".
    t->typeVolume("500");
    EXPECT_DOUBLE_EQ(t->volume(), 100);
    EXPECT_EQ(t->volumeText(), "100.00");
    // Text that does not read keeps the last volume; 0 is taken and blocks sending.
    t->typeVolume(".");
    EXPECT_DOUBLE_EQ(t->volume(), 100);
    t->typeVolume("0");
    EXPECT_DOUBLE_EQ(t->volume(), 0);
    EXPECT_FALSE(t->canSubmit());

    // A large maximum and a fine step are typed intact.
    nlohmann::json big = velmo::test::ticketStateJson();
    big["symbols"][0]["maxLot"] = 1000;
    big["symbols"][0]["lotStep"] = 0.001;
    velmo::test::install(*model, velmo::test::state(big));
    auto wide = ticket("EURUSD");
    wide->typeVolume("1000");
    EXPECT_DOUBLE_EQ(wide->volume(), 1000);
    // With a 0.001 step, 0.125 is already on the grid and stays unchanged.
    wide->typeVolume("0.125");
    EXPECT_DOUBLE_EQ(wide->volume(), 0.125);
}

TEST_F(OrderTicketTest, TextsFollowSideKindAndQuote)
{
    auto t = ticket("EURUSD");
    // Both texts use the buy side: the title keeps the volume text "0.1", and the fill price is
    // the ask.
    EXPECT_EQ(t->sendTitle(), "Buy 0.1 EURUSD");
    EXPECT_EQ(t->fillsLine(), "Fills now at about 1.08520");
    EXPECT_EQ(t->limitsLine(), "Min 0.1 · Max 100.00 · Step 0.01");
    EXPECT_EQ(t->sidePrice("sell"), "1.08500");
    t->setSide("sell");
    t->typeVolume("2");
    // Typing "2" turns the volume text into "2.00". On the sell side the fill line follows the
    // bid.
    EXPECT_EQ(t->sendTitle(), "Sell 2.00 EURUSD");
    EXPECT_EQ(t->fillsLine(), "Fills now at about 1.08500");
    EXPECT_EQ(t->pendingHint(), std::nullopt);
    t->setPending(true);
    // A pending ticket has no immediate fill, so the line disappears.
    EXPECT_EQ(t->fillsLine(), std::nullopt);
    const std::pair<const char*, const char*> sides[] = {{"buy", "limit"}, {"buy", "stop"}, {"sell", "stop"}};
    const char* hints[] = {"A buy limit must sit below the current ask (1.08520).",
                           "A buy stop must sit above the current ask (1.08520).",
                           "A sell stop must sit below the current bid (1.08500)."};
    // No price has been typed, yet each side and kind pair still gives its rule: buy prices are
    // judged against the ask, sell prices against the bid.
    for (int i = 0; i < 3; ++i) {
        t->setSide(sides[i].first);
        t->setPendKind(sides[i].second);
        EXPECT_EQ(t->pendingHint(), hints[i]);
    }
    // A pending order needs a positive price.
    for (const char* text : {"", ".", "0"}) {
        t->setPriceText(text);
        EXPECT_FALSE(t->canSubmit()) << text;
    }
    // The loop left a sell stop, and 1.07 is below the bid of 1.0850, so the ticket can be sent.
    t->setPriceText("1.07");
    EXPECT_TRUE(t->canSubmit());

    auto none = ticket("FOO");
    // Without a quote, the side price shows an em dash and neither the fill nor the limits line is
    // built.
    EXPECT_EQ(none->sidePrice("buy"), "—");
    EXPECT_EQ(none->fillsLine(), std::nullopt);
    EXPECT_EQ(none->limitsLine(), std::nullopt);

    auto closed = ticket("XAUUSD");
    // A closed market blocks sending, but the title is still built, here with XAUUSD's own 0.01
    // volume.
    EXPECT_TRUE(closed->isClosed());
    EXPECT_FALSE(closed->canSubmit());
    EXPECT_EQ(closed->sendTitle(), "Buy 0.01 XAUUSD");
}

TEST_F(OrderTicketTest, ChecksStopInOrderAndSendNothing)
{
    auto closed = ticket("XAUUSD");
    // The closed-market check fails before any request, so the ticket never turns busy.
    closed->submit();
    EXPECT_EQ(closed->problem(), "Market is closed for XAUUSD.");
    EXPECT_FALSE(closed->busy());

    auto t = ticket("EURUSD");
    // Only the first of the ladder's rows gets a price, and the message counts rows from 1, so the
    // empty second row is "take profit 2".
    t->ladder().enable(0.1, "");
    t->ladder().setPrice(0, "1.09");
    t->submit();
    EXPECT_EQ(t->problem(), "Enter a price for take profit 2.");

    // A buy limit at 1.1000 with a target under it.
    auto limit = ticket("EURUSD", 1.0800);
    limit->setPriceText("1.1000");
    limit->ladder().setOn(true);
    limit->ladder().setRows({{QUuid::createUuid(), "1.0990", "0.1"}});
    // A buy limit's targets are judged against the limit price: 1.0990 is under 1.1000 and fails.
    limit->submit();
    EXPECT_EQ(limit->problem(), "Take profit 1 must be above the price.");
    // The same target on a market buy is judged against the ask (1.0852).
    limit->setPending(false);
    // Against the ask of 1.0852, 1.0990 is above and passes. The request count of one also shows
    // that the failed submit above sent nothing.
    limit->submit();
    EXPECT_EQ(limit->problem(), std::nullopt);
    ASSERT_TRUE(settle(*limit));
    EXPECT_EQ(requests("/client/orders"), 1u);
}

TEST_F(OrderTicketTest, PendingBodyCarriesOnlyWhatIsThere)
{
    // 1.0800 is under the bid, so the chart pick gives a buy limit, which is then switched to a
    // stop.
    auto t = ticket("EURUSD", 1.0800);
    t->setPendKind("stop");
    // A typed "0" stop loss is still sent as sl: 0, unlike the market body, which leaves out an
    // untyped sl.
    t->setSlText("0");
    // The comment loses its surrounding whitespace and is cut to 120 characters.
    t->setCommentText(QString(" \n") + QString(130, u'c') + "\n");
    t->typeVolume("0.05");
    QSignalSpy dismissed(t.get(), &OrderTicketModel::dismissRequested);
    t->submit();
    // While the request is in flight, the ticket is busy, its button reads "Sending…" and sending
    // is disabled.
    EXPECT_TRUE(t->busy());
    EXPECT_EQ(t->sendTitle(), "Sending…");
    EXPECT_FALSE(t->sendEnabled());
    ASSERT_TRUE(settle(*t));
    const nlohmann::json body = lastBody("/client/orders");
    EXPECT_EQ(body["type"], "pending");
    EXPECT_EQ(body["symbol"], "EURUSD");
    EXPECT_EQ(body["side"], "buy");
    EXPECT_EQ(body["pendKind"], "stop");
    EXPECT_DOUBLE_EQ(body["limitPrice"].get<double>(), 1.08);
    EXPECT_DOUBLE_EQ(body["volume"].get<double>(), 0.1); // raised to the minimum
    EXPECT_DOUBLE_EQ(body["sl"].get<double>(), 0);
    // With no take profit typed and no ladder, both keys are left out of the body.
    EXPECT_FALSE(body.contains("tp"));
    EXPECT_FALSE(body.contains("tps"));
    EXPECT_EQ(body["comment"], std::string(120, 'c'));
    // A successful send asks once to be dismissed, and the reply reaches the model's pending list.
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(model->pending().size(), 1u);
}

TEST_F(OrderTicketTest, MarketBodyWithLadder)
{
    auto t = ticket("EURUSD");
    t->typeVolume("1");
    t->setTpText("1.2");
    // A comment that is only whitespace leads to no "comment" key at all.
    t->setCommentText(" \t\n ");
    // The ladder's first row is priced at 1.09 and the second is set to 1.095. The body's tp
    // becomes 1.09, replacing the typed 1.2, and the two row volumes add up to the ticket's volume
    // of 1.
    t->ladder().enable(1, "1.09");
    t->ladder().setPrice(1, "1.095");
    t->submit();
    ASSERT_TRUE(settle(*t));
    nlohmann::json body = lastBody("/client/orders");
    // A market order has no "type" key, and with no stop loss typed there is no "sl" key.
    EXPECT_FALSE(body.contains("type"));
    EXPECT_FALSE(body.contains("sl"));
    EXPECT_FALSE(body.contains("comment"));
    EXPECT_DOUBLE_EQ(body["tp"].get<double>(), 1.09);
    ASSERT_EQ(body["tps"].size(), 2u);
    EXPECT_DOUBLE_EQ(body["tps"][1]["price"].get<double>(), 1.095);
    EXPECT_DOUBLE_EQ(body["tps"][0]["volume"].get<double>() + body["tps"][1]["volume"].get<double>(), 1);

    // Ladder on with blank rows: no "tps", the take profit typed before.
    auto blank = ticket("EURUSD");
    blank->setTpText("1.2");
    blank->ladder().setOn(true);
    // Rows that are blank or only whitespace count as no ladder, so the typed take profit is sent.
    blank->ladder().setRows({{QUuid::createUuid(), "", ""}, {QUuid::createUuid(), " ", ""}});
    blank->submit();
    ASSERT_TRUE(settle(*blank));
    body = lastBody("/client/orders");
    EXPECT_FALSE(body.contains("tps"));
    EXPECT_DOUBLE_EQ(body["tp"].get<double>(), 1.2);

    // An instrument without a quote skips the ladder rules.
    auto unquotedState = velmo::test::ticketStateJson();
    unquotedState["quotes"] = nlohmann::json::object();
    velmo::test::install(*model, velmo::test::state(unquotedState));
    auto unquoted = ticket("EURUSD");
    unquoted->ladder().setOn(true);
    // With a quote, a 0.5 target on a buy would fall under the ask. Without one, the check is
    // skipped and the submit goes ahead.
    unquoted->ladder().setRows({{QUuid::createUuid(), "0.5", "0.1"}});
    unquoted->submit();
    EXPECT_TRUE(unquoted->busy());
    ASSERT_TRUE(settle(*unquoted));
}

TEST_F(OrderTicketTest, CommentCutCountsGraphemes)
{
    // A family emoji is one character of several code points.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // 125 clusters are more than the 120-character limit.
    QString text;
    for (int i = 0; i < 125; ++i)
        text += family;
    auto t = ticket("EURUSD");
    t->setCommentText(text);
    t->submit();
    ASSERT_TRUE(settle(*t));
    const nlohmann::json body = lastBody("/client/orders");
    // The body keeps exactly the first 120 whole clusters, none of them split.
    QString expected;
    for (int i = 0; i < 120; ++i)
        expected += family;
    EXPECT_EQ(QString::fromStdString(body["comment"].get<std::string>()), expected);
}

TEST_F(OrderTicketTest, RejectionKeepsEverything)
{
    // The server answers with status 200 but carries an error message, which becomes the ticket's
    // problem text.
    sim.setFault("/client/orders", velmo::test::errorFault(200, "Not enough margin."));
    auto t = ticket("EURUSD");
    t->typeVolume("0.05");
    t->setSlText("1.07");
    QSignalSpy dismissed(t.get(), &OrderTicketModel::dismissRequested);
    t->submit();
    ASSERT_TRUE(settle(*t));
    EXPECT_EQ(t->problem(), "Not enough margin.");
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_EQ(t->volumeText(), "0.05");
    // The typed text "0.05" is kept, while the volume itself was raised to the 0.1 minimum.
    EXPECT_DOUBLE_EQ(t->volume(), 0.1);
    EXPECT_EQ(t->slText(), "1.07");

    // An expired session; a second press repeats the whole sequence.
    sim.setFault("/client/orders", velmo::test::errorFault(401, "nope"));
    t->submit();
    // Pressing again clears the previous problem at once, before the new reply comes back.
    EXPECT_EQ(t->problem(), std::nullopt);
    ASSERT_TRUE(settle(*t));
    // A 401 reply is shown as an expired session, whatever message it carries.
    EXPECT_EQ(t->problem(), "Your session has expired. Please sign in again.");
    EXPECT_EQ(requests("/client/orders"), 2u);
}

TEST_F(OrderTicketTest, ClosingMidRequestStillInstallsTheReply)
{
    // The reply is delayed by 150 ms so that the ticket can be destroyed while busy.
    sim.setFault("/client/orders", velmo::test::delayFault(150));
    auto t = ticket("EURUSD");
    t->submit();
    ASSERT_TRUE(t->busy());
    t.reset();
    // The model still installs the position after its ticket is gone. The wait allows up to 30 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->positions().empty(); }, 30000));
    EXPECT_EQ(model->positions().front().symbol, "EURUSD");
}
