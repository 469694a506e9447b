/*
 * Builds a ChartLayout from the view model for one canvas size and maps between bars, times,
 * prices and points. make splits the height into the main plot, equal lower panes and the time
 * axis. It fits the price range to the visible bars, bands and live prices, pads it, and applies
 * the model's price zoom and offset. It then sizes the bar slots. The mapping methods read only
 * those fields, so every caller sees the same positions for one frame.
 */
#include "chart/layout/ChartLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo::chart {

namespace {

constexpr double kRightPad = 58;
constexpr double kTimeAxisH = 20;
constexpr double kLiveEdgeGap = 18;

// Lowest low and highest high of the visible bars, widened by the shown
// Bollinger bands and, at the live edge, the live prices.
std::pair<double, double> visiblePrices(const ChartLayout& layout, const ChartViewModel& vm,
                                        const IndicatorSettings& drawn, const TA::Bands* cached)
{
    const std::vector<Candle>& candles = *layout.candles;
    // Starting from the extremes means no finite value leaves hi below lo, which the final check
    // turns into 0..1.
    double lo = std::numeric_limits<double>::max();
    double hi = -lo;
    // A bar from the platform may hold an infinity (an overflowing number in
    // its reply); like a non-finite band, it is no value.
    for (int i = layout.start; i < layout.end; ++i) {
        const Candle& c = candles[std::size_t(i)];
        if (std::isfinite(c.l))
            lo = std::min(lo, c.l);
        if (std::isfinite(c.h))
            hi = std::max(hi, c.h);
    }
    if (drawn.bbOn) {
        TA::Bands computed;
        const TA::Bands* bands = cached;
        // The cache is used only when it covers every candle. Otherwise the bands are computed
        // from the closes of the whole list, because indices start..end refer to that list.
        if (!bands || bands->upper.size() != candles.size() || bands->lower.size() != candles.size()) {
            std::vector<double> closes(candles.size());
            std::transform(candles.begin(), candles.end(), closes.begin(), [](const Candle& c) { return c.c; });
            computed = TA::bollinger(closes, drawn.bbPeriod, drawn.bbMult);
            bands = &computed;
        }
        for (int i = layout.start; i < layout.end; ++i) {
            if (const auto& u = bands->upper[std::size_t(i)]; u && std::isfinite(*u))
                hi = std::max(hi, *u);
            if (const auto& l = bands->lower[std::size_t(i)]; l && std::isfinite(*l))
                lo = std::min(lo, *l);
        }
    }
    // Live prices count only when the window reaches the newest bar; zero, negative or non-finite
    // means no quote.
    if (layout.end == int(candles.size())) {
        for (double live : {vm.liveBid(), vm.liveAsk()}) {
            if (live > 0 && std::isfinite(live)) {
                lo = std::min(lo, live);
                hi = std::max(hi, live);
            }
        }
    }
    if (hi < lo)
        return {0, 1};
    return {lo, hi};
}

} // namespace

ChartLayout ChartLayout::make(QSizeF size, const ChartViewModel& vm, const TA::Bands* bollinger)
{
    ChartLayout layout;
    layout.size = size;
    layout.candles = vm.sharedCandles();
    std::tie(layout.start, layout.end) = vm.visibleRange();
    layout.rightPad = kRightPad;
    layout.timeAxisH = kTimeAxisH;

    const IndicatorSettings drawn = vm.drawnIndicators();
    // A negative extra pane count counts as none.
    const auto panes = double(drawn.lowerPaneIDs().size() + std::max(vm.extraPaneCount(), 0));
    const double strip = size.height() - kTimeAxisH;
    // Example: height 520 leaves a strip of 500; each pane gets min(120, 120) = 120, so two panes
    // leave 260 for the main plot.
    const double paneH = panes == 0 ? 0 : std::min(0.24 * strip, 120.0);
    const double plotW = size.width() - kRightPad;
    const double mainH = strip - panes * paneH;
    layout.mainRect = QRectF(0, 0, plotW, mainH);
    for (int i = 0; i < int(panes); ++i)
        layout.lowerRects.emplace_back(0, mainH + i * paneH, plotW, paneH);

    auto [lo, hi] = layout.start < layout.end ? visiblePrices(layout, vm, drawn, bollinger) : std::pair{0.0, 1.0};
    // Example: 100..110 pads by 0.6 to 99.4..110.6. A price scale of 2 then narrows it about 105
    // to 102.2..107.8, and an offset of 0.1 shifts that up by 0.56.
    const double margin = (hi - lo) * 0.06;
    lo -= margin;
    hi += margin;
    if (lo < hi && vm.priceScale() != 1) {
        const double mid = (lo + hi) * 0.5;
        const double half = (hi - lo) * 0.5 / vm.priceScale();
        lo = mid - half;
        hi = mid + half;
    }
    if (vm.priceOffset() != 0 && lo < hi) {
        const double shift = (hi - lo) * vm.priceOffset();
        lo += shift;
        hi += shift;
    }
    layout.lo = lo;
    layout.hi = hi;

    const double w = plotW / std::max(layout.end - layout.start, 1);
    // The gap beside the newest bar shrinks by one bar width per unit of the model's offset: w 6
    // and offset 2 leave 6 points, and it never goes below zero.
    layout.rightGap = std::max(kLiveEdgeGap - w * vm.offset(), 0.0);
    // Example: plotW 600, gap 18 and 100 visible bars give slots of 5.82.
    layout.slot = std::max((plotW - layout.rightGap) / std::max(layout.end - layout.start, 1), 0.5);
    return layout;
}

double ChartLayout::x(int i) const { return mainRect.left() + (double(i) - start + 0.5) * slot; }

double ChartLayout::xForTime(double t, int tfMinutes) const
{
    const std::vector<Candle>& list = *candles;
    if (list.empty())
        return 0;
    // One bar's length in milliseconds, the unit of candle times.
    const double bar = double(std::max(tfMinutes, 1)) * 60000;
    const auto last = double(list.back().t);
    const auto first = double(list.front().t);
    const int lastIndex = int(list.size()) - 1;
    if (t >= last)
        return x(lastIndex) + (t - last) / bar * slot;
    if (t <= first)
        return x(0) - (first - t) / bar * slot;
    // The first bar at or after t, and the one before it: the nearer wins, the earlier on a tie.
    const auto after = std::lower_bound(list.begin(), list.end(), t,
                                        [](const Candle& c, double time) { return double(c.t) < time; });
    // A time strictly between the first and last bar keeps after off both ends, so after - 1 is
    // valid. An exact match gives toAfter 0 and picks that bar.
    const auto index = int(after - list.begin());
    const double toAfter = double(after->t) - t;
    const double toBefore = t - double((after - 1)->t);
    return x(toBefore <= toAfter ? index - 1 : index);
}

int ChartLayout::indexAt(double px) const
{
    const auto count = int(candles->size());
    if (count == 0)
        return -1;
    // Example: slot 10, px 25 right of the plot's left edge and start 40 give k 2 and bar 42.
    const double k = std::floor((px - mainRect.left()) / slot);
    // Held to the int range before the sum; a NaN lands on the first bar.
    const double index = std::isnan(k) ? 0 : std::clamp(start + k, 0.0, double(count - 1));
    return int(index);
}

double ChartLayout::y(double price) const
{
    if (lo < hi)
        return mainRect.bottom() - mainRect.height() * ((price - lo) / (hi - lo));
    // A flat range puts every price at the plot's middle height.
    return mainRect.center().y();
}

double ChartLayout::priceAt(double py) const
{
    if (mainRect.height() > 0)
        return (hi - lo) * ((mainRect.bottom() - py) / mainRect.height()) + lo;
    // Without plot height, every point reads as lo.
    return lo;
}

} // namespace velmo::chart
