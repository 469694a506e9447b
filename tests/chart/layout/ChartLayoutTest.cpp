/*
 * Checks that ChartLayout::make turns a ChartViewModel's state into pane rectangles, a visible bar
 * range, a padded price range and the mappings between bars, times, prices and canvas points. Each
 * fixture owns a temporary folder, a Defaults file inside it and a view model over those defaults.
 * A test sets candles, indicators, zoom, offset or a live quote on the model and then calls
 * layoutFor. The default canvas is 1000 × 600, which leaves a 942 × 580 plot beside the axes.
 */
#include "chart/layout/ChartLayout.h"
#include "core/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::chart {
namespace {

// Candle times are in milliseconds, so bar i of flatBars sits at i minutes.
constexpr double kMinute = 60000;

// `count` one-minute bars with the given high and low.
std::vector<Candle> flatBars(int count, double high = 2, double low = 1)
{
    // Every bar has the same high and low, so the visible price span is known before padding: 1..2
    // by default.
    std::vector<Candle> list;
    for (int i = 0; i < count; ++i)
        list.push_back(Candle{.t = std::int64_t(kMinute) * i, .o = low, .h = high, .l = low, .c = (high + low) / 2,
                              .v = std::nullopt});
    return list;
}

// The tolerance lets fractional splits such as 288.8 compare without exact floating equality.
void expectRect(const QRectF& actual, double x, double y, double w, double h)
{
    EXPECT_NEAR(actual.x(), x, 1e-9);
    EXPECT_NEAR(actual.y(), y, 1e-9);
    EXPECT_NEAR(actual.width(), w, 1e-9);
    EXPECT_NEAR(actual.height(), h, 1e-9);
}

// The members are built in declaration order: the folder first, then the Defaults file inside it,
// then the model that reads those defaults.
class ChartLayoutTest : public ::testing::Test {
protected:
    ChartLayout layoutFor(QSizeF size = {1000, 600}) const { return ChartLayout::make(size, vm); }
    // Switches on the first `count` of RSI, MACD, stochastic and ATR. Each of these gets a lower
    // pane, and count may be at most 4, the array's length.
    void panes(int count)
    {
        IndicatorSettings s;
        bool* switches[] = {&s.rsiOn, &s.macdOn, &s.stochOn, &s.atrOn};
        for (int i = 0; i < count; ++i)
            *switches[i] = true;
        // Every other setting keeps its default, so a call also turns off any pane that an earlier
        // call switched on.
        vm.setIndicators(s);
    }

    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ChartViewModel vm{defaults};
};

// With two panes each strip is 120 high and the main pane keeps 580 − 240 = 340. On a 400-high
// canvas the plot is 380, and one pane takes 91.2 of it (24 %), leaving 288.8.
TEST_F(ChartLayoutTest, PaneRectangles)
{
    expectRect(layoutFor().mainRect, 0, 0, 942, 580);
    EXPECT_TRUE(layoutFor().lowerRects.empty());

    panes(2);
    ChartLayout two = layoutFor();
    expectRect(two.mainRect, 0, 0, 942, 340);
    ASSERT_EQ(two.lowerRects.size(), 2u);
    expectRect(two.lowerRects[0], 0, 340, 942, 120);
    expectRect(two.lowerRects[1], 0, 460, 942, 120);

    panes(1);
    ChartLayout one = layoutFor({1000, 400});
    expectRect(one.mainRect, 0, 0, 942, 288.8);
    ASSERT_EQ(one.lowerRects.size(), 1u);
    expectRect(one.lowerRects[0], 0, 288.8, 942, 91.2);

    // Hidden panes take no room; script panes do.
    vm.setHiddenIndicators({QStringLiteral("rsi")});
    // RSI is the only indicator pane and it is hidden, so the two strips are the extra script
    // panes. A negative extra count below leaves no lower pane at all.
    vm.setExtraPaneCount(2);
    EXPECT_EQ(layoutFor().lowerRects.size(), 2u);
    vm.setExtraPaneCount(-3);
    EXPECT_EQ(layoutFor().lowerRects.size(), 0u);
}

// With no bars the range is 0..1 padded by 6 % of the span on each side, which gives −0.06..1.06.
// indexAt reports −1, and xForTime falls back to 0.
TEST_F(ChartLayoutTest, NoCandles)
{
    const ChartLayout layout = layoutFor();
    EXPECT_EQ(layout.start, 0);
    EXPECT_EQ(layout.end, 0);
    EXPECT_DOUBLE_EQ(layout.lo, -0.06);
    EXPECT_DOUBLE_EQ(layout.hi, 1.06);
    EXPECT_EQ(layout.rightGap, 18);
    EXPECT_EQ(layout.indexAt(100), -1);
    EXPECT_EQ(layout.xForTime(12345, 15), 0);
}

// A zero span ignores the price scale and the price offset. Every price maps to the middle of the
// 580-high main pane, y 290.
TEST_F(ChartLayoutTest, FlatBarPutsEveryPriceInTheMiddle)
{
    vm.setCandles(flatBars(1, 5, 5));
    vm.setPriceScale(2);
    vm.setPriceOffset(1);
    const ChartLayout layout = layoutFor();
    EXPECT_EQ(layout.lo, 5);
    EXPECT_EQ(layout.hi, 5);
    EXPECT_EQ(layout.y(1), 290);
    EXPECT_EQ(layout.y(9), 290);
}

// From 100 bars the default 90 show, indices 10..99. They share 942 − 18 = 924 points, 10.27 each,
// and bar 10's centre lies half a slot in.
TEST_F(ChartLayoutTest, SlotsAndTheRightGap)
{
    vm.setCandles(flatBars(100));
    ChartLayout layout = layoutFor();
    EXPECT_EQ(layout.start, 10);
    EXPECT_EQ(layout.end, 100);
    EXPECT_EQ(layout.rightGap, 18);
    EXPECT_DOUBLE_EQ(layout.slot, (942.0 - 18) / 90);
    EXPECT_DOUBLE_EQ(layout.x(10), 0.5 * layout.slot);

    struct Row {
        double offset;
        double gap;
    };
    // Scrolling back one bar shrinks the 18-point gap by 942/90 ≈ 10.47. Scrolling back two bars
    // would take it below zero, so it stops at 0.
    for (const Row& row : {Row{1, 18 - 942.0 / 90}, Row{2, 0}}) {
        SCOPED_TRACE(row.offset);
        vm.setOffset(row.offset);
        EXPECT_NEAR(layoutFor().rightGap, row.gap, 1e-9);
    }
    EXPECT_NEAR(18 - 942.0 / 90, 7.5333, 1e-4);
}

// Bid 3 and ask 3.5 stretch the 1..2 bars to 1..3.5, a span of 2.5, padded by 0.15. Once the view
// is scrolled off the newest bar the quote no longer counts.
TEST_F(ChartLayoutTest, LivePricesWidenOnlyAtTheLiveEdge)
{
    vm.setCandles(flatBars(100, 2, 1));
    vm.onTick(3, 3.5);
    ChartLayout live = layoutFor();
    EXPECT_DOUBLE_EQ(live.hi, 3.5 + 2.5 * 0.06);
    EXPECT_DOUBLE_EQ(live.lo, 1 - 2.5 * 0.06);

    vm.setOffset(1);
    ChartLayout back = layoutFor();
    EXPECT_DOUBLE_EQ(back.hi, 2 + 0.06);
}

// The 30 older closes swing between ±100. The band values near the start of the visible bars
// therefore lie far outside their highs of 2 and lows of 1.
TEST_F(ChartLayoutTest, BollingerBandsWidenOnlyWhenShown)
{
    // Jumpy closes in older bars give bands far outside the visible highs and lows.
    std::vector<Candle> list = flatBars(40, 2, 1);
    for (int i = 0; i < 30; ++i)
        list[std::size_t(i)].c = i % 2 ? 100 : -100;
    vm.setCandles(list);
    vm.setBarCount(20);
    IndicatorSettings s;
    s.bbOn = true;
    vm.setIndicators(s);
    const ChartLayout shown = layoutFor();
    EXPECT_GT(shown.hi, 50);

    vm.setHiddenIndicators({QStringLiteral("bb")});
    EXPECT_DOUBLE_EQ(layoutFor().hi, 2.06);

    // Bands the canvas has cached are used as they are.
    vm.setHiddenIndicators({});
    // The second series (7) sets the top and the third (−5) sets the bottom. Their span of 12 pads
    // each side by 0.72.
    TA::Bands cached{TA::Series(40), TA::Series(40, 7.0), TA::Series(40, -5.0)};
    const ChartLayout fromCache = ChartLayout::make({1000, 600}, vm, &cached);
    EXPECT_DOUBLE_EQ(fromCache.hi, 7 + 12 * 0.06);
    EXPECT_DOUBLE_EQ(fromCache.lo, -5 - 12 * 0.06);
}

// A stored period is fitted as it stands (the legend shows it): the bands the
// formula gives for it widen the range, and a period that gives none leaves
// the candles' own range.
TEST_F(ChartLayoutTest, StoredBollingerPeriodsWidenTheRangeAsTheFormulaGivesThem)
{
    // The highs and lows stay at 2 and 1, so only the bands can take the range beyond 1..2.
    std::vector<Candle> list = flatBars(300, 2, 1);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].c = i % 2 ? 3 : 0;
    vm.setCandles(list);
    IndicatorSettings s;
    s.bbOn = true;
    struct Row {
        std::int64_t period;
        double hi, lo;
    };
    // Over closes 0, 3, 0, 3, …: an even period gives mid 1.5 and deviation
    // 1.5 (bands 4.5 and -1.5), period 1 bands on the closes themselves, and a
    // period below 1 or past the bars no bands (the candles span 1…2).
    const Row rows[] = {
        {2, 4.5 + 6 * 0.06, -1.5 - 6 * 0.06},    {200, 4.5 + 6 * 0.06, -1.5 - 6 * 0.06},
        {300, 4.5 + 6 * 0.06, -1.5 - 6 * 0.06},  {1, 3 + 3 * 0.06, 0 - 3 * 0.06},
        {-4, 2 + 1 * 0.06, 1 - 1 * 0.06},        {0, 2 + 1 * 0.06, 1 - 1 * 0.06},
        {301, 2 + 1 * 0.06, 1 - 1 * 0.06},       {std::numeric_limits<std::int64_t>::max(), 2 + 1 * 0.06, 1 - 1 * 0.06},
    };
    // Each row reuses the same settings and changes only the period, so every row sees the same
    // closes.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.period);
        s.bbPeriod = row.period;
        vm.setIndicators(s);
        const ChartLayout layout = layoutFor();
        EXPECT_DOUBLE_EQ(layout.hi, row.hi);
        EXPECT_DOUBLE_EQ(layout.lo, row.lo);
    }
}

// The infinite high, the infinite low and the NaN high are all skipped. Neither the infinite bid
// nor the zero ask of the tick widens the range, which stays 1..2 padded by 0.06.
TEST_F(ChartLayoutTest, NonFinitePricesAreNoValue)
{
    std::vector<Candle> list = flatBars(20, 2, 1);
    list[5].h = std::numeric_limits<double>::infinity();
    list[6].l = -std::numeric_limits<double>::infinity();
    list[7].h = std::nan("");
    vm.setCandles(list);
    vm.onTick(std::numeric_limits<double>::infinity(), 0);
    const ChartLayout layout = layoutFor();
    EXPECT_DOUBLE_EQ(layout.hi, 2.06);
    EXPECT_DOUBLE_EQ(layout.lo, 0.94);
}

// The plain range 0.94..2.06 spans 1.12 around 1.5. Scale 2 halves that span to 0.56 around the
// same centre, giving 1.22..1.78. Offset 0.5 then moves lo up half the scaled span, to 1.5.
TEST_F(ChartLayoutTest, ScaleAndShift)
{
    vm.setCandles(flatBars(100, 2, 1));
    const ChartLayout plain = layoutFor();
    vm.setPriceScale(2);
    const ChartLayout scaled = layoutFor();
    EXPECT_DOUBLE_EQ(scaled.hi - scaled.lo, (plain.hi - plain.lo) / 2);
    EXPECT_DOUBLE_EQ(scaled.hi + scaled.lo, plain.hi + plain.lo);
    vm.setPriceOffset(0.5);
    const ChartLayout shifted = layoutFor();
    EXPECT_DOUBLE_EQ(shifted.lo, scaled.lo + (scaled.hi - scaled.lo) * 0.5);
}

// Points are floored into slots counted from `start`. The result is clamped to the list's first
// and last bar, not to the visible range, and NaN gives 0.
TEST_F(ChartLayoutTest, IndexAtFollowsTheFormula)
{
    vm.setCandles(flatBars(100));
    const ChartLayout layout = layoutFor();
    struct Row {
        double x;
        int index;
    };
    const double slot = layout.slot;
    const Row rows[] = {
        {-1000, 0},       // left of the plot: the list's first bar, not `start`
        {-slot * 0.5, 9}, // k = -1 gives start - 1
        {0, 10},          {slot * 0.99, 10}, {slot, 11}, {941, 99}, {5000, 99}, {std::nan(""), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(layout.indexAt(row.x), row.index);
    }
    for (int i : {10, 50, 99})
        EXPECT_EQ(layout.indexAt(layout.x(i)), i);
}

// The second argument is the timeframe in minutes. A time between two bars snaps to the nearer
// one, and a tie goes to the earlier. Times past either end go on at one slot per timeframe step:
// 2.5 minutes past bar 99 at tf 1 is 2.5 slots, and 15 minutes at tf 15 is one slot.
TEST_F(ChartLayoutTest, XForTime)
{
    vm.setCandles(flatBars(100));
    const ChartLayout layout = layoutFor();
    EXPECT_DOUBLE_EQ(layout.xForTime(50 * kMinute, 1), layout.x(50));
    EXPECT_DOUBLE_EQ(layout.xForTime(50.5 * kMinute, 1), layout.x(50)); // a tie snaps to the earlier bar
    EXPECT_DOUBLE_EQ(layout.xForTime(50.6 * kMinute, 1), layout.x(51));
    EXPECT_DOUBLE_EQ(layout.xForTime(99 * kMinute + 2.5 * kMinute, 1), layout.x(99) + 2.5 * layout.slot);
    EXPECT_DOUBLE_EQ(layout.xForTime(-3 * kMinute, 1), layout.x(0) - 3 * layout.slot);
    EXPECT_DOUBLE_EQ(layout.xForTime(99 * kMinute + 15 * kMinute, 15), layout.x(99) + layout.slot);
}

// y and priceAt must invert each other even with a scale, an offset and a lower pane shrinking the
// main rect. Prices outside the range, such as 0.9 and 2.0, must invert too.
TEST_F(ChartLayoutTest, PriceRoundTrip)
{
    vm.setCandles(flatBars(100, 1.2345, 1.1));
    panes(1);
    vm.setPriceScale(1.7);
    vm.setPriceOffset(-0.3);
    const ChartLayout layout = layoutFor();
    for (double p : {1.1, 1.15, 1.2345, 0.9, 2.0})
        EXPECT_NEAR(layout.priceAt(layout.y(p)), p, 1e-12);
    EXPECT_DOUBLE_EQ(layout.y(layout.lo), layout.mainRect.bottom());
    EXPECT_DOUBLE_EQ(layout.y(layout.hi), layout.mainRect.top());
}

// The layout holds the model's list pointer itself. When setCandles gives the model a new list,
// the layout keeps the 10 bars it was made with.
TEST_F(ChartLayoutTest, SharesTheCandleList)
{
    vm.setCandles(flatBars(10));
    const ChartLayout layout = layoutFor();
    EXPECT_EQ(layout.candles.get(), vm.sharedCandles().get());
    vm.setCandles(flatBars(12));
    EXPECT_EQ(layout.candles->size(), 10u);
}

} // namespace
} // namespace velmo::chart
