// The window tells the bots that may still run as a session ends, whatever
// sheet is open or not.
#include "ShellFixture.h"

#include "bots/BotsStore.h"
#include "design/ToastCenter.h"

#include <QTest>

#include <algorithm>

namespace velmo::test {
namespace {

TEST_F(ShellTest, SigningOutWithABotsStartUnansweredTellsItMayStillRun)
{
    rememberToken();
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->model().phase() == TerminalModel::Phase::live; }, 30000));
    BotsStore& bots = app->bots();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bots.instances().size() > 1; }, 30000)) << "listed at sign-in";
    const auto euro = std::find_if(bots.instances().begin(), bots.instances().end(),
                                   [](const BotInstance& i) { return i.id == QLatin1String("inst-2"); });
    ASSERT_NE(euro, bots.instances().end());
    const BotInstance instance = *euro;

    const std::string startPath = "/client/bot-instances/inst-2/start";
    sim.queueRequests(startPath);
    bots.start(instance);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount(startPath) == 1u; }, 30000));
    bots.stop(instance);
    app->model().signOut();
    // Said once the session's end has waited its while for the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root().toasts().current().has_value(); }, 30000));
    EXPECT_EQ(root().toasts().current()->text,
              "Trend on euro may still be running: its start was not answered before the session ended.");
    sim.stopQueueing(startPath);
}

} // namespace
} // namespace velmo::test
