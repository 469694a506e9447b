#pragma once
// The live bid and ask: dashed lines across the plot, price boxes on the
// price axis and, while the market is open, the bar countdown under the bid.
#include "chart/layout/ChartLayout.h"

#include <QColor>
#include <QString>

#include <optional>

class QPainter;

namespace velmo::chart {

struct QuoteItem {
    double bid = 0;
    double ask = 0;
    QColor bidColor; // the style's bid colour, else the accent
    QColor askColor;
    std::int64_t digits = 2;
    std::optional<QString> countdown; // none while the market is closed
};

// Vertical centre of the ask box: kept at least 17 points above the bid's.
double askBoxCentre(double yAsk, double yBid);

void drawBidAsk(QPainter& painter, const ChartLayout& layout, const QuoteItem& quote);

} // namespace velmo::chart
