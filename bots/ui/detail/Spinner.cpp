/*
 * Draws a fixed square spinner: a faint full ring with a 100-degree arc over it. The arc steps 30
 * degrees every 80 ms while the widget is shown. The timer starts on show, except in snapshot
 * mode, and stops on hide, so a snapshot shows the arc at its resting angle.
 */
#include "bots/ui/detail/Spinner.h"

#include "design/EnvironmentValues.h"

#include <QPainter>
#include <QTimerEvent>

namespace velmo::botui {

namespace {
constexpr int kStepMs = 80;
constexpr int kStepDegrees = 30;
} // namespace

Spinner::Spinner(int side, QWidget* parent) : QWidget(parent), m_side(side) { setFixedSize(side, side); }

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = VLDesign::Env::palette(this).textSecondary();
    // The 2-point inset keeps the 2-wide pen inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor track = colour;
    track.setAlphaF(0.2f);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles are in sixteenths of a degree and run counter-clockwise, so negating m_angle
    // turns the arc clockwise. An angle of 30 gives a start of -480 and a span of 1600.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent*)
{
    if (!VLDesign::Env::snapshotMode(this))
        m_timer.start(kStepMs, this);
}

void Spinner::hideEvent(QHideEvent*) { m_timer.stop(); }

void Spinner::timerEvent(QTimerEvent* event)
{
    // Timers other than m_timer go to the base class.
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    // The angle wraps, so 330 + 30 gives 0. A full turn takes 12 steps, which is 960 ms.
    m_angle = (m_angle + kStepDegrees) % 360;
    update();
}

} // namespace velmo::botui
