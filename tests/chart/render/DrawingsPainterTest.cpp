/*
 * Tests the drawing layer in two ways: the geometry helpers are called directly and their lines,
 * labels and boxes compared, while painting goes through drawDrawing or drawDrawings into a
 * PaintRecorder that keeps each paint operation with its pen, fill, bounds and text. One last test
 * paints into a real image and probes pixels, since clipping shows up only there. Most tests use
 * the same hand-made 60-bar layout; at() turns a bar index into a time and drawing() builds a
 * drawing with a new id.
 */
#include "chart/render/DrawingsPainter.h"
#include "chart/support/PaintRecorder.h"
#include "RenderTestSupport.h"
#include "design/Fonts.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace velmo::chart {
namespace {

using test::PaintOp;
using test::PaintRecorder;

constexpr double kT0 = 1709424000000; // the hand layout's first bar
// One bar of the layout is one minute in milliseconds; the m1 frames below match it.
constexpr double kMinute = 60000;
// The dark palette; its accent blue, #2F6FEB, is the colour expected for handles, markers and the
// guide tag.
const ChartColors& drawingColors = ChartColors::dark();

// 60 one-minute bars, prices 1.09 … 1.11 on 1000 × 600 (plot 942 × 580).
ChartLayout layout60() { return test::handLayout(60, 1.09, 1.11); }

// The bar may be negative or past the 60 loaded bars, which places points outside the window.
DataPoint at(int bar, double price) { return {kT0 + bar * kMinute, price}; }

// Each call makes a new id, so drawings in one list never share an id.
Drawing drawing(DrawTool tool, std::vector<DataPoint> points, DrawStyle style = {})
{
    return {.id = QUuid::createUuid(), .tool = tool, .points = std::move(points), .style = style, .text = {}};
}

// Qt keeps a dash pattern in units of pen width; multiplying by the width gives points, so a
// pattern of 3, 2 at width 2 reads 6, 4.
std::vector<qreal> dashesInPoints(const QPen& pen)
{
    std::vector<qreal> out;
    for (qreal d : pen.dashPattern())
        out.push_back(d * pen.widthF());
    return out;
}

// Wraps the recorder so a painter can target it and tests can filter its operations by kind.
struct Recorded {
    PaintRecorder recorder;
    std::vector<PaintOp> of(PaintOp::Kind kind) const { return recorder.only(kind); }
};

// Returned through a pointer, so the recorder keeps one address from painting to reading.
std::unique_ptr<Recorded> paintOne(const ChartLayout& layout, const Drawing& d, bool preview, bool selected = false)
{
    auto out = std::make_unique<Recorded>();
    QPainter painter(&out->recorder);
    drawDrawing(painter, layout, d, preview, selected, 1, 5, drawingColors);
    // Ends the painter so every operation reaches the recorder before it is read.
    painter.end();
    return out;
}

std::unique_ptr<Recorded> paintFrame(const ChartLayout& layout, const DrawingsFrame& frame)
{
    auto out = std::make_unique<Recorded>();
    QPainter painter(&out->recorder);
    drawDrawings(painter, layout, frame, drawingColors);
    painter.end();
    return out;
}

// --- geometry ---

TEST(DrawingsGeometryTest, RayReachesTheRightEdgeOnlyWhenPointingRight)
{
    // The slope through (100, 100) and (200, 150) is 0.5, so at x = 900 the ray reads y = 100 +
    // 0.5 × 800 = 500. Pointing left or straight up, it ends at its second point.
    const QLineF right = raySegment({100, 100}, {200, 150}, 900);
    EXPECT_DOUBLE_EQ(right.x2(), 900);
    EXPECT_DOUBLE_EQ(right.y2(), 500); // the slope kept: k = 8
    const QLineF left = raySegment({300, 100}, {200, 150}, 900);
    EXPECT_EQ(left.p2(), QPointF(200, 150));
    const QLineF upright = raySegment({300, 100}, {300, 150}, 900);
    EXPECT_EQ(upright.p2(), QPointF(300, 150));
    // A second point beyond the edge is not pulled back.
    EXPECT_EQ(raySegment({100, 100}, {1000, 100}, 900).p2(), QPointF(1000, 100));
}

TEST(DrawingsGeometryTest, ArrowHeadOpensBackFromTheTip)
{
    // The head's three points are the tip and two barbs, each π/7 off the shaft, pointing back
    // from the tip. The side length matches the rule checked below, width × 1.5 + 9, so width 2
    // gives 12.
    const auto head = arrowHead({0, 0}, {100, 0}, 2); // L = 12
    EXPECT_EQ(head[0], QPointF(100, 0));
    const double spread = std::numbers::pi / 7;
    EXPECT_NEAR(head[1].x(), 100 - 12 * std::cos(spread), 1e-9);
    EXPECT_NEAR(head[1].y(), 12 * std::sin(spread), 1e-9);
    EXPECT_NEAR(head[2].y(), -12 * std::sin(spread), 1e-9);
}

TEST(DrawingsGeometryTest, PercentTexts)
{
    // Ratios print as percents with at most one decimal and no trailing zero: 0.5 gives "50%".
    const std::vector<std::pair<double, QString>> cases{{0, "0%"},         {0.382, "38.2%"},   {0.5, "50%"},
                                                        {0.618, "61.8%"},  {1.0, "100%"},      {1.618, "161.8%"},
                                                        {2.618, "261.8%"}, {0.236, "23.6%"}};
    for (const auto& [ratio, text] : cases)
        EXPECT_EQ(fibPercentText(ratio), text) << ratio;
}

// The high point is the left one (bar 10), so every level starts at its x and runs to the plot's
// right edge. The labels still begin with 0.000 at the first point's price, 1.095, and the anchor
// sits 2 right of and 6 above the 0 line.
TEST(DrawingsGeometryTest, RetracementRunsFromTheLeftPointAndLabelsTheFirstPointZero)
{
    const ChartLayout layout = layout60();
    const DataPoint low = at(40, 1.095), high = at(10, 1.105);
    const double x0 = layout.xForTime(low.t, 1), x1 = layout.xForTime(high.t, 1);
    const auto lines = fibRetracementLines(layout, low, high, x0, x1);
    ASSERT_EQ(lines.size(), 7u);
    QStringList labels;
    for (const FibLine& line : lines) {
        labels << line.label;
        EXPECT_DOUBLE_EQ(line.line.x1(), x1); // the left one of the two
        EXPECT_DOUBLE_EQ(line.line.x2(), layout.mainRect.width());
        EXPECT_FALSE(line.trailing);
    }
    EXPECT_EQ(labels.join(' '), "0.000 0.236 0.382 0.500 0.618 0.786 1.000");
    EXPECT_DOUBLE_EQ(lines.front().line.y1(), layout.y(1.095));
    EXPECT_DOUBLE_EQ(lines.back().line.y1(), layout.y(1.105));
    EXPECT_EQ(lines.front().anchor, QPointF(x1 + 2, layout.y(1.095) - 6));
}

TEST(DrawingsGeometryTest, ExtensionLevelsStartAtTheThirdPointWithPercentAndPrice)
{
    const ChartLayout layout = layout60();
    // The leg is 1.102 − 1.100 = 0.002, added onto the third point at 1.101: 61.8% gives 1.101 +
    // 0.001236 ≈ 1.10224, and 261.8% gives 1.101 + 0.005236 ≈ 1.10624. The 300 passed in becomes
    // every level's start x, and a trailing label is anchored 3 inside the right edge.
    const auto lines = fibExtensionLines(layout, at(5, 1.100), at(15, 1.102), at(25, 1.101), 300, 5);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].label, "0%  1.10100");
    EXPECT_EQ(lines[3].label, "61.8%  1.10224");
    EXPECT_EQ(lines[4].label, "100%  1.10300");
    EXPECT_EQ(lines[6].label, "261.8%  1.10624");
    EXPECT_TRUE(lines[3].trailing);
    EXPECT_EQ(lines[3].anchor.x(), layout.mainRect.width() - 3);
    EXPECT_DOUBLE_EQ(lines[3].line.x1(), 300);
}

TEST(DrawingsGeometryTest, FanRaysEndAtTheRightEdgeAndCollapseWhenThePointsShareAnX)
{
    const ChartLayout layout = layout60();
    const double w = layout.mainRect.width();
    // The rays leave the first pixel point (100, 300) and reach the right edge; the 100% ray keeps
    // the slope toward the second point's price y over 100 pixels.
    const auto fan = fibFanLines(layout, at(10, 1.10), at(20, 1.105), {100, 300}, {200, 200});
    ASSERT_EQ(fan.size(), 5u);
    for (const FibLine& ray : fan)
        EXPECT_DOUBLE_EQ(ray.line.x2(), w);
    EXPECT_NEAR(fan.back().line.y2(), 300 + (layout.y(1.105) - 300) * (w - 100) / 100, 1e-9);
    EXPECT_EQ(fan.back().label, "100%");
    // Leftward: still to the right edge.
    EXPECT_DOUBLE_EQ(fibFanLines(layout, at(10, 1.10), at(5, 1.105), {100, 300}, {50, 200})[2].line.x2(), w);
    // Both points lie on bar 10 while their pixel x differs by 0.0005; every ray then lies flat at
    // the first point's y.
    for (const FibLine& ray : fibFanLines(layout, at(10, 1.10), at(10, 1.105), {100, 300}, {100.0005, 200}))
        EXPECT_DOUBLE_EQ(ray.line.y2(), 300);
}

TEST(DrawingsGeometryTest, TimeZonesSkipLinesBeyondThePlotAndVanishForOneTime)
{
    const ChartLayout layout = layout60();
    // Two points at one time give no time zones at all.
    EXPECT_TRUE(fibTimeZoneLines(layout, at(10, 1.1), at(10, 1.2), 1).empty());
    // Labels are the Fibonacci counts; bar 78 would carry 34, but it lies past the right edge
    // beyond the one-point margin, so only eight lines remain.
    const auto lines = fibTimeZoneLines(layout, at(10, 1.1), at(12, 1.1), 1); // bars 10, 12, 14, 16, 20, 26, 36, 52, 78
    QStringList labels;
    for (const FibLine& line : lines) {
        labels << line.label;
        EXPECT_GE(line.line.x1(), -1);
        EXPECT_LE(line.line.x1(), layout.mainRect.width() + 1);
        EXPECT_EQ(line.anchor, QPointF(line.line.x1() + 2, 8));
    }
    // Bar 78 lies beyond the 60 loaded bars and past the plot's right edge.
    ASSERT_GT(layout.xForTime(at(78, 0).t, 1), layout.mainRect.width() + 1);
    EXPECT_EQ(labels.join(' '), "0 1 2 3 5 8 13 21");
}

TEST(DrawingsGeometryTest, ChannelParallelPassesThroughTheThirdPoint)
{
    const ChartLayout layout = layout60();
    const DataPoint a = at(10, 1.100), b = at(20, 1.104), c = at(15, 1.099);
    const QPointF p0 = drawingPoint(layout, a, 1), p1 = drawingPoint(layout, b, 1);
    // The main line runs 1.100 → 1.104 over bars 10 → 20, so it reads 1.102 at bar 15, where the
    // third point sits at 1.099. The parallel is the main line moved down 0.003, reading 1.097 and
    // 1.101 at its ends.
    const ChannelShape shape = channelShape(layout, a, b, c, p0, p1);
    // The line at bar 15 reads 1.102; the third point lies 0.003 below it.
    EXPECT_NEAR(layout.priceAt(shape.parallel.y1()), 1.097, 1e-12);
    EXPECT_NEAR(layout.priceAt(shape.parallel.y2()), 1.101, 1e-12);
    EXPECT_EQ(shape.band[0], p0);
    EXPECT_EQ(shape.band[3], shape.parallel.p1());
    // Both points at one time: a flat line through the first point's price.
    const ChannelShape flat = channelShape(layout, a, at(10, 1.104), c, p0, p0);
    EXPECT_NEAR(layout.priceAt(flat.parallel.y1()), 1.099, 1e-12);
}

TEST(DrawingsGeometryTest, TextSize)
{
    struct Case {
        std::optional<double> fontSize;
        double lineWidth;
        double size;
    };
    // Without a font size the text size is line width × 2 + 9 (0.5 gives 10, 3 gives 15); any size
    // is held within 1…512.
    for (const Case& c : {Case{std::nullopt, 0.5, 10}, Case{std::nullopt, 3, 15}, Case{24.0, 3, 24},
                          Case{1e9, 1, 512}, Case{-4.0, 1, 1}, Case{std::nullopt, 1e12, 512}}) {
        DrawStyle style;
        style.fontSize = c.fontSize;
        style.lineWidth = c.lineWidth;
        EXPECT_DOUBLE_EQ(textDrawingSize(style), c.size);
    }
}

// A stored line width is outside input: painted within 0.5…20 points (the
// default where it is no number), as the text size is held; the arrow head
// and the fib extension's leg follow the same width.
TEST(DrawingsPainterTest, StoredLineWidthsAreHeldWherePainted)
{
    // NaN falls back to a width of 1.6. Each tool gets three points so the fib extension has its
    // third; the arrow's side follows width × 1.5 + 9, so a width held at 20 gives a side of 39.
    struct Case {
        double stored;
        double painted;
    };
    const ChartLayout layout = layout60();
    for (const Case& c : {Case{1e6, 20}, Case{1e300, 20}, Case{-3, 0.5}, Case{std::nan(""), 1.6}, Case{2.5, 2.5}}) {
        SCOPED_TRACE(c.stored);
        DrawStyle style;
        style.lineWidth = c.stored;
        for (DrawTool tool : {DrawTool::trend, DrawTool::horizontal, DrawTool::arrow, DrawTool::fibext}) {
            SCOPED_TRACE(rawValue(tool).toStdString());
            const auto painted = paintOne(layout, drawing(tool, {at(10, 1.095), at(30, 1.105), at(40, 1.1)}, style), false);
            const std::vector<PaintOp> lines = painted->of(PaintOp::Kind::line);
            ASSERT_FALSE(lines.empty());
            EXPECT_DOUBLE_EQ(lines.front().pen.widthF(), c.painted);
            if (tool == DrawTool::arrow) {
                const std::vector<PaintOp> heads = painted->of(PaintOp::Kind::polygon);
                ASSERT_EQ(heads.size(), 1u);
                const QLineF side(heads[0].points[0], heads[0].points[1]);
                EXPECT_NEAR(side.length(), c.painted * 1.5 + 9, 1e-9);
            }
        }
    }
}

TEST(DrawingsGeometryTest, MeasureReadsRiseAndFallInPipsBarsAndPercent)
{
    // Twelve hours at 60-minute bars is 12 bars; a rise of 0.00123 at 5 digits is 12.3 pips, and
    // 0.00123 / 1.1 ≈ 0.112%, shown as +0.11%. Swapping the points flips the arrow and the signs.
    const QSizeF plot(942, 580);
    const DataPoint a{kT0, 1.10000}, b{kT0 + 12 * 3600000.0, 1.10123};
    const MeasureReadout up = measureReadout(a, b, {100, 300}, {400, 200}, plot, 5, 60);
    EXPECT_TRUE(up.up);
    EXPECT_EQ(up.line1, "▲ 0.00123  +12.3 pips");
    EXPECT_EQ(up.line2, "12 bars · 12h · +0.11%");
    const MeasureReadout down = measureReadout(b, a, {100, 300}, {400, 200}, plot, 5, 60);
    EXPECT_FALSE(down.up);
    EXPECT_EQ(down.line1, "▼ 0.00123  -12.3 pips");
    EXPECT_EQ(down.line2, "12 bars · 12h · -0.11%");
    // From price 0 the percent stays 0; digits 0 count whole units.
    EXPECT_EQ(measureReadout({kT0, 0}, {kT0 + 90 * kMinute, 3}, {0, 0}, {1, 1}, plot, 0, 1).line1, "▲ 3  +3.0 pips");
    EXPECT_EQ(measureReadout({kT0, 0}, {kT0 + 90 * kMinute, 3}, {0, 0}, {1, 1}, plot, 0, 1).line2,
              "90 bars · 1h 30m · +0.00%");
    // Half a bar rounds away from zero.
    EXPECT_TRUE(measureReadout(a, {kT0 + 2.5 * 3600000.0, 1.1}, {}, {}, plot, 5, 60).line2.startsWith("3 bars"));
    // Absurd times: no count, no overflow.
    EXPECT_TRUE(measureReadout(a, {1e300, 1.1}, {}, {}, plot, 5, 1).line2.startsWith("— bars · — · "));
}

TEST(DrawingsGeometryTest, MeasureBoxSitsAboveTheMidpointOrBelowNearTheTop)
{
    const QSizeF plot(942, 580);
    const DataPoint a{kT0, 1.1}, b{kT0 + kMinute, 1.2};
    // The midpoint of y 300 and 200 is 250; the 32-tall box's top sits 44 above it, at 206. It is
    // centred on x 400 and is wide enough for its longer line at 6.1 per character plus 20.
    const MeasureReadout mid = measureReadout(a, b, {300, 300}, {500, 200}, plot, 5, 1);
    EXPECT_DOUBLE_EQ(mid.box.top(), 250 - 44);
    EXPECT_DOUBLE_EQ(mid.box.height(), 32);
    EXPECT_DOUBLE_EQ(mid.box.center().x(), 400);
    const double chars = std::max(mid.line1.size(), mid.line2.size());
    EXPECT_DOUBLE_EQ(mid.box.width(), chars * 6.1 + 20);
    // With the midpoint at y 20, 20 − 44 would fall above the plot, so the box moves below it and
    // its top lands at 32.
    EXPECT_DOUBLE_EQ(measureReadout(a, b, {300, 40}, {500, 0}, plot, 5, 1).box.top(), 32);
    // Below the midpoint but never lower than the plot's height − 34.
    EXPECT_DOUBLE_EQ(measureReadout(a, b, {300, 40}, {500, 0}, {942, 50}, 5, 1).box.top(), 16);
    // Kept 6 points inside the plot's sides.
    EXPECT_DOUBLE_EQ(measureReadout(a, b, {0, 300}, {2, 200}, plot, 5, 1).box.left(), 6);
    const MeasureReadout right = measureReadout(a, b, {940, 300}, {942, 200}, plot, 5, 1);
    // Near the right side the box is held 6 inside, so it ends at 936.
    EXPECT_DOUBLE_EQ(right.box.right(), 942 - 6);
}

TEST(DrawingsGeometryTest, FlatRangePutsEveryPointOnTheMiddle)
{
    // The layout's low and high price are equal, so every price maps to half the plot's height.
    const ChartLayout layout = test::handLayout(60, 1.1, 1.1);
    EXPECT_DOUBLE_EQ(drawingPoint(layout, at(3, 1.5), 1).y(), layout.mainRect.height() / 2);
    EXPECT_DOUBLE_EQ(drawingPoint(layout, at(3, -7), 1).y(), layout.mainRect.height() / 2);
}

// --- painting ---

TEST(DrawingsPainterTest, CommittedDashAndPreviewStroke)
{
    // Committed: a dashed width of 2 strokes 6, 4 with flat caps and no markers. Preview: width
    // 1.8, dashes of 5 and 4 points, alpha 0.85, and for each of the two points a white 10-wide
    // marker under a 7-wide one in the default style colour, four ellipses in all.
    const ChartLayout layout = layout60();
    DrawStyle dashed;
    dashed.dashed = true;
    dashed.lineWidth = 2;
    const Drawing trend = drawing(DrawTool::trend, {at(10, 1.095), at(30, 1.105)}, dashed);
    const auto committed = paintOne(layout, trend, false);
    ASSERT_EQ(committed->of(PaintOp::Kind::line).size(), 1u);
    const QPen pen = committed->of(PaintOp::Kind::line)[0].pen;
    EXPECT_DOUBLE_EQ(pen.widthF(), 2);
    EXPECT_EQ(dashesInPoints(pen), (std::vector<qreal>{6, 4}));
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_TRUE(committed->of(PaintOp::Kind::ellipse).empty());

    const auto preview = paintOne(layout, trend, true);
    const QPen previewPen = preview->of(PaintOp::Kind::line)[0].pen;
    EXPECT_DOUBLE_EQ(previewPen.widthF(), 1.8);
    const auto dashes = dashesInPoints(previewPen);
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_NEAR(dashes[0], 5, 1e-9);
    EXPECT_NEAR(dashes[1], 4, 1e-9);
    EXPECT_NEAR(previewPen.color().alphaF(), 0.85, 0.01);
    // Markers: a white 10 and a 7 in the full style colour on each point.
    const auto markers = preview->of(PaintOp::Kind::ellipse);
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_DOUBLE_EQ(markers[0].bounds.width(), 10);
    EXPECT_EQ(markers[0].fill(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(markers[1].bounds.width(), 7);
    EXPECT_EQ(markers[1].fill(), QColor(0x2F, 0x6F, 0xEB));
}

TEST(DrawingsPainterTest, OnlyTheSelectedCommittedDrawingShowsHandles)
{
    // Only the selected trend gets handles: ellipses of width 8 or 9.5 with a 1.5-wide accent pen
    // and white fill, one per point. The unselected rectangle gets none, and the pending preview
    // adds its four markers, so there are 2 + 4 ellipses.
    const ChartLayout layout = layout60();
    const Drawing a = drawing(DrawTool::rectangle, {at(10, 1.095), at(30, 1.105)});
    const Drawing b = drawing(DrawTool::trend, {at(12, 1.095), at(35, 1.1)});
    const std::vector<Drawing> list{a, b};
    const std::vector<DataPoint> pending{at(40, 1.1), at(50, 1.102)};
    const auto frame = paintFrame(layout, {.drawings = &list,
                                           .pendingPoints = &pending,
                                           .tool = DrawTool::trend,
                                           .pendingStyle = {},
                                           .selectedID = b.id,
                                           .tf = Timeframe::m1,
                                           .digits = 5,
                                           .parts = DrawingParts::all,
                                           .within = std::nullopt});
    std::vector<QRectF> handles;
    for (const PaintOp& op : frame->of(PaintOp::Kind::ellipse))
        if (op.bounds.width() == 8 + 1.5 || op.bounds.width() == 8) {
            handles.push_back(op.bounds);
            EXPECT_EQ(op.pen.color(), QColor(0x2F, 0x6F, 0xEB));
            EXPECT_DOUBLE_EQ(op.pen.widthF(), 1.5);
            EXPECT_EQ(op.fill(), QColor(Qt::white));
        }
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0].center(), drawingPoint(layout, b.points[0], 1));
    // The preview's markers (10 and 7) and no handles of its own.
    EXPECT_EQ(frame->of(PaintOp::Kind::ellipse).size(), 2u + 4u);
}

TEST(DrawingsPainterTest, OnePendingPointShowsTheDotAndTheGuide)
{
    // A single pending point shows a 6-wide dot and two [3, 3] guide lines, one down from the plot
    // top at its x and one out to the right edge at its y, plus a price tag with its text.
    const ChartLayout layout = layout60();
    const std::vector<DataPoint> pending{at(20, 1.1)};
    DrawingsFrame input;
    input.pendingPoints = &pending;
    input.tool = DrawTool::rectangle;
    input.tf = Timeframe::m1;
    const auto frame = paintFrame(layout, input);
    const auto dots = frame->of(PaintOp::Kind::ellipse);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_DOUBLE_EQ(dots[0].bounds.width(), 6);
    const QPointF p = drawingPoint(layout, pending[0], 1);
    EXPECT_EQ(dots[0].bounds.center(), p);
    // The guide: two [3, 3] lines through the point and the price tag.
    std::vector<PaintOp> guide;
    for (const PaintOp& op : frame->of(PaintOp::Kind::line))
        if (op.dashed())
            guide.push_back(op);
    ASSERT_EQ(guide.size(), 2u);
    EXPECT_EQ(dashesInPoints(guide[0].pen), (std::vector<qreal>{3, 3}));
    EXPECT_EQ(guide[0].points[0], QPointF(p.x(), 0));
    EXPECT_EQ(guide[1].points[1], QPointF(layout.mainRect.width(), p.y()));
    ASSERT_NE(frame->recorder.findText("1.10000"), nullptr);
}

TEST(DrawingsPainterTest, TwoPointPreviewsOfThreePointToolsShowTheLegWithoutMarkers)
{
    // With only two points, the channel and the fib extension preview just their first leg, with
    // no markers.
    const ChartLayout layout = layout60();
    for (DrawTool tool : {DrawTool::channel, DrawTool::fibext}) {
        const auto out = paintOne(layout, drawing(tool, {at(10, 1.095), at(30, 1.105)}), true);
        EXPECT_EQ(out->of(PaintOp::Kind::line).size(), 1u) << rawValue(tool).toStdString();
        EXPECT_TRUE(out->of(PaintOp::Kind::ellipse).empty()) << rawValue(tool).toStdString();
    }
    // Three points: the extension's legs dashed [2, 3] at 0.55, then seven levels.
    DrawStyle wide;
    wide.lineWidth = 2;
    // Of seven levels two fall above the plot and are cut away entirely, leaving two legs and five
    // lines. The legs run 1.095 → 1.105, a rise of 0.01, so the 61.8% level reads 1.1 + 0.00618 =
    // 1.10618.
    const auto ext = paintOne(layout, drawing(DrawTool::fibext, {at(10, 1.095), at(30, 1.105), at(40, 1.1)}, wide),
                              false);
    const auto lines = ext->of(PaintOp::Kind::line);
    // 161.8% and 261.8% lie above the plot: their lines are cut away, their labels clipped.
    ASSERT_EQ(lines.size(), 2u + 5u);
    for (int leg : {0, 1}) {
        EXPECT_EQ(dashesInPoints(lines[leg].pen), (std::vector<qreal>{2, 3}));
        EXPECT_NEAR(lines[leg].pen.color().alphaF(), 0.55, 0.01);
    }
    // The second leg carries on the first one's dash phase.
    EXPECT_NEAR(lines[1].pen.dashOffset() * 2, QLineF(lines[0].points[0], lines[0].points[1]).length(), 1e-6);
    EXPECT_FALSE(lines[2].dashed());
    EXPECT_NE(ext->recorder.findText("61.8%  1.10618"), nullptr);
}

TEST(DrawingsPainterTest, LinesAreCutToThePlotKeepingTheirDashPhase)
{
    // Lines are cut to the plot widened by 4 points; a ray that keeps its first point still starts
    // exactly there.
    const ChartLayout layout = layout60();
    const QRectF plot = layout.mainRect;
    // A steep ray runs far below the plot; only its part near the plot is stroked.
    const Drawing ray = drawing(DrawTool::ray, {at(10, 1.105), at(11, 1.095)});
    const auto out = paintOne(layout, ray, true);
    const auto lines = out->of(PaintOp::Kind::line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].bounds.bottom(), plot.bottom() + 4 + 1e-9);
    const QPointF p0 = drawingPoint(layout, ray.points[0], 1);
    EXPECT_EQ(lines[0].points[0], p0);
    // A trend starting above the plot: the cut start moves the dashes by the cut length.
    const Drawing high = drawing(DrawTool::trend, {at(10, 1.2), at(20, 1.1)});
    // A trend from 1.2 starts above the plot, so its stroke begins at y = −4; the dash offset ×
    // the preview width 1.8 equals the length cut off, which keeps the dashes where they would
    // have been.
    const auto cut = paintOne(layout, high, true)->of(PaintOp::Kind::line);
    ASSERT_EQ(cut.size(), 1u);
    const QPointF start = drawingPoint(layout, high.points[0], 1);
    EXPECT_NEAR(cut[0].pen.dashOffset() * 1.8, QLineF(start, cut[0].points[0]).length(), 1e-6);
    EXPECT_NEAR(cut[0].points[0].y(), -4, 1e-9);
    // A rectangle wholly left of the window paints nothing, not even its handles.
    EXPECT_TRUE(paintOne(layout, drawing(DrawTool::rectangle, {at(-300, 1.1), at(-200, 1.105)}), false, true)
                    ->recorder.ops.empty());
}

TEST(DrawingsPainterTest, TimeZonesAtOneTimePaintNothingNotEvenHandles)
{
    // One time for both points gives no zones, and being selected adds no handles either.
    const auto out =
        paintOne(layout60(), drawing(DrawTool::fibtz, {at(10, 1.095), at(10, 1.105)}), false, /*selected*/ true);
    EXPECT_TRUE(out->recorder.ops.empty());
}

TEST(DrawingsPainterTest, EllipseFillsWithTheLineColourAndTextFallsBack)
{
    const ChartLayout layout = layout60();
    DrawStyle style;
    style.colorHex = 0xFF0000;
    style.fillColorHex = 0x00FF00;
    // The ellipse fills with its line colour, red, at alpha 0.18 and ignores the fill colour. The
    // rectangle preview uses the fill colour, green, at 0.12 × 0.6 = 0.072.
    const auto ellipse = paintOne(layout, drawing(DrawTool::ellipse, {at(10, 1.095), at(30, 1.105)}, style), false);
    ASSERT_EQ(ellipse->of(PaintOp::Kind::ellipse).size(), 1u);
    const QColor fill = ellipse->of(PaintOp::Kind::ellipse)[0].fill();
    EXPECT_EQ(fill.rgb() & 0xFFFFFF, 0xFF0000u);
    EXPECT_NEAR(fill.alphaF(), 0.18, 0.01);

    const auto rect = paintOne(layout, drawing(DrawTool::rectangle, {at(10, 1.095), at(30, 1.105)}, style), true);
    EXPECT_NEAR(rect->of(PaintOp::Kind::rect)[0].fill().alphaF(), 0.12 * 0.6, 0.01);
    EXPECT_EQ(rect->of(PaintOp::Kind::rect)[0].fill().rgb() & 0xFFFFFF, 0x00FF00u);

    // A text drawing with empty text shows "Text". At the default width of 1.6 its font size is
    // 1.6 × 2 + 9 = 12.2.
    Drawing text = drawing(DrawTool::text, {at(10, 1.1)});
    EXPECT_NE(paintOne(layout, text, false)->recorder.findText("Text"), nullptr);
    text.text = QStringLiteral("Breakout");
    const auto named = paintOne(layout, text, false);
    ASSERT_NE(named->recorder.findText("Breakout"), nullptr);
    EXPECT_DOUBLE_EQ(named->recorder.findText("Breakout")->font.pointSizeF(),
                     VLDesign::Font::system(1.6 * 2 + 9).pointSizeF());
}

TEST(DrawingsPainterTest, MeasureColoursFollowTheDirection)
{
    const ChartLayout layout = layout60();
    // A rise is written in the up colour with a solid line; a fall in the down colour, dashed here
    // only because it is a preview. Twelve one-minute bars read "12m".
    const auto up = paintOne(layout, drawing(DrawTool::measure, {at(10, 1.1), at(22, 1.10123)}), false);
    const PaintOp* line1 = up->recorder.findText("▲ 0.00123  +12.3 pips");
    ASSERT_NE(line1, nullptr);
    EXPECT_EQ(line1->pen.color(), QColor(0x16, 0xB8, 0x77));
    EXPECT_FALSE(up->of(PaintOp::Kind::line)[0].dashed());
    const auto down = paintOne(layout, drawing(DrawTool::measure, {at(10, 1.10123), at(22, 1.1)}), true);
    const PaintOp* fall = down->recorder.findText("▼ 0.00123  -12.3 pips");
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(fall->pen.color(), QColor(0xF0, 0x47, 0x5A));
    EXPECT_TRUE(down->of(PaintOp::Kind::line)[0].dashed());
    EXPECT_NE(down->recorder.findText("12 bars · 12m · -0.11%"), nullptr);
}

TEST(DrawingsPainterTest, DrawingsOutsideTheWindowAndDegenerateOnesPaintSafely)
{
    // Four drawings per tool: three points far left, two far right, none at all, and non-finite
    // prices. Only that painting finishes and records something is checked.
    const ChartLayout layout = layout60();
    std::vector<Drawing> list;
    for (DrawTool tool : allDrawTools) {
        list.push_back(drawing(tool, {at(-500, 1.0), at(-400, 0.9), at(-300, 1.2)}));
        list.push_back(drawing(tool, {at(500, 1.3), at(900, 1.4)}));
        list.push_back(drawing(tool, {}));
        list.push_back(drawing(tool, {at(5, NAN), at(6, INFINITY), at(7, 1.1)}));
    }
    DrawingsFrame input;
    input.drawings = &list;
    input.tf = Timeframe::m1;
    const auto out = paintFrame(layout, input);
    EXPECT_FALSE(out->recorder.ops.empty());
}

// Pixel probes: the layer is clipped to the plot, the guide is not.
TEST(DrawingsPainterTest, LayerIsClippedToThePlotButTheGuideTagIsNot)
{
    // Only a real image shows clipping. The horizontal line is red inside the plot at x 400 but
    // absent at x 970, past the plot's 942 width on the price axis, while the guide tag painted
    // there shows the accent colour.
    const ChartLayout layout = layout60();
    QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    DrawStyle red;
    red.colorHex = 0xFF0000;
    red.lineWidth = 3;
    const std::vector<Drawing> list{drawing(DrawTool::horizontal, {at(10, 1.1)}, red)};
    const std::vector<DataPoint> pending{at(30, 1.105)};
    DrawingsFrame input;
    input.drawings = &list;
    input.pendingPoints = &pending;
    input.tool = DrawTool::trend;
    input.tf = Timeframe::m1;
    {
        // The painter is closed at the end of this block, which finishes painting before the
        // pixels are read.
        QPainter painter(&image);
        drawDrawings(painter, layout, input, drawingColors);
    }
    const int y = int(std::lround(layout.y(1.1)));
    EXPECT_EQ(image.pixelColor(400, y), QColor(0xFF, 0, 0));
    EXPECT_EQ(image.pixelColor(970, y), QColor(Qt::black)); // the price axis
    const QRectF tag = drawGuideTag(layout, layout.y(1.105));
    EXPECT_EQ(image.pixelColor(int(tag.left()) + 3, int(tag.center().y())), QColor(0x2F, 0x6F, 0xEB));
}

} // namespace
} // namespace velmo::chart
