/*
 * Decides what one click selects by testing, in a fixed order, the chart symbol's position lines,
 * then pending-order lines, then untriggered alert lines, and only then the drawings. The first
 * hit returns at once, so where an order line and a position line are both within reach, the
 * position wins.
 */
#include "chart/ui/ChartSelectionRules.h"

#include "chart/layout/DrawingHitTest.h"

#include <algorithm>
#include <cmath>

namespace velmo::chart {

bool lineWithin(const ChartLayout& layout, double price, QPointF at, double reach)
{
    // Only heights are compared, so the pointer's x plays no part. The test is strict: with reach
    // 12, a line at y 100 takes a click at y 111.9 but not one at y 112.
    return std::abs(at.y() - layout.y(price)) < reach;
}

ClickSelection clickSelection(QPointF at, const ChartLayout& layout, const ChartItems& items)
{
    const auto near = [&](double price, double reach) { return lineWithin(layout, price, at, reach); };
    for (const Position& p : items.positions) {
        if (p.symbol != items.symbol)
            continue;
        bool hit = near(p.openPrice, positionLineReach) || (p.sl && near(*p.sl, positionLineReach)) ||
                   (p.tp && near(*p.tp, positionLineReach));
        if (!hit && p.tps)
            hit = std::any_of(p.tps->begin(), p.tps->end(),
                              [&](const TpLevel& l) { return near(l.price, positionLineReach); });
        if (hit)
            return {.positionID = p.id};
    }
    for (const PendingOrder& o : items.pending) {
        if (o.symbol == items.symbol && near(o.price, orderLineReach))
            return {.pendingID = o.id};
    }
    for (const Alert& a : items.alerts) {
        if (a.symbol == items.symbol && !a.triggeredAt && near(a.price, alertLineReach))
            return {.alertID = a.id};
    }
    // Without a drawings list the click selects nothing; otherwise the drawing id is whatever
    // hitTest returns.
    if (!items.drawings)
        return {};
    return {.drawingID = hitTest(at, layout, *items.drawings, items.tfMinutes)};
}

} // namespace velmo::chart
