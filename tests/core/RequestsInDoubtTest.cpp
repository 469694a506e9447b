// The register of requests in doubt: kept per account across sessions, its
// watches running only while their account is current and read.
#include "core/RequestsInDoubt.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmo;

namespace {

const AccountKey kAlpha{QStringLiteral("Velmo-Demo"), QStringLiteral("1001")};
const AccountKey kBeta{QStringLiteral("Velmo-Demo"), QStringLiteral("2002")};

struct Clock {
    double now = 1000;
    std::function<double()> fn() { return [this] { return now; }; }
};

} // namespace

TEST(RequestsInDoubt, LikeRequestsMeetOnTheSameAccountActAndRecord)
{
    RequestsInDoubt doubts(0);
    const QString order = RequestsInDoubt::newOrderRecord(QStringLiteral("EURUSD"), QStringLiteral("Buy"), 0.1);
    EXPECT_EQ(order, RequestsInDoubt::newOrderRecord(QStringLiteral("EURUSD"), QStringLiteral("buy"), 0.10));
    const std::uint64_t first = doubts.enter(kAlpha, DoubtAct::place, order, QStringLiteral("Buy 0.10 EURUSD"));
    doubts.enter(kAlpha, DoubtAct::close, QStringLiteral("position:7"), QStringLiteral("0.2 of Buy 0.5 EURUSD"));

    struct Row {
        const char* name;
        AccountKey account;
        DoubtAct act;
        QString record;
        std::uint64_t except;
        bool found;
    };
    const Row rows[] = {
        {"same order", kAlpha, DoubtAct::place, order, 0, true},
        {"another account", kBeta, DoubtAct::place, order, 0, false},
        {"another volume", kAlpha, DoubtAct::place,
         RequestsInDoubt::newOrderRecord(QStringLiteral("EURUSD"), QStringLiteral("buy"), 0.2), 0, false},
        {"itself left out", kAlpha, DoubtAct::place, order, first, false},
        {"same close", kAlpha, DoubtAct::close, QStringLiteral("position:7"), 0, true},
        {"another act on the record", kAlpha, DoubtAct::save, QStringLiteral("position:7"), 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(doubts.like(row.account, row.act, row.record, row.except).has_value(), row.found);
    }
    doubts.settle(first);
    EXPECT_FALSE(doubts.like(kAlpha, DoubtAct::place, order));
    EXPECT_EQ(doubts.of(kAlpha).size(), 1u);
}

// A watch spends its time only while its account is signed in and read: away,
// and back until the first account state, it keeps what it has left; it then
// runs on for that, and at least the grace counted from that state.
TEST(RequestsInDoubt, AWatchSpendsItsTimeOnlyWhileItsAccountIsCurrentAndRead)
{
    struct Row {
        const char* name;
        int spanMs;
        double spentBeforeLeaving;
        double runsOnAfterTheFirstState;
    };
    const Row rows[] = {
        {"less left than the grace: the grace", 40, 30, 50},
        {"more left than the grace: its time left", 200, 30, 170},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Clock clock;
        RequestsInDoubt doubts(50, clock.fn());
        QSignalSpy left(&doubts, &RequestsInDoubt::left);
        doubts.setCurrent(kAlpha);
        doubts.accountRead();
        const std::uint64_t id = doubts.enter(kAlpha, DoubtAct::place, QStringLiteral("new:EURUSD:buy:0.10"),
                                              QStringLiteral("Buy 0.10 EURUSD"));
        doubts.lose(id, row.spanMs);
        clock.now += row.spentBeforeLeaving;
        // Signed out: the time passes, the entry stays.
        doubts.setCurrent(std::nullopt);
        clock.now += 1000;
        QCoreApplication::processEvents();
        ASSERT_NE(doubts.find(id), nullptr);

        // Another account's session, read, does not end it either.
        doubts.setCurrent(kBeta);
        doubts.accountRead();
        clock.now += 1000;
        QCoreApplication::processEvents();
        ASSERT_NE(doubts.find(id), nullptr);

        // Back on its account, its first state slow to come: still waiting.
        doubts.setCurrent(kAlpha);
        clock.now += 1000;
        QCoreApplication::processEvents();
        ASSERT_NE(doubts.find(id), nullptr);
        EXPECT_EQ(left.count(), 0);

        doubts.accountRead();
        EXPECT_EQ(doubts.find(id)->deadlineMs, clock.now + row.runsOnAfterTheFirstState);
        // A later state adds nothing.
        clock.now += 10;
        doubts.accountRead();
        EXPECT_EQ(doubts.find(id)->deadlineMs, clock.now - 10 + row.runsOnAfterTheFirstState);
        clock.now += row.runsOnAfterTheFirstState;
        ASSERT_TRUE(left.wait(30000));
        EXPECT_EQ(left.at(0).at(0).value<Doubt>().id, id);
        EXPECT_TRUE(left.at(0).at(1).toBool());
        EXPECT_EQ(doubts.find(id), nullptr);
    }
}

TEST(RequestsInDoubt, ASentRequestHasNoDeadlineUntilItsReplyIsLost)
{
    Clock clock;
    RequestsInDoubt doubts(0, clock.fn());
    doubts.setCurrent(kAlpha);
    doubts.accountRead();
    QSignalSpy left(&doubts, &RequestsInDoubt::left);
    const std::uint64_t id = doubts.enter(kAlpha, DoubtAct::stop, QStringLiteral("bot:g1"), QStringLiteral("Grid US500"));
    clock.now += 1e9;
    QCoreApplication::processEvents();
    EXPECT_NE(doubts.find(id), nullptr);
    doubts.settle(id);
    ASSERT_EQ(left.count(), 1);
    EXPECT_FALSE(left.at(0).at(1).toBool());
}
