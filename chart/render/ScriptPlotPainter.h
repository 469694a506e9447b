#pragma once
// The script indicators' plots on the chart: lines, dots and histograms over the
// price area, and each (indicator, panel) group in a strip of its own below the
// built-in lower panes. The geometry is pure and tested without a widget; the
// painter only strokes and fills what it gives.
#include "chart/layout/ChartLayout.h"
#include "scripting/VeskLibrary.h"

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <cmath>
#include <optional>
#include <vector>

class QPainter;

namespace velmo::chart {

// Bars a plot draws: from max(start, 0) up to min(values, end), exclusive.
struct BarSpan {
    int first = 0;
    int end = 0;
};
BarSpan drawnBars(const ChartLayout& layout, const VeskPlot& plot);

// The finite values' points, one polygon per run without a gap.
template <class Y>
std::vector<QPolygonF> plotSegments(const ChartLayout& layout, const VeskPlot& plot, Y y);

bool isDotStyle(const QString& style);
bool isBarStyle(const QString& style);

// A pane's value range over its plots' drawn bars, widened when flat and padded by a
// tenth; none when no drawn value is finite.
std::optional<std::pair<double, double>> paneRange(const ChartLayout& layout, const std::vector<VeskPlot>& plots);
// y of a value in a pane strip with a 6-point margin at top and bottom.
double paneY(const QRectF& strip, std::pair<double, double> range, double value);
// 0 brought into the range: where the histogram bars start.
double paneBaseline(std::pair<double, double> range);
// The last finite value of the group's first plot, searched over all its values.
std::optional<double> paneLabelValue(const std::vector<VeskPlot>& plots);

// Paints the overlay plots clipped to the price area, then group g in strip
// `lowerRects[builtInPanes + g]` (groups without a strip are left out) with its
// last value at the right, in `labelColor`.
void paintScriptPlots(QPainter& painter, const ChartLayout& layout, const std::vector<VeskPlot>& overlay,
                      const std::vector<VeskLibrary::PanelGroup>& groups, int builtInPanes, const QColor& labelColor);

template <class Y>
std::vector<QPolygonF> plotSegments(const ChartLayout& layout, const VeskPlot& plot, Y y)
{
    std::vector<QPolygonF> segments;
    const BarSpan span = drawnBars(layout, plot);
    bool open = false;
    for (int i = span.first; i < span.end; ++i) {
        const double v = plot.values[static_cast<size_t>(i)];
        if (!std::isfinite(v)) {
            open = false;
            continue;
        }
        if (!open)
            segments.emplace_back();
        segments.back() << QPointF(layout.x(i), y(v));
        open = true;
    }
    return segments;
}

} // namespace velmo::chart
