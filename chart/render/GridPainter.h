#pragma once
// The canvas's ground: background, price and time grid with their labels,
// axis dividers, the instrument caption, the plot's edge fade and the series
// line every indicator painter draws with.
#include "chart/layout/ChartLayout.h"
#include "chart/render/ChartColors.h"
#include "chart/model/TA.h"
#include "core/Timeframe.h"

#include <QColor>
#include <QSizeF>
#include <QString>

class QPainter;

namespace velmo::chart {

struct GridItem {
    std::int64_t digits = 2;
    Timeframe tf = Timeframe::m15;
    bool showGrid = true;
    QColor gridColor; // the style's grid colour, else the theme's
};

// A vertical gradient: clear at the top edge to `chartBg` 64 points down.
void drawBackground(QPainter& painter, QSizeF size, const QColor& chartBg);
void drawGrid(QPainter& painter, const ChartLayout& layout, const GridItem& grid, const ChartColors& colors);
// `name` shows under the caption when it is not empty and differs from `symbol`.
void drawSymbolOverlay(QPainter& painter, const QString& symbol, Timeframe tf, const QString& name,
                       const ChartColors& colors);
// Fades what the painter's device holds toward the top and bottom of `rect`
// (destination-in): the device must be a layer of its own.
void applyEdgeFade(QPainter& painter, const QRectF& rect);
// One line through the visible entries of `series`, broken where an entry has
// no finite value.
void strokeSeries(QPainter& painter, const ChartLayout& layout, const TA::Series& series, const QColor& color,
                  qreal width);

} // namespace velmo::chart
