// Candle loading and refresh against the platform simulator over loopback.
#include "ChartTestSupport.h"
#include "core/NetworkTestSupport.h"
#include "support/RoundTrip.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

using nlohmann::json;
using test::bar;
using test::bars;

// Makes the simulator answer with the given HTTP status instead of candles.
sim::Fault faultStatus(int status)
{
    sim::Fault fault;
    fault.status = status;
    return fault;
}

// Makes the simulator hold its reply for `ms` milliseconds, so that a later request can overtake
// it.
sim::Fault faultDelay(int ms)
{
    sim::Fault fault;
    fault.delayMs = ms;
    return fault;
}

// SimTest provides the loopback simulator `sim`, the client `api` and `last` for the most recent
// request to a path. The folder, the defaults reopened from it and the model are built in that
// order, because each needs the one before.
class CandleLoadingTest : public velmo::test::SimTest {
protected:
    // Configures `symbol` and waits for its full load to end.
    void loadSymbol(const QString& symbol)
    {
        // Waits up to 30 s. When the symbol is unchanged a load starts only if the model has no
        // candles, so callers clear the list first.
        vm.configure(symbol, vm.tf(), *api);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.loading(); }, 30000));
    }
    // Loads `count` bars for EURUSD afresh.
    void load(int count)
    {
        sim.setCandles("EURUSD", bars(count));
        vm.setCandles({});
        loadSymbol(QStringLiteral("EURUSD"));
        ASSERT_EQ(vm.candles().size(), std::size_t(count));
    }
    std::vector<std::int64_t> times() const
    {
        std::vector<std::int64_t> out;
        for (const Candle& c : vm.candles())
            out.push_back(c.t);
        return out;
    }

    test::SettingsFolder folder;
    std::unique_ptr<Defaults> defaults = folder.reopen();
    ChartViewModel vm{*defaults};
};

// A full load sets the bar count to the number of candles, no fewer than 20 and no more than the
// 90 set before: 50 stays 50, 10 and 0 become 20, and 500 becomes 90. It also resets the offset to
// 0.
TEST_F(CandleLoadingTest, FullLoadFitsTheBarCount)
{
    struct Row {
        int count;
        double barCount;
    };
    for (const Row& row : {Row{50, 50}, Row{10, 20}, Row{500, 90}, Row{0, 20}}) {
        SCOPED_TRACE(row.count);
        sim.setCandles("EURUSD", bars(row.count));
        vm.setBarCount(90);
        vm.setOffset(12);
        // A load for the same symbol runs only while it has no candles.
        vm.setCandles({});
        loadSymbol(QStringLiteral("EURUSD"));
        EXPECT_EQ(vm.candles().size(), std::size_t(row.count));
        EXPECT_EQ(vm.barCount(), row.barCount);
        EXPECT_EQ(vm.offset(), 0);
        EXPECT_EQ(vm.error(), std::nullopt);
    }
    // With no timeframe set, the request carries the stored default, 15. The token from the
    // simulator setup is sent as a bearer credential.
    const auto request = last("/client/candles");
    EXPECT_EQ(request.query, "symbol=EURUSD&tf=15");
    EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + velmo::test::kToken);
}

TEST_F(CandleLoadingTest, VisibleRangeOfLoadedCandles)
{
    struct Row {
        int count;
        double barCount;
        double offset;
        std::pair<int, int> range;
    };
    // Traced from the rows: an offset of 95 on 100 bars leaves only bars 0..10, and 3 on 6 bars
    // shows all six. A bar count of 89.5 still starts at 10. An offset of 2.5 ends the range at
    // 97, and −5 acts as 0. A huge bar count starts at 0, and NaN for both values gives the empty
    // range 100..100.
    const Row rows[] = {
        {0, 90, 0, {0, 0}},     {100, 90, 0, {10, 100}}, {100, 90, 95, {0, 10}},  {6, 90, 3, {0, 6}},
        {100, 89.5, 0, {10, 100}}, {100, 90, 2.5, {7, 97}},  {100, 90, -5, {10, 100}}, {100, 1e300, 0, {0, 100}},
        {100, std::nan(""), std::nan(""), {100, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.count << " candles, bars " << row.barCount << ", offset " << row.offset);
        load(row.count);
        vm.setBarCount(row.barCount);
        vm.setOffset(row.offset);
        EXPECT_EQ(vm.visibleRange(), row.range);
    }
}

TEST_F(CandleLoadingTest, ZoomOverLoadedCandles)
{
    struct Row {
        int count;
        double barCount;
        double factor;
        double expected;
    };
    // Zoom divides the bar count by the factor and bounds the result. 380/0.5 = 760 becomes 400,
    // 90/0.5 on 100 bars becomes 100, and 30/2 = 15 rises to 20. With 5 bars either direction
    // gives 20.
    const Row rows[] = {
        {5, 90, 2, 20}, {5, 90, 0.5, 20}, {1000, 380, 0.5, 400}, {1000, 30, 2, 20}, {100, 90, 0.5, 100},
        {1000, 90, 1.5, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.count << " candles, bars " << row.barCount << ", factor " << row.factor);
        load(row.count);
        vm.setBarCount(row.barCount);
        vm.zoom(row.factor);
        EXPECT_DOUBLE_EQ(vm.barCount(), row.expected);
    }
}

// The two bars at 120000 keep their served order after sorting: close 2 first, then 22.
TEST_F(CandleLoadingTest, FullLoadSortsStablyAndKeepsEqualTimes)
{
    json unsorted = json::array({bar(180000, 3), bar(60000, 1), bar(120000, 2), bar(120000, 22)});
    sim.setCandles("EURUSD", unsorted);
    loadSymbol(QStringLiteral("EURUSD"));
    EXPECT_EQ(times(), (std::vector<std::int64_t>{60000, 120000, 120000, 180000}));
    EXPECT_EQ(vm.candles()[2].c, 22);

    // The next edge refresh folds the twins into one, the later one.
    sim.setCandles("EURUSD", json::array({bar(120000, 22), bar(180000, 3)}));
    // The refresh sends the bars from 120000 on. Merged with the list, the two twins collapse into
    // the one bar the server sends now.
    velmo::test::await(vm.refreshEdge(*api));
    EXPECT_EQ(times(), (std::vector<std::int64_t>{60000, 120000, 180000}));
    EXPECT_EQ(vm.candles()[1].c, 22);
}

// Asking again for the configured symbol with candles present starts no load. The selected
// position and the live bid therefore stay.
TEST_F(CandleLoadingTest, ConfigureWithTheCurrentSymbol)
{
    sim.setCandles("EURUSD", bars(30));
    loadSymbol(QStringLiteral("EURUSD"));
    vm.setSelectedPositionID(5);
    vm.onTick(1.1, 1.2);
    sim.clearRequests();
    vm.configure(QStringLiteral("EURUSD"), vm.tf(), *api);
    EXPECT_FALSE(vm.loading());
    EXPECT_EQ(vm.selectedPositionID(), 5);
    EXPECT_EQ(vm.liveBid(), 1.1);

    // With an empty list the same call loads again and clears the selection and the live bid.
    // Since the requests were cleared earlier, this load is the only candle request.
    vm.setCandles({});
    loadSymbol(QStringLiteral("EURUSD"));
    EXPECT_EQ(vm.selectedPositionID(), std::nullopt);
    EXPECT_EQ(vm.liveBid(), 0);
    EXPECT_EQ(sim.requestCount("/client/candles"), 1u);
}

// m15 is already the timeframe in use (tf=15), so switching to it asks nothing and keeps the
// offset and the crosshair. The switch to h4 resets both, loads with tf=240 and stores 240 in the
// defaults.
TEST_F(CandleLoadingTest, TimeframeSwitch)
{
    sim.setCandles("EURUSD", bars(30));
    loadSymbol(QStringLiteral("EURUSD"));
    vm.setOffset(4);
    vm.setCrosshair(CrosshairInfo{1, 2});
    sim.clearRequests();
    vm.setTimeframe(Timeframe::m15, *api);
    EXPECT_EQ(vm.offset(), 4);
    EXPECT_TRUE(vm.crosshair());
    EXPECT_EQ(sim.requestCount("/client/candles"), 0u);

    vm.setTimeframe(Timeframe::h4, *api);
    EXPECT_EQ(vm.offset(), 0);
    EXPECT_FALSE(vm.crosshair());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.loading(); }, 30000));
    EXPECT_EQ(last("/client/candles").query, "symbol=EURUSD&tf=240");
    EXPECT_EQ(defaults->integer(QStringLiteral("velmo.chartTF")), 240);
}

// The list is cut to 29 bars first, so the load actually runs against the 401 fault. On failure
// the 29 bars remain and the error text is the unauthorized description.
TEST_F(CandleLoadingTest, FailedLoadKeepsTheCandlesAndShowsTheError)
{
    sim.setCandles("EURUSD", bars(30));
    loadSymbol(QStringLiteral("EURUSD"));
    sim.setFault("/client/candles", faultStatus( 401));
    vm.setCandles(std::vector<Candle>(vm.candles().begin(), vm.candles().end() - 1));
    velmo::test::await(vm.load(*api));
    EXPECT_EQ(vm.error(), APIError::unauthorized().errorDescription());
    EXPECT_EQ(vm.candles().size(), 29u);
}

// After a switch of instrument or timeframe the edge refresh runs before the
// new full load has landed (it fails, or is slower). Its bars never join the
// old list, and no bar of the old list stays under the new caption.
TEST_F(CandleLoadingTest, NoBarOfTheOldInstrumentOrTimeframeUnderTheNewCaption)
{
    // Each row reloads 30 EURUSD bars on m15 with closes from 1 upward. Any close below 100 after
    // the switch therefore comes from the old series.
    struct Row {
        const char* name;
        bool timeframe; // switch the timeframe, else the instrument
        sim::Fault fullLoad;
    };
    const Row rows[] = {
        {"instrument, full load fails", false, faultStatus(500)},
        {"instrument, full load slower than the edge request", false, faultDelay(600)},
        {"timeframe, full load fails", true, faultStatus(500)},
        {"timeframe, full load slower than the edge request", true, faultDelay(600)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearFaults();
        sim.setCandles("EURUSD", bars(30, 1));
        vm.setTimeframe(Timeframe::m15, *api);
        vm.setCandles({});
        loadSymbol(QStringLiteral("EURUSD"));
        ASSERT_EQ(vm.candles().size(), 30u);

        // The new series: closes from 100 on, 40 bars over the same times.
        QString symbol = QStringLiteral("EURUSD");
        if (row.timeframe) {
            sim.setCandles("EURUSD", bars(40, 100));
        } else {
            symbol = QStringLiteral("GBPUSD");
            sim.setCandles("GBPUSD", bars(40, 100));
        }
        // Only requests without `since=`, the full loads, get the fault. The edge refresh that
        // follows the switch reaches the server untouched.
        sim.setQueryFault(
            "/client/candles", [](const std::string& query) { return query.find("since=") == std::string::npos; },
            row.fullLoad);
        if (row.timeframe)
            vm.setTimeframe(Timeframe::h4, *api);
        else
            vm.configure(symbol, vm.tf(), *api);
        velmo::test::await(vm.refreshEdge(*api));
        auto noOldBar = [&] {
            for (const Candle& c : vm.candles())
                if (c.c < 100)
                    return testing::AssertionFailure() << "a bar of the old series at " << c.t << " under "
                                                       << vm.symbol().toStdString() << " "
                                                       << timeframeLabel(vm.tf()).toStdString();
            return testing::AssertionSuccess();
        };
        EXPECT_TRUE(noOldBar());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.loading(); }, 30000));
        EXPECT_TRUE(noOldBar());
        // A delayed full load still lands with all 40 bars, while a failing one leaves an error
        // set.
        if (row.fullLoad.delayMs > 0)
            EXPECT_EQ(vm.candles().size(), 40u);
        else
            EXPECT_TRUE(vm.error());
        // The next full refresh brings the new series whole.
        sim.clearFaults();
        velmo::test::await(vm.refreshFull(*api));
        EXPECT_EQ(vm.candles().size(), 40u);
        EXPECT_TRUE(noOldBar());
    }
}

// Both configures go out against a 300 ms delay, so the EURUSD load is overtaken by the GBPUSD
// one.
TEST_F(CandleLoadingTest, StaleLoadAfterASymbolSwitchWritesNothing)
{
    sim.setCandles("EURUSD", bars(30, 1));
    sim.setCandles("GBPUSD", bars(40, 100));
    sim.setFault("/client/candles", faultDelay( 300));
    QSignalSpy loading(&vm, &ChartViewModel::loadingChanged);
    QSignalSpy error(&vm, &ChartViewModel::errorChanged);
    vm.configure(QStringLiteral("EURUSD"), vm.tf(), *api);
    vm.configure(QStringLiteral("GBPUSD"), vm.tf(), *api);
    // The first load's abort arrives while the second runs: the spinner stays (the count below).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.loading(); }, 30000));
    // Every load that reached the simulator answered, and a later round trip:
    // a late reply of the first load (if it went out before its abort) has come in too.
    ASSERT_TRUE(velmo::test::roundTrip(sim));
    // Waiting until every request counted by the simulator has been answered, then doing another
    // round trip, gives any late EURUSD reply time to arrive before the checks.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sim.repliesSent("/client/candles") == sim.requestCount("/client/candles"); }, 30000));
    ASSERT_TRUE(velmo::test::roundTrip(sim));
    EXPECT_EQ(vm.symbol(), QStringLiteral("GBPUSD"));
    ASSERT_EQ(vm.candles().size(), 40u);
    EXPECT_EQ(vm.candles().front().c, 100);
    // The loading flag turns on once and off once across both loads, and the dropped load raises
    // no error.
    EXPECT_EQ(loading.count(), 2); // on once, off once
    EXPECT_EQ(error.count(), 0);
}

// The 200 ms delay keeps both refreshes in flight while the symbol switches to GBPUSD.
TEST_F(CandleLoadingTest, StaleRefreshAfterASymbolSwitchWritesNothing)
{
    sim.setCandles("EURUSD", bars(30, 1));
    sim.setCandles("GBPUSD", bars(40, 100));
    loadSymbol(QStringLiteral("EURUSD"));
    sim.setFault("/client/candles", faultDelay( 200));
    bool full = false;
    bool edge = false;
    // Both refreshes are begun for EURUSD before the switch and awaited only after it. The final
    // list must hold only the 40 GBPUSD bars.
    auto refreshes = [&]() -> QCoro::Task<> {
        auto a = vm.refreshFull(*api);
        auto b = vm.refreshEdge(*api);
        vm.configure(QStringLiteral("GBPUSD"), vm.tf(), *api);
        co_await std::move(a);
        full = true;
        co_await std::move(b);
        edge = true;
    };
    velmo::test::await(refreshes());
    EXPECT_TRUE(full && edge);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.loading(); }, 30000));
    ASSERT_EQ(vm.candles().size(), 40u);
    EXPECT_EQ(vm.candles().front().c, 100);
}

// Each row starts from 200 loaded bars and then refreshes with fewer. An offset of 95 on 100 bars
// drops to 90, 30 stays, and 3 on 5 bars drops to 0.
TEST_F(CandleLoadingTest, FullRefreshClampsTheOffset)
{
    struct Row {
        int count;
        double offset;
        double expected;
    };
    for (const Row& row : {Row{100, 95, 90}, Row{100, 30, 30}, Row{5, 3, 0}}) {
        SCOPED_TRACE(row.count);
        sim.setCandles("EURUSD", bars(200));
        vm.setCandles({});
        loadSymbol(QStringLiteral("EURUSD"));
        vm.setOffset(row.offset);
        sim.setCandles("EURUSD", bars(row.count));
        velmo::test::await(vm.refreshFull(*api));
        EXPECT_EQ(vm.candles().size(), std::size_t(row.count));
        EXPECT_EQ(vm.offset(), row.expected);
    }
    // An empty answer or a failure changes nothing and reports nothing.
    sim.setCandles("EURUSD", json::array());
    velmo::test::await(vm.refreshFull(*api));
    sim.setFault("/client/candles", faultStatus( 500));
    velmo::test::await(vm.refreshFull(*api));
    EXPECT_EQ(vm.candles().size(), 5u);
    EXPECT_EQ(vm.error(), std::nullopt);
}

// With only two bars the edge refresh sends no request at all.
TEST_F(CandleLoadingTest, EdgeRefreshAsksFromTheSecondToLastBarAndMerges)
{
    sim.setCandles("EURUSD", bars(2));
    loadSymbol(QStringLiteral("EURUSD"));
    sim.clearRequests();
    velmo::test::await(vm.refreshEdge(*api));
    EXPECT_EQ(sim.requestCount("/client/candles"), 0u);

    sim.setCandles("EURUSD", bars(3));
    vm.setCandles({});
    loadSymbol(QStringLiteral("EURUSD"));
    // The server now has a changed bar at 3 and a new one at 4.
    sim.setCandles("EURUSD", json::array({bar(60000, 1), bar(120000, 2), bar(180000, 33), bar(240000, 4)}));
    QSignalSpy changed(&vm, &ChartViewModel::candlesChanged);
    velmo::test::await(vm.refreshEdge(*api));
    // The edge request starts at the second-to-last bar's time, 120000. The changed third bar (33)
    // replaces the old one, and the new fourth bar is appended.
    EXPECT_EQ(last("/client/candles").query, "symbol=EURUSD&tf=15&since=120000");
    EXPECT_EQ(times(), (std::vector<std::int64_t>{60000, 120000, 180000, 240000}));
    EXPECT_EQ(vm.candles()[2].c, 33);
    // One merge raises one candlesChanged. A second identical merge raises none, because the list
    // does not change.
    EXPECT_EQ(changed.count(), 1);

    // The same answer again changes nothing and notifies nobody.
    velmo::test::await(vm.refreshEdge(*api));
    EXPECT_EQ(changed.count(), 1);
}

// The merge builds a new list. A pointer taken before it still sees the old three bars, ending
// with close 3.
TEST_F(CandleLoadingTest, EdgeMergeLeavesASharedListAlone)
{
    sim.setCandles("EURUSD", bars(3));
    loadSymbol(QStringLiteral("EURUSD"));
    const CandleList held = vm.sharedCandles();
    sim.setCandles("EURUSD", json::array({bar(180000, 9), bar(240000, 4)}));
    velmo::test::await(vm.refreshEdge(*api));
    EXPECT_EQ(held->size(), 3u);
    EXPECT_EQ(held->back().c, 3);
    EXPECT_EQ(vm.candles().size(), 4u);
}

// A load of another history brings the overlays of the drawn settings,
// computed with the decode; the same history with a moved newest bar brings
// none (the frame continues from that bar), and a merge drops them.
TEST_F(CandleLoadingTest, AnotherHistoryComesWithItsOverlaysPrepared)
{
    // SMA and Ichimoku are on and EMA is off. Only the drawn overlays are prepared, each tied to
    // the exact list it was computed from.
    IndicatorSettings s;
    s.smaOn = s.ichimokuOn = true;
    vm.setIndicators(s);
    sim.setCandles("EURUSD", bars(80, 1));
    loadSymbol(QStringLiteral("EURUSD"));
    const auto prepared = vm.preparedOverlays();
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->candles, vm.sharedCandles());
    EXPECT_EQ(prepared->drawn, vm.drawnIndicators());
    ASSERT_TRUE(prepared->sma && prepared->ichimoku);
    EXPECT_FALSE(prepared->ema);
    std::vector<double> closes;
    for (const Candle& c : vm.candles())
        closes.push_back(c.c);
    // The prepared SMA must equal a fresh SMA over the loaded closes with the configured period.
    EXPECT_EQ(prepared->sma->result(), TA::sma(closes, s.smaPeriod));

    // The same 80 bars with only the newest close moved count as the same history, so nothing is
    // prepared.
    json moved = bars(80, 1);
    moved.back()["c"] = 999;
    sim.setCandles("EURUSD", moved);
    velmo::test::await(vm.refreshFull(*api));
    ASSERT_EQ(vm.candles().back().c, 999);
    EXPECT_FALSE(vm.preparedOverlays());

    // Closes from 500 make a different history, so overlays are prepared again for the new shared
    // list.
    sim.setCandles("EURUSD", bars(80, 500));
    velmo::test::await(vm.refreshFull(*api));
    ASSERT_EQ(vm.candles().front().c, 500);
    ASSERT_TRUE(vm.preparedOverlays());
    EXPECT_EQ(vm.preparedOverlays()->candles, vm.sharedCandles());

    // An edge merge of a changed newest bar leaves no prepared overlays.
    sim.setCandles("EURUSD", json::array({bar(vm.candles().back().t, 7)}));
    velmo::test::await(vm.refreshEdge(*api));
    ASSERT_EQ(vm.candles().back().c, 7);
    EXPECT_FALSE(vm.preparedOverlays());
}

} // namespace
} // namespace velmo::chart
