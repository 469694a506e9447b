#pragma once
// A soft elliptical glow for the window backdrops.
#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace VLDesign::detail {

// Paints, clipped to `area`, `color` at full strength at `centre` fading
// linearly to transparent at `fadeEnd` (a fraction) of the radii `rx` and `ry`.
// Nothing is painted for an empty area or a radius of 0.
void paintRadialGlow(QPainter& painter, const QRectF& area, QPointF centre, qreal rx, qreal ry, const QColor& color,
                     qreal fadeEnd = 1.0);

} // namespace VLDesign::detail
