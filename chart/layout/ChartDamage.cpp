/*
 * Decides which rectangles of the chart a new frame must repaint, or that the whole canvas must be
 * painted. frameDamage first requires the same geometry and candle lists on both frames. It then
 * adds the old and new quote bands when the quote moved, and, when bars changed, the columns from
 * the first changed bar to the right edge plus the lower panes. barChange finds that first bar;
 * quoteBands places the bid and ask boxes.
 */
#include "chart/layout/ChartDamage.h"

#include "chart/layout/ChartLayout.h"

#include <algorithm>

namespace velmo::chart {

namespace {

// Antialiased strokes and rounded boxes reach a little past their nominal edges.
constexpr double kBleed = 2;

// The candle lists are not compared here; frameDamage handles them through barChange.
bool sameGeometry(const ChartLayout& a, const ChartLayout& b)
{
    return a.size == b.size && a.start == b.start && a.end == b.end && a.mainRect == b.mainRect
           && a.lowerRects == b.lowerRects && a.lo == b.lo && a.hi == b.hi && a.rightPad == b.rightPad
           && a.timeAxisH == b.timeAxisH && a.rightGap == b.rightGap && a.slot == b.slot;
}

// The band from y0 to y1 across the whole canvas.
QRectF band(const ChartLayout& layout, double y0, double y1)
{
    return QRectF(0, y0 - kBleed, layout.size.width(), y1 - y0 + 2 * kBleed);
}

} // namespace

std::optional<BarChange> barChange(const CandleList& before, const CandleList& after)
{
    if (!before || !after || before->size() != after->size())
        return std::nullopt;
    // The same shared list on both sides means no bar changed, so first is the size.
    if (before == after)
        return BarChange{before->size(), true};
    const std::vector<Candle>& old = *before;
    const std::vector<Candle>& now = *after;
    // Example: two lists of 100 bars whose first 98 match give first 98; then only bars 98 and 99
    // are checked for a kept start time.
    BarChange change{std::size_t(std::mismatch(old.begin(), old.end(), now.begin()).first - old.begin()), true};
    for (std::size_t i = change.first; i < now.size() && change.timesKept; ++i)
        change.timesKept = old[i].t == now[i].t;
    return change;
}

std::vector<QRectF> quoteBands(const ChartLayout& layout, const std::optional<BidAsk>& quote)
{
    std::vector<QRectF> bands;
    if (!quote)
        return bands;
    const double yBid = layout.y(quote->bid);
    const double yAsk = layout.y(quote->ask);
    if (layout.lo <= quote->ask && quote->ask <= layout.hi) {
        // The ask box is pushed up to keep clear of the bid box. Example: yBid 200 and yAsk 195
        // lie under 17 apart, so the ask box centres at 183 and the band runs from 175 to 195,
        // plus bleed.
        const double centre = yBid - yAsk < 17 ? yBid - 17 : yAsk;
        bands.push_back(band(layout, std::min(yAsk, centre - 8), std::max(yAsk, centre + 8)));
    }
    if (layout.lo <= quote->bid && quote->bid <= layout.hi)
        bands.push_back(band(layout, yBid - 8, yBid + 23)); // price box, then the countdown under it
    return bands;
}

std::optional<std::vector<QRectF>> frameDamage(const ShownFrame& before, const ShownFrame& after)
{
    const ChartLayout& a = before.layout;
    const ChartLayout& b = after.layout;
    if (!sameGeometry(a, b) || !a.candles || !b.candles)
        return std::nullopt;
    std::vector<QRectF> damage;
    if (before.quote != after.quote) {
        // The old frame's bands clear where the quote was; the new frame's bands cover where it is
        // now.
        for (const auto* frame : {&before, &after}) {
            const std::vector<QRectF> bands = quoteBands(frame->layout, frame->quote);
            damage.insert(damage.end(), bands.begin(), bands.end());
        }
    }
    if (a.candles != b.candles) {
        const std::optional<BarChange> change = barChange(a.candles, b.candles);
        if (!change)
            return std::nullopt;
        if (change->first < b.candles->size()) {
            // A bar that moved in time moves the time axis too.
            if (!change->timesKept)
                return std::nullopt;
            const int first = int(change->first);
            // x(first) is the bar's centre: half a slot reaches its left edge and one more slot
            // the left edge of the bar before. Example: slot 10 and x(first) 305 give left 288.
            const double left = std::max(b.x(first) - 1.5 * b.slot - kBleed, 0.0);
            damage.emplace_back(left, 0, b.size.width() - left, b.mainRect.bottom() + kBleed);
            if (!b.lowerRects.empty()) {
                const QRectF& top = b.lowerRects.front();
                damage.emplace_back(0, top.top() - kBleed, b.size.width(),
                                    b.lowerRects.back().bottom() - top.top() + 2 * kBleed);
            }
        }
    }
    // An empty list means nothing visible changed and nothing needs painting.
    return damage;
}

} // namespace velmo::chart
