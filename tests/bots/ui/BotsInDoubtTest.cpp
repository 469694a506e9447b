// A bot's start or stop whose reply is lost on the way (a gateway's page, a
// cut connection) may still go through: the trader's last choice holds over
// it, through Stop, Stop All Bots and a sign-out, and the views never show
// such a bot stopped.
#include "BotViewsTestSupport.h"

#include "bots/ui/FilesSheet.h"
#include "bots/ui/FilesText.h"
#include "bots/ui/InstanceDetail.h"
#include "design/VLButton.h"
#include "core/RequestsInDoubt.h"
#include "core/SessionRecords.h"
#include "design/VLIconButton.h"
#include "scripting/VeskLibrary.h"
#include "support/Pictures.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

namespace {

constexpr const char* kStart = "/client/bot-instances/inst-2/start";
constexpr const char* kStop = "/client/bot-instances/inst-2/stop";
constexpr const char* kGoldStart = "/client/bot-instances/inst-1/start";
constexpr const char* kGoldStop = "/client/bot-instances/inst-1/stop";
constexpr const char* kStopAll = "/client/bots/stop-all";

Session accountOf(const char* login)
{
    Session s;
    s.login = QString::fromLatin1(login);
    s.name = QStringLiteral("Ann Example");
    s.serverName = QStringLiteral("Velmo-Demo");
    s.currency = QStringLiteral("USD");
    s.leverage = 100;
    return s;
}

// A gateway that gives up on the request with its own 504 page and passes it
// on to the platform later, when the test lets it land.
sim::Fault forwardedLate()
{
    sim::Fault fault = sim::Fault::gatewayPage(504);
    fault.landsLate = true;
    return fault;
}

class BotsInDoubtTest : public BotViewsTest {
protected:
    void SetUp() override
    {
        BotViewsTest::SetUp();
        // A short grace: a watch carried to the next sign-in ends as its own time says.
        TerminalModelTiming timing;
        timing.lostReplyGraceMs = 200;
        model = std::make_unique<TerminalModel>(*defaults, timing);
        model->api().setToken(QString::fromLatin1(kToken));
        velmo::test::installSymbols(*model, {symbolNamed("EURUSD"), symbolNamed("XAUUSD")});
        signIn();
        useStore(BotsStoreTiming{.reconnectDelayMs = 60,
                                 .reloadPeriodMs = 120,
                                 .doubtSpanMs = 60'000,
                                 .doubtListPeriodMs = 100,
                                 .sessionEndWaitMs = 300});
    }

    void useStore(BotsStoreTiming timing)
    {
        store = std::make_unique<BotsStore>(timing);
        store->setTransport(&model->transport());
        store->followSession(*model);
        await(store->refresh());
    }

    // Signed in and live (the register watches the account's requests only
    // then), without the model's own polling.
    void signIn()
    {
        model->adopt(accountOf("5001"), QString::fromLatin1(kToken), false);
        await(model->start());
        model->stop();
        ASSERT_EQ(model->phase(), TerminalModel::Phase::live);
        signedIn = AccountKey::of(*model->session());
    }

    bool simRunning(const char* id) const
    {
        const json bots = sim.bots();
        for (const json& instance : bots["instances"])
            if (instance.value("id", "") == id)
                return instance.value("running", false);
        ADD_FAILURE() << "no instance " << id;
        return false;
    }

    // What the register holds for the account signed in last.
    std::vector<Doubt> registered() const { return model->requestsInDoubt().of(signedIn); }
    AccountKey signedIn;

    FilesText::BotShown shown(const char* id) const { return FilesText::BotShown::of(*store, QString::fromLatin1(id)); }

    // Signs out and returns what the session's end told, once it has.
    QString signOutAndHear()
    {
        QSignalSpy told(store.get(), &BotsStore::told);
        model->signOut();
        if (!eventually([&] { return told.count() == 1; }))
            return QString();
        return told.at(0).at(0).toString();
    }

    // The start of "Trend on euro" went out and its reply was lost; the
    // platform has not seen it yet.
    void startLost()
    {
        sim.setFault(kStart, forwardedLate());
        store->start(instance("inst-2"));
        ASSERT_TRUE(eventually([&] { return store->inDoubt("inst-2") == BotsStore::Toggle::starting; }));
        EXPECT_EQ(store->notice(), QStringLiteral("Trend on euro may be starting…"));
        EXPECT_FALSE(simRunning("inst-2"));
    }
};

// Start answered by the gateway's 504, then Stop; the platform gets the start
// later. The stop follows the start, and the bot ends stopped.
TEST_F(BotsInDoubtTest, ALostStartIsStoppedWhenTheTraderPressedStop)
{
    ASSERT_NO_FATAL_FAILURE(startLost());
    const BotInstance euro = instance("inst-2");
    EXPECT_TRUE(FilesText::shownRunning(euro, shown("inst-2"))) << "a bot that may be starting offers Stop";
    EXPECT_EQ(FilesText::instanceSubtitle(euro, shown("inst-2")),
              QStringLiteral("May be starting… · ") + FilesText::instanceSubtitle(euro));

    store->stop(euro);
    ASSERT_TRUE(eventually([&] { return store->toggling("inst-2") == BotsStore::Toggle::stopping; }));
    EXPECT_EQ(FilesText::instanceSubtitle(euro, shown("inst-2")),
              QStringLiteral("Stopping… · may be starting… · ") + FilesText::instanceSubtitle(euro));
    // Lists are read meanwhile; none shows the start yet, so nothing is sent.
    const std::size_t lists = sim.requestCount(kInstances);
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kInstances) > lists + 1; }));
    EXPECT_EQ(sim.requestCount(kStop), 0u);

    sim.landLate(kStart);
    ASSERT_TRUE(eventually([&] { return sim.landedLate(kStart) == 1u; }));
    ASSERT_TRUE(eventually([&] { return !store->toggling("inst-2") && !store->inDoubt("inst-2"); }));
    EXPECT_EQ(sim.requestCount(kStop), 1u);
    EXPECT_FALSE(simRunning("inst-2"));
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on euro stopped. Its open positions are untouched."));
    EXPECT_TRUE(model->requestsInDoubt().of(AccountKey::of(*model->session())).empty());
}

// The same start, then Stop All Bots: its notice names the bot that may
// still run, and the bot is stopped once the start lands.
TEST_F(BotsInDoubtTest, ALostStartIsStoppedByStopAllBots)
{
    ASSERT_NO_FATAL_FAILURE(startLost());
    await(store->stopAll());
    EXPECT_EQ(store->notice(), QStringLiteral("Stopped 1 bot. Trend on euro may still be running."));
    EXPECT_EQ(store->toggling("inst-2"), BotsStore::Toggle::stopping);

    sim.landLate(kStart);
    ASSERT_TRUE(eventually([&] { return sim.landedLate(kStart) == 1u; }));
    ASSERT_TRUE(eventually([&] { return !store->toggling("inst-2") && !store->inDoubt("inst-2"); }));
    EXPECT_FALSE(simRunning("inst-2"));
    EXPECT_FALSE(simRunning("inst-1"));
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on euro stopped. Its open positions are untouched."));
}

// Start served late, Stop queued behind it, then the trader signs out. The
// session's end waits a while for the start, under its token: answered in
// time, the stop follows it; not, the stop is not sent before the start (it
// would land first), the trader is told the bot may still run, and at the
// next sign-in to that account (not another's) told how it is, the row
// offering Stop.
TEST_F(BotsInDoubtTest, AStopQueuedBehindAStartIsCarriedThroughTheSessionsEnd)
{
    struct Case {
        const char* name;
        bool answeredInTime;
    };
    const json fixture = sim.bots();
    for (const Case c : {Case{"the start answered while the session ends", true},
                         Case{"the start answered after the session ended", false}}) {
        SCOPED_TRACE(c.name);
        sim.setBots(fixture);
        useStore(BotsStoreTiming{.reconnectDelayMs = 60,
                                 .reloadPeriodMs = 120,
                                 .doubtSpanMs = 60'000,
                                 .doubtListPeriodMs = 100,
                                 .sessionEndWaitMs = c.answeredInTime ? kWaitMs : 300});
        const std::size_t stops = sim.requestCount(kStop);
        sim.queueRequests(kStart);
        store->start(instance("inst-2"));
        ASSERT_TRUE(eventually([&] { return sim.queuedRequests(kStart) == 1u; }));
        store->stop(instance("inst-2"));
        ASSERT_EQ(store->toggling("inst-2"), BotsStore::Toggle::stopping);

        QSignalSpy told(store.get(), &BotsStore::told);
        model->signOut();
        EXPECT_EQ(sim.requestCount(kStop), stops) << "not before the start";
        if (c.answeredInTime) {
            ASSERT_TRUE(sim.serveQueued(kStart));
            sim.stopQueueing(kStart);
            ASSERT_TRUE(eventually([&] { return !store->closing(); }));
            EXPECT_EQ(sim.requestCount(kStop), stops + 1);
            EXPECT_EQ(sim.lastRequest(kStop)->header("Authorization"), std::string("Bearer ") + kToken);
            EXPECT_FALSE(simRunning("inst-2"));
            EXPECT_EQ(told.count(), 0);
            signIn();
            await(store->refresh());
            EXPECT_FALSE(store->notice());
            EXPECT_TRUE(model->requestsInDoubt().of(AccountKey::of(*model->session())).empty());
            continue;
        }
        ASSERT_TRUE(eventually([&] { return told.count() == 1; }));
        EXPECT_EQ(told.at(0).at(0).toString(),
                  QStringLiteral("Trend on euro may still be running: its start was not answered before the "
                                 "session ended."));
        ASSERT_TRUE(sim.serveQueued(kStart));
        sim.stopQueueing(kStart);
        ASSERT_TRUE(eventually([&] { return answered(kStart); }));
        roundTrip();
        EXPECT_EQ(sim.requestCount(kStop), stops) << "never sent silently";
        ASSERT_TRUE(simRunning("inst-2"));

        // Another account (not started: the simulator's account state would rename the session).
        model->adopt(accountOf("5002"), QString::fromLatin1(kToken), false);
        await(store->refresh());
        EXPECT_FALSE(store->notice()) << "another account's trader is told nothing";
        model->signOut();
        signIn();
        await(store->refresh());
        EXPECT_EQ(store->notice(), QStringLiteral("Trend on euro is running: your last press was Stop."));
        EXPECT_TRUE(FilesText::shownRunning(instance("inst-2"), shown("inst-2"))) << "offers Stop";
        EXPECT_EQ(sim.requestCount(kStop), stops);
        EXPECT_TRUE(model->requestsInDoubt().of(AccountKey::of(*model->session())).empty());
    }
}

// A stop on its way as the session ends is not cut off: a gateway that drops
// a request whose client gave up would never pass it on, and the bot would
// trade on. It lands; the next sign-in says so.
TEST_F(BotsInDoubtTest, AStopOnItsWayIsNotCutOffByTheSessionsEnd)
{
    sim.queueRequests(kGoldStop);
    sim.dropAbandoned(kGoldStop);
    store->stop(instance("inst-1"));
    ASSERT_TRUE(eventually([&] { return sim.queuedRequests(kGoldStop) == 1u; }));
    EXPECT_EQ(signOutAndHear(),
              QStringLiteral("Trend on gold may still be running: its stop was not answered before the session "
                             "ended."));
    ASSERT_TRUE(sim.serveQueued(kGoldStop));
    sim.stopQueueing(kGoldStop);
    EXPECT_EQ(sim.abandoned(kGoldStop), 0u) << "the stop was cut off";
    EXPECT_FALSE(simRunning("inst-1"));

    signIn();
    await(store->refresh());
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on gold is stopped: its stop went through after all."));
    EXPECT_FALSE(store->inDoubt("inst-1"));
}

// Every stop answered by a gateway's 504 page, never reaching the platform:
// Stop, then Sign Out. The session's end sends no second stop and names the
// bot; the next sign-in tells it runs, its row says the stop may be landing
// and offers Stop (never Start), lists are read for it, and a Stop pressed
// then goes out.
TEST_F(BotsInDoubtTest, ALostStopIsToldAsTheSessionEndsAndAtTheNextSignIn)
{
    sim.setFault(kGoldStop, sim::Fault::gatewayPage(504));
    store->stop(instance("inst-1"));
    ASSERT_TRUE(eventually([&] { return store->inDoubt("inst-1") == BotsStore::Toggle::stopping; }));
    EXPECT_EQ(signOutAndHear(),
              QStringLiteral("Trend on gold may still be running: its stop was not answered before the session "
                             "ended."));
    EXPECT_EQ(sim.requestCount(kGoldStop), 1u);

    signIn();
    QSignalSpy told(store.get(), &BotsStore::told);
    await(store->refresh());
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on gold is running: your last press was Stop."));
    ASSERT_EQ(told.count(), 1) << "said in the window too";
    const BotInstance gold = instance("inst-1");
    EXPECT_TRUE(gold.running);
    EXPECT_EQ(FilesText::instanceSubtitle(gold, shown("inst-1")),
              QStringLiteral("May be stopping… · ") + FilesText::instanceSubtitle(gold));
    EXPECT_TRUE(FilesText::shownRunning(gold, shown("inst-1"))) << "offers Stop";
    const std::size_t lists = sim.requestCount(kInstances);
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kInstances) > lists + 1; })) << "polled";
    EXPECT_EQ(sim.requestCount(kGoldStop), 1u) << "not sent on its own";

    sim.clearFaults();
    await(store->stop(gold));
    ASSERT_TRUE(eventually([&] { return !store->toggling("inst-1") && !store->inDoubt("inst-1"); }));
    EXPECT_EQ(sim.requestCount(kGoldStop), 2u);
    EXPECT_FALSE(simRunning("inst-1"));
}

// Stop answered by a 504 page and landing later; Start pressed behind it.
// The start is the trader's last press: it survives the sign-out in the
// register, and the next sign-in tells the bot is stopped against it, the
// row offering Start. It is not sent in the later session on its own.
TEST_F(BotsInDoubtTest, AStartWaitingBehindALostStopIsToldAtTheNextSignIn)
{
    sim.setFault(kGoldStop, forwardedLate());
    store->stop(instance("inst-1"));
    ASSERT_TRUE(eventually([&] { return store->inDoubt("inst-1") == BotsStore::Toggle::stopping; }));
    store->start(instance("inst-1"));
    const BotInstance gold = instance("inst-1");
    EXPECT_EQ(FilesText::instanceSubtitle(gold, shown("inst-1")),
              QStringLiteral("Starting… · may be stopping… · ") + FilesText::instanceSubtitle(gold));
    EXPECT_EQ(signOutAndHear(),
              QStringLiteral("Trend on gold may not be running: its stop was not answered before the session "
                             "ended."));
    sim.landLate(kGoldStop);
    ASSERT_TRUE(eventually([&] { return sim.landedLate(kGoldStop) == 1u; }));

    signIn();
    await(store->refresh());
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on gold is stopped: your last press was Start."));
    EXPECT_FALSE(FilesText::shownRunning(instance("inst-1"), shown("inst-1"))) << "offers Start";
    EXPECT_EQ(sim.requestCount(kGoldStart), 0u);
    EXPECT_TRUE(model->requestsInDoubt().of(AccountKey::of(*model->session())).empty());
}

// Stop All Bots whose reply is lost, the platform taking it later; the
// trader presses Start on a stopped bot meanwhile, and another client stops
// the only running bot. A list showing nothing running does not settle Stop
// All Bots: the start waits (its row says so) until Stop All Bots' watch
// ends, so the late Stop All Bots cannot stop it; then it goes out, and the
// trader is told.
TEST_F(BotsInDoubtTest, AStartWaitsForALostStopAllBotsUntilItsWatchEnds)
{
    useStore(BotsStoreTiming{.reconnectDelayMs = 60,
                             .reloadPeriodMs = 120,
                             .doubtSpanMs = 3000,
                             .doubtListPeriodMs = 100,
                             .sessionEndWaitMs = 300});
    sim.setFault(kStopAll, forwardedLate());
    await(store->stopAll());
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on gold may still be running."));
    QSignalSpy told(store.get(), &BotsStore::told);
    store->start(instance("inst-2"));
    const BotInstance euro = instance("inst-2");
    const QString held = QStringLiteral("Starting… · may be stopping… · ") + FilesText::instanceSubtitle(euro);
    ASSERT_TRUE(eventually([&] { return store->inDoubt("inst-2") == BotsStore::Toggle::stopping; }));
    EXPECT_EQ(FilesText::instanceSubtitle(euro, shown("inst-2")), held);

    ASSERT_TRUE(sim.stopBotAs("inst-1"));
    const std::size_t lists = sim.requestCount(kInstances);
    ASSERT_TRUE(eventually([&] {
        return sim.requestCount(kInstances) > lists + 1 && answered(kInstances) && !instance("inst-1").running;
    }));
    roundTrip();
    EXPECT_EQ(sim.requestCount(kStart), 0u) << "a bot seen stopped does not settle Stop All Bots";
    EXPECT_EQ(FilesText::instanceSubtitle(euro, shown("inst-2")), held);
    sim.landLate(kStopAll);
    ASSERT_TRUE(eventually([&] { return sim.landedLate(kStopAll) == 1u; }));

    ASSERT_TRUE(eventually([&] { return told.count() == 1; }));
    EXPECT_EQ(told.at(0).at(0).toString(), QStringLiteral("Stop All Bots may not have gone through. Trend on euro is starting."));
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kStart) == 1u && !store->toggling("inst-2"); }));
    EXPECT_TRUE(simRunning("inst-2"));
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on euro is running."));
    EXPECT_TRUE(registered().empty());
}

// "… is running." is withdrawn when a later list shows the bot stopped.
TEST_F(BotsInDoubtTest, TheRunningNoticeIsCorrectedByALaterList)
{
    await(store->start(instance("inst-2")));
    ASSERT_EQ(store->notice(), QStringLiteral("Trend on euro is running."));
    json bots = sim.bots();
    for (json& bot : bots["instances"]) {
        if (bot["id"] == "inst-2") {
            bot["running"] = false;
            bot["state"] = "stopped";
        }
    }
    sim.setBots(bots);
    await(store->refresh());
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on euro is stopped."));
}

// A quit ends the session as a sign-out does: the stop queued behind a start
// answered meanwhile goes out before the terminal ends.
TEST_F(BotsInDoubtTest, AQuitCarriesTheQueuedStopThrough)
{
    useStore(BotsStoreTiming{.reconnectDelayMs = 60,
                             .reloadPeriodMs = 120,
                             .doubtSpanMs = 60'000,
                             .doubtListPeriodMs = 100,
                             .sessionEndWaitMs = kWaitMs});
    // Served on its own a moment after it came: the quit's loop runs meanwhile.
    sim.queueRequests(kStart, 300);
    store->start(instance("inst-2"));
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kStart) == 1u; }));
    store->stop(instance("inst-2"));
    store->endForQuit();
    EXPECT_FALSE(store->closing());
    EXPECT_EQ(sim.requestCount(kStop), 1u);
    EXPECT_FALSE(simRunning("inst-2"));
    sim.stopQueueing(kStart);
}

// The same start lost, and not seen by the list at the next sign-in: the
// notice says how the bot is and what was pressed last, its row says it may
// be starting and offers that press.
TEST_F(BotsInDoubtTest, ALostStartIsToldAtTheNextSignIn)
{
    ASSERT_NO_FATAL_FAILURE(startLost());
    model->signOut();
    signIn();
    await(store->refresh());
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on euro is stopped: your last press was Start."));
    EXPECT_EQ(store->inDoubt("inst-2"), BotsStore::Toggle::starting);
    EXPECT_FALSE(FilesText::shownRunning(instance("inst-2"), shown("inst-2"))) << "offers the last press";
    sim.landLate(kStart);
}

// Start (answered late), Stop All Bots (answered later still), Start again:
// the second start goes out once Stop All Bots is answered.
TEST_F(BotsInDoubtTest, AStartAfterStopAllBotsGoesOutOnceItIsAnswered)
{
    sim.queueRequests(kStart);
    sim.queueRequests(kStopAll);
    store->start(instance("inst-2"));
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kStart) == 1u; }));
    store->stopAll();
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kStopAll) == 1u; }));
    store->start(instance("inst-2"));
    EXPECT_EQ(store->toggling("inst-2"), BotsStore::Toggle::starting);

    ASSERT_TRUE(sim.serveQueued(kStart));
    ASSERT_TRUE(eventually([&] { return answered(kStart); }));
    roundTrip();
    ASSERT_TRUE(sim.serveQueued(kStopAll));
    sim.stopQueueing(kStopAll);
    sim.stopQueueing(kStart);
    ASSERT_TRUE(eventually([&] {
        return answered(kStopAll) && answered(kStart) && !store->toggling("inst-2") && !store->loading();
    }));
    EXPECT_EQ(sim.requestCount(kStart), 2u);
    EXPECT_TRUE(simRunning("inst-2"));
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on euro is running."));
}

// Stop All Bots turns a start on its way into a stop; the start is answered
// "running", the stop fails. The row then shows what the platform has, never
// a stopped bot: reloaded after a refusal, in doubt after a gateway's page,
// unknown when no list can be read.
TEST_F(BotsInDoubtTest, AFailedFollowUpStopLeavesTheRowAsThePlatformHasIt)
{
    struct Case {
        const char* name;
        sim::Fault stopFault;
        bool listFails;
        const char* lead; // before the subtitle
        std::optional<BotsStore::Toggle> doubt;
    };
    sim::Fault refused;
    refused.status = 409;
    refused.error = "Nope.";
    const Case cases[] = {
        {"a gateway's 502 page", sim::Fault::gatewayPage(502), false, "May be stopping… · ",
         BotsStore::Toggle::stopping},
        {"refused", refused, false, "", std::nullopt},
        {"refused, and no list read", refused, true, "State unknown · ", std::nullopt},
    };
    const json fixture = sim.bots();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.setBots(fixture);
        await(store->refresh());
        sim.queueRequests(kStart);
        store->start(instance("inst-2"));
        ASSERT_TRUE(eventually([&] { return sim.requestCount(kStart) > 0 && sim.queuedRequests(kStart) == 1u; }));
        await(store->stopAll());
        ASSERT_EQ(store->toggling("inst-2"), BotsStore::Toggle::stopping);
        sim.setFault(kStop, c.stopFault);
        if (c.listFails)
            sim.setFault(kInstances, sim::Fault::gatewayPage(502));
        const std::size_t stops = sim.requestCount(kStop);
        const std::size_t lists = sim.requestCount(kInstances);
        ASSERT_TRUE(sim.serveQueued(kStart));
        sim.stopQueueing(kStart);
        ASSERT_TRUE(eventually([&] { return sim.requestCount(kStop) == stops + 1 && answered(kStop); }));
        // The failure is in and a list has been asked for since.
        ASSERT_TRUE(eventually([&] {
            return store->toggling("inst-2") == c.doubt && store->inDoubt("inst-2") == c.doubt &&
                   sim.requestCount(kInstances) > lists && answered(kInstances) && !store->loading();
        }));
        roundTrip();
        ASSERT_TRUE(eventually([&] { return !store->loading(); }));
        ASSERT_TRUE(simRunning("inst-2"));

        const BotInstance euro = instance("inst-2");
        EXPECT_EQ(store->stateKnown("inst-2"), !c.doubt && !c.listFails);
        // A stop in doubt is the trader's wish still: the row offers Start
        // against it; otherwise a bot that runs or may run offers Stop.
        EXPECT_EQ(FilesText::shownRunning(euro, shown("inst-2")), !c.doubt);
        if (!c.listFails && !c.doubt) {
            EXPECT_TRUE(euro.running) << "reloaded after the failure";
        }
        EXPECT_EQ(FilesText::instanceSubtitle(euro, shown("inst-2")),
                  QString::fromUtf8(c.lead) + FilesText::instanceSubtitle(euro));
        // Settled for the next case: the list tells again.
        sim.clearFaults();
        await(store->stopAll());
        ASSERT_TRUE(eventually([&] { return !store->toggling("inst-2") && !store->loading(); }));
    }
}

// Stop All Bots whose reply is lost: what the list shows then is said, and
// the bots it still shows running are named. It stays in doubt either way:
// nothing on the list is its own.
TEST_F(BotsInDoubtTest, StopAllBotsWithItsReplyLostNamesWhatStillRuns)
{
    struct Case {
        const char* name;
        bool handled; // the platform stopped the bots before the gateway's page
        const char* notice;
    };
    const Case cases[] = {
        {"the platform stopped them", true, "No bot is running."},
        {"the platform never saw it", false, "Trend on gold may still be running."},
    };
    const json fixture = sim.bots();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setBots(fixture);
        await(store->refresh());
        sim::Fault page = sim::Fault::gatewayPage(502);
        page.afterHandling = c.handled;
        sim.setFault(kStopAll, page);
        await(store->stopAll());
        EXPECT_EQ(store->notice(), QString::fromUtf8(c.notice));
        EXPECT_EQ(simRunning("inst-1"), !c.handled);
        const std::vector<Doubt> left = model->requestsInDoubt().of(AccountKey::of(*model->session()));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].act, DoubtAct::stopAll);
        model->requestsInDoubt().settle(left[0].id); // for the next case
        sim.clearFaults();
    }
}

// Stop All Bots confirmed, and the trader signs out before its reply comes:
// the platform may have stopped the bots or not. The trader is told which
// may still run as the session ends. A list at the next sign-in showing
// nothing running does not settle it: only its watch does.
TEST_F(BotsInDoubtTest, StopAllBotsOutAsTheSessionEndsIsTold)
{
    sim.holdReplies(kStopAll);
    store->stopAll();
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kStopAll) == 1u; }));
    EXPECT_EQ(signOutAndHear(),
              QStringLiteral("Trend on gold may still be running: Stop All Bots was not answered before the session "
                             "ended."));
    sim.releaseReplies(kStopAll);
    EXPECT_FALSE(simRunning("inst-1")) << "the platform took it";

    signIn();
    await(store->refresh());
    const std::vector<Doubt> left = registered();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].act, DoubtAct::stopAll);
    EXPECT_EQ(left[0].stage, Doubt::Stage::lost) << "watched, so not kept for ever";
}

// A lost start that no list shows within its watch is not sent again: the
// trader is told, and decides.
TEST_F(BotsInDoubtTest, ALostStartNoListShowsIsToldWhenItsWatchEnds)
{
    store = std::make_unique<BotsStore>(BotsStoreTiming{
        .reconnectDelayMs = 60, .reloadPeriodMs = 120, .doubtSpanMs = 400, .doubtListPeriodMs = 100});
    store->setTransport(&model->transport());
    store->followSession(*model);
    await(store->refresh());
    ASSERT_NO_FATAL_FAILURE(startLost());
    ASSERT_TRUE(eventually([&] { return !store->toggling("inst-2"); }));
    EXPECT_FALSE(store->inDoubt("inst-2"));
    EXPECT_EQ(store->notice(),
              QStringLiteral("Trend on euro is not shown running: its start may not have gone through."));
    EXPECT_EQ(sim.requestCount(kStart), 1u);
    EXPECT_FALSE(FilesText::shownRunning(instance("inst-2"), shown("inst-2")));
    sim.landLate(kStart);
}

// The row of a bot whose start is in doubt says so, to the eye and to a
// screen reader, and offers Stop.
TEST_F(BotsInDoubtTest, TheRowOfABotInDoubtSaysSo)
{
    VeskLibrary vesk(*defaults);
    QWidget host;
    host.resize(900, 900);
    host.show();
    FilesSheet files(*model, *store, [] {}, FilesSheet::Options{.vesk = &vesk}, &host);
    files.show();
    files.setTab(FilesTab::bots);
    const auto row = [&]() -> QWidget* {
        for (QWidget* w : files.findChildren<QWidget*>())
            if (w->accessibleName() == QLatin1String("Trend on euro") && w->isVisible())
                return w;
        return nullptr;
    };
    const auto button = [&]() -> VLDesign::VLIconButton* {
        QWidget* item = row();
        return item ? item->parentWidget()->findChild<VLDesign::VLIconButton*>() : nullptr;
    };
    ASSERT_TRUE(eventually([&] { return button() && button()->accessibleName() == "Start Trend on euro"; }));
    ASSERT_NO_FATAL_FAILURE(startLost());
    ASSERT_TRUE(eventually([&] { return button() && button()->accessibleName() == "Stop Trend on euro"; }));
    EXPECT_EQ(row()->accessibleDescription(),
              QStringLiteral("May be starting… · ") + FilesText::instanceSubtitle(instance("inst-2")));
    for (const VLDesign::Palette& palette : {VLDesign::Theme::light(), VLDesign::Theme::dark()}) {
        VLDesign::Env::palette.set(&host, palette);
        files.resize(FilesSheet::sheetWidth, files.sizeHint().height());
        QApplication::processEvents();
        writePicture(files, palette,
                     QStringLiteral("files-bot-in-doubt-%1.png").arg(palette.isDark() ? "dark" : "light"));
    }
    // The instance view says it as well, and offers Stop.
    store->select(QStringLiteral("inst-2"));
    ASSERT_TRUE(eventually([&] { return files.instanceDetail() && files.instanceDetail()->runButton(); }));
    EXPECT_TRUE(files.instanceDetail()->captionLabel()->text().startsWith(QStringLiteral("May be starting… · ")));
    EXPECT_EQ(files.instanceDetail()->runButton()->title(), "Stop");
    store->select(std::nullopt);
    sim.landLate(kStart);
    ASSERT_TRUE(eventually([&] { return !store->inDoubt("inst-2") && !store->toggling("inst-2"); }));
    ASSERT_TRUE(eventually([&] { return row() && row()->accessibleDescription() == FilesText::instanceSubtitle(instance("inst-2")); }));
    EXPECT_EQ(store->notice(), QStringLiteral("Trend on euro is running."));
}

// The row's Start or Stop button is a control of its own for a screen
// reader and the keyboard, named for its bot.
TEST_F(BotsInDoubtTest, TheRowButtonIsReachedAndNamedForItsBot)
{
    VeskLibrary vesk(*defaults);
    QWidget host;
    host.resize(900, 900);
    host.show();
    FilesSheet files(*model, *store, [] {}, FilesSheet::Options{.vesk = &vesk}, &host);
    files.show();
    files.setTab(FilesTab::bots);
    const auto find = [](QAccessibleInterface* from, const QString& name, auto& self) -> QAccessibleInterface* {
        if (!from)
            return nullptr;
        if (from->role() == QAccessible::Button && from->text(QAccessible::Name) == name)
            return from;
        for (int i = 0; i < from->childCount(); ++i) {
            if (QAccessibleInterface* found = self(from->child(i), name, self))
                return found;
        }
        return nullptr;
    };
    QAccessibleInterface* button = nullptr;
    ASSERT_TRUE(eventually([&] {
        button = find(QAccessible::queryAccessibleInterface(&files), QStringLiteral("Start Trend on euro"), find);
        return button != nullptr;
    })) << "reached from the sheet";
    EXPECT_TRUE(find(QAccessible::queryAccessibleInterface(&files), QStringLiteral("Stop Trend on gold"), find));
    auto* widget = qobject_cast<VLDesign::VLIconButton*>(button->object());
    ASSERT_TRUE(widget);
    EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kStart) == 1u && !store->toggling("inst-2"); }));
    EXPECT_TRUE(simRunning("inst-2"));
}

// Every stop answered by a gateway's 504 page and never passed on; the
// terminal ends, and the next run's store, tied to the application, meets
// a gateway's page on its sign-in list. The list is read again until one
// comes: the first that does tells the doubt carried over, and its row says
// so and offers Stop; when the watch ends unsettled, the trader is told what
// the platform shows against the last press. With no list read at all, the
// end of the watch is still told.
TEST_F(BotsInDoubtTest, ACarriedStopIsToldByTheFirstListThatSucceeds)
{
    struct Case {
        const char* name;
        int listFailures; // 0: every list fails
        std::vector<QString> told;
    };
    const Case cases[] = {
        {"the first list fails once",
         1,
         {QStringLiteral("Trend on gold is running: your last press was Stop."),
          QStringLiteral("Trend on gold is not shown stopped: its stop may not have gone through.")}},
        {"no list is read", 0, {QStringLiteral("Trend on gold may still be running: your last press was Stop.")}},
    };
    const BotsStoreTiming timing{.reconnectDelayMs = 60,
                                 .reloadPeriodMs = 120,
                                 .doubtSpanMs = 3000,
                                 .doubtListPeriodMs = 100,
                                 .sessionEndWaitMs = 300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        useStore(timing);
        sim.setFault(kGoldStop, sim::Fault::gatewayPage(504));
        store->stop(instance("inst-1"));
        ASSERT_TRUE(eventually([&] { return store->inDoubt("inst-1") == BotsStore::Toggle::stopping; }));
        ASSERT_FALSE(signOutAndHear().isEmpty());

        store = std::make_unique<BotsStore>(timing);
        store->attach(*model);
        sim::Fault page = sim::Fault::gatewayPage(502);
        page.times = c.listFailures;
        sim.setFault(kInstances, page);
        QSignalSpy told(store.get(), &BotsStore::told);
        signIn();
        ASSERT_TRUE(eventually([&] { return told.count() == 1; }));
        EXPECT_EQ(told.at(0).at(0).toString(), c.told[0]);
        if (c.told.size() > 1) {
            const BotInstance gold = instance("inst-1");
            EXPECT_EQ(FilesText::instanceSubtitle(gold, shown("inst-1")),
                      QStringLiteral("May be stopping… · ") + FilesText::instanceSubtitle(gold));
            EXPECT_TRUE(FilesText::shownRunning(gold, shown("inst-1"))) << "offers Stop";
            ASSERT_TRUE(eventually([&] { return told.count() == 2; }));
            EXPECT_EQ(told.at(1).at(0).toString(), c.told[1]);
            ASSERT_TRUE(eventually([&] { return !store->loading(); }));
            EXPECT_EQ(FilesText::instanceSubtitle(instance("inst-1"), shown("inst-1")),
                      FilesText::instanceSubtitle(gold));
            EXPECT_TRUE(FilesText::shownRunning(instance("inst-1"), shown("inst-1"))) << "offers Stop";
        }
        EXPECT_TRUE(registered().empty());
        EXPECT_EQ(sim.requestCount(kGoldStop), 1u) << "never sent on its own";
        sim.clearRequests();
    }
}

// With bot lists slow at the gateway: Start (answered "running"), Stop All
// Bots (answered), Start again, Sign Out. Stop All Bots went out after the
// first start's reply, so that reply does not show the bot running: the
// session's end sends the last Start.
TEST_F(BotsInDoubtTest, AStartAfterStopAllBotsIsSentAsTheSessionEnds)
{
    useStore(BotsStoreTiming{.reconnectDelayMs = 60,
                             .reloadPeriodMs = 120,
                             .doubtSpanMs = 60'000,
                             .doubtListPeriodMs = 100,
                             .sessionEndWaitMs = kWaitMs});
    sim::Fault slow;
    slow.delayMs = 10'000;
    sim.setFault(kInstances, slow);
    store->start(instance("inst-2"));
    ASSERT_TRUE(eventually([&] { return store->notice() == QStringLiteral("Trend on euro is running."); }));
    store->stopAll();
    ASSERT_TRUE(eventually([&] { return store->notice() == QStringLiteral("Stopped 2 bots."); }));
    ASSERT_FALSE(simRunning("inst-2"));
    store->start(instance("inst-2"));
    ASSERT_EQ(store->toggling("inst-2"), BotsStore::Toggle::starting);

    QSignalSpy told(store.get(), &BotsStore::told);
    model->signOut();
    ASSERT_TRUE(eventually([&] { return !store->closing(); }));
    EXPECT_EQ(sim.requestCount(kStart), 2u);
    EXPECT_TRUE(simRunning("inst-2"));
    EXPECT_EQ(told.count(), 0);
    EXPECT_TRUE(registered().empty());
}

// Stop All Bots on its way (slow), Start held behind it, Sign Out; Stop All
// Bots is answered within the ending's wait. The held start is looked at
// again and goes out, and the register keeps nothing the trader never made.
TEST_F(BotsInDoubtTest, AStartHeldBehindStopAllBotsGoesOutOnceItIsAnsweredAsTheSessionEnds)
{
    useStore(BotsStoreTiming{.reconnectDelayMs = 60,
                             .reloadPeriodMs = 120,
                             .doubtSpanMs = 60'000,
                             .doubtListPeriodMs = 100,
                             .sessionEndWaitMs = kWaitMs});
    sim.queueRequests(kStopAll);
    store->stopAll();
    ASSERT_TRUE(eventually([&] { return sim.queuedRequests(kStopAll) == 1u; }));
    store->start(instance("inst-2"));
    const BotInstance euro = instance("inst-2");
    EXPECT_EQ(FilesText::instanceSubtitle(euro, shown("inst-2")),
              QStringLiteral("Starting… · may be stopping… · ") + FilesText::instanceSubtitle(euro));

    QSignalSpy told(store.get(), &BotsStore::told);
    model->signOut();
    ASSERT_TRUE(store->closing());
    ASSERT_TRUE(sim.serveQueued(kStopAll));
    sim.stopQueueing(kStopAll);
    ASSERT_TRUE(eventually([&] { return !store->closing(); }));
    EXPECT_EQ(sim.requestCount(kStart), 1u);
    EXPECT_TRUE(simRunning("inst-2"));
    EXPECT_FALSE(simRunning("inst-1"));
    EXPECT_EQ(told.count(), 0);
    EXPECT_TRUE(registered().empty());
}

// A stop on its way as the session expires is refused with 401: it cannot
// land, so it is told as refused and the register keeps nothing, neither
// the stop nor its opposite. The next sign-in offers Stop on the running
// bot with no doubt on its row.
TEST_F(BotsInDoubtTest, AStopRefusedAtTheSessionsExpiryIsToldAndNotKept)
{
    sim.queueRequests(kGoldStop);
    store->stop(instance("inst-1"));
    ASSERT_TRUE(eventually([&] { return sim.queuedRequests(kGoldStop) == 1u; }));
    QSignalSpy told(store.get(), &BotsStore::told);
    sim.revokeToken(kToken);
    await(model->refresh());
    ASSERT_EQ(model->phase(), TerminalModel::Phase::signedOut) << "expired";
    ASSERT_TRUE(sim.serveQueued(kGoldStop));
    sim.stopQueueing(kGoldStop);
    ASSERT_TRUE(eventually([&] { return told.count() == 1; }));
    EXPECT_EQ(told.at(0).at(0).toString(), QStringLiteral("Trend on gold may still be running: its stop was refused."));
    EXPECT_TRUE(registered().empty());

    sim.addToken(kToken);
    signIn();
    await(store->refresh());
    const BotInstance gold = instance("inst-1");
    EXPECT_FALSE(store->inDoubt("inst-1"));
    EXPECT_EQ(FilesText::instanceSubtitle(gold, shown("inst-1")), FilesText::instanceSubtitle(gold));
    EXPECT_TRUE(FilesText::shownRunning(gold, shown("inst-1"))) << "offers Stop";
    EXPECT_EQ(sim.requestCount(kGoldStop), 1u);
}

} // namespace
