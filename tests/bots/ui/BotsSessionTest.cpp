// The bots store belongs to the account model's session: a sign-out or
// another account ends everything the store held and did for the one before.
#include "BotViewsTestSupport.h"

#include "core/SessionRecords.h"

#include <QCoreApplication>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

namespace {

Session sessionOf(const char* login)
{
    Session s;
    s.login = QString::fromLatin1(login);
    s.name = QStringLiteral("Ann Example");
    s.brokerName = QStringLiteral("Velmo Markets");
    s.serverName = QStringLiteral("Velmo-Demo");
    s.currency = QStringLiteral("USD");
    s.leverage = 100;
    return s;
}

class BotsSessionTest : public BotViewsTest {
protected:
    void SetUp() override
    {
        BotViewsTest::SetUp();
        model->adopt(sessionOf("5001"), QString::fromLatin1(kToken), false);
        store->setTransport(&model->transport());
        store->followSession(*model);
    }

    // Every request the store sends, on any of its paths.
    std::size_t botRequests() const
    {
        std::size_t total = 0;
        for (const char* path : {kBundles, kInstances, kLimits, sim::SimPlatform::kBotStream,
                                 "/client/bot-instances/inst-1", "/client/bot-instances/inst-1/journal",
                                 "/client/bot-instances/inst-1/stats"})
            total += sim.requestCount(path);
        return total;
    }

    // Nothing of any session is held.
    void expectEmpty()
    {
        EXPECT_FALSE(store->selectedInstance());
        EXPECT_TRUE(store->bundles().empty());
        EXPECT_TRUE(store->instances().empty());
        EXPECT_FALSE(store->limits());
        EXPECT_FALSE(store->detail());
        EXPECT_TRUE(store->journal().empty());
        EXPECT_FALSE(store->stats());
        EXPECT_FALSE(store->notice());
        EXPECT_FALSE(store->error());
        EXPECT_EQ(store->runningCount(), 0);
    }
};

// Stop All Bots needs the list of running bots; the store reads it as each
// session goes live, so the command works before the Files sheet is opened.
TEST_F(BotsSessionTest, StopAllBotsWorksFromSignInOn)
{
    BotsStore app;
    app.attach(*model);
    EXPECT_EQ(app.runningCount(), 0) << "nothing is read before the session is live";
    QCoro::Task<void> live = model->start();
    ASSERT_TRUE(eventually([&] { return app.runningCount() > 0; })) << "read once the session went live";
    await(std::move(live));
    const std::size_t listings = sim.requestCount(kInstances);
    QTest::qWait(300);
    EXPECT_EQ(sim.requestCount(kInstances), listings) << "read once, not polled while the sheet is closed";

    await(app.stopAll());
    EXPECT_EQ(sim.requestCount("/client/bots/stop-all"), 1u);
    EXPECT_EQ(app.runningCount(), 0);

    // The next account is read as it goes live too.
    model->signOut();
    EXPECT_EQ(app.runningCount(), 0);
    json bots = sim.bots();
    bots["instances"][0]["running"] = true;
    sim.setBots(bots);
    model->adopt(sessionOf("5002"), QString::fromLatin1(kToken), false);
    await(model->start());
    ASSERT_TRUE(eventually([&] { return app.runningCount() > 0; }));
    model->stop();
}

TEST_F(BotsSessionTest, SignOutEndsTheBotsSessionAndTheNextAccountStartsEmpty)
{
    await(store->refresh());
    store->listen();
    store->select(QStringLiteral("inst-1"));
    ASSERT_TRUE(eventually([&] {
        return store->detail() && store->stats() && sim.openStreams(sim::SimPlatform::kBotStream) == 1;
    }));
    store->setNotice(QStringLiteral("Trend on gold is running."));
    ASSERT_GT(store->runningCount(), 0);

    // A reload of the lists is on its way when the trader signs out.
    const std::size_t listings = sim.requestCount(kInstances);
    sim.holdReplies(kInstances);
    store->refresh();
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kInstances) == listings + 1; }));

    model->signOut();
    expectEmpty();
    sim.releaseReplies(kInstances);
    // A request written out just before the sign-out and aborted may still
    // reach the simulator; it does so within two round trips of our own.
    roundTrip();
    roundTrip();
    const std::size_t sent = botRequests();
    // Several reload periods and stream reconnection waits.
    settleFor(6 * 120);
    EXPECT_EQ(botRequests(), sent) << "no bots request after the sign-out";
    expectEmpty();

    // Another account with bots of its own.
    json other = sim.bots();
    json instance = other["instances"].at(0);
    instance["id"] = "inst-9";
    instance["name"] = "The other account's bot";
    other["instances"] = json::array({instance});
    sim.setBots(other);
    sim.addToken("tok-other");
    model->adopt(sessionOf("7007"), QStringLiteral("tok-other"), false);
    expectEmpty();
    await(store->refresh());
    EXPECT_EQ(instanceIds(), (std::vector<QString>{"inst-9"}));
    EXPECT_FALSE(store->selectedInstance());
    EXPECT_FALSE(store->detail());
    EXPECT_FALSE(store->notice());
    EXPECT_EQ(last(kInstances).header("Authorization"), std::string("Bearer tok-other"));
}

} // namespace
