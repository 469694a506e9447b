#include "chart/layout/DrawingGeometry.h"

#include <algorithm>
#include <cmath>

namespace velmo::chart {

double textDrawingSize(const DrawStyle& style)
{
    // Stored styles are outside input: a glyph thousands of points tall is
    // never wanted and costs memory and time to render.
    const double size = style.fontSize ? *style.fontSize : std::max(10.0, style.lineWidth * 2 + 9);
    return std::isfinite(size) ? std::clamp(size, 1.0, 512.0) : 10.0;
}

} // namespace velmo::chart
