#include "design/detail/RadialGlow.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace VLDesign::detail {

void paintRadialGlow(QPainter& painter, const QRectF& area, QPointF centre, qreal rx, qreal ry, const QColor& color,
                     qreal fadeEnd)
{
    if (area.isEmpty() || !(rx > 0) || !(ry > 0) || !(fadeEnd > 0))
        return;
    // Beyond the fade the glow is transparent: paint only its bounding box.
    const QRectF reach(centre.x() - rx * fadeEnd, centre.y() - ry * fadeEnd, 2 * rx * fadeEnd, 2 * ry * fadeEnd);
    const QRectF target = reach & area;
    if (target.isEmpty())
        return;

    // Fade to the same colour at opacity 0 so the fade never greys, whichever
    // way the gradient interpolates.
    QColor clear = color;
    clear.setAlpha(0);
    QRadialGradient gradient(QPointF(0, 0), rx);
    gradient.setColorAt(0, color);
    gradient.setColorAt(std::min<qreal>(fadeEnd, 1.0), clear);
    QBrush brush(gradient);
    // A circle of radius rx squeezed vertically into the ellipse.
    brush.setTransform(QTransform::fromTranslate(centre.x(), centre.y()).scale(1, ry / rx));
    painter.fillRect(target, brush);
}

} // namespace VLDesign::detail
