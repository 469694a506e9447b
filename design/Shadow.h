#pragma once
// Soft drop shadows under rounded panels. A shadow is blurred once into a
// small image per radius, colour and blur, kept in a cache, and stretched to
// the panel's size when painted, so painting never blurs.
#include <QColor>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

#include "design/Palette.h"

class QPainter;

namespace VLDesign {

struct Shadow {
    QColor color;
    // Blur radius in points: the shadow spreads like a Gaussian of this
    // standard deviation, reaching about three radii past the shape.
    qreal radius = 0;
    QPointF offset;
};

// Paints the shadow that the rounded rectangle `rect` (corner radius
// `cornerRadius`, the shape of roundedRectPath) casts. Paint it before the
// panel. The shadow is not cut out under the panel, so a translucent panel
// shows it through, as a shadow of the panel's own layer does. The rectangle
// is snapped to whole points. Nothing is painted for an empty rect.
void paintShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const Shadow& shadow);
// How far `shadow` reaches past its shape on each side.
QMarginsF shadowMargins(const Shadow& shadow);

// The two shadows of the glass look: a close contact shadow (blur 1, one
// point down) over a wide lift shadow (ten points down), both from the
// palette's computed shadow roles, so they depend on its darkness alone.
void glassShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const Palette& palette);
// How far the glass shadows reach past the panel on each side.
QMarginsF glassShadowMargins(const Palette& palette);

} // namespace VLDesign
