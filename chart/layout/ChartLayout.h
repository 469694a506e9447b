#pragma once
// The geometry of one chart picture, made afresh for every frame and every
// pointer event: where the price plot, the lower panes and the axes lie, which
// bars are visible, the price range shown, and the one mapping between bar
// indices, times, prices and points (origin top left, y downward).
//
// A layout shares the model's candle list (a reference count, no copy), so it
// stays consistent while the model moves on.
#include "chart/model/ChartViewModel.h"
#include "chart/model/TA.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace velmo::chart {

struct ChartLayout {
    QSizeF size;
    int start = 0; // first visible bar
    int end = 0;   // one past the last; start == end: nothing visible
    CandleList candles;
    QRectF mainRect;
    std::vector<QRectF> lowerRects; // top to bottom
    double lo = 0; // price at the bottom edge of mainRect
    double hi = 1; // price at the top edge
    double rightPad = 58;  // price-axis column
    double timeAxisH = 20; // time-axis strip
    double rightGap = 0;   // air between the newest bar's slot and the price axis
    // Width of one bar's slot: (mainRect width - rightGap) / visible bars, at least 0.5.
    double slot = 0.5;

    // `bollinger`, when given, holds the bands over every candle as the
    // canvas caches them; without it the bands are computed here when shown.
    static ChartLayout make(QSizeF size, const ChartViewModel& vm, const TA::Bands* bollinger = nullptr);

    // Centre of bar i (any index, also outside the window).
    double x(int i) const;
    // A time inside the data snaps to the nearest bar (the earlier on a tie);
    // beyond either end it extrapolates by fractional bars. tfMinutes >= 1.
    double xForTime(double t, int tfMinutes) const;
    // The bar under x, clamped to the candle list; -1 without candles.
    int indexAt(double x) const;
    double y(double price) const;
    double priceAt(double y) const;
};

} // namespace velmo::chart
