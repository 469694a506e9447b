#pragma once
// The pointer's place: dashed lines through the bar and price under it, the
// price on the price axis and the bar's time on the time axis.
#include "chart/layout/ChartLayout.h"
#include "chart/render/ChartColors.h"
#include "core/Timeframe.h"

class QPainter;

namespace velmo::chart {

// Left edge of the 78-point time label: centred on x, kept inside the plot.
double crosshairTimeLabelLeft(double x, double plotWidth);

// Draws nothing when the bar is outside the visible window.
void drawCrosshair(QPainter& painter, const ChartLayout& layout, const CrosshairInfo& crosshair, std::int64_t digits,
                   Timeframe tf, const ChartColors& colors);

} // namespace velmo::chart
