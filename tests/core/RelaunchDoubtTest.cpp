// A request whose reply was lost before a quit is followed by the next run
// as after a sign-out: what the platform does with it, while the terminal is
// closed or after the relaunch, is told as the run that sent it would have
// told it, weighed against the account as it was when the request left.
#include "ModelTestSupport.h"

#include "core/DoubtFile.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"
#include "core/TradeWatch.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace velmo::test {
namespace {

using nlohmann::json;

const std::string kOrders = "/client/orders";
const std::string kClose31 = "/client/positions/31/close";
const std::string kCancel41 = "/client/pending/41";

json positionOf(std::int64_t id, double volume, std::int64_t openedAt)
{
    json p = positionJson(id, 1.5);
    p["volume"] = volume;
    p["openedAt"] = openedAt;
    return p;
}

// The comment the trader's new order carries: only a record with it can be the order.
const char* const kComment = "Swing";

json pendingOf(std::int64_t id, double volume, std::optional<std::string> comment = {})
{
    json o = pendingJson(id);
    o["volume"] = volume;
    if (comment)
        o["comment"] = *comment;
    return o;
}

// A request sent from the model, its reply lost at a gateway; the platform
// handles it when the test lets it land.
struct Lost {
    const char* name;
    json positions;
    json pending;
    std::string path;
    std::function<QCoro::Task<TradeOutcome>(TerminalModel&)> send;
    // What the trader calls it, and what it does.
    TradeIntent intent;
};

Lost placed()
{
    return {"a new order", json::array(), json::array(), kOrders,
            [](TerminalModel& m) {
                return runTrade(&m, m.api().placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, kComment),
                                evidence::placing(m, {"EURUSD", "buy", 0.1, kComment, {}, {}}), {});
            },
            TradeIntent("Buy 0.1 EURUSD", TradeAct::place, {})};
}

Lost partlyClosed()
{
    return {"a partial close", json::array({positionOf(31, 0.5, 1765526400000LL), positionOf(32, 0.5, 1765526500000LL)}),
            json::array(), kClose31,
            [](TerminalModel& m) {
                return runTrade(&m, m.api().closePosition(31, 0.2), evidence::closing(m, 31, 0.2), {});
            },
            TradeIntent("0.2 of Buy 0.5 EURUSD", TradeAct::close, {})};
}

Lost cancelled()
{
    return {"a cancel", json::array(), json::array({pendingOf(41, 0.3)}), kCancel41,
            [](TerminalModel& m) { return runTrade(&m, m.api().cancelPending(41), evidence::cancelling(m, 41), {}); },
            TradeIntent("the Buy limit 0.3 EURUSD order", TradeAct::cancel, {})};
}

class RelaunchDoubtTest : public ModelTest {
protected:
    void TearDown() override
    {
        sim.landLate(kOrders);
        sim.landLate(kClose31);
        sim.landLate(kCancel41);
        sim.setDealsOpenedAt(true);
        sim.setOrderHistoryKept(true);
        ModelTest::TearDown();
    }

    // Another client of the account places `order` (a pending order).
    void placedElsewhere(const json& order)
    {
        json state = sim.accountState();
        state["pending"].push_back(order);
        sim.setAccountState(state);
    }

    // Places Buy `volume` EURUSD from the model, its reply answered.
    void placeAnswered(double volume, std::optional<QString> comment = {})
    {
        const TradeOutcome own =
            await(runTrade(model.get(), model->api().placeMarketOrder("EURUSD", "buy", volume, {}, {}, {}, {}, comment),
                           evidence::placing(*model, {"EURUSD", "buy", volume, comment, {}, {}}), {}));
        ASSERT_EQ(own.kind, TradeOutcome::Kind::done) << own.text.toStdString();
    }

    // Sends `lost` and quits with its reply lost: the register is kept.
    // `beforeQuit`: what happens after it left, before the quit.
    void sendAndQuit(const Lost& lost, json extraPending = json::array(), std::function<void()> beforeQuit = {})
    {
        json pending = lost.pending;
        for (const json& o : extraPending)
            pending.push_back(o);
        TerminalModel& m = modelWith(lost.positions, pending);
        sim::Fault late = sim::Fault::gatewayPage(504);
        late.landsLate = true;
        sim.setFault(lost.path, late);
        const TradeOutcome outcome = await(lost.send(m));
        sim.clearFaults();
        ASSERT_EQ(outcome.kind, TradeOutcome::Kind::notYet) << outcome.text.toStdString();
        if (beforeQuit)
            beforeQuit();
        ASSERT_EQ(m.endRun(), std::nullopt);
        ASSERT_TRUE(QFile::exists(keptPath(AccountKey::of(*m.session()))));
    }

    // The next launch, signed in to the same account, its first account state read.
    TerminalModel& relaunch()
    {
        told.clear();
        TerminalModel& next = signedInModel();
        QObject::connect(&next.tradeWatch(), &TradeWatch::told, &next, [this](const QString& text) { told.append(text); });
        readAccount();
        return next;
    }

    // Reads the account and lets the watches look at what it shows.
    void readAccount()
    {
        await(model->refresh());
        QCoreApplication::sendPostedEvents(&model->tradeWatch());
    }

    // Lets the request waiting on `path` reach the platform.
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

    QStringList told;
};

// The platform carries the request out while the terminal is closed, or after
// the relaunch: either way the next run tells it done as the live text does,
// and it leaves the register.
TEST_F(RelaunchDoubtTest, ALateLandingIsToldAfterARelaunchAsAfterASignOut)
{
    for (const Lost& lost : {placed(), partlyClosed(), cancelled()}) {
        for (const bool whileClosed : {true, false}) {
            SCOPED_TRACE(std::string(lost.name) + (whileClosed ? ", landed while closed" : ", landed after"));
            sendAndQuit(lost);
            if (whileClosed)
                land(lost.path);
            TerminalModel& next = relaunch();
            if (!whileClosed) {
                EXPECT_TRUE(toldSoFar(tradetext::notYet(lost.intent))) << told.join('|').toStdString();
                EXPECT_FALSE(next.requestsInDoubt().empty()) << "still in doubt before it lands";
                land(lost.path);
                readAccount();
            }
            EXPECT_TRUE(toldSoFar(tradetext::afterAll(lost.intent))) << told.join('|').toStdString();
            EXPECT_TRUE(next.requestsInDoubt().empty()) << "settled";
            EXPECT_EQ(next.endRun(), std::nullopt);
            EXPECT_FALSE(QFile::exists(keptPath(AccountKey::of(*next.session()))));
        }
    }
}

// After a relaunch a look-alike is weighed against the account as the
// request left it, as in the run that sent it: it does not settle the
// request, what another cause could explain is told as such, and the
// request's own landing is told later.
TEST_F(RelaunchDoubtTest, ALookAlikeAfterARelaunchDoesNotSettleTheRequest)
{
    struct Row {
        const char* name;
        Lost lost;
        // A pending order the account had besides, as the request left.
        json alsoPending;
        std::function<void()> meanwhile;
        // What the trader is told of it.
        std::optional<QString> shown;
        // What its own landing is told as.
        std::optional<QString> landed;
        // What happens after the request left, before the quit.
        std::function<void()> beforeQuit = {};
    };
    const QString fillExplains =
        "The account shows a new Buy 0.1 EURUSD position, which the fill of the Buy limit 0.1 EURUSD order could "
        "explain: Buy 0.1 EURUSD may still be placed.";
    const Row rows[] = {
        {"the fill of an earlier pending order of the same terms", placed(), json::array({pendingOf(42, 0.1, kComment)}),
         [&] { ASSERT_TRUE(sim.fillPending(42)); }, fillExplains, std::nullopt},
        {"the fill of a like pending order another client placed after the request left, seen before the quit",
         placed(), json::array(), [&] { ASSERT_TRUE(sim.fillPending(9043)); }, fillExplains, std::nullopt,
         [&] {
             placedElsewhere(pendingOf(9043, 0.1, kComment));
             readAccount();
         }},
        {"a like order the trader sent again before the quit, its reply answered", placed(), json::array(), [] {},
         std::nullopt, std::nullopt, [&] { placeAnswered(0.1, kComment); }},
        {"the fill of a like pending order another client placed after the relaunch", placed(), json::array(),
         [&] {
             placedElsewhere(pendingOf(9044, 0.1, kComment));
             readAccount();
             ASSERT_TRUE(sim.fillPending(9044));
         },
         fillExplains, std::nullopt},
        {"the trader's own new order of the cancelled order's terms, no order history", cancelled(), json::array(),
         [&] {
             sim.setOrderHistoryKept(false);
             placeAnswered(0.3);
         },
         std::nullopt, std::nullopt},
        {"another client closes 0.2 of another Buy 0.5, deals without an opening time", partlyClosed(), json::array(),
         [&] {
             sim.setDealsOpenedAt(false);
             ASSERT_TRUE(sim.closePositionAs(32, "manual", 0.2));
         },
         std::nullopt, std::nullopt},
        {"the position's own take profit closes 0.2", partlyClosed(), json::array(),
         [&] { ASSERT_TRUE(sim.closePositionAs(31, "tp", 0.2)); },
         "The account shows Buy 0.5 EURUSD down to 0.3, which a Take Profit deal of 0.2 could explain: 0.2 of Buy "
         "0.5 EURUSD may still be closed.",
         std::nullopt},
        {"a bot opens a position of the order's terms, no order history", cancelled(), json::array(),
         [&] {
             sim.setOrderHistoryKept(false);
             sim.openPositionAs({{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 0.3}, {"magic", 777}});
         },
         std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sendAndQuit(row.lost, row.alsoPending, row.beforeQuit);
        TerminalModel& next = relaunch();
        ASSERT_TRUE(toldSoFar(tradetext::notYet(row.lost.intent))) << told.join('|').toStdString();
        told.clear();

        row.meanwhile();
        readAccount();
        if (row.shown) {
            EXPECT_TRUE(toldSoFar(*row.shown)) << told.join('|').toStdString();
        }
        EXPECT_FALSE(told.contains(tradetext::afterAll(row.lost.intent))) << told.join('|').toStdString();
        EXPECT_EQ(next.requestsInDoubt().of(AccountKey::of(*next.session())).size(), 1u) << "still in doubt";

        land(row.lost.path);
        readAccount();
        EXPECT_TRUE(toldSoFar(row.landed.value_or(tradetext::afterAll(row.lost.intent))))
            << told.join('|').toStdString();
        EXPECT_TRUE(next.requestsInDoubt().empty());
        EXPECT_EQ(next.endRun(), std::nullopt);
        sim.setDealsOpenedAt(true);
        sim.setOrderHistoryKept(true);
    }
}

// A file an earlier build wrote has no basis: it still loads, and its
// request is told as still not known and never called done, whatever the
// account shows.
TEST_F(RelaunchDoubtTest, AFileWithoutBasesStillLoadsAndItsRequestIsNeverCalledDone)
{
    const AccountKey account{QStringLiteral("Velmo-Demo"), QStringLiteral("5001")};
    const json entry = {{"id", 3},          {"server", "Velmo-Demo"}, {"login", "5001"}, {"act", "place"},
                        {"record", "new:EURUSD:buy:0.1"},             {"what", "Buy 0.1 EURUSD"},
                        {"stage", "lost"},  {"deadlineMs", 0.0},      {"leftMs", 60000.0}, {"wish", nullptr}};
    QFile file(keptPath(account));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(json{{"version", 1}, {"requests", json::array({entry})}}.dump()));
    file.close();
    const std::vector<Doubt> loaded = DoubtFile::load(keptFolder(), account).contents.requests;
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().basis, std::nullopt);

    json s = stateJson();
    s["positions"] = json::array({positionOf(7, 0.1, 1765526400000LL)});
    sim.setAccountState(s);
    TerminalModel& next = relaunch();
    EXPECT_TRUE(toldSoFar(tradetext::sentUnknown(TradeAct::place, "Buy 0.1 EURUSD"))) << told.join('|').toStdString();
    readAccount();
    EXPECT_EQ(next.requestsInDoubt().of(account).size(), 1u) << "never called done";
    EXPECT_FALSE(told.contains(QStringLiteral("Buy 0.1 EURUSD was placed after all: the account shows it.")));
}

} // namespace
} // namespace velmo::test
