/*
 * Tests the chart painters in two ways: by painting into a PaintRecorder and checking the recorded
 * operations with their pens, brushes, bounds and texts, or by painting into QImages and comparing
 * pixels. Grid lines and labels, series strokes, edge fades, candles, Heikin-Ashi, bid/ask quotes
 * and the crosshair each get their own test. The pixel tests compare strokeSeries with a single
 * QPainter::strokePath of the same polyline, and strokeStraightLine with drawLine. Every recorder
 * test ends its painter before it reads the recorder.
 */
#include "chart/render/CrosshairPainter.h"
#include "chart/render/GridPainter.h"
#include "chart/render/QuotePainter.h"
#include "chart/render/SeriesPainter.h"
#include "chart/render/detail/PaintKit.h"
#include "chart/support/PaintRecorder.h"
#include "RenderTestSupport.h"
#include "support/Pictures.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <cmath>
#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

using test::PaintOp;
using test::PaintRecorder;

// The dark palette supplies the grid, accent and other colours for the grid, quote and crosshair
// tests below.
const ChartColors& painterColors = ChartColors::dark();

// Keeps only the recorded lines whose pen is dashed; grid lines are dashed while the pane dividers
// are not, so this separates the two.
std::vector<PaintOp> dashedLines(const PaintRecorder& recorder)
{
    std::vector<PaintOp> out;
    for (const PaintOp& op : recorder.only(PaintOp::Kind::line))
        if (op.dashed())
            out.push_back(op);
    return out;
}

TEST(GridPainterTest, PriceLinesFollowTheStepAndFadeNearTheTop)
{
    // Range 100 → step 10: lines at 0, 10, … 100 (the bounds are drawn too).
    const ChartLayout layout = test::handLayout(7, 0, 100);
    PaintRecorder recorder;
    QPainter painter(&recorder);
    drawGrid(painter, layout, {.digits = 1, .tf = Timeframe::h1, .showGrid = true, .gridColor = painterColors.chartGrid},
             painterColors);
    painter.end();
    std::vector<QString> labels;
    for (const PaintOp& op : recorder.texts())
        labels.push_back(op.text);
    EXPECT_EQ(labels.front(), "0.0");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "100.0"), labels.end());
    // 11 price lines, 7 time lines (step 1 with 7 bars); every one dashed [1, 4].
    const auto dashed = dashedLines(recorder);
    // ASSERT rather than EXPECT, because dashed[10] and dashed.front() are read below.
    ASSERT_EQ(dashed.size(), 11u + 7u);
    EXPECT_EQ(dashed.front().pen.dashPattern(), (QList<qreal>{1, 4}));
    EXPECT_EQ(dashed.front().pen.capStyle(), Qt::FlatCap);
    // The top line (y 0) fades to 0.28 of the grid colour; the bottom one keeps it.
    const PaintOp& top = dashed[10];
    EXPECT_NEAR(top.bounds.top(), 0, 1e-9);
    EXPECT_NEAR(top.pen.color().alphaF(), painterColors.chartGrid.alphaF() * 0.28, 0.01);
    EXPECT_NEAR(dashed[0].pen.color().alphaF(), painterColors.chartGrid.alphaF(), 0.01);
    // The top price label fades too, to an absolute alpha of 0.28 rather than a fraction of the
    // grid colour.
    EXPECT_NEAR(recorder.findText("100.0")->pen.color().alphaF(), 0.28, 0.01);
    // Time labels centred under their bars.
    const PaintOp* first = recorder.findText("03 Mar 00:00");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(recorder.findText("03 Mar 00:06"), nullptr);
}

TEST(GridPainterTest, WithoutTheGridOnlyLabelsAndDividersShow)
{
    const ChartLayout layout = test::handLayout(123, 0, 35);
    PaintRecorder recorder;
    QPainter painter(&recorder);
    drawGrid(painter, layout, {.digits = 0, .tf = Timeframe::d1, .showGrid = false, .gridColor = painterColors.chartGrid},
             painterColors);
    painter.end();
    EXPECT_TRUE(dashedLines(recorder).empty());
    // With the grid off, no dashed line is left and the only lines are the two undashed dividers.
    EXPECT_EQ(recorder.only(PaintOp::Kind::line).size(), 2u); // the two dividers
    // Range 35 → step 5, no decimals; 123 bars → a time label every 24th bar, day and month on D1.
    EXPECT_NE(recorder.findText("35"), nullptr);
    EXPECT_EQ(recorder.findText("35.0"), nullptr);
    // On D1 the label holds only day and month, so each labelled bar contributes exactly one "03
    // Mar" text.
    int times = 0;
    for (const PaintOp& op : recorder.texts())
        times += op.text == "03 Mar";
    EXPECT_EQ(times, 6); // bars 0, 24, 48, 72, 96, 120: one-minute bars, all on 03 Mar
}

TEST(GridPainterTest, SeriesLineBreaksAtMissingValues)
{
    const ChartLayout layout = test::handLayout(30, 0, 100);
    TA::Series series(30);
    // Bars 0…18 stay empty. After the two gaps set below, the runs are 19…22, 24 alone and 26…29.
    for (int i = 19; i < 30; ++i)
        series[std::size_t(i)] = 50;
    series[25] = std::nullopt;
    // A NaN breaks the line just as an empty optional does.
    series[23] = std::numeric_limits<double>::quiet_NaN();
    PaintRecorder recorder;
    QPainter painter(&recorder);
    strokeSeries(painter, layout, series, Qt::red, 1.4);
    painter.end();
    // One path stroked once with miter joins: 19…22 and 26…29 are its lines;
    // 24 stands alone between two gaps and draws nothing.
    EXPECT_TRUE(recorder.only(PaintOp::Kind::line).empty());
    const auto paths = recorder.only(PaintOp::Kind::path);
    ASSERT_EQ(paths.size(), 1u);
    // Two subpaths, one per run of at least two points; the lone bar 24 adds none.
    EXPECT_EQ(paths[0].path.toSubpathPolygons().size(), 2);
    std::set<int> bars;
    for (const PaintOp& op : paths) {
        EXPECT_EQ(op.pen.capStyle(), Qt::FlatCap);
        EXPECT_EQ(op.pen.joinStyle(), Qt::MiterJoin);
        EXPECT_EQ(op.pen.miterLimit(), 10);
        EXPECT_EQ(op.pen.style(), Qt::SolidLine);
        EXPECT_EQ(op.pen.widthF(), 1.4);
        EXPECT_EQ(op.brush.style(), Qt::NoBrush);
        for (const QPolygonF& line : op.path.toSubpathPolygons()) {
            EXPECT_GE(line.size(), 2);
            for (const QPointF& p : line)
                bars.insert(int(std::lround((p.x() - layout.mainRect.left()) / layout.slot - 0.5)));
        }
    }
    EXPECT_EQ(bars, (std::set<int>{19, 20, 21, 22, 26, 27, 28, 29}));
}

// The series line comes out as if its path were stroked once, pixel for
// pixel: a wavy line with gaps and sharp turns and a jagged one with peaks
// near and past the miter limit, at scales 1, 1.5 and 2, under a translated
// painter that may already clip (to a rect or a region). The jagged line is
// short: its whole stroke to compare with costs seconds a picture.
TEST(GridPainterTest, ASeriesLineIsStrokedAsOnePath)
{
    // One series to draw: its bar count, the plot size, and a function giving each bar's value.
    struct Line {
        const char* name;
        int count;
        QSizeF size;
        double (*value)(int); // NaN is a gap
    };
    const Line lines[] = {
        {"wavy", 400, {1000, 600},
         [](int i) {
             // Gaps fall at bars 50, 147, 244 and 341 and at bar 200; the offset alternates in
             // sign so adjacent points zigzag around the sine.
             return i % 97 == 50 || i == 200 ? std::nan("")
                                              : 50 + 35 * std::sin(i * 0.05) + (i % 7) * (i % 2 ? 2.5 : -2.5);
         }},
        {"jagged", 240, {300, 600},
         [](int i) {
             if (i % 331 == 100)
                 return std::nan("");
             // A multiplicative hash picks the spike heights: one bucket in five gives 45, the
             // others 6…22. The sign alternates every bar, so each point is a peak, and every
             // third bar is damped to 0.4.
             const unsigned h = unsigned(i) * 2654435761u;
             const double spike = (h >> 7) % 5 == 0 ? 45 : 6 + double((h >> 12) % 17);
             return 50 + (i % 2 ? spike : -spike) * (i % 3 ? 1 : 0.4);
         }},
    };
    struct Setup {
        const char* name;
        void (*apply)(QPainter&);
    };
    // Each setup changes the painter's transform and clip before either drawing, so both images
    // see the same state.
    const Setup setups[] = {
        {"translated", [](QPainter& p) { p.translate(0.25, 0); }},
        {"clipped to a rect",
         [](QPainter& p) {
             p.translate(0.25, 0.5);
             p.setClipRect(QRectF(100.3, 40.7, 700.2, 400.1));
         }},
        {"clipped to a region",
         [](QPainter& p) {
             p.translate(-37.625, 3);
             p.setClipRegion(QRegion(60, 20, 300, 500) + QRegion(500, 100, 420, 300));
         }},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        const ChartLayout layout = test::handLayout(line.count, 0, 100, line.size);
        TA::Series series(std::size_t(line.count));
        for (int i = 0; i < line.count; ++i)
            if (const double v = line.value(i); std::isfinite(v))
                series[std::size_t(i)] = v;
        // Builds the reference path as one polyline, with moveTo after every gap and lineTo inside
        // a run; a lone point becomes a bare moveTo and strokes nothing.
        QPainterPath whole;
        bool drawing = false;
        for (int i = 0; i < line.count; ++i) {
            if (!series[std::size_t(i)]) {
                drawing = false;
                continue;
            }
            const QPointF p(layout.x(i), layout.y(*series[std::size_t(i)]));
            if (drawing)
                whole.lineTo(p);
            else
                whole.moveTo(p);
            drawing = true;
        }
        for (const Setup& setup : setups) {
            SCOPED_TRACE(setup.name);
            for (qreal scale : {1.0, 1.5, 2.0}) {
                SCOPED_TRACE(scale);
                // Paints on a fresh transparent image of the plot size times the scale, with that
                // device pixel ratio, so both drawings get identical devices.
                auto paint = [&](auto&& draw) {
                    QImage image((line.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(scale);
                    image.fill(Qt::transparent);
                    QPainter painter(&image);
                    painter.setRenderHint(QPainter::Antialiasing);
                    setup.apply(painter);
                    draw(painter);
                    return image;
                };
                const QColor color(245, 197, 66, 140);
                const QImage stroked = paint([&](QPainter& p) { strokeSeries(p, layout, series, color, 1.4); });
                const QImage once = paint([&](QPainter& p) {
                    // The pen strokeSeries was checked to use in SeriesLineBreaksAtMissingValues:
                    // flat caps, miter joins, miter limit 10.
                    QPen pen(color, 1.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                    pen.setMiterLimit(10);
                    p.strokePath(whole, pen);
                });
                // QImage equality compares every pixel, so any seam or overlap between separately
                // stroked segments would fail.
                EXPECT_TRUE(stroked == once);
            }
        }
    }
}

// A peak of a line is mitred, not notched: at scale 2 the pixels past the
// apex along the outer bisector, which separate butt-capped segments leave
// empty, are covered.
TEST(GridPainterTest, APeakOfASeriesLineIsMitred)
{
    const ChartLayout layout = test::handLayout(60, 0, 100);
    TA::Series series(60);
    series[29] = 30;
    series[30] = 47;
    series[31] = 30;
    QImage image = velmo::test::blankPicture({1000, 600}, Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = 1.8;
    strokeSeries(painter, layout, series, Qt::red, width);
    painter.end();

    // The three points of the peak: bars 29 and 31 at price 30 and bar 30 at price 47.
    const QPointF left(layout.x(29), layout.y(30)), apex(layout.x(30), layout.y(47)), right(layout.x(31), layout.y(30));
    auto unit = [](QPointF v) { return v / std::hypot(v.x(), v.y()); };
    const QPointF u1 = unit(left - apex), u2 = unit(right - apex);
    // u1 and u2 point from the apex to its neighbours, so their bisector points into the peak, not
    // out of it.
    const QPointF bisector = unit(u1 + u2);
    // The cross product of two unit vectors is the sine of the angle between them, here half of
    // the apex angle.
    const double sinHalf = std::abs(u1.x() * bisector.y() - u1.y() * bisector.x());
    // Distance from the apex to the miter tip: half the pen width divided by the sine of the half
    // angle.
    const double miter = width / 2 / sinHalf;
    ASSERT_GT(miter / (width / 2), 3); // a sharp peak...
    ASSERT_LT(miter / (width / 2), 10); // ...within the miter limit
    for (double along : {0.3, 0.6}) {
        SCOPED_TRACE(along);
        // Subtracting the bisector moves outward past the apex into the miter. Doubling converts
        // points to the image's pixels at scale 2.
        const QPointF probe = apex - bisector * (miter * along);
        EXPECT_GT(image.pixelColor((probe * 2).toPoint()).alpha(), 128);
    }
    // Beyond the miter's tip nothing is painted.
    EXPECT_EQ(image.pixelColor(((apex - bisector * (miter + 2)) * 2).toPoint()).alpha(), 0);
}

TEST(GridPainterTest, EdgeFadeBandsScaleWithThePlot)
{
    // Each tuple gives a plot height and the expected heights of its top and bottom bands: 12 and
    // 20 at 200 points, 18 and 26 at 600.
    for (const auto& [height, top, bottom] : {std::tuple{200.0, 12.0, 20.0}, std::tuple{600.0, 18.0, 26.0}}) {
        PaintRecorder recorder;
        QPainter painter(&recorder);
        applyEdgeFade(painter, QRectF(0, 0, 400, height));
        painter.end();
        const auto rects = recorder.only(PaintOp::Kind::rect);
        ASSERT_EQ(rects.size(), 2u);
        // DestinationIn keeps the painted content with the band's alpha applied, so the fade
        // multiplies what is already there.
        EXPECT_EQ(rects[0].mode, QPainter::CompositionMode_DestinationIn);
        EXPECT_NEAR(rects[0].bounds.height(), top, 1e-9);
        EXPECT_NEAR(rects[1].bounds.height(), bottom, 1e-9);
    }
}

TEST(SeriesPainterTest, BodyAndTickSizesFollowTheSlot)
{
    // A slot of 10 gives a body of 6.6 and a tick of 3.2. At a slot of 1 or less, the body stays
    // at 1 and the tick at 2.
    EXPECT_NEAR(candleBodyWidth(10), 6.6, 1e-12);
    EXPECT_NEAR(barTickLength(10), 3.2, 1e-12);
    EXPECT_EQ(candleBodyWidth(1), 1);
    EXPECT_EQ(barTickLength(1), 2);
    EXPECT_EQ(candleBodyWidth(0.5), 1);
}

TEST(SeriesPainterTest, HollowRisingCandlesAndOutlines)
{
    ChartLayout layout = test::handLayout(3, 90, 110);
    auto list = std::make_shared<std::vector<Candle>>(*layout.candles);
    (*list)[1].c = (*list)[1].o;      // a doji counts as rising
    (*list)[2].c = (*list)[2].o - 1; // falling
    layout.candles = list;
    ChartStyle style;
    style.candleHollowUp = true;
    PaintRecorder recorder;
    QPainter painter(&recorder);
    drawCandles(painter, layout, style, Qt::black);
    painter.end();
    const auto rects = recorder.only(PaintOp::Kind::rect);
    // Two hollow bodies filled with the background and outlined at width 1; one falling body, no outline
    // (its wick and body colours are equal).
    int hollowFills = 0, outlines = 0, falling = 0;
    // Hollow bodies are filled with the background colour passed to drawCandles, and outlines are
    // strokes with no brush.
    for (const PaintOp& op : rects) {
        if (!op.stroked() && op.fill() == QColor(Qt::black))
            ++hollowFills;
        if (op.stroked() && op.brush.style() == Qt::NoBrush) {
            ++outlines;
            EXPECT_EQ(op.pen.widthF(), 1);
            EXPECT_EQ(op.pen.color(), QColor(0x16, 0xB8, 0x77));
        }
        if (!op.stroked() && op.fill() == QColor(0xF0, 0x47, 0x5A))
            ++falling;
    }
    EXPECT_EQ(hollowFills, 2);
    EXPECT_EQ(outlines, 2);
    EXPECT_EQ(falling, 1);
    // The doji's body is one point high.
    EXPECT_NEAR(rects[1].bounds.height(), 1, 1e-9);
}

TEST(SeriesPainterTest, DifferentWickColourOutlinesFilledBodies)
{
    const ChartLayout layout = test::handLayout(2, 90, 110);
    ChartStyle style;
    // A rising wick colour that differs from the body makes both rising candles of this layout
    // outline their filled bodies in the wick colour.
    style.candleUpWick = 0xFFFFFF;
    PaintRecorder recorder;
    QPainter painter(&recorder);
    drawCandles(painter, layout, style, Qt::black);
    painter.end();
    int outlines = 0;
    for (const PaintOp& op : recorder.only(PaintOp::Kind::rect))
        if (op.stroked()) {
            ++outlines;
            EXPECT_NEAR(op.pen.widthF(), 0.8, 1e-9);
            EXPECT_EQ(op.pen.color(), QColor(Qt::white));
        }
    EXPECT_EQ(outlines, 2);
}

TEST(SeriesPainterTest, HeikinAshiOfTheFirstCandleUsesItsOwnOpenAndClose)
{
    // With a single candle: close = (2 + 4 + 1 + 3) / 4 = 2.5 and open = (2 + 3) / 2 = 2.5. High
    // and low stay 4 and 1, since neither 2.5 exceeds them.
    const HeikinAshi ha = heikinAshi({{.t = 0, .o = 2, .h = 4, .l = 1, .c = 3, .v = std::nullopt}});
    EXPECT_EQ(ha.close[0], 2.5);
    EXPECT_EQ(ha.open[0], 2.5);
    EXPECT_EQ(ha.high[0], 4);
    EXPECT_EQ(ha.low[0], 1);
}

// One bid/ask case and the painting it should produce.
struct QuoteRow {
    const char* name;
    double bid, ask;
    bool marketOpen;
    int boxes;           // price and countdown boxes drawn
    double askBoxOffset; // ask box centre minus the bid's y; NaN: on the ask's own y
};

// Cases: a 10-point or crossed spread moves the ask box to 17 above the bid's y; an ask above the
// range loses its box; a bid below it loses its box and countdown; a closed market has no
// countdown box.
TEST(QuotePainterTest, LinesBoxesAndCountdownByRange)
{
    // Range 0…580 on a 580-point plot: one price unit is one point.
    const QuoteRow rows[] = {
        {"both inside, 20 apart", 300, 320, true, 3, std::nan("")},
        {"both inside, 10 apart", 300, 310, true, 3, -17},
        {"crossed", 300, 290, true, 3, -17},
        {"ask above the range", 300, 700, true, 2, std::nan("")},
        {"bid below the range", -5, 300, true, 1, std::nan("")},
        {"market closed", 300, 320, false, 2, std::nan("")},
    };
    ChartLayout layout = test::handLayout(3, 0, 580);
    for (const QuoteRow& row : rows) {
        SCOPED_TRACE(row.name);
        PaintRecorder recorder;
        QPainter painter(&recorder);
        drawBidAsk(painter, layout,
                   {.bid = row.bid,
                    .ask = row.ask,
                    .bidColor = QColor(255, 0, 0),
                    .askColor = painterColors.accent,
                    .digits = 1,
                    .countdown = row.marketOpen ? std::optional<QString>("00:42") : std::nullopt});
        painter.end();
        const auto boxes = recorder.only(PaintOp::Kind::path);
        EXPECT_EQ(int(boxes.size()), row.boxes);
        const PaintOp* askText = recorder.findText(QString::number(row.ask, 'f', 1));
        // Checked only while the ask lies in the range and its text is drawn; then the first path
        // is the ask box.
        if (row.ask <= 580 && askText) {
            const double centre = boxes.front().bounds.center().y();
            const double expected = std::isnan(row.askBoxOffset) ? layout.y(row.ask) : layout.y(row.bid) - 17;
            EXPECT_NEAR(centre, expected, 0.5);
        }
        const bool countdown = recorder.findText("00:42") != nullptr;
        // The countdown appears only with the market open and the bid not below the range (-5 is
        // below 0).
        EXPECT_EQ(countdown, row.marketOpen && row.bid >= 0);
        for (const PaintOp& line : recorder.only(PaintOp::Kind::line)) {
            EXPECT_EQ(line.pen.dashPattern(), (QList<qreal>{2, 3}));
            EXPECT_NEAR(line.pen.color().alphaF(), 0.9, 0.01);
        }
        if (row.bid >= 0 && row.bid <= 580) { // the bid box in the style's red
            // The bid box is the last path, or the one before last when the countdown box follows
            // it.
            EXPECT_EQ(boxes[boxes.size() - (countdown ? 2 : 1)].fill(), QColor(255, 0, 0));
        }
    }
}

TEST(CrosshairPainterTest, LabelsStayInsideThePlot)
{
    // The time label is 78 wide: centred at 300 its left edge is 261, and it is clamped to 0…522
    // so it stays within 600.
    EXPECT_EQ(crosshairTimeLabelLeft(4, 600), 0);
    EXPECT_EQ(crosshairTimeLabelLeft(590, 600), 522);
    EXPECT_EQ(crosshairTimeLabelLeft(300, 600), 261);
    const ChartLayout layout = test::handLayout(10, 0, 100);
    {
        PaintRecorder recorder;
        QPainter painter(&recorder);
        // Index 10 equals the bar count of 10, so nothing is drawn.
        drawCrosshair(painter, layout, {.index = 10, .price = 50}, 2, Timeframe::m1, painterColors);
        painter.end();
        EXPECT_TRUE(recorder.ops.empty());
    }
    PaintRecorder recorder;
    QPainter painter(&recorder);
    drawCrosshair(painter, layout, {.index = 2, .price = 50}, 2, Timeframe::m1, painterColors);
    painter.end();
    const auto boxes = recorder.only(PaintOp::Kind::path);
    ASSERT_EQ(boxes.size(), 2u);
    // The price box starts 2 points right of 942, the plot's right edge in this layout, is 55 wide
    // and is centred on the price. The time box sits 1 point inside the 20-point band at the
    // bottom and is 18 high.
    EXPECT_NEAR(boxes[0].bounds.left(), 942 + 2, 0.01);
    EXPECT_NEAR(boxes[0].bounds.width(), 55, 0.01);
    EXPECT_NEAR(boxes[0].bounds.center().y(), layout.y(50), 0.01);
    EXPECT_NEAR(boxes[1].bounds.top(), 600 - 20 + 1, 0.01);
    EXPECT_NEAR(boxes[1].bounds.height(), 18, 0.01);
    // The price carries the 2 digits passed to drawCrosshair.
    EXPECT_NE(recorder.findText("50.00"), nullptr);
    EXPECT_NE(recorder.findText("03 Mar 00:02"), nullptr);
    for (const PaintOp& line : recorder.only(PaintOp::Kind::line))
        EXPECT_EQ(line.pen.dashPattern(), (QList<qreal>{3, 3}));
}

} // namespace
} // namespace velmo::chart

namespace {

// A widget that paints what it is given, on the painter its window gives it.
class PaintedBy : public QWidget {
public:
    // Keeps the paint callback, which paintEvent calls with the widget's own painter.
    explicit PaintedBy(QWidget* parent, std::function<void(QPainter&)> paint)
        : QWidget(parent), m_paint(std::move(paint))
    {
    }

protected:
    // The painter here maps through the widget's position in its window, which the offset cases
    // rely on.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    // Drawing code supplied by the test, called on every paint event.
    std::function<void(QPainter&)> m_paint;
};

} // namespace

// A vertical or horizontal line filled as its rectangle shows what the raster
// engine's stroke of it shows, wherever it falls between pixels, on images
// of any density and on a widget away from its window's corner, whose
// painter maps through the widget's offset in the window too.
TEST(PaintKitTest, AStraightLineFillsWhatDrawLineStrokes)
{
    // Each case is a line, its pen width and its cap. The clip rect (3, 3, 88, 70) cuts the ones
    // marked as cut.
    const struct {
        const char* name;
        QLineF line;
        qreal width;
        Qt::PenCapStyle cap;
    } cases[] = {
        {"vertical between pixels", {20.3, 4, 20.3, 70}, 1.6, Qt::FlatCap},
        {"vertical on a pixel", {30, 0, 30, 80}, 2, Qt::FlatCap},
        {"vertical thinner than a pixel", {40.6, 10.25, 40.6, 60.5}, 0.8, Qt::FlatCap},
        {"vertical, square ends", {50.5, 10.4, 50.5, 40.7}, 3, Qt::SquareCap},
        {"vertical, cut by the clip", {64.5, 2, 64.5, 78}, 1, Qt::FlatCap},
        {"horizontal between pixels", {5, 33.7, 90, 33.7}, 1.6, Qt::FlatCap},
        {"horizontal, drawn right to left", {88.2, 12.1, 7.9, 12.1}, 2.5, Qt::SquareCap},
        {"horizontal, cut by the clip", {0, 71.5, 100, 71.5}, 1, Qt::FlatCap},
    };
    const QSize size(100, 80);
    for (const auto& c : cases)
        for (const qreal ratio : {1.0, 1.5, 2.0})
            for (const QPoint offset : {QPoint(0, 0), QPoint(200, 90), QPoint(37, 23)}) {
                SCOPED_TRACE(testing::Message() << c.name << " at " << ratio << ", offset " << offset.x() << ","
                                                << offset.y());
                const auto draw = [&](QPainter& painter, bool straight) {
                    painter.setRenderHint(QPainter::Antialiasing);
                    // A fractional translation and a clip, identical for both drawings, put the
                    // line between pixels and test clipping.
                    painter.translate(0.25, -0.5);
                    painter.setClipRect(QRectF(3, 3, 88, 70));
                    painter.setPen(QPen(QColor(30, 120, 240, 200), c.width, Qt::SolidLine, c.cap, Qt::MiterJoin));
                    if (straight)
                        velmo::chart::detail::strokeStraightLine(painter, c.line);
                    else
                        painter.drawLine(c.line);
                };
                // An image of the line alone, or a window with the line's widget at `offset`.
                const auto paint = [&](bool straight) {
                    // Large enough to hold the window with the widget placed at the offset.
                    QImage image((size + QSize(offset.x(), offset.y())) * ratio, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(ratio);
                    image.fill(Qt::transparent);
                    if (offset.isNull()) {
                        QPainter painter(&image);
                        draw(painter, straight);
                        return image;
                    }
                    QWidget window;
                    window.resize(image.deviceIndependentSize().toSize());
                    // Parented to the window, so it is deleted together with the window.
                    auto* widget = new PaintedBy(&window, [&](QPainter& painter) { draw(painter, straight); });
                    widget->setGeometry(QRect(offset, size));
                    // DrawChildren without DrawWindowBackground leaves the image transparent
                    // except for the widget's line.
                    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                    return image;
                };
                const QImage stroked = paint(false);
                QImage blank(stroked.size(), stroked.format());
                blank.fill(Qt::transparent);
                // Guards against a reference that painted nothing, which would make the comparison
                // pass trivially.
                ASSERT_GT(velmo::test::pixelsOff(stroked, blank), 0);
                // Within a few shades: the engine samples its coverage on a grid.
                EXPECT_LE(velmo::test::shadesOff(paint(true), stroked), 8);
            }
}
