#pragma once
// Which parts of the chart a new frame changes, so that a quote or a refresh
// of the newest bars repaints a band and a few columns instead of the whole
// canvas (and the translucent cards and backdrop beneath it).
#include "chart/layout/ChartLayout.h"

#include <QRectF>

#include <optional>
#include <vector>

namespace velmo::chart {

struct BidAsk {
    double bid = 0;
    double ask = 0;
    bool operator==(const BidAsk&) const = default;
};

// What one painted frame showed, as far as the damage rules need it.
struct ShownFrame {
    ChartLayout layout;
    std::optional<BidAsk> quote;
};

// How a candle list differs from the one before it: the first bar that
// changed (the lists' size when none did) and whether every bar from there
// on kept its start time. None when either list is absent or their lengths
// differ (bars came or went: everything moves).
struct BarChange {
    std::size_t first = 0;
    bool timesKept = true;
};
std::optional<BarChange> barChange(const CandleList& before, const CandleList& after);

// Where the bid and ask lines, their price boxes and the countdown under the
// bid lie; the lines span the plot and the boxes the price axis.
std::vector<QRectF> quoteBands(const ChartLayout& layout, const std::optional<BidAsk>& quote);

// The rectangles that differ between `before` and `after` when the geometry
// (size, panes, visible bars, price range) is the same and only the quote and
// bars moved; none when the whole canvas must be painted again. Bars changed
// from index k on damage every column from the bar before k to the right edge
// (an indicator's line reaches back one bar; its later values depend on k),
// and the whole lower panes, whose own scales follow their values.
std::optional<std::vector<QRectF>> frameDamage(const ShownFrame& before, const ShownFrame& after);

} // namespace velmo::chart
