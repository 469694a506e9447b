/*
 * Paints the price series over the visible bars as candlesticks, Heikin-Ashi candles, OHLC bars,
 * or a close line with an optional gradient area. The bar styles sort each bar's shapes into
 * rising and falling batches, over only the bars barsInClip finds within the painter's clip, then
 * draw each batch with one call, colours taken from the style's hex strings. The line styles join
 * every visible close and stroke it through addLine and strokeLinePath, which leave out segments
 * lying wholly beyond the price area.
 */
#include "chart/render/SeriesPainter.h"

#include "chart/render/detail/PaintKit.h"
#include "design/Palette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmo::chart {

using namespace detail;

namespace {

// Bars are drawn in two colour batches (rising, falling): one call per kind
// of shape and colour instead of one per bar. Neighbouring bars do not
// overlap, so the picture is the one drawn bar by bar.
template <typename T>
using Batch = QVarLengthArray<T, 1024>;

struct CandleShape {
    double open, high, low, close;
};

// Spans the lower of the two y values to the other, at least 1 high, so a bar with open equal to
// close still shows a 1-point body.
QRectF bodyRect(const ChartLayout& layout, int i, double open, double close, double bw)
{
    const double yo = layout.y(open), yc = layout.y(close);
    return {layout.x(i) - bw / 2, std::min(yo, yc), bw, std::max(std::abs(yo - yc), 1.0)};
}

void strokeLines(QPainter& painter, const Batch<QLineF>& lines, const QPen& pen)
{
    if (lines.isEmpty())
        return;
    painter.setPen(pen);
    painter.drawLines(lines.data(), int(lines.size()));
}

void fillRects(QPainter& painter, const Batch<QRectF>& rects, const QColor& color)
{
    if (rects.isEmpty())
        return;
    // No pen, so the rectangles are filled only and not widened by an outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRects(rects.data(), int(rects.size()));
}

void outlineRects(QPainter& painter, const Batch<QRectF>& rects, const QPen& pen)
{
    if (rects.isEmpty())
        return;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRects(rects.data(), int(rects.size()));
}

// The bars [first, last) whose shapes can reach the painter's clip across x,
// all of them without a clip: a repaint of a few columns builds only those
// (the others would be clipped away whole).
std::pair<int, int> barsInClip(const QPainter& painter, const ChartLayout& layout, int end)
{
    // The whole range when there is no clip, when slot is not positive (it is divided by below) or
    // when there are no bars.
    if (!painter.hasClipping() || !(layout.slot > 0) || layout.start >= end)
        return {layout.start, end};
    const QRectF clip = painter.clipBoundingRect();
    const auto bar = [&](double x) {
        // With start 100, mainRect left 0 and slot 8, a clip left of 40 gives index 105, so the
        // range starts at 103.
        const double index = layout.start + (x - layout.mainRect.left()) / layout.slot;
        // A non-finite index falls back to start; each index is held within [start, end].
        return std::isfinite(index) ? std::clamp(index, double(layout.start), double(end)) : double(layout.start);
    };
    // Two bars of room for the widest body, tick and pen.
    return {int(std::max(std::floor(bar(clip.left())) - 2, double(layout.start))),
            int(std::min(std::ceil(bar(clip.right())) + 2, double(end)))};
}

} // namespace

// A slot of 10 gives 6.6; a slot of 1 gives the floor of 1.
double candleBodyWidth(double slot) { return std::max(0.66 * slot, 1.0); }
// A slot of 10 gives 3.2; a slot of 5 gives the floor of 2.
double barTickLength(double slot) { return std::max(0.32 * slot, 2.0); }

void drawCandles(QPainter& painter, const ChartLayout& layout, const ChartStyle& style, const QColor& chartBg)
{
    if (layout.start >= layout.end)
        return;
    const std::vector<Candle>& candles = *layout.candles;
    const double bw = candleBodyWidth(layout.slot);
    // [0] rising, [1] falling.
    Batch<QLineF> wicks[2];
    Batch<QRectF> bodies[2];
    Batch<QRectF> hollow;
    const auto [first, last] = barsInClip(painter, layout, layout.end);
    for (int i = first; i < last; ++i) {
        const Candle& c = candles[std::size_t(i)];
        // A close equal to the open counts as rising.
        const int kind = c.c >= c.o ? 0 : 1;
        const double x = layout.x(i);
        wicks[kind].append(QLineF(x, layout.y(c.h), x, layout.y(c.l)));
        const QRectF body = bodyRect(layout, i, c.o, c.c, bw);
        if (kind == 0 && style.candleHollowUp)
            hollow.append(body);
        else
            bodies[kind].append(body);
    }
    const QColor bodyColor[2] = {VLDesign::colorFromHex(style.candleUpBody), VLDesign::colorFromHex(style.candleDownBody)};
    const QColor wickColor[2] = {VLDesign::colorFromHex(style.candleUpWick), VLDesign::colorFromHex(style.candleDownWick)};
    // Wicks go first so each body covers the part of its wick it spans.
    for (int kind : {0, 1})
        strokeLines(painter, wicks[kind], strokePen(wickColor[kind], 1));
    // Hollow bodies are filled with the chart background, hiding the wick inside, then outlined in
    // the rising wick colour.
    fillRects(painter, hollow, chartBg);
    outlineRects(painter, hollow, strokePen(wickColor[0], 1));
    for (int kind : {0, 1}) {
        fillRects(painter, bodies[kind], bodyColor[kind]);
        // The outline is drawn only when it would show against the fill.
        if (wickColor[kind] != bodyColor[kind])
            outlineRects(painter, bodies[kind], strokePen(wickColor[kind], 0.8));
    }
}

void drawHeikin(QPainter& painter, const ChartLayout& layout, const HeikinAshi& ha, const ChartStyle& style)
{
    // Bounded by the Heikin-Ashi columns' length so they are never read past their end.
    const int end = std::min<int>(layout.end, int(ha.close.size()));
    if (layout.start >= end)
        return;
    const double bw = candleBodyWidth(layout.slot);
    Batch<QLineF> wicks[2];
    Batch<QRectF> bodies[2];
    const auto [first, last] = barsInClip(painter, layout, end);
    for (int i = first; i < last; ++i) {
        const auto k = std::size_t(i);
        const int kind = ha.close[k] >= ha.open[k] ? 0 : 1;
        const double x = layout.x(i);
        wicks[kind].append(QLineF(x, layout.y(ha.high[k]), x, layout.y(ha.low[k])));
        bodies[kind].append(bodyRect(layout, i, ha.open[k], ha.close[k], bw));
    }
    const QColor color[2] = {VLDesign::colorFromHex(style.haUp), VLDesign::colorFromHex(style.haDown)};
    // Wick and body of each kind share one colour; there are no hollow bodies here.
    for (int kind : {0, 1}) {
        strokeLines(painter, wicks[kind], strokePen(color[kind], 1));
        fillRects(painter, bodies[kind], color[kind]);
    }
}

void drawBars(QPainter& painter, const ChartLayout& layout, const ChartStyle& style)
{
    const std::vector<Candle>& candles = *layout.candles;
    const double k = barTickLength(layout.slot);
    Batch<QLineF> lines[2];
    // An empty range yields an empty loop, and strokeLines skips empty batches.
    const auto [first, last] = barsInClip(painter, layout, layout.end);
    for (int i = first; i < last; ++i) {
        const Candle& c = candles[std::size_t(i)];
        const int kind = c.c >= c.o ? 0 : 1;
        const double x = layout.x(i);
        lines[kind].append(QLineF(x, layout.y(c.h), x, layout.y(c.l)));
        // The open tick points left and the close tick right, each at its price's y.
        lines[kind].append(QLineF(x - k, layout.y(c.o), x, layout.y(c.o)));
        lines[kind].append(QLineF(x, layout.y(c.c), x + k, layout.y(c.c)));
    }
    strokeLines(painter, lines[0], strokePen(VLDesign::colorFromHex(style.barUp), 1.4));
    strokeLines(painter, lines[1], strokePen(VLDesign::colorFromHex(style.barDown), 1.4));
}

void drawLineSeries(QPainter& painter, const ChartLayout& layout, const ChartStyle& style, bool filled)
{
    if (layout.start >= layout.end)
        return;
    const std::vector<Candle>& candles = *layout.candles;
    QPolygonF line;
    line.reserve(layout.end - layout.start + 2);
    for (int i = layout.start; i < layout.end; ++i)
        line.append(QPointF(layout.x(i), layout.y(candles[std::size_t(i)].c)));
    const QColor color = VLDesign::colorFromHex(filled ? style.areaColor : style.lineColor);
    if (filled) {
        QPolygonF area = line;
        // The two corners at the main area's bottom close the line into an area under it.
        area.append(QPointF(line.last().x(), layout.mainRect.bottom()));
        area.append(QPointF(line.first().x(), layout.mainRect.bottom()));
        // A vertical gradient from the colour at 0.28 of its alpha at the top to transparent at
        // the bottom.
        QLinearGradient fill(0, layout.mainRect.top(), 0, layout.mainRect.bottom());
        fill.setColorAt(0, faded(color, 0.28));
        fill.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(area);
    }
    QPainterPath path;
    // The line is stroked after the area so it lies on top of it.
    addLine(path, line.constData(), line.size(), layout.mainRect);
    strokeLinePath(painter, path, strokePen(color, 1.8));
}

} // namespace velmo::chart
