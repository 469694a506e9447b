// A request in flight or in doubt is weighed against every record the
// account showed since it left: a pending order seen while it was in flight,
// a partial fill, what the trader's own answered requests did, a deal closed
// before it left, and a look-alike that only its likeness ties to it.
#include "ModelTestSupport.h"

#include "core/DoubtFile.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"
#include "core/TradeWatch.h"
#include "support/UserFolders.h"

#include <QDateTime>

#include <functional>

namespace velmo::test {
namespace {

using nlohmann::json;

const std::string kOrderPath = "/client/orders";
const std::string kCancel61 = "/client/pending/61";
// The ticket's comment: only a record that carries it can be the trader's order.
const char* const kTicketComment = "Swing";

json buyLimit(std::int64_t id, double volume, std::optional<std::string> comment = {})
{
    json o = pendingJson(id);
    o["volume"] = volume;
    if (comment)
        o["comment"] = *comment;
    return o;
}

class EvidenceSinceTest : public ModelTest {
protected:
    void TearDown() override
    {
        sim.landLate(kOrderPath);
        sim.landLate(kCancel61);
        sim.stopQueueing(kOrderPath);
        sim.setOrderHistoryKept(true);
        ModelTest::TearDown();
    }

    // A signed-in model on these records whose notices are gathered in `told`.
    TerminalModel& start(json pending)
    {
        TerminalModel& m = modelWith(json::array(), std::move(pending));
        listen(m);
        return m;
    }

    void listen(TerminalModel& m)
    {
        told.clear();
        QObject::connect(&m.tradeWatch(), &TradeWatch::told, &m, [this](const QString& text) { told.append(text); });
    }

    // A gateway that answers 504 before the platform sees the request, which lands when the test says.
    void loseOn(const std::string& path)
    {
        sim::Fault late = sim::Fault::gatewayPage(504);
        late.landsLate = true;
        sim.setFault(path, late);
    }

    QCoro::Task<TradeOutcome> buy(double volume, std::optional<QString> comment)
    {
        return runTrade(model.get(),
                        model->api().placeMarketOrder("EURUSD", "buy", volume, {}, {}, {}, {}, comment),
                        evidence::placing(*model, {"EURUSD", "buy", volume, comment, {}, {}}), {});
    }

    TradeOutcome answered(QCoro::Task<AccountState> request, TradeIntent intent)
    {
        const TradeOutcome outcome = await(runTrade(model.get(), std::move(request), std::move(intent), {}));
        EXPECT_EQ(outcome.kind, TradeOutcome::Kind::done) << outcome.text.toStdString();
        return outcome;
    }

    // Another client of the account places `order`.
    void placedElsewhere(const json& order)
    {
        json state = sim.accountState();
        state["pending"].push_back(order);
        sim.setAccountState(state);
    }

    void readAccount()
    {
        await(model->refresh());
        QCoreApplication::sendPostedEvents(&model->tradeWatch());
    }

    void land(const std::string& path)
    {
        const std::size_t landed = sim.landedLate(path);
        sim.landLate(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(path) == landed + 1; }, 30000));
    }

    bool toldSoFar(const QString& text)
    {
        return QTest::qWaitFor([&] { return told.contains(text); }, 30000);
    }

    std::size_t inDoubt() const { return model->requestsInDoubt().of(AccountKey::of(*model->session())).size(); }

    std::int64_t newestPosition() const
    {
        const json positions = sim.accountState()["positions"];
        return positions.empty() ? 0 : positions.back()["id"].get<std::int64_t>();
    }

    UserFolders folders;
    QStringList told;
};

const QString kFillExplains =
    "The account shows a new Buy 0.1 EURUSD position, which the fill of the Buy limit 0.1 EURUSD order could "
    "explain: Buy 0.1 EURUSD may still be placed.";

// The gateway holds the order, a like pending order shows and fills, then the
// gateway answers 504: the fill explains the new position as well, so the
// order stays in doubt, and its own late landing is told.
TEST_F(EvidenceSinceTest, APendingOrderSeenWhileTheOrderWasInFlightExplainsALikePosition)
{
    start(json::array());
    sim.queueRequests(kOrderPath);
    loseOn(kOrderPath);
    QCoro::Task<TradeOutcome> sending = buy(0.1, kTicketComment);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.queuedRequests(kOrderPath) == 1; }, 30000));

    placedElsewhere(buyLimit(9051, 0.1, kTicketComment));
    readAccount();
    ASSERT_TRUE(sim.fillPending(9051));
    ASSERT_TRUE(sim.serveQueued(kOrderPath));
    const TradeOutcome outcome = await(std::move(sending));
    EXPECT_EQ(outcome.kind, TradeOutcome::Kind::notYet);
    EXPECT_EQ(outcome.text, kFillExplains);
    EXPECT_EQ(inDoubt(), 1u);

    land(kOrderPath);
    readAccount();
    EXPECT_TRUE(toldSoFar("Buy 0.1 EURUSD was placed after all: the account shows it.")) << told.join('|').toStdString();
    EXPECT_EQ(inDoubt(), 0u);
}

// 0.1 of a Buy limit 0.2 fills while a one-click Buy 0.1 is in doubt: the
// order that shrank explains the new position as one that went would.
TEST_F(EvidenceSinceTest, APartialFillOfAPendingOrderExplainsALikePosition)
{
    start(json::array({buyLimit(42, 0.2)}));
    loseOn(kOrderPath);
    const TradeOutcome outcome = await(buy(0.1, std::nullopt));
    ASSERT_EQ(outcome.kind, TradeOutcome::Kind::notYet) << outcome.text.toStdString();

    ASSERT_TRUE(sim.fillPending(42, 0.1));
    readAccount();
    const QString explained = "The account shows a new Buy 0.1 EURUSD position, which the fill of the Buy limit 0.2 "
                              "EURUSD order could explain: Buy 0.1 EURUSD may still be placed.";
    EXPECT_TRUE(toldSoFar(explained)) << told.join('|').toStdString();
    EXPECT_EQ(inDoubt(), 1u);
    TradeIntent again = evidence::placing(*model, {"EURUSD", "buy", 0.1, {}, {}, {}});
    EXPECT_TRUE(resendQuestion(*model, again).has_value()) << "a like Buy is asked, never sent unasked";
}

// A cancel in doubt on a platform without an order history: a deal that is
// not the order's fill is no evidence of one, and the cancel's own landing
// is told as the cancel it is.
TEST_F(EvidenceSinceTest, ADealNotTheOrdersOwnIsNoFillOfACancelledOrder)
{
    struct Row {
        const char* name;
        std::function<void()> meanwhile;
    };
    const Row rows[] = {
        {"the trader buys 0.3 and closes it, both answered",
         [&] {
             answered(model->api().placeMarketOrder("EURUSD", "buy", 0.3, {}, {}, {}, {}, {}),
                      evidence::placing(*model, {"EURUSD", "buy", 0.3, {}, {}, {}}));
             const std::int64_t bought = newestPosition();
             answered(model->api().closePosition(bought, std::nullopt), evidence::closing(*model, bought, std::nullopt));
         }},
        {"another client's Buy 0.3 deal, closed 26 hours before and without an opening time, shows late",
         [&] {
             json state = sim.accountState();
             const std::int64_t closedAt = QDateTime::currentMSecsSinceEpoch() - 26LL * 3600 * 1000;
             state["history"].push_back({{"id", 9071},       {"symbol", "EURUSD"}, {"side", "buy"},
                                         {"volume", 0.3},    {"openPrice", 1.07},  {"closePrice", 1.08},
                                         {"commission", 0.0}, {"swap", 0.0},       {"pnl", 30.0},
                                         {"reason", "manual"}, {"closedAt", closedAt}});
             sim.setAccountState(state);
         }},
    };
    const QString cancelledAfterAll = "The Buy limit 0.3 EURUSD order was cancelled after all: the account shows it.";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(json::array({buyLimit(61, 0.3)}));
        sim.setOrderHistoryKept(false);
        loseOn(kCancel61);
        const TradeOutcome outcome =
            await(runTrade(model.get(), model->api().cancelPending(61), evidence::cancelling(*model, 61), {}));
        ASSERT_EQ(outcome.kind, TradeOutcome::Kind::notYet) << outcome.text.toStdString();
        sim.clearFaults();

        row.meanwhile();
        land(kCancel61);
        readAccount();
        EXPECT_TRUE(toldSoFar(cancelledAfterAll)) << told.join('|').toStdString();
        EXPECT_EQ(inDoubt(), 0u);
        sim.setOrderHistoryKept(true);
    }
}

// A Buy in doubt, and the trader sends it again ("Send Another"): the
// second lands and shows on the account before its reply comes. That
// position is the second's: the first is not called placed by it, and its
// own late landing is told.
TEST_F(EvidenceSinceTest, ALikeOrderInFlightExplainsTheLikePositionItOpens)
{
    start(json::array());
    loseOn(kOrderPath);
    const TradeOutcome first = await(buy(0.1, kTicketComment));
    ASSERT_EQ(first.kind, TradeOutcome::Kind::notYet) << first.text.toStdString();

    sim.clearFault(kOrderPath);
    sim.holdReplies(kOrderPath);
    QCoro::Task<TradeOutcome> again = buy(0.1, kTicketComment);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.accountState()["positions"].size() == 1; }, 30000));
    readAccount();
    ASSERT_EQ(model->positions().size(), 1u);
    EXPECT_FALSE(told.contains("Buy 0.1 EURUSD was placed after all: the account shows it."))
        << "the position may be the second's";
    EXPECT_EQ(inDoubt(), 2u);
    sim.releaseReplies(kOrderPath);
    EXPECT_EQ(await(std::move(again)).kind, TradeOutcome::Kind::done);
    EXPECT_EQ(inDoubt(), 1u) << "the first is still in doubt";

    told.clear();
    land(kOrderPath);
    readAccount();
    EXPECT_TRUE(toldSoFar("Buy 0.1 EURUSD was placed after all: the account shows it.")) << told.join('|').toStdString();
    EXPECT_EQ(inDoubt(), 0u);
}

// A one-click Buy without a comment in doubt while another terminal on the
// account sends the same Buy: the like position is told as like it, never as
// the order placed; the order stays watched, and its own late landing is told.
TEST_F(EvidenceSinceTest, ALikePositionIsToldAsLikeTheOrderAndItsOwnLandingIsToldToo)
{
    start(json::array());
    loseOn(kOrderPath);
    const TradeOutcome outcome = await(buy(0.1, std::nullopt));
    ASSERT_EQ(outcome.kind, TradeOutcome::Kind::notYet) << outcome.text.toStdString();

    sim.openPositionAs({{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 0.1}});
    readAccount();
    EXPECT_TRUE(toldSoFar("The account shows a Buy 0.1 EURUSD like the one sent: if it is another's, the order may "
                          "still be placed."))
        << told.join('|').toStdString();
    EXPECT_FALSE(told.contains("Buy 0.1 EURUSD was placed after all: the account shows it."));
    EXPECT_EQ(inDoubt(), 1u) << "still watched";

    told.clear();
    land(kOrderPath);
    readAccount();
    EXPECT_TRUE(toldSoFar("The account shows another Buy 0.1 EURUSD like the one sent: if it is another's too, the "
                          "order may still be placed."))
        << told.join('|').toStdString();
    EXPECT_EQ(inDoubt(), 1u) << "watched for its span";
}

// What a request learns after it left is written as it learns it: a kill
// before a quit loses none of it. A market Buy in doubt, a like Buy limit
// shows, the terminal is killed, the limit fills: the next launch weighs the fill.
TEST_F(EvidenceSinceTest, WhatARequestLearnedSinceItLeftOutlivesAKill)
{
    struct Row {
        const char* name;
        std::function<void()> limitShows;
    };
    const Row rows[] = {
        {"sent from the same ticket, answered",
         [&] {
             const json limit = {{"symbol", "EURUSD"}, {"side", "buy"},       {"volume", 0.1},
                                 {"type", "pending"},  {"pendKind", "limit"}, {"limitPrice", 1.05},
                                 {"comment", kTicketComment}};
             answered(model->api().post<AccountState>(QStringLiteral("/client/orders"), limit, true),
                      evidence::placing(*model, {"EURUSD", "buy", 0.1, kTicketComment, "limit", 1.05}));
         }},
        {"placed by another client, seen by a read of the account",
         [&] {
             placedElsewhere(buyLimit(9081, 0.1, kTicketComment));
             readAccount();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(json::array());
        loseOn(kOrderPath);
        const TradeOutcome outcome = await(buy(0.1, kTicketComment));
        ASSERT_EQ(outcome.kind, TradeOutcome::Kind::notYet) << outcome.text.toStdString();
        sim.clearFaults();
        row.limitShows();
        const json pending = sim.accountState()["pending"];
        ASSERT_EQ(pending.size(), 1u);

        // Killed: no quit writes the register.
        ASSERT_TRUE(sim.fillPending(pending.front()["id"].get<std::int64_t>()));
        TerminalModel& next = signedInModel();
        listen(next);
        readAccount();
        EXPECT_TRUE(toldSoFar(kFillExplains)) << told.join('|').toStdString();
        EXPECT_EQ(inDoubt(), 1u);
        next.requestsInDoubt().settle(next.requestsInDoubt().of(AccountKey::of(*next.session())).front().id);
    }
}

} // namespace
} // namespace velmo::test
