#pragma once
// The built-in indicators that share the price plot, in their fixed order:
// Bollinger bands, SMA, EMA, parabolic SAR, Donchian, envelopes, Keltner,
// SuperTrend, Ichimoku.
#include "chart/layout/ChartLayout.h"
#include "chart/render/SeriesCache.h"

#include <QColor>

class QPainter;

namespace velmo::chart {

// The user's colour of each indicator that has one, else its default.
// SuperTrend and Ichimoku keep fixed colours.
struct OverlayColors {
    QColor bollinger{0x2F, 0x6F, 0xEB};
    QColor sma{0xF5, 0xC5, 0x42};
    QColor ema{0x8E, 0x7B, 0xFF};
    QColor psar{0xE6, 0xB2, 0x3A};
    QColor donchian{0x16, 0xC7, 0x84};
    QColor envelopes{0xE6, 0xB2, 0x3A};
    QColor keltner{0x8E, 0x7B, 0xFF};
};

void drawOverlays(QPainter& painter, const ChartLayout& layout, const OverlaySeries& series,
                  const OverlayColors& colors);

} // namespace velmo::chart
