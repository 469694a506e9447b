// The account model against the simulator: restore and start, the refresh
// error table, the polling and quote-stream loops, sign-out and late replies.
#include "ModelTestSupport.h"
#include "support/ModelState.h"

#include <QElapsedTimer>

#include <algorithm>

namespace velmo::test {
namespace {

using Phase = TerminalModel::Phase;
using nlohmann::json;
using sim::Fault;
using sim::SimPlatform;

// Upper bound for any wait on the simulator; eventually returns as soon as the condition holds.
constexpr int kLiveWaitMs = 30000;
// Long enough that no poll replaces the quotes while a stream test looks at them.
constexpr int kNoPollMs = 600'000;

// The simulator's quote-stream path, used both for request counts and for stream faults.
const std::string kStream = SimPlatform::kQuoteStream;

// qWaitFor processes events while it checks the condition and returns false on timeout, so
// ASSERT_TRUE(eventually(...)) fails instead of hanging.
bool eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kLiveWaitMs); }

// Adds liveModel to ModelTest; batches gathers every batch handed to onQuotes, in the order it
// arrived.
class LiveTest : public ModelTest {
protected:
    // Starts a signed-in model and waits for the stream's first batch.
    TerminalModel& liveModel(int pollMs = kPollMs, int reconnectMs = kReconnectMs)
    {
        // Cleared so that batches from an earlier model in the same test do not count.
        batches.clear();
        TerminalModel& m = signedInModel(pollMs, reconnectMs);
        // Installed before start so that the stream's first batch is not missed.
        m.setOnQuotes([this](const TerminalModel::QuoteMap& batch) { batches.push_back(batch); });
        await(m.start());
        EXPECT_EQ(m.phase(), Phase::live);
        EXPECT_TRUE(eventually([&] { return !batches.empty(); })) << "no first quotes batch";
        return m;
    }

    std::vector<TerminalModel::QuoteMap> batches;
};

TEST_F(LiveTest, RestoreWithTokenGoesLiveAfterTheFirstFetchAndStartsBothLoops)
{
    // With a token in the keychain, restore begins a connection by itself: the phase is connecting
    // at once, and there is no account until the first fetch answers.
    Keychain::set(QString::fromLatin1(kModelToken), Keychain::tokenKey);
    TerminalModel& m = makeModel();
    QSignalSpy phases(&m, &TerminalModel::phaseChanged);
    m.restore();
    EXPECT_EQ(m.phase(), Phase::connecting);
    EXPECT_FALSE(m.account());
    ASSERT_TRUE(eventually([&] { return m.phase() == Phase::live; }));
    ASSERT_EQ(phases.count(), 2);
    EXPECT_EQ(phases[0][0].value<Phase>(), Phase::connecting);
    EXPECT_EQ(phases[1][0].value<Phase>(), Phase::live);
    EXPECT_TRUE(m.connected());
    EXPECT_EQ(m.account()->login, QStringLiteral("5001"));
    EXPECT_TRUE(m.session()) << "rebuilt from the first state";
    // At least three state requests show the poll loop repeating, not just the first fetch.
    EXPECT_TRUE(eventually([&] { return requests(kStatePath) >= 3; })) << "polling";
    EXPECT_TRUE(eventually([&] { return sim.openStreams(kStream) == 1; })) << "quote stream";
}

TEST_F(LiveTest, FailedFirstFetchStaysConnectingWithTheReasonAndNoLoops)
{
    struct Row {
        const char* name;
        Fault fault;
        std::optional<QString> lastError;
        std::optional<QString> maintenance;
    };
    // A 503 reply carrying the maintenance flag fills only maintenance, an error envelope fills
    // lastError with its text, and every undecodable body gives the same decoding description
    // whatever the cause.
    const Row rows[] = {
        {"maintenance", errorFault(503, "Back at noon.", true), std::nullopt, QStringLiteral("Back at noon.")},
        {"server error", errorFault(200, "Account locked."), QStringLiteral("Account locked."), std::nullopt},
        {"undecodable", bodyFault(200, R"({"ok":true,"data":{"account":{}}})"),
         APIError::decoding(std::exception_ptr()).errorDescription(), std::nullopt},
        // A whole state with a member nested past the reader's limit, and 16 MiB of "[":
        // both end at the limit, before any tree of that depth is built.
        {"nested too deep", bodyFault(200, R"({"ok":true,"x":)" + std::string(300, '[') + std::string(300, ']')
                                               + R"(,"data":)" + sim.accountState().dump() + "}"),
         APIError::decoding(std::exception_ptr()).errorDescription(), std::nullopt},
        {"16 MiB of [", bodyFault(200, std::string(16 * 1024 * 1024, '[')),
         APIError::decoding(std::exception_ptr()).errorDescription(), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearRequests();
        sim.setFault(kStatePath, row.fault);
        TerminalModel& m = signedInModel();
        // Cleared after the model is made, so only loops that this start would begin could appear.
        loopTokens.clear();
        await(m.start());
        roundTrip();
        EXPECT_TRUE(loopTokens.empty()) << "no loop waits to run";
        EXPECT_EQ(m.phase(), Phase::connecting);
        EXPECT_EQ(m.lastError(), row.lastError);
        EXPECT_EQ(m.maintenance(), row.maintenance);
        EXPECT_FALSE(m.connected());
        // Exactly one state request and no stream request: after a failed first fetch neither loop
        // starts.
        EXPECT_EQ(requests(kStatePath), 1u) << "nothing retries on its own";
        EXPECT_EQ(requests(kStream), 0u);
    }
}

TEST_F(LiveTest, RefreshFailuresFollowTheErrorTable)
{
    struct Row {
        const char* name;
        Fault fault;
        bool lastErrorSet;
        bool maintenanceSet;
        bool connected;
    };
    // After going live, maintenance leaves connected true, while a server error or a bare HTTP
    // status clears it and sets lastError. The account is kept in every case, and a later
    // successful refresh clears both messages.
    const Row rows[] = {
        {"maintenance sets only the message", errorFault(503, "Down.", true), false, true, true},
        {"server error", errorFault(500, "Boom."), true, false, false},
        {"http status without an envelope", bodyFault(502, "bad gateway"), true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearFaults();
        TerminalModel& m = signedInModel();
        await(m.refresh());
        ASSERT_EQ(m.phase(), Phase::live);
        // The state the first successful refresh installed, to show a failure does not replace it.
        const AccountState before = state(sim.accountState());

        sim.setFault(kStatePath, row.fault);
        await(m.refresh());
        EXPECT_EQ(m.phase(), Phase::live);
        EXPECT_EQ(m.lastError().has_value(), row.lastErrorSet);
        EXPECT_EQ(m.maintenance().has_value(), row.maintenanceSet);
        EXPECT_EQ(m.connected(), row.connected);
        EXPECT_EQ(m.account(), before.account) << "the state is kept";

        sim.clearFaults();
        await(m.refresh());
        EXPECT_FALSE(m.lastError());
        EXPECT_FALSE(m.maintenance());
        EXPECT_TRUE(m.connected());
    }
}

TEST_F(LiveTest, PollingInstallsAChangedStateAndAnIdenticalOneNotifiesNothing)
{
    TerminalModel& m = liveModel();
    ModelSpy spy(m);
    // Baseline count, so the wait below measures polls made after the spy was attached.
    const std::size_t polled = requests(kStatePath);
    // The loop asks again only once it has installed the reply before.
    ASSERT_TRUE(eventually([&] { return requests(kStatePath) >= polled + 4; }));
    EXPECT_EQ(spy.fired(), "") << "an unchanged account redraws nothing";

    json changed = stateJson();
    changed["positions"] = json::array({positionJson(7, 1.5)});
    // Replaces the account with a single position, id 7, which the next poll has to install with
    // exactly one positions notification.
    sim.setAccountState(changed);
    ASSERT_TRUE(eventually([&] { return m.positions().size() == 1; }));
    EXPECT_EQ(m.positions().front().id, 7);
    EXPECT_EQ(spy.count("positions"), 1);
}

TEST_F(LiveTest, QuotesMergeIntoTheMapAndReachOnQuotesAsReceived)
{
    // kNoPollMs keeps polls from overwriting quotes, so every quote seen here comes from the
    // stream.
    TerminalModel& m = liveModel(kNoPollMs);
    ASSERT_EQ(batches.front().keys(), QStringList{QStringLiteral("EURUSD")});
    batches.clear();
    QSignalSpy written(&m, &TerminalModel::quotesWritten);

    // One event that quotes two symbols arrives as one batch of size 2 and updates both symbols in
    // the map.
    sim.sendEvent(kStream, "quotes",
                  R"({"GBPUSD":{"bid":1.26,"ask":1.2602,"observed":true},"EURUSD":{"bid":1.09,"ask":1.0901,"observed":false}})");
    ASSERT_TRUE(eventually([&] { return batches.size() == 1; }));
    EXPECT_EQ(batches[0].size(), 2);
    EXPECT_EQ(written.count(), 1) << "one notification per batch, however many symbols it quotes";
    EXPECT_EQ(m.quotes().value(QStringLiteral("EURUSD")).bid, 1.09);
    EXPECT_EQ(m.quotes().value(QStringLiteral("GBPUSD")).ask, 1.2602);

    sim.sendEvent(kStream, "quotes", R"({"XAUUSD":{"bid":2650,"ask":2650.5,"observed":true}})");
    ASSERT_TRUE(eventually([&] { return batches.size() == 2; }));
    EXPECT_EQ(batches[1].keys(), QStringList{QStringLiteral("XAUUSD")}) << "the batch, not the merged map";
    // EURUSD and GBPUSD from the earlier event plus XAUUSD make 3.
    EXPECT_EQ(m.quotes().size(), 3) << "symbols outside the batch keep their quotes";
}

TEST_F(LiveTest, EmptyBatchMarksConnectedAndBadEventsAreDropped)
{
    TerminalModel& m = liveModel(kNoPollMs);
    batches.clear();
    // A failed refresh clears connected, so the empty batch below has something to set back.
    sim.setFault(kStatePath, errorFault(500, "Down."));
    await(m.refresh());
    sim.clearFault(kStatePath);
    ASSERT_FALSE(m.connected());
    sim.sendEvent(kStream, "quotes", "{}");
    ASSERT_TRUE(eventually([&] { return batches.size() == 1; }));
    EXPECT_TRUE(batches[0].isEmpty());
    EXPECT_TRUE(m.connected());

    const TerminalModel::QuoteMap before = m.quotes();
    // GBPUSD lacks an ask, and the whole event is dropped: neither EURUSD 2.0 nor GBPUSD is
    // merged. The events after it are an array, text that is not JSON, an object nested too deep
    // and an event with another name, and each of them is dropped too.
    sim.sendEvent(kStream, "quotes", R"({"EURUSD":{"bid":2.0,"ask":2.1,"observed":true},"GBPUSD":{"bid":1.3}})");
    sim.sendEvent(kStream, "quotes", "[1,2]");
    sim.sendEvent(kStream, "quotes", "not json");
    sim.sendEvent(kStream, "quotes",
                  R"({"EURUSD":{"bid":3.0,"ask":3.1,"observed":true,"x":)" + std::string(300, '[')
                      + std::string(300, ']') + "}}");
    sim.sendEvent(kStream, "ticks", R"({"EURUSD":{"bid":3.0,"ask":3.1,"observed":true}})");
    sim.sendEvent(kStream, "quotes", R"({"EURUSD":{"bid":4.0,"ask":4.1,"observed":true}})");
    // Two batches means only the bid 4.0 event got through after the empty one.
    ASSERT_TRUE(eventually([&] { return batches.size() == 2; }));
    // An empty batch after them is the marker.
    sim.sendEvent(kStream, "quotes", "{}");
    ASSERT_TRUE(eventually([&] { return batches.size() >= 3; }));
    EXPECT_EQ(batches.size(), 3u) << "only the last event reached onQuotes";
    EXPECT_TRUE(batches.back().isEmpty());
    EXPECT_EQ(m.quotes().value(QStringLiteral("EURUSD")).bid, 4.0);
    EXPECT_FALSE(m.quotes().contains(QStringLiteral("GBPUSD")));
    // Only EURUSD was updated, so the number of symbols is unchanged.
    EXPECT_EQ(m.quotes().size(), before.size());
}

TEST_F(LiveTest, EndedOrCutQuoteStreamReopensAfterTheDelay)
{
    // The reconnect delay is short enough to wait for yet long enough to measure.
    constexpr int kReconnect = 300;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "ended");
        sim.clearRequests();
        sim.clearFaults();
        if (cut) {
            // Each stream's first event gets through; the connection breaks inside the next one.
            const std::string first = "event: quotes\ndata: " + sim.accountState()["quotes"].dump() + "\n\n";
            Fault drop;
            // Five bytes past the first event's length means the next event, the one sent below,
            // is cut mid-way.
            drop.dropAfterBytes = long(first.size()) + 5;
            sim.setFault(kStream, drop);
        }
        TerminalModel& m = liveModel(kNoPollMs, kReconnect);
        ASSERT_EQ(requests(kStream), 1u);
        QSignalSpy connected(&m, &TerminalModel::connectedChanged);
        QElapsedTimer clock;
        clock.start();
        if (cut)
            sim.sendEvent(kStream, "quotes", R"({"EURUSD":{"bid":1.2,"ask":1.3,"observed":true}})");
        else
            sim.closeStreams(kStream);
        ASSERT_TRUE(eventually([&] { return requests(kStream) >= 2; }));
        // 20 ms of slack allows for timer granularity; the reopen must not come noticeably before
        // the delay.
        EXPECT_GE(clock.elapsed(), kReconnect - 20);
        EXPECT_EQ(connected.count(), 0) << "a dropped stream changes nothing in the model";
        EXPECT_EQ(m.phase(), Phase::live);
    }
}

TEST_F(LiveTest, StopDuringTheReconnectWaitOpensNoNewStream)
{
    // The reconnect wait lasts until the stop cancels it.
    bool waiting = false;
    bool cancelled = false;
    // Waits other than the reconnect delay behave normally. The reconnect wait sleeps 600 s,
    // records when it starts and records when cancellation reaches it.
    baseTiming.loopWait = [&](CancelTokenPtr cancel, int ms) -> QCoro::Task<void> {
        if (ms != kReconnectMs) {
            co_await velmo::sleep(std::move(cancel), ms);
            co_return;
        }
        waiting = true;
        try {
            co_await velmo::sleep(cancel, 600'000);
        } catch (const CancellationError&) {
            cancelled = true;
            // Rethrown so the loop ends as cancelled instead of going on to reopen the stream.
            throw;
        }
    };
    TerminalModel& m = liveModel(kNoPollMs);
    sim.closeStreams(kStream);
    ASSERT_TRUE(eventually([&] { return waiting; }));
    m.stop();
    ASSERT_TRUE(eventually([&] { return cancelled; }));
    EXPECT_FALSE(m.connected());
    roundTrip();
    EXPECT_EQ(requests(kStream), 1u);
}

TEST_F(LiveTest, UnauthorizedPollSignsOutWithTheExpiredText)
{
    Keychain::set(QString::fromLatin1(kModelToken), Keychain::tokenKey);
    TerminalModel& m = liveModel();
    // Revoking the token makes the next poll come back unauthorized.
    sim.revokeToken(kModelToken);
    ASSERT_TRUE(eventually([&] { return m.phase() == Phase::signedOut; }));
    EXPECT_EQ(m.lastError(), QStringLiteral("Your session has expired. Please sign in again."));
    EXPECT_FALSE(m.connected());
    EXPECT_FALSE(m.api().token());
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));
    EXPECT_FALSE(m.account());

    // Counts taken after the sign-out; they must not grow once both loops are gone.
    const std::size_t polls = requests(kStatePath);
    const std::size_t streams = requests(kStream);
    ASSERT_TRUE(eventually([&] { return sim.openStreams(kStream) == 0; })) << "the stream was let go";
    roundTrip();
    EXPECT_TRUE(loopsStopped()) << "polling stopped";
    EXPECT_EQ(requests(kStatePath), polls) << "polling stopped";
    EXPECT_EQ(requests(kStream), streams) << "streaming stopped";
}

TEST_F(LiveTest, SignOutStopsBothLoopsAndClearsTheToken)
{
    TerminalModel& m = makeModel();
    // Adopting a session with a token, rather than restoring from the keychain, is enough for
    // start to run both loops.
    m.adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), true);
    await(m.start());
    ASSERT_TRUE(eventually([&] { return sim.openStreams(kStream) == 1 && requests(kStatePath) >= 2; }));

    m.signOut();
    EXPECT_EQ(m.phase(), Phase::signedOut);
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));
    EXPECT_FALSE(m.api().token());
    const std::size_t polls = requests(kStatePath);
    const std::size_t streams = requests(kStream);
    // Closing the stream after sign-out would normally trigger a reopen, and no reopen must come.
    sim.closeStreams(kStream);
    roundTrip();
    EXPECT_TRUE(loopsStopped());
    EXPECT_EQ(requests(kStatePath), polls);
    EXPECT_EQ(requests(kStream), streams);
    EXPECT_FALSE(m.connected());
    EXPECT_TRUE(m.quotes().isEmpty()) << "no batch merged after sign-out";
}

TEST_F(LiveTest, LateRefreshReplyForAnEndedSessionIsDropped)
{
    struct Row {
        const char* name;
        std::function<void(TerminalModel&)> end;
        Phase phase;
    };
    // Adopting another account also gives the signedOut phase, as the second row expects.
    const Row rows[] = {
        {"signed out", [](TerminalModel& m) { m.signOut(); }, Phase::signedOut},
        {"another account adopted",
         [](TerminalModel& m) { m.adopt(sessionNamed(QStringLiteral("9009")), QStringLiteral("other"), false); },
         Phase::signedOut},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearFaults();
        TerminalModel& m = signedInModel();
        // A failing refresh first leaves an error behind, so the test can tell whether the late
        // reply touches it.
        sim.setFault(kStatePath, errorFault(200, "earlier"));
        await(m.refresh());
        ASSERT_EQ(m.lastError(), QStringLiteral("earlier"));
        sim.setFault(kStatePath, delayFault(150));
        // QCoro tasks start running at once, so the delayed request is already in flight before
        // the session ends.
        QCoro::Task<void> late = m.refresh();
        row.end(m);
        // Read after the end, so any later change to lastError can only come from the late reply.
        const std::optional<QString> errorAfterEnd = m.lastError();
        ModelSpy spy(m);
        await(std::move(late));
        EXPECT_EQ(spy.fired(), "");
        EXPECT_EQ(m.phase(), row.phase);
        EXPECT_FALSE(m.account());
        EXPECT_TRUE(m.positions().empty());
        EXPECT_FALSE(m.connected());
        EXPECT_EQ(m.lastError(), errorAfterEnd);
    }
}

// A trading reply belongs to the session it was sent in: answered after a
// sign-out or another account's sign-in it is dropped whole, a failure too
// (the old account must not come back, nor its error show in the new one).
TEST_F(LiveTest, ATradingReplyForAnEndedSessionIsDropped)
{
    struct Row {
        const char* name;
        std::function<void(TerminalModel&)> end;
        Fault reply;
    };
    // A refusal that arrives 150 ms late, long enough for row.end to run first.
    Fault refused = errorFault(200, "Market closed.");
    refused.delayMs = 150;
    const std::function<void(TerminalModel&)> signOut = [](TerminalModel& m) { m.signOut(); };
    const std::function<void(TerminalModel&)> switchAccount = [](TerminalModel& m) {
        m.signOut();
        m.adopt(sessionNamed(QStringLiteral("9009")), QStringLiteral("other"), false);
    };
    const Row rows[] = {
        {"signed out, state", signOut, delayFault(150)},
        {"signed out, failure", signOut, refused},
        {"account switched, state", switchAccount, delayFault(150)},
        {"account switched, failure", switchAccount, refused},
    };
    json held = stateJson();
    held["positions"] = json::array({positionJson(1, 5), positionJson(2, -3)});
    const std::string close = "/client/positions/1/close";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearFaults();
        sim.setAccountState(held);
        TerminalModel& m = signedInModel(kNoPollMs);
        await(m.start());
        ASSERT_EQ(m.positions().size(), 2u);
        sim.setFault(close, row.reply);
        // The close of position 1 is already sent when the session ends, so its reply, whether
        // state or failure, arrives for a finished session.
        QCoro::Task<bool> reply = m.installReply(m.api().closePosition(1, std::nullopt));
        row.end(m);
        const std::optional<Session> session = m.session();
        ModelSpy spy(m);
        bool installed = true;
        // Even a failure reply gives false rather than throwing, because it belongs to the ended
        // session.
        EXPECT_NO_THROW(installed = await(std::move(reply)));
        EXPECT_FALSE(installed);
        EXPECT_EQ(spy.fired(), "");
        EXPECT_EQ(m.session(), session);
        EXPECT_FALSE(m.account());
        EXPECT_TRUE(m.positions().empty());
        EXPECT_TRUE(m.history().empty());
        EXPECT_FALSE(m.lastError());
        EXPECT_FALSE(defaults->contains(TerminalModel::sessionKey)) << "no session saved by the late reply";
    }

    // While the session lasts the reply is installed, and a failure reaches the caller.
    sim.clearFaults();
    sim.setAccountState(held);
    TerminalModel& m = signedInModel(kNoPollMs);
    await(m.start());
    // In a live session the reply's state is installed, and closing position 1 leaves 1 of the 2
    // positions.
    EXPECT_TRUE(await(m.installReply(m.api().closePosition(1, std::nullopt))));
    EXPECT_EQ(m.positions().size(), 1u);
    sim.setFault("/client/positions/2/close", refused);
    EXPECT_THROW(await(m.installReply(m.api().closePosition(2, std::nullopt))), APIError);
    EXPECT_EQ(m.positions().size(), 1u);
}

// A state fetch answered after a trading reply was installed carries the
// account as it was before the trade: installing it would undo the trade on
// screen until the next poll (a closed position back, a new alert gone).
TEST_F(LiveTest, AStateFetchedBeforeATradingReplyDoesNotUndoIt)
{
    TerminalModel& m = signedInModel(kNoPollMs);
    await(m.refresh());
    ASSERT_EQ(m.snapshot().balance, 1000.0);

    // A 150 ms delayed reply holding the untraded state, with balance 1000.
    Fault late = bodyFault(200, sim::envelopeOk(stateJson()).dump());
    late.delayMs = 150;
    sim.setFault(kStatePath, late);
    QCoro::Task<void> older = m.refresh();
    json traded = stateJson();
    traded["snapshot"]["balance"] = 1012.5;
    // The trading reply is installed while the older fetch is still in flight.
    velmo::test::install(m, state(traded));
    await(std::move(older));
    EXPECT_EQ(m.snapshot().balance, 1012.5) << "the older account is not reinstalled";
    // The older reply still counts as contact with the server: connected stays true and no error
    // is set.
    EXPECT_TRUE(m.connected());
    EXPECT_EQ(m.lastError(), std::nullopt);

    // A fetch sent after the trading reply installs as ever.
    sim.clearFaults();
    await(m.refresh());
    EXPECT_EQ(m.snapshot().balance, 1000.0);
}

TEST_F(LiveTest, AStateFetchedBeforeANewAlertDoesNotTakeItAway)
{
    TerminalModel& m = signedInModel(kNoPollMs);
    await(m.refresh());
    ASSERT_TRUE(m.alerts().empty());

    Fault late = bodyFault(200, sim::envelopeOk(stateJson()).dump());
    // A 300 ms delayed reply holding the state with no alerts, sent before the alert is added.
    late.delayMs = 300;
    sim.setFault(kStatePath, late);
    QCoro::Task<void> older = m.refresh();
    // A nullopt id makes replaceAlert add a new alert, whose reply is installed while the older
    // fetch is in flight.
    const auto added = await(m.replaceAlert(std::nullopt, QStringLiteral("EURUSD"), QStringLiteral("above"), 1.2));
    await(std::move(older));
    ASSERT_EQ(m.alerts().size(), 1u) << "the older list is not reinstalled";
    EXPECT_EQ(m.alerts().front().id, added.alert.id);
}

TEST_F(LiveTest, StartWhileLiveReconnectsAndReplacesBothLoops)
{
    TerminalModel& m = liveModel(kNoPollMs);
    QSignalSpy phases(&m, &TerminalModel::phaseChanged);
    const std::size_t streams = requests(kStream);
    // Calling start again on a live model goes back through connecting to live: two phase changes
    // in all.
    await(m.start());
    ASSERT_EQ(phases.count(), 2);
    EXPECT_EQ(phases[0][0].value<Phase>(), Phase::connecting);
    EXPECT_EQ(m.phase(), Phase::live);
    ASSERT_TRUE(eventually([&] { return requests(kStream) == streams + 1; }));
    // The replaced loop lets its stream go; only the new poll loop still waits.
    ASSERT_TRUE(eventually([&] { return sim.openStreams(kStream) == 1; }));
    roundTrip();
    // Exactly one loop token is left uncancelled; every token from the replaced loops has been
    // cancelled.
    EXPECT_EQ(std::count_if(loopTokens.begin(), loopTokens.end(), [](const CancelTokenPtr& t) { return !t->isCancelled(); }),
              1);
    EXPECT_EQ(requests(kStream), streams + 1) << "the replaced loop opened nothing more";
}

} // namespace
} // namespace velmo::test
