// Closing the window ends the session as a sign-out does: the requests in
// doubt are told before it goes and kept for the next launch, and a quit
// while requests are out ends cleanly.
#include "ShellFixture.h"

#include "app/InstanceGuard.h"
#include "app/QuitSignals.h"
#include "bots/BotsStore.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"
#include "design/ToastCenter.h"
#include "support/Await.h"
#include "support/UserFolders.h"
#include "TerminalProcess.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <functional>

#include <unistd.h>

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

    // Signs in and starts the euro bot ("inst-2"), its start's reply held at
    // the simulator (released after `heldMs`, or never with 0): true once it
    // went out.
    bool startEuroBotHeld(int heldMs = 0)
    {
        rememberToken();
        start();
        if (!waitForPhase(Phase::live))
            return false;
        BotsStore& bots = app->bots();
        const auto euro = [&bots] {
            return std::find_if(bots.instances().begin(), bots.instances().end(),
                                [](const BotInstance& i) { return i.id == QLatin1String("inst-2"); });
        };
        if (!QTest::qWaitFor([&] { return euro() != bots.instances().end(); }, 30000))
            return false;
        if (heldMs > 0)
            sim.queueRequests(kEuroStart, heldMs);
        else
            sim.queueRequests(kEuroStart);
        bots.start(*euro());
        return QTest::qWaitFor([&] { return sim.requestCount(kEuroStart) == 1u; }, 30000);
    }

    const std::string kEuroStart = "/client/bot-instances/inst-2/start";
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


// A signal ends every event loop, which Qt keeps in mind until the
// application's own loop runs: it runs once, so what follows waits as before.
void settleSignals()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(); });
    QCoreApplication::exec();
}

// A log-out's signal started the quit, and the bots' end waits on a start
// whose reply comes only within its bound. A second signal (the session
// manager insisting, Ctrl+C again) ends that wait at once: nothing more is
// sent, and the start is named as not sure as the window goes.
TEST_F(QuitShellTest, ASecondSignalEndsTheBotsWaitAtTheQuit)
{
    struct Second {
        int number;
        const char* name;
    };
    for (const Second second : {Second{SIGTERM, "SIGTERM"}, Second{SIGINT, "SIGINT"}, Second{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(second.name);
        UserFolders folders;
        // Served on its own well within the bots' wait at the quit (5 s).
        ASSERT_TRUE(startEuroBotHeld(2000));
        BotsStore& bots = app->bots();
        {
            terminal::QuitSignals quitSignals;
            ::kill(::getpid(), SIGTERM);
            settleSignals();
            ASSERT_TRUE(quitSignals.received());
            // The first turn of a loop is the bots' wait, as the window closes.
            QTimer::singleShot(0, qApp, [number = second.number] { ::kill(::getpid(), number); });
            testing::internal::CaptureStderr();
            app->window()->close();
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("Trend on euro may not be running: its start was not answered before the session ended."),
                      std::string::npos)
                << said;
            EXPECT_FALSE(bots.closing());
        }
        settleSignals();
        app.reset();
        sim.stopQueueing(kEuroStart);
        sim.clearRequests();
    }
}

// The window's close waits on the bots' end (a start whose reply is slow),
// and a launch of the real program comes on the same settings folder. It is
// told this run is ending, not handed the closing window: it waits, and
// starts once the run has ended.
TEST_F(QuitShellTest, ALaunchWhileTheWindowClosesWaitsForTheEndAndThenStarts)
{
    UserFolders folders;
    ConfigHome home;
    ASSERT_TRUE(startEuroBotHeld());

    std::unique_ptr<QProcess> launched;
    {
        auto guard = std::make_unique<terminal::InstanceGuard>(
            terminal::InstanceGuard::Options{.settingsFolder = home.settingsFolder()});
        ASSERT_EQ(guard->outcome(), terminal::InstanceGuard::Outcome::first);
        app->answerLaunches(*guard);
        bool raised = false;
        QObject::connect(guard.get(), &terminal::InstanceGuard::activationRequested, [&raised] { raised = true; });
        // It asks while the close waits: it is started before, and answered by the close's loop at the earliest.
        launched = launch(home);
        app->window()->close();
        QString said;
        EXPECT_TRUE(says(*launched, "is quitting; this launch starts once it has ended", said)) << said.toStdString();
        EXPECT_FALSE(raised) << "the closing window was handed to the launch";
        app.reset();
        ASSERT_EQ(launched->state(), QProcess::Running) << said.toStdString();
    }
    EXPECT_TRUE(listening(home)) << launched->readAllStandardError().toStdString();
    sendSignal(*launched, SIGTERM);
    EXPECT_TRUE(finished(*launched));
    sim.stopQueueing(kEuroStart);
}

} // namespace
} // namespace velmo::test
