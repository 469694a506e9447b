#pragma once
// The lower panes under the price plot: the dividers, and one renderer per
// built-in oscillator (RSI, MACD, Stochastic, ATR, CCI, Williams %R,
// Momentum, Volume) in the fixed pane order. A value that is missing or not
// finite is no value: lines break there, scales skip it, tags take the last
// finite one.
#include "chart/layout/ChartLayout.h"
#include "chart/model/ChartStyle.h"
#include "chart/model/IndicatorSettings.h"
#include "chart/model/TA.h"
#include "chart/render/ChartColors.h"

#include <QColor>
#include <QString>

#include <initializer_list>
#include <utility>

class QPainter;

namespace velmo::chart {

// The oscillators of the drawn settings over every candle; null where off.
struct PaneSeries {
    const TA::Series* rsi = nullptr;
    const TA::MACD* macd = nullptr;
    const TA::Stoch* stoch = nullptr;
    const TA::Series* atr = nullptr;
    const TA::Series* cci = nullptr;
    const TA::Series* williams = nullptr;
    const TA::Series* roc = nullptr;
};

// The user's colour of each pane's first line, else its default.
struct PaneColors {
    QColor rsi{0x8E, 0x7B, 0xFF};
    QColor macd{0x2F, 0x6F, 0xEB};
    QColor stoch{0x2F, 0x6F, 0xEB};
    QColor atr{0x8E, 0x7B, 0xFF};
    QColor cci{0x2F, 0x6F, 0xEB};
    QColor williams{0x16, 0xC7, 0x84};
    QColor roc{0xF5, 0xC5, 0x42};
};

// "%.0f" from 100 up, "%.2f" from 1, "%.4f" below (and for NaN).
QString paneNum(double value);
// The visible finite values of `series`, padded by 8 %; (0, 1) without any,
// (v − 1, v + 1) when they are all v.
std::pair<double, double> paneRange(const ChartLayout& layout, std::initializer_list<const TA::Series*> series);
// Williams %R over windows of `period` bars: −50 for a flat window; empty for a period below 1.
TA::Series williamsR(TA::Values highs, TA::Values lows, TA::Values closes, std::int64_t period);

void drawLowerPanes(QPainter& painter, const ChartLayout& layout, const IndicatorSettings& drawn,
                    const PaneSeries& series, const PaneColors& paneColors, const ChartStyle& style,
                    const ChartColors& colors);

} // namespace velmo::chart
