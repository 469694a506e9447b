#pragma once
// Layouts built by hand for the painter tests: the painters read only the
// layout, so no view model is needed.
#include "chart/layout/ChartLayout.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace velmo::chart::test {

// `count` one-minute bars from 03 Mar 2024 00:00 UTC rising by 1 from 100,
// shown on a 1000 × 600 canvas with the price range lo…hi.
inline ChartLayout handLayout(int count, double lo, double hi, QSizeF size = {1000, 600})
{
    auto candles = std::make_shared<std::vector<Candle>>();
    for (int i = 0; i < count; ++i) {
        const double o = 100 + i;
        candles->push_back({.t = 1709424000000 + std::int64_t(i) * 60000, .o = o, .h = o + 2, .l = o - 1,
                            .c = o + 1, .v = 10});
    }
    ChartLayout layout;
    layout.size = size;
    layout.start = 0;
    layout.end = count;
    layout.candles = candles;
    layout.mainRect = QRectF(0, 0, size.width() - 58, size.height() - 20);
    layout.lo = lo;
    layout.hi = hi;
    layout.rightGap = 18;
    // As ChartLayout::make works it out.
    layout.slot = std::max((layout.mainRect.width() - layout.rightGap) / std::max(layout.end - layout.start, 1), 0.5);
    return layout;
}

} // namespace velmo::chart::test
