/*
 * Turns left-button drags on this strip into increments along one axis and passes them to the
 * onDrag callback. A press records the global start point. Moves do nothing until the pointer is
 * minimumDragDistance from that point. After that, each move reports how far the axis translation
 * changed since the last report. Hovering or an active drag shows the grip, and the left release
 * resets the drag.
 */
#include "design/Resizer.h"

#include "design/EnvironmentValues.h"
#include "design/RoundedRect.h"
#include "design/Tokens.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace VLDesign {

Resizer::Resizer(Qt::Orientation axis, std::function<void(qreal)> onDrag, QWidget* parent)
    : QWidget(parent), m_axis(axis), m_onDrag(std::move(onDrag))
{
    // A horizontal resizer has a fixed width and stretches with its parent's height; a vertical
    // one is the other way round.
    if (m_axis == Qt::Horizontal) {
        setFixedWidth(Size::resizer);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(Size::resizer);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QSize Resizer::sizeHint() const
{
    return m_axis == Qt::Horizontal ? QSize(Size::resizer, 34) : QSize(34, Size::resizer);
}

void Resizer::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void Resizer::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void Resizer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressGlobal = event->globalPosition();
}

void Resizer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF translation = event->globalPosition() - m_pressGlobal;
    if (!m_active) {
        // The distance counts both axes, so a diagonal pull counts: a move of (6, 8) is 10 away,
        // which starts the drag, and a horizontal resizer then reports 6.
        if (std::hypot(translation.x(), translation.y()) < minimumDragDistance)
            return;
        m_active = true;
        update();
    }
    const qreal t = m_axis == Qt::Horizontal ? translation.x() : translation.y();
    const qreal increment = t - m_lastTranslation;
    m_lastTranslation = t;
    if (m_onDrag)
        m_onDrag(increment);
}

void Resizer::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any other button leaves the drag running.
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void Resizer::endDrag()
{
    m_pressed = false;
    if (m_active) {
        m_active = false;
        update();
    }
    // Resetting here makes the next drag's first increment start from zero again.
    m_lastTranslation = 0;
}

void Resizer::paintEvent(QPaintEvent*)
{
    if (!gripShown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF grip = m_axis == Qt::Horizontal ? QSizeF(2, 34) : QSizeF(34, 2);
    const QRectF area(QPointF(width() - grip.width(), height() - grip.height()) / 2, grip);
    painter.fillPath(roundedRectPath(area, Radius::pill), Env::palette(this).accent());
}

} // namespace VLDesign
