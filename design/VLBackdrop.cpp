#include "design/VLBackdrop.h"

#include <QPainter>

#include "design/EnvironmentValues.h"
#include "design/detail/RadialGlow.h"

namespace VLDesign {

namespace {

// One glow: its size and centre as fractions of the area, and where it has
// faded out as a fraction of its radii.
struct Layer {
    QColor Palette::Backdrop::*color;
    QSizeF size;
    QPointF at;
    qreal extent;
};

const Layer layers[] = {
    {&Palette::Backdrop::one, {0.7, 0.6}, {0.12, 0.08}, 0.6},
    {&Palette::Backdrop::two, {0.75, 0.65}, {0.88, 0.18}, 0.6},
    {&Palette::Backdrop::three, {0.9, 0.85}, {0.5, 1.08}, 0.62},
};

} // namespace

VLBackdrop::VLBackdrop(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void VLBackdrop::paint(QPainter& painter, const QRectF& area, const Palette::Backdrop& colors)
{
    if (area.isEmpty())
        return;
    painter.fillRect(area, colors.base);
    for (const Layer& layer : layers) {
        const QPointF centre(area.left() + area.width() * layer.at.x(), area.top() + area.height() * layer.at.y());
        detail::paintRadialGlow(painter, area, centre, area.width() * layer.size.width(),
                                area.height() * layer.size.height(), colors.*layer.color, layer.extent);
    }
}

void VLBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), Env::palette(this).backdrop());
}

} // namespace VLDesign
