/*
 * Tests the lower-pane helpers: number formatting by magnitude, the padded value range of a pane,
 * Williams %R, and drawLowerPanes. The drawLowerPanes tests go through a fixture that shrinks a
 * 1000 × 600 hand layout's main plot and stacks 120-point panes beneath it, then records what is
 * painted so texts, lines and paths can be checked.
 */
#include "chart/render/PanePainter.h"
#include "chart/support/PaintRecorder.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <set>

#include <cmath>
#include <limits>

namespace velmo::chart {
namespace {

using test::PaintOp;
using test::PaintRecorder;

TEST(PanePainterTest, PaneNumberFormatByMagnitude)
{
    const struct {
        double value;
        const char* text;
    } rows[] = {{150.4, "150"}, {100, "100"}, {42, "42.00"}, {-2.5, "-2.50"}, {0.00123, "0.0012"}, {-150.6, "-151"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(paneNum(row.value), row.text);
    }
}

TEST(PanePainterTest, PaneRangePadsTheVisibleFiniteValues)
{
    ChartLayout layout = test::handLayout(12, 0, 1);
    layout.start = 1;
    layout.end = 11;
    TA::Series s(12);
    for (int i = 1; i < 11; ++i)
        s[std::size_t(i)] = 10 + i - 1 >= 20 ? 20 : 10 + (i - 1) * 10.0 / 9;
    s[0] = 1000; // outside the window
    s[5] = std::numeric_limits<double>::quiet_NaN();
    // Visible span 10…20 (bar 0 lies outside start…end and bar 5 is NaN), padded by 0.8, a twelfth
    // of… rather 8% of the span of 10, to 9.2…20.8.
    const auto [lo, hi] = paneRange(layout, {&s});
    EXPECT_NEAR(lo, 9.2, 1e-9);
    EXPECT_NEAR(hi, 20.8, 1e-9);
    const TA::Series flat(12, 5.0);
    // A flat series has no span and gets ±1 around its value; no finite values, or no series at
    // all, give 0…1.
    EXPECT_EQ(paneRange(layout, {&flat}), (std::pair{4.0, 6.0}));
    const TA::Series none(12);
    EXPECT_EQ(paneRange(layout, {&none}), (std::pair{0.0, 1.0}));
    EXPECT_EQ(paneRange(layout, {}), (std::pair{0.0, 1.0}));
}

TEST(PanePainterTest, WilliamsRange)
{
    const std::vector<double> highs{10, 10, 12, 11}, lows{8, 10, 9, 9}, closes{9, 10, 12, 9};
    // Period 2: bar 0 has no full window. Bar 1 has high 10, low 8 and close 10, giving 0. Bar 2
    // has high 12, low 9 and close 12, giving 0. Bar 3 has high 12, low 9 and close 9, giving
    // -100.
    const TA::Series r = williamsR(highs, lows, closes, 2);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_FALSE(r[0]);
    EXPECT_DOUBLE_EQ(*r[1], -0.0);    // close at the highest high
    EXPECT_DOUBLE_EQ(*r[2], 0);
    EXPECT_DOUBLE_EQ(*r[3], -100);   // close at the lowest low
    // A zero-width window (all 5) gives the midpoint -50. Period 0 yields an empty series, and a
    // period longer than the data yields no value.
    EXPECT_DOUBLE_EQ(*williamsR(std::vector<double>{5, 5}, std::vector<double>{5, 5}, std::vector<double>{5, 5}, 2)[1],
                     -50);
    EXPECT_TRUE(williamsR(highs, lows, closes, 0).empty());
    EXPECT_FALSE(williamsR(highs, lows, closes, 9)[3]);
}

class LowerPanesTest : public ::testing::Test {
protected:
    // A 1000 × 600 canvas with `panes` lower panes of 120 points.
    ChartLayout layoutWith(int panes, int bars = 30)
    {
        ChartLayout layout = test::handLayout(bars, 90, 140);
        // Each pane takes 120 points off the bottom of the 580-point main plot; panes stack from
        // there, 942 wide.
        const double mainH = 580 - panes * 120;
        layout.mainRect.setHeight(mainH);
        for (int i = 0; i < panes; ++i)
            layout.lowerRects.emplace_back(0, mainH + i * 120, 942, 120);
        return layout;
    }
    std::unique_ptr<PaintRecorder> paint(const ChartLayout& layout, const IndicatorSettings& drawn,
                                         const PaneSeries& series)
    {
        auto recorder = std::make_unique<PaintRecorder>();
        // The painter ends when it leaves scope, before the caller reads the returned recorder.
        QPainter painter(recorder.get());
        drawLowerPanes(painter, layout, drawn, series, PaneColors{}, ChartStyle{}, ChartColors::dark());
        return recorder;
    }
};

TEST_F(LowerPanesTest, HiddenPanesGiveTheirRectangleToTheNext)
{
    // RSI switched off (hidden): Volume takes the first rectangle.
    IndicatorSettings drawn;
    drawn.volOn = true;
    const auto recorder = paint(layoutWith(1), drawn, {});
    const PaintOp* label = recorder->findText("10"); // the largest visible volume
    ASSERT_NE(label, nullptr);
    // Below 460, the main plot's bottom with one pane, so the label is in the first lower
    // rectangle.
    EXPECT_GT(label->points[0].y(), 460);
    // Script panes get their divider only.
    const auto only = paint(layoutWith(2), IndicatorSettings{}, {});
    EXPECT_EQ(only->only(PaintOp::Kind::line).size(), 2u);
    EXPECT_TRUE(only->texts().empty());
}

TEST_F(LowerPanesTest, NonFiniteValuesBreakTheLineAndTheTagTakesTheLastFinite)
{
    IndicatorSettings drawn;
    drawn.atrOn = true;
    TA::Series atr(30);
    for (int i = 0; i < 30; ++i)
        atr[std::size_t(i)] = 1 + i * 0.1;
    // An infinite value breaks the line at bar 10, and the trailing NaN leaves bar 28 as the last
    // finite value.
    atr[10] = std::numeric_limits<double>::infinity();
    atr[29] = std::numeric_limits<double>::quiet_NaN();
    PaneSeries series;
    series.atr = &atr;
    const auto recorder = paint(layoutWith(1), drawn, series);
    // Stroked as a path with miter joins through bars 0…9 and 11…28, none
    // through bar 10 or 29.
    const ChartLayout layout = layoutWith(1);
    std::set<int> bars;
    for (const PaintOp& op : recorder->only(PaintOp::Kind::path)) {
        // Only paths stroked at width 1.3 are taken as the ATR line.
        if (op.pen.widthF() != 1.3)
            continue;
        EXPECT_EQ(op.pen.joinStyle(), Qt::MiterJoin);
        for (const QPolygonF& line : op.path.toSubpathPolygons())
            for (const QPointF& p : line) {
                EXPECT_TRUE(std::isfinite(p.y()));
                bars.insert(int(std::lround(p.x() / layout.slot - 0.5)));
            }
    }
    std::set<int> expected;
    for (int i = 0; i < 29; ++i)
        if (i != 10)
            expected.insert(i);
    EXPECT_EQ(bars, expected);
    // Entry 28 is 1 + 28 × 0.1 = 3.80.
    EXPECT_NE(recorder->findText("3.80"), nullptr); // the tag: entry 28
}

TEST_F(LowerPanesTest, ScaleLabelsAndTheMiddleFromFortySixPoints)
{
    IndicatorSettings drawn;
    drawn.rsiOn = true;
    const TA::Series rsi(30, 55.0);
    PaneSeries series;
    series.rsi = &rsi;
    ChartLayout layout = layoutWith(1);
    // A 45-point pane shows only the 0 and 100 labels; from 46 points the 50 in the middle is
    // added.
    for (const auto& [height, labels] : {std::pair{45.0, 2}, std::pair{46.0, 3}}) {
        layout.lowerRects[0].setHeight(height);
        const auto recorder = paint(layout, drawn, series);
        int count = 0;
        for (const PaintOp& op : recorder->texts())
            count += op.text == "100" || op.text == "0" || op.text == "50";
        EXPECT_EQ(count, labels) << height;
        EXPECT_NE(recorder->findText("55"), nullptr);
    }
}

TEST_F(LowerPanesTest, MacdScaleIncludesZero)
{
    IndicatorSettings drawn;
    drawn.macdOn = true;
    const TA::MACD macd{TA::Series(30, 0.5), TA::Series(30, 0.2), TA::Series(30, 0.3)};
    PaneSeries series;
    series.macd = &macd;
    const auto recorder = paint(layoutWith(1), drawn, series);
    // Constant lines at 0.5, 0.2 and 0.3 still give a scale of 0…0.5, labelled at its top, bottom
    // and middle 0.25.
    EXPECT_NE(recorder->findText("0.5000"), nullptr);
    EXPECT_NE(recorder->findText("0.0000"), nullptr);
    EXPECT_NE(recorder->findText("0.2500"), nullptr);
}

} // namespace
} // namespace velmo::chart
