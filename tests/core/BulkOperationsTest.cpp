// Bulk closes and cancels (one request at a time, failures dropped, one
// refresh at the end) and alert replacement, against the simulator.
#include "ModelTestSupport.h"

#include "core/APIError.h"
#include "core/TradeOutcome.h"
#include "core/TradeWatch.h"

namespace velmo::test {
namespace {

using nlohmann::json;

// Requests are counted and faulted by this exact string, so every expected count in this file
// depends on the model closing a position at this route.
std::string closePath(std::int64_t id) { return "/client/positions/" + std::to_string(id) + "/close"; }
// Cancelling a pending order uses the order's own route with no suffix, unlike a close.
std::string cancelPath(std::int64_t id) { return "/client/pending/" + std::to_string(id); }

// Fixture whose helper reads the simulator's account rather than the model's, so a test can check
// what the platform holds even when the model did not refresh.
class BulkTest : public ModelTest {
protected:
    // Ids come back in the simulator's array order, and tests compare them as an ordered vector.
    std::vector<std::int64_t> simPositionIds() const
    {
        std::vector<std::int64_t> ids;
        const json account = sim.accountState();
        for (const json& p : account["positions"])
            ids.push_back(p["id"].get<std::int64_t>());
        return ids;
    }
};

// Fields in each outcome row: kind, number attempted, refused (id, symbol, reason), unconfirmed,
// and left out. The rows show that a single refusal gives only its reason, while several name
// their symbols grouped by reason in first-seen order. For example, "two reasons" puts EURUSD and
// XAUUSD under the busy reason and GBPUSD under its own. Unconfirmed reasons ("x") never appear in
// the text.
TEST(BulkOutcomeText, SaysWhatWasNotDoneAndWhy)
{
    using Kind = BulkOutcome::Kind;
    const QString busy = QStringLiteral("Close rejected: market busy.");
    const struct {
        const char* name;
        BulkOutcome outcome;
        // nullopt means the outcome has nothing to say, which is the case when nothing was
        // refused, unconfirmed or left out.
        std::optional<QString> text;
    } rows[] = {
        {"nothing refused", {Kind::close, 2, {}, {}}, std::nullopt},
        {"one of two", {Kind::close, 2, {{7, "EURUSD", busy}}, {}},
         QStringLiteral("1 of 2 positions was not closed: Close rejected: market busy.")},
        {"the only one", {Kind::close, 1, {{7, "EURUSD", busy}}, {}},
         QStringLiteral("1 of 1 position was not closed: Close rejected: market busy.")},
        {"two for one reason", {Kind::close, 3, {{7, "EURUSD", busy}, {9, "XAUUSD", busy}}, {}},
         QStringLiteral("2 of 3 positions were not closed: EURUSD, XAUUSD: Close rejected: market busy.")},
        {"two reasons", {Kind::close, 3, {{7, "EURUSD", busy}, {8, "GBPUSD", "Market closed."}, {9, "XAUUSD", busy}}, {}},
         QStringLiteral("3 of 3 positions were not closed: EURUSD, XAUUSD: Close rejected: market busy. "
                        "GBPUSD: Market closed.")},
        {"an order", {Kind::cancel, 4, {{51, "EURUSD", "Order is being filled."}}, {}},
         QStringLiteral("1 of 4 pending orders was not cancelled: Order is being filled.")},
        {"unconfirmed only", {Kind::close, 2, {}, {{7, "EURUSD", "x"}, {8, "GBPUSD", "x"}}},
         QStringLiteral("The EURUSD, GBPUSD positions are not closed yet: the platform did not answer and may still "
                        "close them.")},
        {"refused and unconfirmed", {Kind::cancel, 2, {{51, "EURUSD", "Order is being filled."}}, {{52, "GBPUSD", "x"}}},
         QStringLiteral("1 of 2 pending orders was not cancelled: Order is being filled. The GBPUSD order is not "
                        "cancelled yet: the platform did not answer and may still cancel it.")},
        {"left out", {Kind::close, 1, {}, {}, {{7, "EURUSD", {}}}},
         QStringLiteral("EURUSD was left out: an earlier close of it may still go through.")},
        {"unconfirmed and left out", {Kind::cancel, 1, {}, {{52, "GBPUSD", "x"}}, {{51, "EURUSD", {}}, {53, "US500", {}}}},
         QStringLiteral("The GBPUSD order is not cancelled yet: the platform did not answer and may still cancel "
                        "it. EURUSD, US500 were left out: earlier cancels of them may still go through.")},
    };
    for (const auto& row : rows) {
        // Names the failing row, since every row shares the two expectations below.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.outcome.text(), row.text);
    }
}

// Profits of 12.5, 0 and -3. Position 2, with zero profit, is neither profitable nor losing, so
// only closeAll closes it.
TEST_F(BulkTest, SelectionClosesByStrictProfitSign)
{
    struct Row {
        const char* name;
        // A pointer to a member coroutine lets each row run a different bulk operation through the
        // same checks.
        QCoro::Task<BulkOutcome> (TerminalModel::*operation)();
        std::vector<std::int64_t> closed;
    };
    const Row rows[] = {
        {"closeAll", &TerminalModel::closeAll, {1, 2, 3}},
        {"closeProfitable", &TerminalModel::closeProfitable, {1}},
        {"closeLosing", &TerminalModel::closeLosing, {3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row builds its own model over the same three positions, so one row's closes do not
        // empty the next row's list.
        TerminalModel& m = modelWith(json::array({positionJson(1, 12.5), positionJson(2, 0), positionJson(3, -3)}));
        await((m.*row.operation)());
        for (const std::int64_t id : {1, 2, 3}) {
            const bool expected = std::find(row.closed.begin(), row.closed.end(), id) != row.closed.end();
            EXPECT_EQ(requests(closePath(id)), expected ? 1u : 0u) << "position " << id;
            // The body is checked only when a close was sent; a full close carries an empty body,
            // with no volume member.
            const auto body = sim.lastRequest(closePath(id));
            if (expected && body) {
                EXPECT_EQ(body->body, "") << "a full close carries no volume";
            }
        }
        // However many closes went out, the run ends with exactly one account-state request.
        EXPECT_EQ(requests(kStatePath), 1u);
        // With no refusals, the refreshed list holds the three positions minus those the row
        // closed, e.g. 3 - 1 = 2 for closeProfitable.
        EXPECT_EQ(m.positions().size(), 3 - row.closed.size()) << "the final refresh shows the result";
    }
}

// Both bulk operations run against empty lists: no close or cancel goes out, but each still ends
// with its refresh.
TEST_F(BulkTest, EmptyListSendsNothingAndStillRefreshesOnce)
{
    TerminalModel& m = modelWith(json::array());
    await(m.closeAll());
    await(m.cancelAllPending());
    // Two runs, one refresh each, so two state requests in total.
    EXPECT_EQ(requests(kStatePath), 2u);
}

TEST_F(BulkTest, AFailedCloseDoesNotStopTheRunAndRepliesAreNotInstalled)
{
    TerminalModel& m = modelWith(json::array({positionJson(1, 1), positionJson(2, 2), positionJson(3, 3)}));
    // Only position 2's close is refused, with a 500 and the server's message as the reason.
    sim.setFault(closePath(2), errorFault(500, "Market closed."));
    // Counts positionsChanged to show that close replies are not written into the model, so only
    // the final refresh changes it.
    QSignalSpy positions(&m, &TerminalModel::positionsChanged);
    const BulkOutcome outcome = await(m.closeAll());
    // Three were attempted and one was refused; the symbol comes from the model's record of
    // position 2.
    EXPECT_EQ(outcome, (BulkOutcome{BulkOutcome::Kind::close, 3, {{2, "EURUSD", "Market closed."}}, {}}))
        << "the refusal is reported, not dropped";
    EXPECT_EQ(requests(closePath(3)), 1u) << "the third is still sent";
    EXPECT_EQ(requests(kStatePath), 1u);
    EXPECT_EQ(positions.count(), 1) << "only the final refresh changed the model";
    // The refused position is the only one the final refresh still shows.
    ASSERT_EQ(m.positions().size(), 1u);
    EXPECT_EQ(m.positions().front().id, 2);
}

TEST_F(BulkTest, RequestsAreSequentialOverTheListTakenAtTheStart)
{
    TerminalModel& m = modelWith(json::array({positionJson(1, 1), positionJson(2, 2)}));
    // Delaying the first close by 150 ms leaves a window in which a concurrent sender would
    // already have sent the second.
    sim.setFault(closePath(1), delayFault(150));
    bool done = false;
    // The wrapper records completion so the test can start the run, act on the simulator mid-run,
    // and then await it.
    auto run = [&]() -> QCoro::Task<void> {
        co_await m.closeAll();
        done = true;
    };
    QCoro::Task<void> task = run();
    // Waits, for up to 30 s, until the first close is on the wire before looking at the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(closePath(1)) == 1u; }, 30000));
    EXPECT_EQ(requests(closePath(2)), 0u) << "the second waits for the first";
    // A position opened meanwhile is not part of this run.
    json s = sim.accountState();
    // Position 9 exists only on the simulator, added after the run took its list, so the run never
    // closes it.
    s["positions"].push_back(positionJson(9, 5));
    sim.setAccountState(s);
    await(std::move(task));
    EXPECT_TRUE(done);
    EXPECT_EQ(requests(closePath(2)), 1u);
    EXPECT_EQ(requests(closePath(9)), 0u);
    // Positions 1 and 2 were closed and the late one remains.
    EXPECT_EQ(simPositionIds(), std::vector<std::int64_t>{9});
}

TEST_F(BulkTest, ARefusedCancelIsReported)
{
    TerminalModel& m = modelWith(json::array(), json::array({pendingJson(51), pendingJson(52)}));
    // The first order's cancel is refused; the second must still be sent.
    sim.setFault(cancelPath(51), errorFault(500, "Order is being filled."));
    const BulkOutcome outcome = await(m.cancelAllPending());
    EXPECT_EQ(outcome, (BulkOutcome{BulkOutcome::Kind::cancel, 2, {{51, "EURUSD", "Order is being filled."}}, {}}));
    EXPECT_EQ(requests(cancelPath(52)), 1u);
    // The outcome comes back only after the refresh, so the model already shows the refused order
    // as the one left.
    ASSERT_EQ(m.pending().size(), 1u) << "the final refresh ran first";
    EXPECT_EQ(m.pending().front().id, 51);
}

TEST_F(BulkTest, CancelAllPendingCancelsEveryOrderThenRefreshes)
{
    TerminalModel& m = modelWith(json::array(), json::array({pendingJson(51), pendingJson(52)}));
    // text() is empty when every cancel succeeds.
    EXPECT_FALSE(await(m.cancelAllPending()).text());
    EXPECT_EQ(requests(cancelPath(51)), 1u);
    EXPECT_EQ(requests(cancelPath(52)), 1u);
    EXPECT_EQ(requests(kStatePath), 1u);
    EXPECT_TRUE(m.pending().empty());
}

TEST_F(BulkTest, SignOutDuringARunStopsItWithoutRefreshing)
{
    TerminalModel& m = modelWith(json::array({positionJson(1, 1), positionJson(2, 2)}));
    // A refusal delayed by 100 ms keeps the first close outstanding when signOut runs just after
    // the run starts.
    sim::Fault refusedSlowly = errorFault(500, "Market closed.");
    refusedSlowly.delayMs = 100;
    sim.setFault(closePath(1), refusedSlowly);
    // The task is started but not awaited, so signOut lands while the first request is in flight.
    QCoro::Task<BulkOutcome> task = m.closeAll();
    m.signOut();
    // After sign-out the outcome is empty, even though the first close was refused.
    EXPECT_FALSE(await(std::move(task)).text()) << "the ended session's refusals are nobody's now";
    // The run stops at the session's end, so position 2 is never closed.
    EXPECT_EQ(requests(closePath(2)), 0u) << "its ids belong to the old account";
    // No refresh follows a run cut by sign-out.
    EXPECT_EQ(requests(kStatePath), 0u);
    EXPECT_FALSE(m.account());
}

TEST_F(BulkTest, ReplaceAlertSendsTheNoteOnlyWhenTheOldAlertHadOne)
{
    struct Row {
        const char* name;
        std::optional<json> old;
        json expectedBody;
    };
    // The expected create body without a note: symbol, direction and price as passed to
    // replaceAlert.
    const json base{{"symbol", "EURUSD"}, {"op", "below"}, {"price", 1.05}};
    json withNote = base;
    // Leading and trailing spaces show that the note is sent as it stood, not trimmed.
    withNote["note"] = "  watch the open ";
    const Row rows[] = {
        {"new alert", std::nullopt, base},
        {"old alert with a note", alertJson(301, "  watch the open "), withNote},
        {"old alert without a note", alertJson(301, ""), base},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The model's alert 301 carries the note "x", but the body must follow the row's old
        // alert. So the note comes from the Alert passed in, not from the model's copy.
        TerminalModel& m = modelWith(json::array(), json::array(), json::array({alertJson(301, "x"), alertJson(302)}));
        std::optional<Alert> old;
        if (row.old)
            old = Alert::fromJson(*row.old);
        // oldRemoved is expected true even with no old alert, where there was nothing to delete.
        const auto [created, oldRemoved] =
            await(m.replaceAlert(old, QStringLiteral("EURUSD"), QStringLiteral("below"), 1.05));
        EXPECT_TRUE(oldRemoved);
        const auto post = sim.lastRequest("/client/alerts");
        ASSERT_TRUE(post);
        EXPECT_EQ(post->json(), row.expectedBody);
        // The delete of 301 goes out only when an old alert is passed.
        EXPECT_EQ(requests("/client/alerts/301"), row.old ? 1u : 0u);
        ASSERT_FALSE(m.alerts().empty());
        EXPECT_EQ(m.alerts().back(), created) << "appended last";
        // Starting from 301 and 302: replacing removes 301 and appends one (2 left); a new alert
        // only appends (3).
        EXPECT_EQ(m.alerts().size(), row.old ? 2u : 3u);
        // The list is updated in place from the replies, with no state refresh.
        EXPECT_EQ(requests(kStatePath), 0u) << "no refresh";
    }
}

TEST_F(BulkTest, FailedCreateDeletesNothingAndKeepsTheList)
{
    TerminalModel& m = modelWith(json::array(), json::array(), json::array({alertJson(301)}));
    // The create reply carries an error under a 200 status; replaceAlert throws APIError with its
    // message.
    sim.setFault("/client/alerts", errorFault(200, "Too many alerts."));
    const std::vector<Alert> before = m.alerts();
    // Catches inside a coroutine: waiting on a task that throws would never return.
    auto attempt = [&]() -> QCoro::Task<std::optional<QString>> {
        try {
            co_await m.replaceAlert(m.alerts().front(), QStringLiteral("EURUSD"), QStringLiteral("above"), 1.2);
        } catch (const APIError& error) {
            co_return error.errorDescription();
        }
        co_return std::nullopt;
    };
    EXPECT_EQ(await(attempt()), QStringLiteral("Too many alerts."));
    // Because the create failed, the old alert's delete is never sent.
    EXPECT_EQ(requests("/client/alerts/301"), 0u);
    EXPECT_EQ(m.alerts(), before);
}

TEST_F(BulkTest, FailedDeleteIsReportedAndKeepsTheOldAlert)
{
    TerminalModel& m = modelWith(json::array(), json::array(), json::array({alertJson(301), alertJson(302)}));
    // The create succeeds and only the delete of 301 fails.
    sim.setFault("/client/alerts/301", errorFault(500, "Nope."));
    const auto [created, oldRemoved] =
        await(m.replaceAlert(m.alerts().front(), QStringLiteral("EURUSD"), QStringLiteral("above"), 1.2));
    EXPECT_FALSE(oldRemoved);
    // Nothing is removed: 301 and 302 keep their places and the new alert is appended third.
    ASSERT_EQ(m.alerts().size(), 3u);
    EXPECT_EQ(m.alerts()[0].id, 301) << "still on the server, so still listed";
    EXPECT_EQ(m.alerts()[1].id, 302);
    EXPECT_EQ(m.alerts()[2], created);
}

TEST_F(BulkTest, SuccessfulDeleteRemovesEveryCopy)
{
    // Alert 301 appears twice in the model's list.
    TerminalModel& m =
        modelWith(json::array(), json::array(), json::array({alertJson(301), alertJson(302), alertJson(301)}));
    const auto [created, oldRemoved] =
        await(m.replaceAlert(m.alerts().front(), QStringLiteral("EURUSD"), QStringLiteral("above"), 1.2));
    EXPECT_TRUE(oldRemoved);
    // One successful delete drops both copies of 301: three entries become 302 and the new one.
    ASSERT_EQ(m.alerts().size(), 2u);
    EXPECT_EQ(m.alerts()[0].id, 302);
    EXPECT_EQ(m.alerts()[1], created);
}


// A close whose reply was lost: a position the final refresh no longer shows
// was closed and is not reported; one it still holds, or cannot show, may
// still be closed: never "not closed", and the account is watched for it.
TEST_F(BulkTest, ALostReplyIsJudgedByTheFinalRefreshAndWatchedFor)
{
    // The simulator handles the close and then answers with a gateway's HTML page, so the position
    // is gone though the reply is unreadable.
    sim::Fault placed = bodyFault(502, "<html><body>502 Bad Gateway</body></html>");
    placed.afterHandling = true;
    // A 504 gateway page whose close is applied only when the test calls landLate, so the position
    // is still held at the final refresh.
    sim::Fault late = sim::Fault::gatewayPage(504);
    late.landsLate = true;
    // One attempted, nothing refused, and position 1 unconfirmed with the reply's reason.
    const BulkOutcome lostOne{BulkOutcome::Kind::close, 2, {}, {{1, "EURUSD", "Server error (504)."}}};
    struct Row {
        const char* name;
        sim::Fault fault;
        // When false, the final state request fails, so the refresh cannot show whether the close
        // went through.
        bool readable;
        BulkOutcome outcome;
    };
    const Row rows[] = {
        {"closed behind the gateway's page", placed, true, {BulkOutcome::Kind::close, 2, {}, {}}},
        {"still held", late, true, lostOne},
        {"the account unreadable", late, false, lostOne},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Faults from the previous row, including the state fault, are cleared before the fresh
        // model is built.
        sim.clearFaults();
        TerminalModel& m = modelWith(json::array({positionJson(1, 1), positionJson(2, 2)}));
        QStringList told;
        // Collects everything the trade watch tells, to catch the later "closed after all".
        QObject::connect(&m.tradeWatch(), &TradeWatch::told, [&](const QString& text) { told.append(text); });
        sim.setFault(closePath(1), row.fault);
        if (!row.readable)
            sim.setFault(kStatePath, errorFault(500, "Busy."));
        const BulkOutcome outcome = await(m.closeAll());
        EXPECT_EQ(outcome, row.outcome);
        // Only the first row has no unconfirmed entry: the refresh showed the position gone, so
        // nothing is said.
        if (outcome.unconfirmed.empty()) {
            EXPECT_FALSE(outcome.text());
            EXPECT_TRUE(m.positions().empty());
            continue;
        }
        // An unconfirmed close is never described as refused.
        EXPECT_FALSE(outcome.text()->contains("was not closed"));
        // The platform closes it after all; the next state shows it.
        sim.clearFault(kStatePath);
        // Recording the landed count first lets the wait below look for exactly one more landing.
        const std::size_t landed = sim.landedLate(closePath(1));
        sim.landLate(closePath(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(closePath(1)) == landed + 1; }, 30000));
        // The refresh after the landing is what lets the watch see the position gone and tell it.
        await(m.refresh());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 30000));
        EXPECT_EQ(told, QStringList{"Buy 0.1 EURUSD was closed after all: the account shows it."});
        // Clears recorded requests so the next row's counts start from zero.
        sim.clearRequests();
    }
}

// Close All while a close of one position is in doubt: that position is left
// out, and the outcome says so; the others are closed.
TEST_F(BulkTest, ARecordWithACloseInDoubtIsLeftOutAndSaidSo)
{
    TerminalModel& m = modelWith(json::array({positionJson(1, 1), positionJson(2, 2)}));
    sim::Fault late = sim::Fault::gatewayPage(504);
    late.landsLate = true;
    sim.setFault(closePath(1), late);
    // A single close of position 1 whose reply is lost at the gateway leaves it in doubt (notYet)
    // before Close All runs.
    TradeOutcome first = await(runTrade(&m, m.api().closePosition(1, std::nullopt),
                                        evidence::closing(m, 1, std::nullopt), {}));
    ASSERT_EQ(first.kind, TradeOutcome::Kind::notYet);
    // With faults and request counts cleared, only the earlier close's doubt can keep position 1
    // out of the run.
    sim.clearFaults();
    sim.clearRequests();

    const BulkOutcome outcome = await(m.closeAll());
    // Only position 2 is attempted (count 1); position 1 is in the left-out list.
    EXPECT_EQ(outcome, (BulkOutcome{BulkOutcome::Kind::close, 1, {}, {}, {{1, "EURUSD", {}}}}));
    EXPECT_EQ(outcome.text(), "EURUSD was left out: an earlier close of it may still go through.");
    EXPECT_EQ(sim.requestCount(closePath(1)), 0u) << "no second close of it";
    // The earlier close has not landed, so the simulator still holds position 1.
    EXPECT_EQ(simPositionIds(), std::vector<std::int64_t>{1});
    sim.landLate(closePath(1));
}

// Close All: the first close's reply is lost at a gateway, and the session
// ends while the second is out. The first stays in doubt over the ended
// session like any lost close: at the next sign-in to the account its late
// landing is told, and it no longer holds a like close back.
TEST_F(BulkTest, ALostCloseBeforeTheSessionEndsIsWatchedAtTheNextSignIn)
{
    TerminalModel& m = modelWith(json::array({positionJson(1, 1), positionJson(2, 2)}));
    QStringList told;
    QObject::connect(&m.tradeWatch(), &TradeWatch::told, [&](const QString& text) { told.append(text); });
    sim::Fault late = sim::Fault::gatewayPage(504);
    late.landsLate = true;
    sim.setFault(closePath(1), late);
    // Holding the second close's replies keeps it outstanding while the session ends.
    sim.holdReplies(closePath(2));
    QCoro::Task<BulkOutcome> task = m.closeAll();
    // The second close was sent, so the lost first reply did not stop the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount(closePath(2)) == 1; }, 30000));
    m.signOut();
    // The held reply is released only after sign-out, so it reaches an ended session.
    sim.releaseReplies(closePath(2));
    EXPECT_FALSE(await(std::move(task)).text());
    // At sign-out the watch has already said that the first close's outcome is unknown.
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.front().contains("The close of Buy 0.1 EURUSD was sent and its outcome is not known yet."))
        << told.front().toStdString();
    sim.clearFaults();

    // Signing back in to the same account with the same token lets the watch resume judging the
    // close left in doubt.
    m.adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);
    await(m.refresh());
    // The first close lands only now, after the new session's first refresh, so the next refresh
    // is the one that shows it gone.
    sim.landLate(closePath(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(closePath(1)) == 1; }, 30000));
    await(m.refresh());
    const QString afterAll = "Buy 0.1 EURUSD was closed after all: the account shows it.";
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.contains(afterAll); }, 30000)) << told.join('|').toStdString();
    // Once judged, the in-doubt record is dropped rather than kept across further sessions.
    EXPECT_TRUE(m.requestsInDoubt().empty()) << "settled, not kept for ever";
}

// Close All as the session expires: the first close is answered, the token
// is refused from the second on. The platform handled none of the others,
// and no later request of the run could go: they are named as not closed,
// then and at the next sign-in, as a sign-out's cut names them.
TEST_F(BulkTest, ASessionExpiringDuringARunNamesWhatItDidNotClose)
{
    // Explicit symbols let the message name exactly the two positions left open.
    TerminalModel& m = modelWith(json::array(
        {positionJson(1, 1, "EURUSD"), positionJson(2, 2, "XAUUSD"), positionJson(3, 3, "GBPUSD")}));
    QStringList told;
    QObject::connect(&m.tradeWatch(), &TradeWatch::told, [&](const QString& text) { told.append(text); });
    // Holding the first reply lets the token be revoked after the platform handled close 1 but
    // before the run moves on.
    sim.holdReplies(closePath(1));
    QCoro::Task<BulkOutcome> task = m.closeAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount(closePath(1)) == 1; }, 30000));
    sim.revokeToken(kModelToken);
    sim.releaseReplies(closePath(1));
    EXPECT_FALSE(await(std::move(task)).text()) << "the ended session's outcome is told by its end";
    // Only position 1 was closed; the refused token left 2 and 3 on the platform.
    EXPECT_EQ(simPositionIds(), (std::vector<std::int64_t>{2, 3}));
    // After the token is refused, the run sends nothing more, so position 3 is never tried.
    EXPECT_EQ(requests(closePath(3)), 0u) << "nothing more is sent with a refused token";
    // A refused token ends the session.
    EXPECT_EQ(m.phase(), TerminalModel::Phase::signedOut);
    const QString named = "XAUUSD and GBPUSD were not closed: Close All was stopped by the end of the session.";
    EXPECT_TRUE(told.contains(named)) << told.join('|').toStdString();

    told.clear();
    // Re-adding the token lets the next sign-in succeed and repeat the message about the positions
    // left open.
    sim.addToken(kModelToken);
    m.adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);
    EXPECT_EQ(told, QStringList{named}) << "said again at the next sign-in";
}

} // namespace
} // namespace velmo::test
