#pragma once
// A shape made of SVG path data drawn in a square box of side `viewBox`,
// fitted into any rectangle without distortion and centred along its
// longer side.
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

namespace VLDesign {

class SVGPath {
public:
    SVGPath(QString commands, qreal viewBox) : m_commands(std::move(commands)), m_viewBox(viewBox) {}

    const QString& commands() const { return m_commands; }
    qreal viewBox() const { return m_viewBox; }

    // Parses the data and fits it into `rect`.
    QPainterPath path(const QRectF& rect) const;

    // The scale-and-centre transform that fits a box of side `viewBox` into
    // `rect`; a zero scale when `viewBox` is not a positive finite size.
    static QTransform fitting(const QRectF& rect, qreal viewBox);

private:
    QString m_commands;
    qreal m_viewBox;
};

} // namespace VLDesign
