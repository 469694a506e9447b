/*
 * Measures how far a screen point is from each chart drawing, using the layout to turn a drawing's
 * time and price points into screen points. distance maps up to three points and hands them to
 * Shape. Shape's measure switch picks the rule for the tool, falling back to a segment or the
 * first point when the drawing has fewer points than its shape needs. hitTest walks the drawings
 * from last to first and returns the first within tolerance.
 */
#include "chart/layout/DrawingHitTest.h"

#include "chart/layout/DrawingGeometry.h"
#include "core/Graphemes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace velmo::chart {

namespace {

constexpr double kNever = std::numeric_limits<double>::max();

// Shapes with their own rule; each takes the screen points, at least one.
struct Shape {
    const Drawing& drawing;
    const std::array<QPointF, 3>& pts;
    // Only pts[0] to pts[n - 1] are set; a rule reading a later point is reached only behind its
    // point-count check in measure.
    std::size_t n; // points mapped: the drawing's first three
    QPointF p;
    const ChartLayout& layout;
    int tfMinutes;

    double toFirst() const { return std::hypot(p.x() - pts[0].x(), p.y() - pts[0].y()); }
    double right() const { return layout.mainRect.width(); }

    double ray() const
    {
        const QPointF a = pts[0], b = pts[1];
        const double dx = b.x() - a.x();
        // k stretches a–b to the right edge: a.x 100, b.x 150 and width 600 give k 10. When b lies
        // left of a or straight above it, k stays 1 and only the segment counts.
        const double k = dx != 0 ? std::max(1.0, (right() - a.x()) / dx) : 1.0;
        return std::min(distToSegment(p, a, b), distToSegment(p, a, a + k * (b - a)));
    }

    double fib() const
    {
        const DataPoint &a = drawing.points[0], &b = drawing.points[1];
        double best = kNever;
        for (double r : FibLevels::retracement)
            best = std::min(best, std::abs(p.y() - layout.y(a.price + (b.price - a.price) * r)));
        return best;
    }

    double rectangle() const
    {
        const QRectF r = QRectF(pts[0], pts[1]).normalized();
        // Only the four edges count: a click deep inside a large box is not a hit.
        return std::min({distToSegment(p, r.topLeft(), r.topRight()), distToSegment(p, r.topRight(), r.bottomRight()),
                         distToSegment(p, r.bottomRight(), r.bottomLeft()),
                         distToSegment(p, r.bottomLeft(), r.topLeft())});
    }

    double ellipse() const
    {
        // Radii of at least 1 keep the division below defined for a flat ellipse.
        const double rx = std::max(std::abs(pts[1].x() - pts[0].x()) / 2, 1.0);
        const double ry = std::max(std::abs(pts[1].y() - pts[0].y()) / 2, 1.0);
        const QPointF c = (pts[0] + pts[1]) / 2;
        // The distance from the unit circle in normalised units, scaled by the smaller radius. A
        // point on the outline gives 0; the centre of a 50 by 20 ellipse gives 20, past the
        // tolerance.
        return std::min(rx, ry) * std::abs(std::hypot((p.x() - c.x()) / rx, (p.y() - c.y()) / ry) - 1);
    }

    // The parallel through the third point keeps the base's slope per
    // millisecond, as the renderer draws it.
    double channel() const
    {
        const DataPoint &a = drawing.points[0], &b = drawing.points[1], &c = drawing.points[2];
        const double slope = b.t != a.t ? (b.price - a.price) / (b.t - a.t) : 0;
        // Example: a at (0, 100) and b at (10, 110) give slope 1; c at (5, 100) sits 5 below the
        // base's 105 there, so the parallel runs from 95 to 105.
        const double offset = c.price - (a.price + slope * (c.t - a.t));
        const QPointF q0(pts[0].x(), layout.y(a.price + offset)), q1(pts[1].x(), layout.y(b.price + offset));
        return std::min(distToSegment(p, pts[0], pts[1]), distToSegment(p, q0, q1));
    }

    double fibExtension() const
    {
        const DataPoint &a = drawing.points[0], &b = drawing.points[1], &c = drawing.points[2];
        double best = std::min(distToSegment(p, pts[0], pts[1]), distToSegment(p, pts[1], pts[2]));
        for (double r : FibLevels::ext) {
            // Each level sits above or below c by a multiple of the a–b move and runs from c's x
            // to the right edge.
            const double y = layout.y(c.price + (b.price - a.price) * r);
            best = std::min(best, distToSegment(p, QPointF(pts[2].x(), y), QPointF(right(), y)));
        }
        return best;
    }

    double fibFan() const
    {
        const DataPoint &a = drawing.points[0], &b = drawing.points[1];
        const QPointF p0 = pts[0], p1 = pts[1];
        const bool extended = std::abs(p1.x() - p0.x()) > 0.001;
        double best = kNever;
        for (double r : FibLevels::fan) {
            const double yl = layout.y(a.price + (b.price - a.price) * r);
            // Each fan line passes through p0 and the level's height at p1.x, carried on to the
            // right edge. With p1 within 0.001 of straight above p0, the lines lie flat at p0's
            // height.
            const double ye = extended ? p0.y() + (yl - p0.y()) * (right() - p0.x()) / (p1.x() - p0.x()) : p0.y();
            best = std::min(best, distToSegment(p, p0, QPointF(right(), ye)));
        }
        return best;
    }

    // Every zone line counts, also one beyond the plot where none is painted.
    double fibTimeZones() const
    {
        const DataPoint &a = drawing.points[0], &b = drawing.points[1];
        const double dt = b.t - a.t;
        if (dt == 0)
            return kNever;
        double best = kNever;
        for (int n : FibLevels::timeZones)
            best = std::min(best, std::abs(p.x() - layout.xForTime(a.t + dt * n, tfMinutes)));
        return best;
    }

    double text() const
    {
        const QRectF box = textDrawingBox(drawing, pts[0]);
        // Distance to the box's nearest edge, zero anywhere inside it.
        const double dx = std::max({box.left() - p.x(), 0.0, p.x() - box.right()});
        const double dy = std::max({box.top() - p.y(), 0.0, p.y() - box.bottom()});
        return std::hypot(dx, dy);
    }

    double measure() const
    {
        switch (drawing.tool) {
        case DrawTool::cursor: return kNever;
        case DrawTool::horizontal: return std::abs(p.y() - pts[0].y());
        case DrawTool::vertical: return std::abs(p.x() - pts[0].x());
        case DrawTool::text: return text();
        case DrawTool::measure:
        case DrawTool::trend:
        case DrawTool::arrow: return n >= 2 ? distToSegment(p, pts[0], pts[1]) : toFirst();
        case DrawTool::ray: return n >= 2 ? ray() : toFirst();
        case DrawTool::fib: return n >= 2 ? fib() : toFirst();
        case DrawTool::rectangle: return n >= 2 ? rectangle() : toFirst();
        case DrawTool::ellipse: return n >= 2 ? ellipse() : toFirst();
        case DrawTool::channel:
            return n >= 3 ? channel() : n == 2 ? distToSegment(p, pts[0], pts[1]) : toFirst();
        case DrawTool::fibext:
            return n >= 3 ? fibExtension() : n == 2 ? distToSegment(p, pts[0], pts[1]) : toFirst();
        case DrawTool::fibfan: return n >= 2 ? fibFan() : toFirst();
        case DrawTool::fibtz: return n >= 2 ? fibTimeZones() : toFirst();
        }
        // Reached only for a tool value outside the listed ones.
        return kNever;
    }
};

} // namespace

double distToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    if (length2 == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // t is where p projects onto the line, held to the segment: a point beyond b gives t 1 and so
    // the distance to b.
    const double t = std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0);
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

QRectF textDrawingBox(const Drawing& drawing, QPointF anchor)
{
    const double size = textDrawingSize(drawing.style);
    const int characters = drawing.text.isEmpty() ? 4 : graphemeCount(drawing.text); // "Text"
    // Example: size 10 and 5 graphemes give a box 33.5 wide and 14 tall, its top 7 above the
    // anchor.
    return {anchor.x(), anchor.y() - size / 2 - 2, characters * size * 0.55 + 6, size + 4};
}

double distance(const Drawing& drawing, QPointF p, const ChartLayout& layout, int tfMinutes)
{
    if (drawing.points.empty())
        return kNever;
    // xForTime divides by the bar length, so a zero or negative timeframe is raised to 1.
    tfMinutes = std::max(tfMinutes, 1);
    // No tool reads past its third point; a stored record may carry more.
    std::array<QPointF, 3> pts;
    const std::size_t n = std::min<std::size_t>(drawing.points.size(), 3);
    for (std::size_t i = 0; i < n; ++i)
        pts[i] = QPointF(layout.xForTime(drawing.points[i].t, tfMinutes), layout.y(drawing.points[i].price));
    return Shape{drawing, pts, n, p, layout, tfMinutes}.measure();
}

std::optional<QUuid> hitTest(QPointF p, const ChartLayout& layout, const std::vector<Drawing>& drawings,
                             int tfMinutes)
{
    for (auto it = drawings.rbegin(); it != drawings.rend(); ++it)
        if (distance(*it, p, layout, tfMinutes) <= drawingHitTolerance) // a NaN never counts
            return it->id;
    return std::nullopt;
}

} // namespace velmo::chart
