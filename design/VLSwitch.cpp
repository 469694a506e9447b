/*
 * An animated on/off switch. The value lives in m_on, while a Fade holds the animation progress
 * that painting reads, so the track colour and the knob position move together after each change.
 * Clicks and the Space key flip the value through setIsOn and then emit isOnEdited. Calling
 * setIsOn directly is the programmatic path. Hit testing follows the capsule shape, not the
 * rectangular frame.
 */
#include "design/VLSwitch.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/RoundedRect.h"
#include "design/Shadow.h"
#include "design/Tokens.h"
#include "design/detail/ControlAccessibles.h"
#include "design/detail/Fade.h"

#include <QAccessible>

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace VLDesign {

namespace {

// 22 − 2 × 2 = 18.
constexpr qreal knobDiameter = VLSwitch::trackHeight - 2 * VLSwitch::knobInset;
// 38 − 22 = 16, so the knob centre travels from x 11 to x 27.
constexpr qreal knobTravel = VLSwitch::trackWidth - VLSwitch::trackHeight;

} // namespace

VLSwitch::VLSwitch(bool isOn, QWidget* parent)
    : QWidget(parent), m_on(isOn), m_toggle(new detail::Fade(this, Motion::toggle()))
{
    setFixedSize(trackWidth, trackHeight);
    detail::installControlAccessibles();
    // Space flips a focused switch, as a click does; no other key.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::mark(this, trackHeight / 2.0);
    pressKeys(this, {QKeyCombination(Qt::Key_Space)}, [this] {
        setIsOn(!m_on);
        Q_EMIT isOnEdited(m_on);
    });
    // Created in its state, not animated into it.
    m_toggle->jumpTo(isOn);
}

void VLSwitch::setIsOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // Sets the fade toward the new state; paintEvent reads its progress.
    m_toggle->setOn(on);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // Marks the checked flag as the state that changed, so assistive clients read it again.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    Q_EMIT isOnChanged(m_on);
}

bool VLSwitch::hitsTrack(const QPointF& point) const
{
    // The capsule: a rectangle between two half discs of radius 11.
    const qreal r = trackHeight / 2.0;
    if (point.y() < 0 || point.y() > trackHeight || point.x() < 0 || point.x() > trackWidth)
        return false;
    // Finds the nearest point on the segment between the two half-disc centres. The point (1, 1)
    // is 14.1 from (11, 11), outside radius 11, so a corner tap misses. The point (1, 11) is 10
    // away and hits.
    const qreal cx = std::clamp(point.x(), r, trackWidth - r);
    return std::hypot(point.x() - cx, point.y() - r) <= r;
}

QColor VLSwitch::trackColor() const
{
    const Palette palette = Env::palette(this);
    // Progress 0 gives switchOff, 1 gives the accent, and values between give a mix.
    return detail::blend(palette.switchOff(), palette.accent(), m_toggle->progress());
}

QPointF VLSwitch::knobCentre() const
{
    const qreal r = trackHeight / 2.0;
    // Progress 0 puts the centre at x 11, and 1 puts it at x 27.
    return {r + knobTravel * m_toggle->progress(), r};
}

void VLSwitch::mousePressEvent(QMouseEvent* event)
{
    // Only a left press inside the capsule arms the switch.
    m_pressed = event->button() == Qt::LeftButton && hitsTrack(event->position());
    event->accept();
}

void VLSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    const bool pressed = std::exchange(m_pressed, false);
    // The release must also be a left button inside the capsule, after an armed press. The armed
    // flag is cleared either way.
    if (event->button() != Qt::LeftButton || !pressed || !hitsTrack(event->position()))
        return;
    setIsOn(!m_on);
    Q_EMIT isOnEdited(m_on);
}

void VLSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, trackWidth, trackHeight);
    painter.fillPath(roundedRectPath(track, trackHeight / 2.0), trackColor());

    const QPointF centre = knobCentre();
    const QRectF knob(centre - QPointF(knobDiameter, knobDiameter) / 2, QSizeF(knobDiameter, knobDiameter));
    // Drawn before the knob, so the white disc covers all of the shadow except the blurred edge
    // shifted 1 downward.
    paintShadow(painter, knob, knobDiameter / 2, Shadow{QColor::fromRgbF(0, 0, 0, 0.28f), 1.5, QPointF(0, 1)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
    FocusRing::paint(painter, this, track, trackHeight / 2.0, m_on);
}

} // namespace VLDesign
