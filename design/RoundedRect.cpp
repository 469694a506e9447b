#include "design/RoundedRect.h"

#include <algorithm>

namespace VLDesign {

namespace {

// How far a smooth corner of radius 1 reaches along each edge.
constexpr qreal cornerExtent = 1.52866483;

// One smooth corner of radius 1, from where it leaves the incoming edge to
// where it joins the outgoing one: (u, v) is u back along the incoming edge
// and v along the outgoing edge, both measured from the sharp corner.
struct CornerPoint {
    qreal u, v;
};
constexpr CornerPoint cornerCurve[] = {
    // cubic: control, control, end
    {1.08849323, 0.0}, {0.86840689, 0.0}, {0.66993427, 0.06549600},
    // line
    {0.63149399, 0.07491100},
    // cubic
    {0.37282392, 0.16905899}, {0.16905899, 0.37282392}, {0.07491100, 0.63149399},
    // line
    {0.06549600, 0.66993427},
    // cubic
    {0.0, 0.86840689}, {0.0, 1.08849323}, {0.0, cornerExtent},
};

struct Corner {
    QPointF at;       // the sharp corner
    QPointF incoming; // direction of travel along the edge into it
    QPointF outgoing; // direction of travel along the edge out of it
};

void addCorner(QPainterPath& path, const Corner& c, qreal r)
{
    const auto point = [&](const CornerPoint& p) { return c.at - c.incoming * (p.u * r) + c.outgoing * (p.v * r); };
    const CornerPoint* p = cornerCurve;
    path.lineTo(point({cornerExtent, 0.0}));
    path.cubicTo(point(p[0]), point(p[1]), point(p[2]));
    path.lineTo(point(p[3]));
    path.cubicTo(point(p[4]), point(p[5]), point(p[6]));
    path.lineTo(point(p[7]));
    path.cubicTo(point(p[8]), point(p[9]), point(p[10]));
}

} // namespace

QPainterPath roundedRectPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal half = std::min(rect.width(), rect.height()) / 2;
    const qreal r = std::min(radius, half);
    if (!(r > 0)) {
        path.addRect(rect);
        return path;
    }
    if (r * cornerExtent > half) {
        path.addRoundedRect(rect, r, r);
        return path;
    }

    // Clockwise (y grows downwards) from the top-left corner's end.
    const Corner corners[] = {
        {rect.topRight(), {1, 0}, {0, 1}},
        {rect.bottomRight(), {0, 1}, {-1, 0}},
        {rect.bottomLeft(), {-1, 0}, {0, -1}},
        {rect.topLeft(), {0, -1}, {1, 0}},
    };
    path.moveTo(rect.left() + r * cornerExtent, rect.top());
    for (const Corner& corner : corners)
        addCorner(path, corner, r);
    path.closeSubpath();
    return path;
}

} // namespace VLDesign
