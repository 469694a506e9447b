/*
 * Turns a cursor drag on the chart into decisions. startDrag picks a mode from where the drag
 * began; levelPrice, linePrice, movedPoints, handleMoved, panOffset and dragPriceScale give what
 * each move previews; releaseDrag settles what the release does. The functions keep no state
 * between calls, so the caller holds the DragStart and passes its values back into the move and
 * release rules.
 */
#include "chart/ui/ChartDragRules.h"

#include "chart/layout/DrawingHitTest.h"
#include "chart/ui/ChartCommits.h"
#include "chart/ui/ChartContextBars.h"

#include <algorithm>
#include <cmath>

namespace velmo::chart {

namespace {

// An empty kind marks a line pulled out of the entry, and tpIndex is set only for a step of a
// take-profit ladder.
DragStart levelStart(const Position& position, std::optional<ChartViewModel::LevelKind> kind,
                     std::optional<int> tpIndex = std::nullopt)
{
    return {.mode = DragMode::level, .position = position, .levelKind = kind, .tpIndex = tpIndex};
}

// The selected item's lines and the axis strip, or an undecided start.
DragStart startOnLines(QPointF s, const ChartLayout& layout, const ChartItems& items)
{
    const auto near = [&](double price, double reach) { return lineWithin(layout, price, s, reach); };
    if (const auto id = items.selectedPositionID) {
        // Only a selected position of the chart's own symbol can be dragged; one on another symbol
        // falls through to the order and alert checks.
        const auto it = std::find_if(items.positions.begin(), items.positions.end(),
                                     [&](const Position& p) { return p.id == *id && p.symbol == items.symbol; });
        if (it != items.positions.end()) {
            const Position& p = *it;
            // The stop is tested first, so where the stop and a target line overlap, the stop
            // wins.
            if (p.sl && near(*p.sl, dragLineGrab))
                return levelStart(p, ChartViewModel::LevelKind::sl);
            // The ladder is searched only with two or more steps, and its first step near the
            // pointer wins; with fewer, the single tp field below is tested instead.
            if (p.tps && p.tps->size() >= 2) {
                for (std::size_t i = 0; i < p.tps->size(); ++i) {
                    if (near((*p.tps)[i].price, dragLineGrab))
                        return levelStart(p, ChartViewModel::LevelKind::tp, int(i));
                }
            }
            if (p.tp && near(*p.tp, dragLineGrab))
                return levelStart(p, ChartViewModel::LevelKind::tp);
            // The entry gives a new line only while the stop or the target is still missing, and
            // it has the wider grab of 20 pixels.
            if ((!p.sl || !p.tp) && near(p.openPrice, dragEntryGrab))
                return levelStart(p, std::nullopt);
        }
    }
    if (const auto id = items.selectedPendingID) {
        for (const PendingOrder& o : items.pending) {
            if (o.id != *id || o.symbol != items.symbol)
                continue;
            if (near(o.price, dragLineGrab))
                return {.mode = DragMode::pendingMove, .lineDrag = ChartViewModel::AlertDrag{*id, o.price}};
            // Once the selected order is found, a miss ends the search.
            break;
        }
    }
    if (const auto id = items.selectedAlertID) {
        for (const Alert& a : items.alerts) {
            if (a.id != *id || a.symbol != items.symbol)
                continue;
            if (near(a.price, dragLineGrab))
                return {.mode = DragMode::alertMove, .lineDrag = ChartViewModel::AlertDrag{a.id, a.price}};
            break;
        }
    }
    // A press within 6 pixels of the plot's right edge drags the price scale: with a plot 800
    // wide, from x = 794 on.
    if (s.x() >= layout.mainRect.width() - dragAxisStrip)
        return {.mode = DragMode::scaleY};
    return {};
}

} // namespace

// A move of (3, -4) counts as 7, not 5.
double dragDistance(QPointF translation) { return std::abs(translation.x()) + std::abs(translation.y()); }

DragStart startDrag(QPointF start, const ChartLayout& layout, const ChartItems& items)
{
    // Lines and the axis strip come before the drawing, so they win where both are under the
    // pointer.
    DragStart decided = startOnLines(start, layout, items);
    if (decided.mode != DragMode::undecided)
        return decided;
    if (const Drawing* drawing = items.selectedDrawing) {
        for (std::size_t i = 0; i < drawing->points.size(); ++i) {
            const DataPoint& p = drawing->points[i];
            // The timeframe is floored at 1 so a zero value never reaches xForTime.
            const QPointF at(layout.xForTime(p.t, std::max(items.tfMinutes, 1)), layout.y(p.price));
            // Points are tested before the shape, so a press on a point reshapes the drawing
            // rather than moving it; the first point within 18 pixels wins.
            if (std::hypot(at.x() - start.x(), at.y() - start.y()) < dragHandleGrab)
                return {.mode = DragMode::handle, .original = drawing->points, .handleIndex = int(i)};
        }
        if (distance(*drawing, start, layout, items.tfMinutes) <= drawingHitTolerance)
            return {.mode = DragMode::move, .original = drawing->points};
    }
    return {.mode = DragMode::pan};
}

// This is the straight length, unlike dragDistance: (3, 4) gives 5, under 6, so no preview yet.
bool levelDragMoved(QPointF translation) { return std::hypot(translation.x(), translation.y()) > dragLevelMove; }

std::optional<double> levelPrice(double price, int digits, std::optional<double> last)
{
    // A pointer price that rounds to zero, below zero or a non-finite value keeps the last good
    // price, which may itself be empty.
    const double rounded = roundPrice(price, digits);
    if (std::isfinite(rounded) && rounded > 0)
        return price;
    return last;
}

ChartViewModel::LevelKind levelKindFromEntry(const Position& position, double price)
{
    const bool buy = isBuySide(position.side);
    // The entry price itself counts as above, so there a buy gets a target and a sell a stop.
    const bool above = price >= position.openPrice;
    return buy == above ? ChartViewModel::LevelKind::tp : ChartViewModel::LevelKind::sl;
}

std::optional<double> linePrice(double price)
{
    // The negated test also rejects NaN, for which every comparison is false.
    if (!(price > 0) || !std::isfinite(price))
        return std::nullopt;
    return price;
}

std::vector<DataPoint> movedPoints(std::vector<DataPoint> points, DataPoint from, DataPoint to)
{
    for (DataPoint& p : points) {
        // Every point shifts by the same time and price difference, so the drawing keeps its
        // shape.
        p.t += to.t - from.t;
        p.price += to.price - from.price;
    }
    return points;
}

std::vector<DataPoint> handleMoved(std::vector<DataPoint> points, int index, DataPoint to)
{
    // An index out of range leaves the points unchanged.
    if (index >= 0 && std::size_t(index) < points.size())
        points[std::size_t(index)] = to;
    return points;
}

double panOffset(double anchor, double dx, const ChartLayout& layout, double barCount)
{
    const double width = layout.mainRect.width();
    // Pixels per bar, at least 1: a plot 800 wide showing 100 bars gives 8, so a dx of 40 pans 5
    // bars.
    const double slot = std::max(barCount >= 1 ? width / barCount : width, 1.0);
    // With 10 candles or fewer the upper bound is 0 and the offset stays at 0.
    const double upper = std::max(0.0, double(layout.candles->size()) - 10);
    return std::clamp(anchor + dx / slot, 0.0, upper);
}

double dragPriceScale(double startScale, double startY, double y)
{
    // Dragging up 160 pixels multiplies the scale by e (about 2.72) and dragging down 160 divides
    // by it, before the clamp.
    return std::min(std::max(startScale * std::exp((startY - y) / 160), 0.3), 6.0);
}

DragRelease releaseDrag(DragMode mode, double moved, bool previewed)
{
    switch (mode) {
    case DragMode::move:
    // A drawing drag under 8 pixels is a tap.
    case DragMode::handle: return {.drawingTap = moved < dragClickMove};
    case DragMode::level:
    case DragMode::pendingMove:
    case DragMode::alertMove:
        // A line drag commits only past 6 pixels and with a preview; otherwise it falls through to
        // the click test.
        if (moved > dragLevelMove && previewed)
            return {.commit = true};
        break;
    case DragMode::undecided:
    case DragMode::pan:
    case DragMode::scaleY: break;
    }
    // A movement of exactly dragLevelMove neither commits nor clicks.
    const bool click = moved < dragLevelMove;
    // A click on the axis strip still counts as a click, for the double click, but never selects.
    return {.click = click, .select = click && mode != DragMode::scaleY};
}

bool axisDoubleClick(QPointF at, const ChartLayout& layout, double now, double lastTap)
{
    // Within 14 pixels of the plot's right edge and under 0.35 seconds after the previous tap,
    // both times in seconds.
    return at.x() >= layout.mainRect.width() - dragAxisDoubleTap && now - lastTap < axisDoubleTapSeconds;
}

} // namespace velmo::chart
