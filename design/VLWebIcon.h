#pragma once
// Draws a WebGlyph: its shapes scaled by (the smaller side) / viewBox from the
// top-left of a square frame, filled shapes filled and the others stroked at
// `weight` box units (so the stroke grows with the icon), each shape at its
// own opacity.
#include "design/SVG.h"
#include "design/WebGlyph.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace VLDesign {

class VLWebIcon : public QWidget {
    Q_OBJECT
public:
    // Draws `glyph` into `rect` (its shapes start at the top-left corner).
    static void paint(QPainter& painter, const WebGlyph& glyph, const QRectF& rect, qreal weight, const QColor& color);
    static void paint(QPainter& painter, const std::vector<SVG::Element>& elements, qreal viewBox, const QRectF& rect,
                      qreal weight, const QColor& color);

    VLWebIcon(WebGlyph glyph, qreal size, qreal weight, const QColor& color, QWidget* parent = nullptr);

    const WebGlyph& glyph() const { return m_glyph; }
    void setGlyph(const WebGlyph& glyph);
    qreal iconSize() const { return m_size; }
    void setIconSize(qreal size);
    qreal weight() const { return m_weight; }
    void setWeight(qreal weight);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WebGlyph m_glyph;
    std::vector<SVG::Element> m_elements; // m_glyph read once, not at every paint
    qreal m_size;
    qreal m_weight;
    QColor m_color;
};

} // namespace VLDesign
