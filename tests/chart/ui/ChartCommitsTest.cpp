// The chart's commits against the simulator: the request bodies of a dragged
// level, a moved order or alert and a picked order level, what a failure or
// a vanished record does, and the notice's timing.
#include "chart/ui/ChartCommits.h"

#include "core/ModelTestSupport.h"
#include "core/TradeOutcome.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeWatch.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace velmo::chart {
namespace {

using nlohmann::json;
using velmo::test::await;
using LevelDrag = ChartViewModel::LevelDrag;
using LevelKind = ChartViewModel::LevelKind;

// Builds a take-profit ladder as a JSON array of price/volume objects, in the order given; for
// example, ladder({{1.105, 0.05}}) gives [{"price":1.105,"volume":0.05}], and an empty list gives
// [].
json ladder(std::initializer_list<std::pair<double, double>> levels)
{
    json out = json::array();
    for (const auto& [price, volume] : levels)
        out.push_back({{"price", price}, {"volume", volume}});
    return out;
}

// Starts from the shared position record and writes each key of `extra` over it, so a row's {"tp",
// 1.2} replaces whatever the helper put there. Keys the helper lacks are added.
json position(std::int64_t id, json extra = json::object())
{
    json p = velmo::test::positionJson(id, 4.5);
    for (auto& [key, value] : extra.items())
        p[key] = value;
    return p;
}

// Same overlay as position(), on the shared pending-order record, so rows only spell out the
// fields they test.
json order(std::int64_t id, json extra = json::object())
{
    json o = velmo::test::pendingJson(id);
    for (auto& [key, value] : extra.items())
        o[key] = value;
    return o;
}

// The symbol, direction and price are always written over the helper's, so the row alone decides
// them. The note goes through the helper.
json alert(std::int64_t id, const std::string& symbol, const std::string& op, double price,
           const std::string& note = "")
{
    json a = velmo::test::alertJson(id, note);
    a["symbol"] = symbol;
    a["op"] = op;
    a["price"] = price;
    return a;
}

// Each test gets a fresh ChartViewModel. The ChartCommits under test is only built by live(), once
// the model holds the account records.
class ChartCommitsTest : public velmo::test::ModelTest {
protected:
    void SetUp() override
    {
        velmo::test::ModelTest::SetUp();
        chart = std::make_unique<ChartViewModel>(*defaults);
    }
    void TearDown() override
    {
        // The commits go first because they were built over the chart and the model; the chart
        // follows, then the base fixture.
        commits.reset();
        chart.reset();
        velmo::test::ModelTest::TearDown();
    }

    // A live model showing these records; the commits at `digits`.
    ChartCommits& live(json positions, json pending = json::array(), json alerts = json::array(), int digits = 5)
    {
        // The simulator's account is seeded with exactly these lists before sign-in, and the
        // refresh is awaited so the model holds the records the commits look up by id.
        json s = velmo::test::stateJson();
        s["positions"] = std::move(positions);
        s["pending"] = std::move(pending);
        s["alerts"] = std::move(alerts);
        sim.setAccountState(s);
        TerminalModel& m = signedInModel(600'000);
        await(m.refresh());
        // Sign-in and refresh requests are dropped from the log, so each requests(path) count
        // afterwards sees only what the commit sent.
        sim.clearRequests();
        // Assigning replaces any commits from an earlier table row, destroying it, so each row
        // starts with no notice or pending question.
        commits = std::make_unique<ChartCommits>(m, *chart);
        commits->setDigits(digits);
        return *commits;
    }

    // The body of the one request on `path`, once it has arrived.
    std::optional<json> bodyOn(const std::string& path)
    {
        // Polls for a count of exactly one; on timeout this gives nullopt, so the caller's
        // EXPECT_EQ against the expected body fails instead of reading a missing request. If a
        // second request arrives before a poll sees the first, it also times out.
        if (!QTest::qWaitFor([&] { return requests(path) == 1; }, 30000))
            return std::nullopt;
        return sim.lastRequest(path)->json();
    }

    std::unique_ptr<ChartViewModel> chart;
    std::unique_ptr<ChartCommits> commits;
};

// Halves round away from zero, not to even: 1.5 and 2.5 go to 2 and 3, and -1.5 goes to -2. For
// 0.125 at 2 digits, 12.5 hundredths becomes 13, giving 0.13. EXPECT_DOUBLE_EQ accepts either sign
// of zero in the last row.
TEST(ChartPrices, RoundHalfAwayFromZeroAtTheDigits)
{
    struct Row {
        double price;
        int digits;
        double expected;
    };
    const Row rows[] = {
        {101.456, 2, 101.46}, {1.234567, 5, 1.23457}, {1.5, 0, 2}, {-1.5, 0, -2},
        {0.125, 2, 0.13},     {2.5, 0, 3},            {1.2, 0, 1}, {-0.004, 2, -0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.price) + " at " + std::to_string(row.digits));
        EXPECT_DOUBLE_EQ(roundPrice(row.price, row.digits), row.expected);
    }
}

// The volume part is added only when the candle has a volume above zero. Prices follow `digits`,
// but the volume always has two decimals with thousands grouping. At 1 digit, every price of this
// candle (1.075 to 1.085) rounds to 1.1.
TEST(ChartPrices, ReadoutLineAddsVolumeOnlyWhenThereIsSome)
{
    struct Row {
        const char* name;
        std::optional<double> volume;
        int digits;
        const char* expected;
    };
    const Row rows[] = {
        {"no volume", std::nullopt, 5, "O: 1.08000  H: 1.08500  L: 1.07500  C: 1.08250"},
        {"zero volume", 0.0, 5, "O: 1.08000  H: 1.08500  L: 1.07500  C: 1.08250"},
        {"some volume", 250.0, 5, "O: 1.08000  H: 1.08500  L: 1.07500  C: 1.08250  V: 250.00"},
        {"grouped volume at 1 digit", 1234567.0, 1, "O: 1.1  H: 1.1  L: 1.1  C: 1.1  V: 1,234,567.00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Candle candle{.t = 0, .o = 1.08, .h = 1.085, .l = 1.075, .c = 1.0825, .v = row.volume};
        EXPECT_EQ(readoutLine(candle, row.digits), QString::fromUtf8(row.expected));
    }
}

// A price equal to the bid counts as above, and one below it as below, whatever the alert said
// before. With no bid, the alert's current direction is kept.
TEST(ChartPrices, AlertDirectionAtTheBid)
{
    EXPECT_EQ(alertDirection(1.085, 1.085, "below"), "above");
    EXPECT_EQ(alertDirection(1.0849, 1.085, "above"), "below");
    EXPECT_EQ(alertDirection(1.2, std::nullopt, "below"), "below");
}

// Each row is sent as {position id, kind, dropped price, optional ladder index} against a fresh
// live account holding position 7. The body always carries sl, tp and trailDistance, with null
// when unset, and carries tps only when the position has a ladder. For example, 1.0712345 at 5
// digits is sent as 1.07123.
TEST_F(ChartCommitsTest, LevelDragBodies)
{
    const json twoLevels = ladder({{1.105, 0.05}, {1.11, 0.05}});
    struct Row {
        const char* name;
        json extra;
        LevelDrag drag;
        int digits;
        json expected;
    };
    const Row rows[] = {
        {"stop loss on a bare position", {}, {7, LevelKind::sl, 1.0712345, std::nullopt}, 5,
         {{"sl", 1.07123}, {"tp", nullptr}, {"trailDistance", nullptr}}},
        {"stop loss keeps tp, trail and ladder",
         {{"tp", 1.2}, {"trailDistance", 0.002}, {"tps", twoLevels}},
         {7, LevelKind::sl, 1.07, std::nullopt},
         5,
         {{"sl", 1.07}, {"tp", 1.2}, {"trailDistance", 0.002}, {"tps", twoLevels}}},
        {"take profit rounds at 2 digits", {{"sl", 100.0}}, {7, LevelKind::tp, 101.456, std::nullopt}, 2,
         {{"sl", 100.0}, {"tp", 101.46}, {"trailDistance", nullptr}}},
        {"take profit rounds at 5 digits", {}, {7, LevelKind::tp, 1.234567, std::nullopt}, 5,
         {{"sl", nullptr}, {"tp", 1.23457}, {"trailDistance", nullptr}}},
        {"take profit moves the ladder's first level", {{"tps", twoLevels}},
         {7, LevelKind::tp, 1.1060, std::nullopt}, 5,
         {{"sl", nullptr}, {"tp", 1.106}, {"trailDistance", nullptr}, {"tps", ladder({{1.106, 0.05}, {1.11, 0.05}})}}},
        {"take profit keeps an empty ladder empty", {{"tps", json::array()}},
         {7, LevelKind::tp, 1.2, std::nullopt}, 5,
         {{"sl", nullptr}, {"tp", 1.2}, {"trailDistance", nullptr}, {"tps", json::array()}}},
        {"ladder level 2", {{"sl", 1.0}, {"tp", 1.3}, {"tps", twoLevels}}, {7, LevelKind::tp, 1.1120, 1}, 5,
         {{"sl", 1.0}, {"tp", nullptr}, {"trailDistance", nullptr}, {"tps", ladder({{1.105, 0.05}, {1.112, 0.05}})}}},
        {"an index past the ladder goes by kind", {{"tps", twoLevels}}, {7, LevelKind::tp, 1.1060, 3}, 5,
         {{"sl", nullptr}, {"tp", 1.106}, {"trailDistance", nullptr}, {"tps", ladder({{1.106, 0.05}, {1.11, 0.05}})}}},
        {"an index without a ladder goes by kind", {}, {7, LevelKind::sl, 1.05, 0}, 5,
         {{"sl", 1.05}, {"tp", nullptr}, {"trailDistance", nullptr}}},
    };
    // A new live() per row, so a row's position fields, digits and request count never leak into
    // the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChartCommits& c = live(json::array({position(7, row.extra)}), json::array(), json::array(), row.digits);
        c.commitLevel(row.drag);
        // Compares the optional body with a json value, so a missing request fails here as an
        // empty optional.
        EXPECT_EQ(bodyOn("/client/positions/7"), row.expected);
        // The reply is installed: the position now carries what was sent.
        const auto sent = [&](const char* key) {
            const json& v = row.expected[key];
            return v.is_null() ? std::nullopt : std::optional<double>(v.get<double>());
        };
        // Waiting for both sl and tp to match shows that the reply, not just the request, has
        // reached the model.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return model->positions().front().sl == sent("sl") && model->positions().front().tp == sent("tp"); },
            30000));
        // A commit that succeeds leaves no notice.
        EXPECT_FALSE(c.notice());
    }
}

// Each drag here is turned away before any request: an id with no position, a negative price,
// 0.000001 (which is 0.00000 at 5 digits), and NaN. None of them raises a notice either.
TEST_F(ChartCommitsTest, LevelDragsThatSendNothing)
{
    struct Row {
        const char* name;
        LevelDrag drag;
    };
    const Row rows[] = {
        {"record gone", {99, LevelKind::sl, 1.07, std::nullopt}},
        {"below zero", {7, LevelKind::sl, -0.5, std::nullopt}},
        {"rounds to zero", {7, LevelKind::sl, 0.000001, std::nullopt}},
        {"not a number", {7, LevelKind::tp, std::numeric_limits<double>::quiet_NaN(), std::nullopt}},
    };
    // One live account serves every row, so any stray request would add to the counts checked at
    // the end.
    ChartCommits& c = live(json::array({position(7)}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        c.commitLevel(row.drag);
    }
    // A drag that does send, after them: its request is the only one.
    c.commitLevel({7, LevelKind::sl, 1.07, std::nullopt});
    // The marker drag's effect is awaited first, so a count of one afterwards means no turned-away
    // drag sent anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->positions().front().sl == 1.07; }, 30000));
    EXPECT_EQ(requests("/client/positions/7"), 1u);
    EXPECT_EQ(requests("/client/positions/99"), 0u);
    EXPECT_FALSE(c.notice());
}

TEST_F(ChartCommitsTest, AFailedLevelDragShowsTheNoticeAndKeepsTheLine)
{
    // The position starts with sl 1.0, so a kept line can be told apart from the attempted 1.07.
    ChartCommits& c = live(json::array({position(7, {{"sl", 1.0}})}));
    // A short notice time lets the final wait see the notice clear by itself.
    c.setNoticeDuration(std::chrono::milliseconds(300));
    // The simulator answers with an error that carries this text, which the commit shows as its
    // notice word for word.
    sim.setFault("/client/positions/7", velmo::test::errorFault(200, "Invalid stops."));
    c.commitLevel({7, LevelKind::sl, 1.07, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.notice().has_value(); }, 30000));
    EXPECT_EQ(*c.notice(), "Invalid stops.");
    // A failed save leaves the model's stop loss where it was.
    EXPECT_EQ(model->positions().front().sl, 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.notice(); }, 30000));
}

// A gateway's page in place of the reply: the chart never says the change
// failed. What the account shows is told as the model's notice; what it does
// not show yet is said, and the watch follows it.
TEST_F(ChartCommitsTest, ALostReplyIsCheckedAgainstTheAccountNeverCalledNotDone)
{
    // Each intent names the change in the words the notices and the watch use, with the act that
    // decides the wording.
    const TradeIntent positionSave{"The change to Buy 0.1 EURUSD", TradeAct::save, {}};
    const TradeIntent positionClose{"Buy 0.1 EURUSD", TradeAct::close, {}};
    const TradeIntent orderSave{"The change to the Buy limit 0.1 EURUSD order", TradeAct::save, {}};
    const TradeIntent orderCancel{"the Buy limit 0.1 EURUSD order", TradeAct::cancel, {}};
    struct Row {
        const char* name;
        std::string path;
        // When true, the simulator carries out the request before the gateway page replaces its
        // reply.
        bool handled; // the platform did it behind the page
        std::function<void(ChartCommits&)> act;
        TradeIntent intent;
    };
    const Row rows[] = {
        {"a dragged stop loss, not passed on", "/client/positions/7", false,
         [](ChartCommits& c) { c.commitLevel({7, LevelKind::sl, 1.07, std::nullopt}); }, positionSave},
        {"a dragged stop loss, saved", "/client/positions/7", true,
         [](ChartCommits& c) { c.commitLevel({7, LevelKind::sl, 1.07, std::nullopt}); }, positionSave},
        {"a close from the chart, not passed on", "/client/positions/7/close", false,
         [](ChartCommits& c) { c.commitClose(7); }, positionClose},
        {"a close from the chart, closed", "/client/positions/7/close", true,
         [](ChartCommits& c) { c.commitClose(7); }, positionClose},
        {"a moved order, not passed on", "/client/pending/12", false,
         [this](ChartCommits& c) {
             // A pending move is committed from the chart's own drag preview, so the preview is
             // set first, as the chart would set it.
             chart->setPendingDrag(ChartViewModel::AlertDrag{12, 1.04});
             c.commitPendingMove(*chart->pendingDrag());
         },
         orderSave},
        {"a picked stop loss, saved", "/client/pending/12", true,
         [](ChartCommits& c) { c.commitPendLevelSet(12, 1.0, true); }, orderSave},
        {"a cancel from the chart, cancelled", "/client/pending/12", true,
         [](ChartCommits& c) { c.commitCancel(12); }, orderCancel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A run of its own: what the row before left in doubt is kept for its next run.
        forgetKept();
        ChartCommits& c = live(json::array({position(7, {{"sl", 1.0}})}), json::array({order(12)}));
        QStringList told;
        // Collects what the trade watch reports about the outcome, separately from the notices the
        // commits show.
        QObject::connect(&model->tradeWatch(), &TradeWatch::told, [&](const QString& text) { told.append(text); });
        QStringList shown;
        // Only non-empty notices are recorded, so clearing a notice adds nothing to the list.
        QObject::connect(&c, &ChartCommits::noticeChanged, [&] {
            if (c.notice())
                shown.append(*c.notice());
        });
        sim::Fault page = velmo::test::bodyFault(502, "<html><body><h1>502 Bad Gateway</h1></body></html>");
        page.afterHandling = row.handled;
        sim.setFault(row.path, page);
        row.act(c);
        // A request that took effect is reported by the watch as done, and the notice only ever
        // said it was being checked. One that did not take effect is shown first as checking and
        // then as not yet, and stays watched.
        if (row.handled) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 30000));
            EXPECT_EQ(told, QStringList{tradetext::tookEffect(row.intent)});
            EXPECT_EQ(shown, QStringList{tradetext::checking(row.intent)});
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 30000));
            EXPECT_EQ(shown, (QStringList{tradetext::checking(row.intent), tradetext::notYet(row.intent)}))
                << "never the gateway's error";
            EXPECT_TRUE(told.isEmpty());
            EXPECT_TRUE(model->tradeWatch().watching(row.intent.act, row.intent.what)) << "the watch follows it";
        }
        // Faults and commits are cleared so the next row starts with a plain simulator and a fresh
        // ChartCommits from live().
        sim.clearFaults();
        commits.reset();
    }
}

// A cancel from the chart whose order was filled behind a lost reply is told
// as the fill; a second close or cancel from the chart while the first is in
// doubt asks first, and the question goes when the first shows.
TEST_F(ChartCommitsTest, TheChartsClosesAndCancelsInDoubtAreToldAsTheyAreAndAskedForAgain)
{
    {
        // The order's volume is 0.3 so the fill message can be matched to this order and the
        // position it opens.
        ChartCommits& c = live(json::array(), json::array({order(12, {{"volume", 0.3}})}));
        QStringList told;
        QObject::connect(&model->tradeWatch(), &TradeWatch::told, [&](const QString& text) { told.append(text); });
        // With this set, the simulator fills the order instead of cancelling it, and the gateway
        // page hides the reply after that.
        sim.setPendingFillsOnCancel(true);
        sim::Fault page = sim::Fault::gatewayPage(502);
        page.afterHandling = true;
        sim.setFault("/client/pending/12", page);
        c.commitCancel(12);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 30000));
        EXPECT_EQ(told, QStringList{"The Buy limit 0.3 EURUSD order was filled before it could be cancelled: a 0.3 "
                                    "position is open."});
        // Both settings are reset before the table below, which needs plain cancels.
        sim.setPendingFillsOnCancel(false);
        sim.clearFaults();
        commits.reset();
    }
    struct Row {
        const char* name;
        std::string path;
        std::function<void(ChartCommits&)> act;
        QString question;
    };
    const Row rows[] = {
        {"a close", "/client/positions/7/close", [](ChartCommits& c) { c.commitClose(7); },
         "The first close of Buy 0.1 EURUSD may still go through. Send another close?"},
        {"a cancel", "/client/pending/12", [](ChartCommits& c) { c.commitCancel(12); },
         "The first cancel of the Buy limit 0.1 EURUSD order may still go through. Send another cancel?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChartCommits& c = live(json::array({position(7, {})}), json::array({order(12)}));
        QStringList shown;
        QObject::connect(&c, &ChartCommits::noticeChanged, [&] {
            if (c.notice())
                shown.append(*c.notice());
        });
        // A late fault holds the request back, so it lands only when landLate() is called, leaving
        // the first close or cancel in doubt until then.
        sim::Fault late = sim::Fault::gatewayPage(504);
        late.landsLate = true;
        sim.setFault(row.path, late);
        row.act(c);
        // The two notices are checking and not yet, which means the first request is now in doubt.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 30000));
        sim.clearFaults();
        // A second try while in doubt only sets the question; the request count stays at one until
        // the answer comes.
        row.act(c);
        EXPECT_EQ(c.resendQuestion(), row.question);
        EXPECT_EQ(requests(row.path), 1u) << "nothing goes before the answer";
        // Letting the first request land and refreshing shows its effect, which clears the doubt.
        sim.landLate(row.path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(row.path) == 1; }, 30000));
        velmo::test::await(model->refresh());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->requestsInDoubt().empty(); }, 30000));
        EXPECT_FALSE(c.resendQuestion()) << "withdrawn";
        // Answering yes after the question was withdrawn sends nothing, so the count stays at one.
        c.answerResend(true);
        EXPECT_EQ(requests(row.path), 1u);
        commits.reset();
    }
}

TEST_F(ChartCommitsTest, PendingMoveSendsTheRoundedPriceAndClearsTheDragAfterTheReply)
{
    ChartCommits& c = live(json::array(), json::array({order(12, {{"sl", 1.0}, {"tps", ladder({{1.2, 0.1}})}})}));
    // The 150 ms delay holds the reply back long enough to see the drag preview still in place
    // while the request runs.
    sim.setFault("/client/pending/12", velmo::test::delayFault(150));
    chart->setPendingDrag(ChartViewModel::AlertDrag{12, 1.0412345});
    c.commitPendingMove(*chart->pendingDrag());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/client/pending/12") == 1; }, 30000));
    EXPECT_TRUE(chart->pendingDrag()) << "the line stays where it was dropped while the request runs";
    // The price is rounded to 5 digits (1.0412345 becomes 1.04123). The order's sl and ladder are
    // sent as they are, and its unset tp as null.
    EXPECT_EQ(bodyOn("/client/pending/12"),
              (json{{"price", 1.04123}, {"sl", 1.0}, {"tp", nullptr}, {"tps", ladder({{1.2, 0.1}})}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chart->pendingDrag(); }, 30000));
    EXPECT_EQ(model->pending().front().price, 1.04123);

    // A vanished order: the preview goes at once, nothing is sent.
    sim.clearRequests();
    // Order 13 does not exist, so the preview is cleared right away and nothing is sent.
    chart->setPendingDrag(ChartViewModel::AlertDrag{13, 1.0});
    c.commitPendingMove(*chart->pendingDrag());
    EXPECT_FALSE(chart->pendingDrag());
    // A move that does send, after it, is the marker.
    chart->setPendingDrag(ChartViewModel::AlertDrag{12, 1.05});
    c.commitPendingMove(*chart->pendingDrag());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/client/pending/12") == 1 && !chart->pendingDrag(); }, 30000));
    EXPECT_EQ(requests("/client/pending/13"), 0u);
}

TEST_F(ChartCommitsTest, AFailedPendingMoveClearsTheDragAndShowsTheNotice)
{
    ChartCommits& c = live(json::array(), json::array({order(12)}));
    sim.setFault("/client/pending/12", velmo::test::errorFault(200, "Market closed."));
    chart->setPendingDrag(ChartViewModel::AlertDrag{12, 1.04});
    c.commitPendingMove(*chart->pendingDrag());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chart->pendingDrag(); }, 30000));
    EXPECT_EQ(c.notice(), QString("Market closed."));
    // The order keeps the price it had in the account state, 1.05.
    EXPECT_EQ(model->pending().front().price, 1.05);
}

TEST_F(ChartCommitsTest, AlertMoveReplacesTheAlertAndSelectsTheNewOne)
{
    struct Row {
        const char* name;
        json alert;
        double dropped;
        json expected;
    };
    // The EURUSD bid in this state is 1.085, so a drop at exactly 1.085 turns a below alert into
    // an above one. GBPUSD has no quote, so its direction is kept. The note key is sent only when
    // the alert has a note.
    const Row rows[] = {
        {"exactly at the bid is above", alert(5, "EURUSD", "below", 1.0, "keep me"), 1.085,
         {{"symbol", "EURUSD"}, {"op", "above"}, {"price", 1.085}, {"note", "keep me"}}},
        {"under the bid is below", alert(5, "EURUSD", "above", 1.2), 1.0812345,
         {{"symbol", "EURUSD"}, {"op", "below"}, {"price", 1.08123}}},
        {"no quote keeps the direction", alert(5, "GBPUSD", "below", 1.3), 1.9,
         {{"symbol", "GBPUSD"}, {"op", "below"}, {"price", 1.9}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The move is a post of a new alert followed by deleting alert 5. Both must happen, with
        // one alert left and the selection moved to it.
        ChartCommits& c = live(json::array(), json::array(), json::array({row.alert}));
        chart->setSelectedAlertID(5);
        chart->setAlertDrag(ChartViewModel::AlertDrag{5, row.dropped});
        c.commitAlertMove(*chart->alertDrag());
        EXPECT_EQ(bodyOn("/client/alerts"), row.expected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chart->alertDrag(); }, 30000));
        EXPECT_EQ(requests("/client/alerts/5"), 1u) << "the old one is deleted";
        ASSERT_EQ(model->alerts().size(), 1u);
        EXPECT_EQ(chart->selectedAlertID(), model->alerts().front().id);
        EXPECT_NE(model->alerts().front().id, 5);
        EXPECT_FALSE(c.notice());
    }
}

TEST_F(ChartCommitsTest, AReplacedAlertWhoseDeleteFailsStaysWithTheNotice)
{
    ChartCommits& c = live(json::array(), json::array(), json::array({alert(5, "EURUSD", "above", 1.2)}));
    // The post of the new alert succeeds and only the delete of alert 5 fails.
    sim.setFault("/client/alerts/5", velmo::test::errorFault(500, "Nope."));
    chart->setAlertDrag(ChartViewModel::AlertDrag{5, 1.1});
    c.commitAlertMove(*chart->alertDrag());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chart->alertDrag(); }, 30000));
    // The notice has its own text here, not the server's reply, and both alerts stay with the old
    // one listed first.
    EXPECT_EQ(c.notice(), QString("The old alert could not be removed."));
    ASSERT_EQ(model->alerts().size(), 2u);
    EXPECT_EQ(model->alerts()[0].id, 5);
    // The new alert is selected even though nothing was selected before the drag.
    EXPECT_EQ(chart->selectedAlertID(), model->alerts()[1].id);
}

TEST_F(ChartCommitsTest, AFailedAlertPostKeepsTheAlert)
{
    ChartCommits& c = live(json::array(), json::array(), json::array({alert(5, "EURUSD", "above", 1.2)}));
    // If the post fails, the delete is never sent, so the old alert and its selection stay.
    sim.setFault("/client/alerts", velmo::test::errorFault(200, "Too many alerts."));
    chart->setSelectedAlertID(5);
    chart->setAlertDrag(ChartViewModel::AlertDrag{5, 1.1});
    c.commitAlertMove(*chart->alertDrag());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chart->alertDrag(); }, 30000));
    EXPECT_EQ(c.notice(), QString("Too many alerts."));
    EXPECT_EQ(requests("/client/alerts/5"), 0u);
    EXPECT_EQ(chart->selectedAlertID(), 5);
}

TEST_F(ChartCommitsTest, PickedOrderLevelBodies)
{
    struct Row {
        const char* name;
        json extra;
        bool isSL;
        json expected;
    };
    // The body always carries the order's own price (1.05 in this state) with sl and tp. A take
    // profit on an order with a non-empty ladder moves only the ladder's first level and sends tp
    // as the order had it. tps is sent only when the order has a ladder, even an empty one.
    const Row rows[] = {
        {"stop loss", {{"tp", 1.2}}, true, {{"price", 1.05}, {"sl", 1.04}, {"tp", 1.2}}},
        {"take profit without a ladder", {{"sl", 1.0}}, false, {{"price", 1.05}, {"sl", 1.0}, {"tp", 1.04}}},
        {"take profit with an empty ladder", {{"tps", json::array()}}, false,
         {{"price", 1.05}, {"sl", nullptr}, {"tp", 1.04}, {"tps", json::array()}}},
        {"take profit moves only the ladder's first level", {{"tp", 1.3}, {"tps", ladder({{1.2, 0.05}, {1.25, 0.05}})}},
         false, {{"price", 1.05}, {"sl", nullptr}, {"tp", 1.3}, {"tps", ladder({{1.04, 0.05}, {1.25, 0.05}})}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChartCommits& c = live(json::array(), json::array({order(12, row.extra)}));
        c.commitPendLevelSet(12, 1.04, row.isSL);
        EXPECT_EQ(bodyOn("/client/pending/12"), row.expected);
        // Once the reply is in, the order is selected. The test clears the selection so the next
        // row's wait needs a fresh reply.
        ASSERT_TRUE(QTest::qWaitFor([&] { return chart->selectedPendingID() == 12; }, 30000));
        chart->setSelectedPendingID(std::nullopt);
    }
}

TEST_F(ChartCommitsTest, PickedOrderLevelsThatSendNothing)
{
    ChartCommits& c = live(json::array(), json::array({order(12)}));
    // An unknown order, a zero price and a negative price send nothing and select nothing.
    c.commitPendLevelSet(13, 1.04, true);
    c.commitPendLevelSet(12, 0, true);
    c.commitPendLevelSet(12, -1, false);
    EXPECT_FALSE(chart->selectedPendingID());
    // A level that does send, after them: its request is the only one.
    c.commitPendLevelSet(12, 1.04, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->selectedPendingID() == 12; }, 30000));
    EXPECT_EQ(requests("/client/pending/12"), 1u);
    EXPECT_EQ(requests("/client/pending/13"), 0u);
    EXPECT_FALSE(c.notice());
}

TEST_F(ChartCommitsTest, EachNoticeClearsOnlyItsOwnText)
{
    ChartCommits& c = live(json::array());
    // Only the durations are checked against this value, since the timers below are fired by hand.
    c.setNoticeDuration(std::chrono::milliseconds(400));
    // The notice's timers, fired by hand.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    // Replaces the real timer with a recorder, so each flash adds one entry and the test fires the
    // clears when it chooses.
    c.setNoticeTimer([&](std::chrono::milliseconds after, std::function<void()> clear) {
        timers.emplace_back(after, std::move(clear));
    });

    // A newer text replaces the first at once and keeps its full time.
    c.flash("First");
    c.flash("Second");
    EXPECT_EQ(c.notice(), QString("Second"));
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[1].first, std::chrono::milliseconds(400));
    // The first flash's timer finds "Second" showing and leaves it, since a timer clears only the
    // text it was started for.
    timers[0].second();
    EXPECT_EQ(c.notice(), QString("Second"));
    timers[1].second();
    EXPECT_FALSE(c.notice());

    // The same text twice: the first timer clears it.
    timers.clear();
    c.flash("Again");
    // Two identical flashes cannot be told apart, so the first timer to fire clears the notice.
    c.flash("Again");
    ASSERT_EQ(timers.size(), 2u);
    timers[0].second();
    EXPECT_FALSE(c.notice());
}

TEST_F(ChartCommitsTest, AReplyForASignedOutSessionIsDropped)
{
    ChartCommits& c = live(json::array({position(7)}));
    // The reply is held so that sign-out happens while the request is still open.
    sim.holdReplies("/client/positions/7");
    c.commitLevel({7, LevelKind::sl, 1.07, std::nullopt});
    model->signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/client/positions/7") == 1; }, 30000));
    sim.releaseReplies("/client/positions/7");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent("/client/positions/7") == 1; }, 30000));
    // roundTrip() lets the released reply be handled before the check, so the empty list is not
    // just an unprocessed reply.
    roundTrip();
    EXPECT_TRUE(model->positions().empty()) << "the signed-out account does not come back";
}

TEST_F(ChartCommitsTest, ARequestOutlivingTheCommitsAndChartIsHarmless)
{
    ChartCommits& c = live(json::array({position(7)}), json::array({order(12)}));
    // One request will fail and one is delayed, so both replies arrive after the commits and chart
    // are destroyed.
    sim.setFault("/client/positions/7", velmo::test::errorFault(200, "Late failure."));
    sim.setFault("/client/pending/12", velmo::test::delayFault(100));
    c.commitLevel({7, LevelKind::sl, 1.07, std::nullopt});
    chart->setPendingDrag(ChartViewModel::AlertDrag{12, 1.04});
    c.commitPendingMove(*chart->pendingDrag());
    commits.reset();
    chart.reset();
    // The delayed move still updates the model through its reply after both objects are gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pending().front().price == 1.04; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent("/client/positions/7") == 1; }, 30000));
    roundTrip(); // the late failure has been handled too
}

} // namespace
} // namespace velmo::chart
