/*
 * Draws the dashed ask and bid lines across the main plot and their 16-px price boxes in the right
 * pad, each only while its price lies within the visible lo..hi; the countdown box hangs just
 * below the bid box and is drawn only with it.
 */
#include "chart/render/QuotePainter.h"

#include "chart/render/detail/PaintKit.h"
#include "core/Fmt.h"

#include <QPainter>

namespace velmo::chart {

using namespace detail;

// With yAsk 200 and yBid 210 the gap is 10 < 17, so the ask box centres at 193; it then ends at
// 201, just above the bid box, which starts at 202. An ask below the bid on screen gives a
// negative gap and is lifted the same way.
double askBoxCentre(double yAsk, double yBid) { return yBid - yAsk < 17 ? yBid - 17 : yAsk; }

void drawBidAsk(QPainter& painter, const ChartLayout& layout, const QuoteItem& quote)
{
    const double w = layout.mainRect.width();
    const double boxW = layout.rightPad - 3;
    const double yBid = layout.y(quote.bid);
    const double yAsk = layout.y(quote.ask);
    if (layout.lo <= quote.ask && quote.ask <= layout.hi) {
        painter.setPen(strokePen(faded(quote.askColor, 0.9), 1, {2, 3}));
        painter.drawLine(QPointF(0, yAsk), QPointF(w, yAsk));
        const double centre = askBoxCentre(yAsk, yBid);
        drawBox(painter, QRectF(w + 2, centre - 8, boxW, 16), 4, quote.askColor, Fmt::price(quote.ask, quote.digits),
                TextStyle::priceBox, Qt::white);
    }
    // When the bid is off scale the function returns here, so the countdown is hidden as well.
    if (!(layout.lo <= quote.bid && quote.bid <= layout.hi))
        return;
    painter.setPen(strokePen(faded(quote.bidColor, 0.9), 1, {2, 3}));
    painter.drawLine(QPointF(0, yBid), QPointF(w, yBid));
    drawBox(painter, QRectF(w + 2, yBid - 8, boxW, 16), 4, quote.bidColor, Fmt::price(quote.bid, quote.digits),
            TextStyle::priceBox, Qt::white);
    if (quote.countdown)
        drawBox(painter, QRectF(w + 2, yBid + 9, boxW, 14), 4, faded(quote.bidColor, 0.8), *quote.countdown,
                TextStyle::countdown, Qt::white);
}

} // namespace velmo::chart
