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

double drawingLineWidth(const DrawStyle& style)
{
    // Stored styles are outside input: a width of a million points floods the
    // plot and costs a paint dearly, a negative one hides the drawing.
    return std::isfinite(style.lineWidth) ? std::clamp(style.lineWidth, 0.5, 20.0) : DrawStyle{}.lineWidth;
}

} // namespace velmo::chart
