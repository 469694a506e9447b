/*
 * Draws parsed SVG shapes with QPainter, both as a static helper and as a fixed-size widget. The
 * widget parses its glyph's markup into m_elements once per glyph change. Every paint goes through
 * the element-list paint(), which scales the shapes from the glyph's box into a square frame.
 */
#include "design/VLWebIcon.h"

#include <QPainter>
#include <cmath>

namespace VLDesign {

void VLWebIcon::paint(QPainter& painter, const WebGlyph& glyph, const QRectF& rect, qreal weight, const QColor& color)
{
    paint(painter, SVG::elements(glyph.markup), glyph.viewBox, rect, weight, color);
}

void VLWebIcon::paint(QPainter& painter, const std::vector<SVG::Element>& elements, qreal viewBox, const QRectF& rect,
                      qreal weight, const QColor& color)
{
    // Rejects empty input and any viewBox that is not a positive finite number; the negated test
    // also catches NaN.
    if (elements.empty() || !(viewBox > 0) || !std::isfinite(viewBox))
        return;
    // The smaller side sets the scale. For a 32×20 rect with a box of 24, s ≈ 0.833, and the
    // shapes stay anchored at the top-left.
    const qreal s = std::min(rect.width(), rect.height()) / viewBox;
    if (!(s > 0))
        return;
    const QTransform transform(s, 0, 0, s, rect.left(), rect.top());
    // The stroke scales with the icon: a weight of 2 at s ≈ 0.833 draws about 1.67 px wide.
    QPen pen(color, weight * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal baseOpacity = painter.opacity();
    for (const SVG::Element& element : elements) {
        // A NaN opacity hides the shape, and other values are clamped to 0–1 and multiplied with
        // the painter's existing opacity.
        const double opacity = std::isnan(element.opacity) ? 0.0 : std::clamp(element.opacity, 0.0, 1.0);
        painter.setOpacity(baseOpacity * opacity);
        QPainterPath path = transform.map(element.path);
        if (element.filled) {
            path.setFillRule(Qt::WindingFill);
            painter.fillPath(path, color);
        } else {
            painter.strokePath(path, pen);
        }
    }
    painter.restore();
}

VLWebIcon::VLWebIcon(WebGlyph glyph, qreal size, qreal weight, const QColor& color, QWidget* parent)
    : QWidget(parent),
      m_glyph(std::move(glyph)),
      m_elements(SVG::elements(m_glyph.markup)),
      m_size(size),
      m_weight(weight),
      m_color(color)
{
    setFixedSize(sizeHint());
}

void VLWebIcon::setGlyph(const WebGlyph& glyph)
{
    // An equal glyph skips the reparse and the repaint.
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    m_elements = SVG::elements(m_glyph.markup);
    update();
}

void VLWebIcon::setIconSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(sizeHint());
    update();
}

void VLWebIcon::setWeight(qreal weight)
{
    if (weight == m_weight)
        return;
    m_weight = weight;
    update();
}

void VLWebIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize VLWebIcon::sizeHint() const
{
    // Negative sizes clamp to 0, and fractional ones round up: 17.5 gives an 18×18 hint.
    const int side = int(std::ceil(std::max<qreal>(m_size, 0)));
    return {side, side};
}

void VLWebIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The icon's square frame is centred in the widget, so a widget larger than the icon keeps it
    // in the middle.
    const QRectF frame(QPointF(width() - m_size, height() - m_size) / 2, QSizeF(m_size, m_size));
    paint(painter, m_elements, m_glyph.viewBox, frame, m_weight, m_color);
}

} // namespace VLDesign
