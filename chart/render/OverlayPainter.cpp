/*
 * Paints indicator overlays over the main price area. drawOverlays tests each optional series in a
 * fixed order and hands it to a stroking or shape routine, so later overlays cover earlier ones.
 * PSAR dots, supertrend segments and the Ichimoku cloud walk bars from layout.start up to
 * layout.end. PSAR and the cloud also skip shapes lying wholly outside the painter's clip columns.
 */
#include "chart/render/OverlayPainter.h"

#include "chart/render/GridPainter.h"
#include "chart/render/detail/PaintKit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <QVarLengthArray>

#include <cmath>
#include <limits>
#include <utility>

namespace velmo::chart {

using namespace detail;

namespace {

const QColor kUp(22, 184, 119);
const QColor kDown(240, 71, 90);
const QColor kBlue(0x2F, 0x6F, 0xEB);
const QColor kRed(0xF6, 0x46, 0x5D);

// True only for an index below the series size whose value is present and finite.
bool has(const TA::Series& s, int i)
{
    return i < int(s.size()) && s[std::size_t(i)] && std::isfinite(*s[std::size_t(i)]);
}

void drawChannel(QPainter& painter, const ChartLayout& layout, const TA::Bands3& channel, const QColor& upper,
                 const QColor& mid, const QColor& lower)
{
    strokeSeries(painter, layout, channel.upper, upper, 1.4);
    strokeSeries(painter, layout, channel.mid, mid, 1.4);
    strokeSeries(painter, layout, channel.lower, lower, 1.4);
}

// The painter's clip across x, in the layout's points: a repaint of a few
// columns leaves out what lies wholly beside it. Everything without a clip.
std::pair<double, double> clipColumns(const QPainter& painter)
{
    // With no clip the bounds are infinite, so no column is ever skipped.
    if (!painter.hasClipping())
        return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    // The bounding rectangle covers any clip shape, so only what lies wholly beside it is left
    // out.
    const QRectF clip = painter.clipBoundingRect();
    return {clip.left(), clip.right()};
}

void drawPsar(QPainter& painter, const ChartLayout& layout, const TA::Series& values, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const auto [left, right] = clipColumns(painter);
    for (int i = layout.start; i < layout.end; ++i) {
        // The 3-point margin covers the dot's 1.5 radius with room to spare.
        if (layout.x(i) + 3 < left || layout.x(i) - 3 > right)
            continue;
        if (has(values, i))
            painter.drawEllipse(QPointF(layout.x(i), layout.y(*values[std::size_t(i)])), 1.5, 1.5);
    }
}

// Segments of one direction each; a direction change starts a new segment
// at the changed bar, leaving a gap of one bar.
void drawSupertrend(QPainter& painter, const ChartLayout& layout, const TA::SuperTrend& st)
{
    // Up to 1024 points stay on the stack before the array moves to the heap.
    QVarLengthArray<QPointF, 1024> run;
    bool up = true;
    // Strokes the current run in the colour of its direction, then empties it for the next.
    auto flush = [&] {
        QPainterPath segment;
        addLine(segment, run.data(), run.size(), layout.mainRect);
        strokeLinePath(painter, segment, strokePen(up ? kUp : kDown, 1.8));
        run.clear();
    };
    for (int i = layout.start; i < layout.end; ++i) {
        if (!has(st.line, i))
            continue;
        // A bar with no direction entry counts as down.
        const bool barUp = i < int(st.up.size()) && st.up[std::size_t(i)];
        // If bars 10–14 are up and bar 15 is down, bars 10–14 are stroked green and 15 starts a
        // red run, leaving 14–15 unstroked. Missing line values are skipped without flushing, so a
        // run bridges them with a straight segment.
        if (!run.isEmpty() && barUp != up)
            flush();
        up = barUp;
        run.append(QPointF(layout.x(i), layout.y(*st.line[std::size_t(i)])));
    }
    // Strokes the last run.
    flush();
}

void drawIchimoku(QPainter& painter, const ChartLayout& layout, const TA::Ichimoku& lines)
{
    // The cloud: one quadrilateral per bar pair, coloured by the right-hand
    // bar. Neighbouring quadrilaterals of one colour whose spans do not cross
    // make one band, filled as one polygon (span A forward, span B back):
    // the same area, one fill instead of one per bar. A twisted pair (the
    // spans cross inside it) is filled on its own.
    painter.setPen(Qt::NoPen);
    // Index 0 when span A is at or above span B, 1 otherwise.
    const QColor fill[2] = {faded(kUp, 0.12), faded(kDown, 0.12)};
    QPolygonF upper, lower;
    int bandColour = 0;
    // Named variables, not a structured binding: clang 14 cannot capture a binding.
    const std::pair<double, double> columns = clipColumns(painter);
    const double left = columns.first, right = columns.second;
    auto flush = [&] {
        // Only a band with at least two points per edge is filled, and only if it reaches within 2
        // points of the clip columns. Reversing lower closes the outline: span A left to right,
        // then span B right to left.
        if (upper.size() > 1 && upper.last().x() + 2 >= left && upper.first().x() - 2 <= right) {
            std::reverse(lower.begin(), lower.end());
            painter.setBrush(fill[bandColour]);
            painter.drawPolygon(upper + lower);
        }
        upper.clear();
        lower.clear();
    };
    for (int j = layout.start + 1; j < layout.end; ++j) {
        // A missing span value at either bar ends the band, leaving a hole in the cloud.
        if (!has(lines.spanA, j - 1) || !has(lines.spanA, j) || !has(lines.spanB, j - 1) || !has(lines.spanB, j)) {
            flush();
            continue;
        }
        const double a0 = *lines.spanA[std::size_t(j - 1)], a1 = *lines.spanA[std::size_t(j)];
        const double b0 = *lines.spanB[std::size_t(j - 1)], b1 = *lines.spanB[std::size_t(j)];
        const int colour = a1 >= b1 ? 0 : 1;
        const double x0 = layout.x(j - 1), x1 = layout.x(j);
        const QPointF pa0(x0, layout.y(a0)), pa1(x1, layout.y(a1)), pb0(x0, layout.y(b0)), pb1(x1, layout.y(b1));
        // The spans cross within the pair. With a0=10, b0=9, a1=8 and b1=9, the open band ends and
        // this quadrilateral is filled alone in bar j's colour (down). Its corners are listed in
        // band order, so the fill follows the crossing.
        if ((a0 >= b0) != (a1 >= b1)) {
            flush();
            if (x1 + 2 < left || x0 - 2 > right)
                continue;
            painter.setBrush(fill[colour]);
            const QPointF quad[4] = {pa0, pa1, pb1, pb0};
            painter.drawPolygon(quad, 4);
            continue;
        }
        // A colour change, or no open band, starts a new band seeded with the left-hand points.
        if (colour != bandColour || upper.isEmpty()) {
            flush();
            bandColour = colour;
            upper << pa0;
            lower << pb0;
        }
        upper << pa1;
        lower << pb1;
    }
    flush();
    // The lines are stroked after the cloud so they sit on top of it.
    strokeSeries(painter, layout, lines.tenkan, kBlue, 1.4);
    strokeSeries(painter, layout, lines.kijun, kRed, 1.4);
    strokeSeries(painter, layout, lines.spanA, faded(kUp, 0.5), 1.4);
    strokeSeries(painter, layout, lines.spanB, faded(kDown, 0.5), 1.4);
}

} // namespace

void drawOverlays(QPainter& painter, const ChartLayout& layout, const OverlaySeries& series,
                  const OverlayColors& colors)
{
    if (const TA::Bands* bb = series.bollinger) {
        strokeSeries(painter, layout, bb->upper, faded(colors.bollinger, 0.55), 1.4);
        strokeSeries(painter, layout, bb->mid, faded(colors.bollinger, 0.35), 1.4);
        strokeSeries(painter, layout, bb->lower, faded(colors.bollinger, 0.55), 1.4);
    }
    if (series.sma)
        strokeSeries(painter, layout, *series.sma, colors.sma, 1.4);
    if (series.ema)
        strokeSeries(painter, layout, *series.ema, colors.ema, 1.4);
    if (series.psar)
        drawPsar(painter, layout, *series.psar, colors.psar);
    // Donchian's lower edge takes the fixed red rather than the Donchian colour.
    if (series.donchian)
        drawChannel(painter, layout, *series.donchian, faded(colors.donchian, 0.7), faded(colors.donchian, 0.4),
                    faded(kRed, 0.7));
    if (series.envelopes)
        drawChannel(painter, layout, *series.envelopes, faded(colors.envelopes, 0.7), faded(colors.envelopes, 0.4),
                    faded(colors.envelopes, 0.7));
    if (series.keltner)
        drawChannel(painter, layout, *series.keltner, faded(colors.keltner, 0.7), faded(colors.keltner, 0.4),
                    faded(colors.keltner, 0.7));
    if (series.supertrend)
        drawSupertrend(painter, layout, *series.supertrend);
    if (series.ichimoku)
        drawIchimoku(painter, layout, *series.ichimoku);
}

} // namespace velmo::chart
