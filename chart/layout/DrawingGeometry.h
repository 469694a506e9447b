#pragma once
// Measures the drawings layer and the drawings' hit test share, so what is
// painted and what a click finds agree.
#include "chart/model/Drawing.h"

#include <array>

namespace velmo::chart {

namespace FibLevels {
inline constexpr std::array<double, 7> retracement{0, 0.236, 0.382, 0.5, 0.618, 0.786, 1.0};
inline constexpr std::array<double, 7> ext{0, 0.382, 0.5, 0.618, 1.0, 1.618, 2.618};
inline constexpr std::array<double, 5> fan{0, 0.382, 0.5, 0.618, 1.0};
inline constexpr std::array<int, 9> timeZones{0, 1, 2, 3, 5, 8, 13, 21, 34};
} // namespace FibLevels

// The text tool's point size: the style's font size, else from the line
// width; kept within 1…512.
double textDrawingSize(const DrawStyle& style);

// The stroke width a drawing is painted with: the style's line width kept
// within 0.5…20 points, the default width when it is not a number.
double drawingLineWidth(const DrawStyle& style);

} // namespace velmo::chart
