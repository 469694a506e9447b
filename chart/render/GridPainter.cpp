/*
 * Paints the chart's ground: a background that fades in from the top, dotted price and time grid
 * lines with their axis labels, the plot's right and bottom dividers, the instrument caption, an
 * edge fade applied as a mask, and indicator series lines. drawGrid paints the price lines, then
 * the time lines, then the dividers, so the dividers lie over the grid. strokeSeries collects runs
 * of finite readings, starts a new run at each gap, and strokes all runs as one path. When the
 * painter has a clip, it first narrows the bar range to what can reach that clip.
 */
#include "chart/render/GridPainter.h"

#include "chart/render/ChartText.h"
#include "chart/render/detail/PaintKit.h"
#include "core/Fmt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

#include <cmath>

namespace velmo::chart {

using namespace detail;

void drawBackground(QPainter& painter, QSizeF size, const QColor& chartBg)
{
    // The gradient runs from y 0 to 64; below 64 Qt's default pad spread keeps filling with
    // chartBg.
    QLinearGradient fill(0, 0, 0, 64);
    fill.setColorAt(0, Qt::transparent);
    fill.setColorAt(1, chartBg);
    painter.fillRect(QRectF(QPointF(0, 0), size), fill);
}

namespace {

void drawPriceLines(QPainter& painter, const ChartLayout& layout, const GridItem& grid, const ChartColors& colors)
{
    const double step = gridStep(layout.hi - layout.lo);
    // A zero, negative or NaN step would never advance the loop, so nothing is drawn.
    if (!(step > 0) || !std::isfinite(step))
        return;
    const double plotW = layout.mainRect.width();
    // A range far wider than its step (never from real prices) would loop for ever.
    const double first = std::ceil(layout.lo / step) * step;
    if (!std::isfinite(first) || (layout.hi - first) / step > 1000)
        return;
    for (int k = 0;; ++k) {
        const double p = first + k * step;
        if (p > layout.hi)
            break;
        const double y = layout.y(p);
        // One alpha fades both the grid line and its label, so the two fade together.
        const double a = gridFade(y);
        if (grid.showGrid) {
            painter.setPen(strokePen(faded(grid.gridColor, a), 1, {1, 4}));
            painter.drawLine(QPointF(0, y), QPointF(plotW, y));
        }
        // The label is drawn even when the grid is hidden, left-aligned 5 points into the price
        // axis.
        drawLeading(painter, Fmt::price(p, grid.digits), QPointF(plotW + 5, y), TextStyle::axisPrice,
                    faded(colors.chartAxisText, a));
    }
}

void drawTimeLines(QPainter& painter, const ChartLayout& layout, const GridItem& grid, const ChartColors& colors)
{
    const int step = timeLabelStep(layout.end - layout.start);
    // Time labels sit 9 points below the top of the time axis, one every `step` bars counted from
    // layout.start.
    const double labelY = layout.size.height() - layout.timeAxisH + 9;
    const QPen pen = strokePen(grid.gridColor, 1, {1, 4});
    for (int i = layout.start; i < layout.end; i += step) {
        const double x = layout.x(i);
        if (grid.showGrid) {
            painter.setPen(pen);
            painter.drawLine(QPointF(x, 0), QPointF(x, layout.mainRect.height()));
        }
        drawCentred(painter, axisTimeText((*layout.candles)[std::size_t(i)].t, grid.tf), QPointF(x, labelY),
                    TextStyle::axisTime, colors.chartAxisText);
    }
}

} // namespace

void drawGrid(QPainter& painter, const ChartLayout& layout, const GridItem& grid, const ChartColors& colors)
{
    drawPriceLines(painter, layout, grid, colors);
    drawTimeLines(painter, layout, grid, colors);

    const double plotW = layout.mainRect.width();
    // The dividers reach the bottom of the last lower pane, or the main plot's bottom when there
    // is none.
    const double bottom = layout.lowerRects.empty() ? layout.mainRect.height() : layout.lowerRects.back().bottom();
    QLinearGradient fade(plotW, 0, plotW, 84);
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(1, colors.chartDivider);
    QPen divider = strokePen(colors.chartDivider, 1);
    // Only the right divider gets the gradient brush, clear at the top and full colour from 84
    // points down; the bottom divider is solid.
    divider.setBrush(fade);
    painter.setPen(divider);
    painter.drawLine(QPointF(plotW, 0), QPointF(plotW, bottom));
    painter.setPen(strokePen(colors.chartDivider, 1));
    painter.drawLine(QPointF(0, bottom), QPointF(plotW, bottom));
}

void drawSymbolOverlay(QPainter& painter, const QString& symbol, Timeframe tf, const QString& name,
                       const ChartColors& colors)
{
    drawLeading(painter, captionText(symbol, tf), QPointF(12, 18), TextStyle::caption, colors.textPrimary);
    if (!name.isEmpty() && name != symbol)
        drawLeading(painter, name, QPointF(12, 34), TextStyle::captionName, faded(colors.chartAxisText, 0.9));
}

void applyEdgeFade(QPainter& painter, const QRectF& rect)
{
    // An empty or NaN-sized rect leaves the device untouched.
    if (!(rect.height() > 0) || !(rect.width() > 0))
        return;
    // E.g. height 200 gives bands of 12 and 20 points, so the gradient stops fall at 0.06 and 0.9.
    const double top = std::min(0.06 * rect.height(), 18.0);
    const double bottom = std::min(0.1 * rect.height(), 26.0);
    QLinearGradient mask(rect.center().x(), rect.top(), rect.center().x(), rect.bottom());
    mask.setColorAt(0, Qt::transparent);
    mask.setColorAt(top / rect.height(), Qt::black);
    mask.setColorAt(1 - bottom / rect.height(), Qt::black);
    mask.setColorAt(1, Qt::transparent);
    painter.save();
    // Destination-in keeps each pixel scaled by the mask's alpha: transparent ends clear it, black
    // keeps it.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // Only the two bands change anything; the middle keeps its pixels.
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), top), mask);
    painter.fillRect(QRectF(rect.left(), rect.bottom() - bottom, rect.width(), bottom), mask);
    painter.restore();
}

void strokeSeries(QPainter& painter, const ChartLayout& layout, const TA::Series& series, const QColor& color,
                  qreal width)
{
    QPainterPath path;
    QVarLengthArray<QPointF, 1024> run;
    auto flush = [&] {
        addLine(path, run.data(), run.size(), layout.mainRect);
        run.clear();
    };
    const QPen pen = strokePen(color, width);
    // Under a clip (a repaint of a few columns) only the bars whose stroke
    // can reach it, and one more each side: the strips that stroke the path
    // take the same points as from the whole line.
    int first = layout.start, end = std::min<int>(layout.end, int(series.size()));
    if (painter.hasClipping() && layout.slot > 0) {
        const QRectF clip = painter.clipBoundingRect();
        // How far a stroke's joins can spread from a point, plus one bar slot.
        const double reach = (pen.miterLimit() + 1) * width + 4 + layout.slot;
        // E.g. clip left 300, x(0) 0, reach 20 and slot 10 give floor(28) - 1 = 27; a clip right
        // of 400 gives end ceil(42) + 2 = 44.
        first = std::max(first, int(std::floor((clip.left() - reach - layout.x(0)) / layout.slot)) - 1);
        end = std::min(end, int(std::ceil((clip.right() + reach - layout.x(0)) / layout.slot)) + 2);
    }
    for (int i = first; i < end; ++i) {
        const TA::Reading v = series[std::size_t(i)];
        // A missing or non-finite reading ends the current run, so the line breaks there and does
        // not bridge the gap.
        if (v && std::isfinite(*v))
            run.append(QPointF(layout.x(i), layout.y(*v)));
        else
            flush();
    }
    // Adds the last run, which no gap has closed.
    flush();
    strokeLinePath(painter, path, pen);
}

} // namespace velmo::chart
