#pragma once
// The price series over the visible bars, one of five ways: candlesticks,
// Heikin-Ashi candles, OHLC bars, a close line or a filled area.
#include "chart/layout/ChartLayout.h"
#include "chart/model/ChartStyle.h"
#include "chart/render/SeriesCache.h"

#include <QColor>

class QPainter;

namespace velmo::chart {

// Body width of a candle for a slot: 0.66 of it, at least 1.
double candleBodyWidth(double slot);
// Length of an OHLC bar's open and close ticks: 0.32 of the slot, at least 2.
double barTickLength(double slot);

// `chartBg` fills hollow rising bodies.
void drawCandles(QPainter& painter, const ChartLayout& layout, const ChartStyle& style, const QColor& chartBg);
void drawHeikin(QPainter& painter, const ChartLayout& layout, const HeikinAshi& candles, const ChartStyle& style);
void drawBars(QPainter& painter, const ChartLayout& layout, const ChartStyle& style);
void drawLineSeries(QPainter& painter, const ChartLayout& layout, const ChartStyle& style, bool filled);

} // namespace velmo::chart
