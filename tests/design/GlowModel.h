#pragma once
// An independent model of what the backdrops should show, for the backdrop
// tests: each glow full colour at its centre, fading linearly to nothing at
// `fade` of its radii. Also the composite it predicts and an image to paint on.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace velmo::test {

struct GlowModel {
    QColor color;
    QPointF centre;
    qreal rx, ry, fade;
};

inline QColor composite(const QColor& base, const std::vector<GlowModel>& glows, QPointF at)
{
    double r = base.redF(), g = base.greenF(), b = base.blueF();
    for (const GlowModel& glow : glows) {
        const double d = std::hypot((at.x() - glow.centre.x()) / glow.rx, (at.y() - glow.centre.y()) / glow.ry);
        const double a = std::max(0.0, 1.0 - d / glow.fade);
        r = glow.color.redF() * a + r * (1 - a);
        g = glow.color.greenF() * a + g * (1 - a);
        b = glow.color.blueF() * a + b * (1 - a);
    }
    return QColor::fromRgbF(float(r), float(g), float(b));
}

inline QImage render(QSize size, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Glow centres, the corners, the middle and a point on each fade boundary.
inline const QPoint backdropSamples[] = {{120, 64}, {880, 144}, {150, 48}, {880, 192}, {500, 799}, {0, 0},  {999, 0},
                          {0, 799},  {999, 799}, {500, 400}, {540, 64}, {300, 300}, {700, 600}};

} // namespace velmo::test
