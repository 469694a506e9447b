/*
 * Turns a symbol name into strokes. A few names go to the kit's icon painter; the rest are line
 * drawings on a 24-unit grid. drawers() maps each name to a function that appends subpaths to a
 * QPainterPath, and drawings() runs each of those functions once, on first use, and keeps the
 * finished paths. paintSymbol tries the kit's names first, so a name in both tables would paint
 * the kit's icon. Otherwise it scales the stored path into the box and strokes it with no fill.
 * hasSymbol answers from the same two tables.
 */
#include "chart/pane/detail/SystemSymbol.h"

#include "design/VLIcon.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace velmo::chart::detail {

namespace {

using Draw = std::function<void(QPainterPath&)>;

// Starts a new subpath, so separate strokes are not joined to whatever the path held before.
void line(QPainterPath& p, qreal x1, qreal y1, qreal x2, qreal y2)
{
    p.moveTo(x1, y1);
    p.lineTo(x2, y2);
}

// An open arrow head at (x, y) pointing along (dx, dy).
void head(QPainterPath& p, qreal x, qreal y, qreal dx, qreal dy, qreal size = 4.5)
{
    // The direction is scaled to unit length, so only `size` sets how far the barbs reach,
    // whatever the length of (dx, dy) the caller passes.
    const qreal len = std::hypot(dx, dy);
    const qreal ux = dx / len, uy = dy / len;
    // Each barb steps back `size` along the direction and 0.8·size sideways, one to each side: for
    // (1, 0) at size 4.5 the barbs end at (x − 4.5, y − 3.6) and (x − 4.5, y + 3.6).
    p.moveTo(x - size * (ux - uy * 0.8), y - size * (uy + ux * 0.8));
    p.lineTo(x, y);
    p.lineTo(x - size * (ux + uy * 0.8), y - size * (uy - ux * 0.8));
}

void eye(QPainterPath& p)
{
    // Upper and lower lids are two cubics from corner to corner, meeting again at (2.5, 12); the
    // pupil is a circle added as its own subpath.
    p.moveTo(2.5, 12);
    p.cubicTo(6, 5.5, 18, 5.5, 21.5, 12);
    p.cubicTo(18, 18.5, 6, 18.5, 2.5, 12);
    p.addEllipse(QPointF(12, 12), 3.2, 3.2);
}

const QHash<QString, Draw>& drawers()
{
    // Keys are the names callers pass; each value only appends to the path it is given, so
    // drawings() can run it once and keep the result.
    static const QHash<QString, Draw> table{
        {QStringLiteral("eye"), eye},
        {QStringLiteral("eye.slash"),
         [](QPainterPath& p) {
             // The slashed variant reuses the open eye and adds one diagonal across it.
             eye(p);
             line(p, 4, 3.5, 20, 20.5);
         }},
        {QStringLiteral("gearshape"),
         [](QPainterPath& p) {
             p.addEllipse(QPointF(12, 12), 3, 3);
             p.addEllipse(QPointF(12, 12), 6.5, 6.5);
             // Eight teeth, one every 45 degrees, each a radial stroke from the outer ring at
             // radius 6.5 out to radius 9.
             for (int i = 0; i < 8; ++i) {
                 const qreal a = i * M_PI / 4;
                 line(p, 12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a), 12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
             }
         }},
        {QStringLiteral("cursorarrow"),
         [](QPainterPath& p) {
             // A closed outline; paintSymbol sets no brush, so it is stroked and never filled.
             p.moveTo(6, 3);
             p.lineTo(6, 19);
             p.lineTo(10, 15);
             p.lineTo(13, 21);
             p.lineTo(15.5, 20);
             p.lineTo(12.5, 14);
             p.lineTo(18, 14);
             p.closeSubpath();
         }},
        {QStringLiteral("ruler"),
         [](QPainterPath& p) {
             p.addRect(QRectF(2.5, 8, 19, 8));
             // Ticks at 10.5 and 18.5 reach down to y 13 and the others stop at 11, so long and
             // short marks alternate.
             for (qreal x : {6.5, 10.5, 14.5, 18.5})
                 line(p, x, 8, x, x == 10.5 || x == 18.5 ? 13 : 11);
         }},
        {QStringLiteral("line.diagonal"), [](QPainterPath& p) { line(p, 5, 19, 19, 5); }},
        {QStringLiteral("line.diagonal.arrow"),
         [](QPainterPath& p) {
             line(p, 5, 19, 19, 5);
             // Direction (1, −1) matches the line's run from (5, 19) to (19, 5), which goes up and
             // to the right in y-down coordinates.
             head(p, 19, 5, 1, -1);
         }},
        {QStringLiteral("arrow.up.right"),
         [](QPainterPath& p) {
             line(p, 6, 18, 18, 6);
             // The head here is a bent stroke through the corner at (18, 6), not a head() call.
             p.moveTo(9, 6);
             p.lineTo(18, 6);
             p.lineTo(18, 15);
         }},
        {QStringLiteral("arrow.left.and.right"),
         [](QPainterPath& p) {
             line(p, 3, 12, 21, 12);
             head(p, 3, 12, -1, 0);
             head(p, 21, 12, 1, 0);
         }},
        {QStringLiteral("arrow.up.and.down"),
         [](QPainterPath& p) {
             line(p, 12, 3, 12, 21);
             head(p, 12, 3, 0, -1);
             head(p, 12, 21, 0, 1);
         }},
        {QStringLiteral("list.bullet"),
         [](QPainterPath& p) {
             for (qreal y : {6.0, 12.0, 18.0}) {
                 p.addEllipse(QPointF(5, y), 1, 1);
                 line(p, 9, y, 20, y);
             }
         }},
        {QStringLiteral("list.bullet.indent"),
         [](QPainterPath& p) {
             // Each row shifts 3 units to the right, so the bullets sit at x 4, 7 and 10.
             qreal indent = 0;
             for (qreal y : {6.0, 12.0, 18.0}) {
                 p.addEllipse(QPointF(4 + indent, y), 1, 1);
                 line(p, 8 + indent, y, 20, y);
                 indent += 3;
             }
         }},
        {QStringLiteral("rectangle"), [](QPainterPath& p) { p.addRoundedRect(QRectF(3, 6, 18, 12), 2, 2); }},
        {QStringLiteral("circle"), [](QPainterPath& p) { p.addEllipse(QPointF(12, 12), 8.5, 8.5); }},
        {QStringLiteral("equal"),
         [](QPainterPath& p) {
             line(p, 5, 9, 19, 9);
             line(p, 5, 15, 19, 15);
         }},
        {QStringLiteral("angle"),
         [](QPainterPath& p) {
             p.moveTo(19, 5);
             p.lineTo(5, 19);
             p.lineTo(20, 19);
             // A separate subpath: the arc from (11, 13) to (13.5, 19) sits between the two legs.
             p.moveTo(11, 13);
             p.quadTo(14, 15.5, 13.5, 19);
         }},
        {QStringLiteral("textformat"),
         [](QPainterPath& p) {
             // Two legs meeting at the top with a bar across them, then a circle with an upright
             // stroke at its right side.
             p.moveTo(3, 18);
             p.lineTo(8, 6);
             p.lineTo(13, 18);
             line(p, 5, 14, 11, 14);
             p.addEllipse(QPointF(17.5, 15), 3, 3);
             line(p, 20.5, 12, 20.5, 18);
         }},
    };
    return table;
}

// Each drawing's path, built once.
const QHash<QString, QPainterPath>& drawings()
{
    // Filled inside a lambda so the static is complete before any caller sees it; every later call
    // returns the same hash.
    static const QHash<QString, QPainterPath> paths = [] {
        QHash<QString, QPainterPath> out;
        for (auto it = drawers().cbegin(); it != drawers().cend(); ++it) {
            QPainterPath path;
            // Each drawer writes into a fresh, empty path.
            it.value()(path);
            out.insert(it.key(), path);
        }
        return out;
    }();
    return paths;
}

// Symbols the kit's icon set already draws.
std::optional<VLDesign::VLIcon::Name> kitIcon(const QString& name)
{
    using Name = VLDesign::VLIcon::Name;
    // Only these four names are sent to the kit's icon set.
    static const QHash<QString, Name> icons{
        {QStringLiteral("xmark"), Name::close},     {QStringLiteral("trash"), Name::trash},
        {QStringLiteral("clock"), Name::clock},     {QStringLiteral("checkmark"), Name::check},
    };
    const auto it = icons.constFind(name);
    // An unknown name gives nullopt; callers use the result as a test and as the icon.
    return it == icons.cend() ? std::nullopt : std::optional(*it);
}

} // namespace

bool hasSymbol(const QString& name)
{
    // True exactly for the names paintSymbol draws: a kit icon or a drawing in this file.
    return kitIcon(name) || drawings().contains(name);
}

void paintSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, qreal weight)
{
    // Kit icons get the box, weight and colour as they are; none of the scaling below applies to
    // them.
    if (const auto icon = kitIcon(name)) {
        VLDesign::VLIcon::paint(painter, *icon, box, weight, color);
        return;
    }
    const auto it = drawings().constFind(name);
    if (it == drawings().cend())
        return;
    // The grid fits the smaller side so drawings keep their shape: a 40×30 box gives side 30 and
    // scale 1.25, and the drawing sits centred with 5 points spare left and right.
    const qreal side = std::min(box.width(), box.height());
    const qreal scale = side / 24.0;
    // save/restore give the caller back its transform, pen, brush and render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(scale, scale);
    // The pen width is set in grid units and then scaled, so it is divided by the scale to end up
    // as `weight` points: weight 1.5 at scale 1.25 gives 1.2 units.
    QPen pen(color, weight / scale);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // No brush, so closed shapes such as the cursor stay outlines.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(*it);
    painter.restore();
}

} // namespace velmo::chart::detail
