/*
 * Parses the stored commands afresh on every path() call and maps them through fitting()'s uniform
 * scale and centring offset.
 */
#include "design/SVGPath.h"

#include "design/SVGParser.h"

#include <algorithm>
#include <cmath>

namespace VLDesign {

QTransform SVGPath::fitting(const QRectF& rect, qreal viewBox)
{
    if (!(viewBox > 0) || !std::isfinite(viewBox))
        return QTransform::fromScale(0, 0);
    const qreal s = std::min(rect.width(), rect.height()) / viewBox;
    // Example: a 100×40 rect at the origin with viewBox 24 gives s = 40/24, so the box spans 40
    // points, ox = 30 and oy = 0.
    const qreal ox = rect.left() + (rect.width() - viewBox * s) * 0.5;
    const qreal oy = rect.top() + (rect.height() - viewBox * s) * 0.5;
    return QTransform(s, 0, 0, s, ox, oy);
}

QPainterPath SVGPath::path(const QRectF& rect) const
{
    if (!(m_viewBox > 0) || !std::isfinite(m_viewBox))
        return {};
    return fitting(rect, m_viewBox).map(SVGParser::parse(m_commands).toPainterPath());
}

} // namespace VLDesign
