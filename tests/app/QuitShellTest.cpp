// Closing the window ends the session as a sign-out does: the requests in
// doubt are told before it goes and kept for the next launch, and a quit
// while requests are out ends cleanly.
#include "ShellFixture.h"

#include "bots/BotsStore.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"
#include "design/ToastCenter.h"
#include "support/Await.h"
#include "support/UserFolders.h"

#include <QTest>

#include <algorithm>
#include <functional>

namespace velmo::test {
namespace {

using nlohmann::json;
using Phase = TerminalModel::Phase;

const QString kUnknown = QStringLiteral("Buy 0.1 EURUSD was sent and its outcome is not known yet.");

class QuitShellTest : public ShellTest {
protected:
    // Every toast the window shows from now on.
    void recordToasts()
    {
        shown.clear();
        QObject::connect(&root().toasts(), &VLDesign::ToastCenter::currentChanged, &root(), [this] {
            if (root().toasts().current())
                shown.append(root().toasts().current()->text);
        });
    }

    bool toldSoFar(const QString& text) const
    {
        return std::any_of(shown.begin(), shown.end(), [&](const QString& s) { return s.contains(text); });
    }

    QStringList shown;
};

TEST_F(QuitShellTest, ClosingTheWindowTellsTheOrderInDoubtAndTheNextLaunchTellsAndAsks)
{
    UserFolders folders;
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    recordToasts();
    TerminalModel& model = app->model();
    sim::Fault late = sim::Fault::gatewayPage(504);
    late.landsLate = true;
    sim.setFault("/client/orders", late);
    const TradeOutcome outcome =
        await(runTrade(&model, model.api().placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, {}),
                       evidence::placing(model, {"EURUSD", "buy", 0.1, {}, {}, {}}), {}));
    ASSERT_EQ(outcome.kind, TradeOutcome::Kind::notYet);
    sim.clearFaults();
    shown.clear();

    app->window()->close();
    EXPECT_TRUE(toldSoFar(kUnknown)) << shown.join('|').toStdString();

    // The next launch, signed in again by the remembered token.
    app.reset();
    start();
    recordToasts();
    ASSERT_TRUE(waitForPhase(Phase::live));
    // As after a sign-out: what its first account state shows of it.
    const QString notYet = QStringLiteral("Buy 0.1 EURUSD is not on the account yet: the platform may still place it.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return toldSoFar(notYet); }, 30000)) << shown.join('|').toStdString();
    EXPECT_TRUE(resendQuestion(app->model(), evidence::placing(app->model(), {"EURUSD", "buy", 0.1, {}, {}, {}})));
    sim.landLate("/client/orders");
}

// Stop All Bots lost on its way (a gateway's page, the platform never sees
// it), then Start on a stopped bot, held while Stop All Bots may land. Closing
// the window ends the bots' session too: what it could not make sure of is
// said as the window goes. Only Stop All Bots, which may have gone through,
// is carried: the next launch names what still runs, and keeps no entry for
// the start that never went out, nor sends it.
TEST_F(QuitShellTest, ClosingTheWindowNamesAHeldStartAndCarriesOnlyStopAllBots)
{
    const std::string start = "/client/bot-instances/inst-2/start";
    UserFolders folders;
    rememberToken();
    this->start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    BotsStore& bots = app->bots();
    const auto euro = [&]() -> std::optional<BotInstance> {
        for (const BotInstance& i : app->bots().instances()) {
            if (i.id == QLatin1String("inst-2"))
                return i;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return euro().has_value(); }, 30000));
    ASSERT_FALSE(euro()->running);
    sim.setFault("/client/bots/stop-all", sim::Fault::gatewayPage(504));
    await(bots.stopAll());
    bots.start(*euro());
    ASSERT_EQ(bots.toggling("inst-2"), BotsStore::Toggle::starting);

    testing::internal::CaptureStderr();
    app->window()->close();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Trend on euro may not be running: Stop All Bots was not answered before the session ended."),
              std::string::npos)
        << said;

    app.reset();
    sim.clearFaults();
    this->start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return app->bots().notice() &&
                   app->bots().notice() == QStringLiteral("Trend on gold may still be running.");
        },
        30000))
        << app->bots().notice().value_or(QString()).toStdString();
    const std::vector<Doubt> kept = app->model().requestsInDoubt().of(AccountKey::of(*app->model().session()));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].act, DoubtAct::stopAll);
    EXPECT_FALSE(app->bots().inDoubt("inst-2")) << "no entry the trader never made";
    EXPECT_EQ(sim.requestCount(start), 0u) << "not sent silently in a later run";
}

// The window closes and the application goes while a request is out: Close
// All, Cancel All and a bot's start each end without running on into the
// models that are gone.
TEST_F(QuitShellTest, QuittingWhileARequestIsOutEndsCleanly)
{
    struct Row {
        const char* name;
        std::string held;
        std::function<void(terminal::VelmoTerminalApp&)> send;
        std::string next;
    };
    const Row rows[] = {
        {"Close All", "/client/positions/1/close",
         [](terminal::VelmoTerminalApp& a) { a.model().closeAll(); }, "/client/positions/2/close"},
        {"Cancel All", "/client/pending/51",
         [](terminal::VelmoTerminalApp& a) { a.model().cancelAllPending(); }, "/client/pending/52"},
        {"bot start", "/client/bot-instances/inst-2/start",
         [](terminal::VelmoTerminalApp& a) {
             const auto& list = a.bots().instances();
             const auto euro = std::find_if(list.begin(), list.end(),
                                            [](const BotInstance& i) { return i.id == QLatin1String("inst-2"); });
             ASSERT_NE(euro, list.end());
             a.bots().start(*euro);
         },
         "/client/bot-instances/inst-2/stop"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UserFolders folders;
        json s = stateJson();
        s["positions"] = json::array({positionJson(1, 1), positionJson(2, 2)});
        s["pending"] = json::array({pendingJson(51), pendingJson(52)});
        sim.setAccountState(s);
        rememberToken();
        start();
        ASSERT_TRUE(waitForPhase(Phase::live));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->bots().instances().size() > 1; }, 30000));
        sim.holdReplies(row.held);
        row.send(*app);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount(row.held) == 1; }, 30000));
        app->window()->close();
        app.reset();
        sim.releaseReplies(row.held);
        QApplication::processEvents();
        EXPECT_EQ(sim.requestCount(row.next), 0u);
        sim.clearRequests();
    }
}

} // namespace
} // namespace velmo::test
