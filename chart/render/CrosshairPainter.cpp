/*
 * Paints the crosshair: dashed lines through the pointed bar and price, then accent boxes on both
 * axes holding the price and the bar's time.
 */
#include "chart/render/CrosshairPainter.h"

#include "chart/render/ChartText.h"
#include "chart/render/detail/PaintKit.h"
#include "core/Fmt.h"

#include <QPainter>

namespace velmo::chart {

using namespace detail;

// Centres the 78-point label on x, then clamps it: in a 500-wide plot, x 20 gives 0 and x 480
// gives 422.
double crosshairTimeLabelLeft(double x, double plotWidth) { return std::min(plotWidth - 78, std::max(x - 39, 0.0)); }

void drawCrosshair(QPainter& painter, const ChartLayout& layout, const CrosshairInfo& crosshair, std::int64_t digits,
                   Timeframe tf, const ChartColors& colors)
{
    const int i = crosshair.index;
    // The bound on the candle count also keeps the index into layout.candles below in range.
    if (i < layout.start || i >= layout.end || i >= int(layout.candles->size()))
        return;
    const double x = layout.x(i);
    const double y = layout.y(crosshair.price);
    const double plotW = layout.mainRect.width();
    painter.setPen(strokePen(faded(colors.chartAxisText, 0.75), 1, {3, 3}));
    painter.drawLine(QPointF(x, 0), QPointF(x, layout.mainRect.height()));
    painter.drawLine(QPointF(0, y), QPointF(plotW, y));

    // The price box sits in the right padding, 16 points tall and centred on y.
    drawBox(painter, QRectF(plotW + 2, y - 8, layout.rightPad - 3, 16), 4, colors.accent,
            Fmt::price(crosshair.price, digits), TextStyle::priceBox, Qt::white);
    const QRectF timeBox(crosshairTimeLabelLeft(x, plotW), layout.size.height() - layout.timeAxisH + 1, 78,
                         layout.timeAxisH - 2);
    drawBox(painter, timeBox, 4, colors.accent, axisTimeText((*layout.candles)[std::size_t(i)].t, tf),
            TextStyle::timeLabel, Qt::white);
}

} // namespace velmo::chart
