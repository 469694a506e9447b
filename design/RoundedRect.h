#pragma once
// The one rounded-rectangle shape of the interface: corners that ease into
// their edges (continuous curvature) rather than quarter circles.
#include <QPainterPath>
#include <QRectF>

namespace VLDesign {

// `rect` with corners of `radius`. A radius of half the shorter side or more
// gives a capsule; where a smooth corner does not fit (it reaches about 1.53
// radii along each edge) the corners fall back to circular arcs. An empty
// rect gives an empty path; a radius of 0 or less a plain rectangle.
QPainterPath roundedRectPath(const QRectF& rect, qreal radius);

} // namespace VLDesign
