/*
 * Draws the spinner from m_step alone and advances m_step on a timer that runs only between show
 * and hide. paintEvent picks the look from the options, and timerEvent moves one of twelve
 * positions and repaints.
 */
#include "design/VLSpinner.h"

#include "design/EnvironmentValues.h"

#include <QPainter>
#include <QTimerEvent>

namespace VLDesign {

VLSpinner::VLSpinner(Options options, QWidget* parent) : QWidget(parent), m_options(options)
{
    setFixedSize(sizeHint());
}

void VLSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = Env::palette(this);
    QColor colour = m_options.tone == Tone::muted ? palette.muted() : palette.textSecondary();
    if (m_options.look == Look::arc) {
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor track = colour;
        track.setAlphaF(0.2f);
        painter.setPen(QPen(track, 2));
        painter.drawEllipse(ring);
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt angles run counter-clockwise in sixteenths of a degree, so the negative start moves
        // the 100° arc 30° clockwise per step.
        painter.drawArc(ring, -m_step * (360 / steps) * 16, 100 * 16);
        return;
    }
    painter.translate(QRectF(rect()).center());
    const qreal outer = width() * 0.5 - 1;
    for (int i = 0; i < steps; ++i) {
        // The spoke at m_step has age 0 and full opacity. Each spoke counter-clockwise behind it
        // is one older, so with faintest 0.23, age 11 gets 1 − 11 × 0.77 / 11 = 0.23.
        const int age = (m_step - i + steps) % steps;
        colour.setAlphaF(float(1.0 - age * (1.0 - m_options.faintest) / (steps - 1)));
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -outer * m_options.hub), QPointF(0, -outer));
        painter.rotate(360.0 / steps);
    }
}

void VLSpinner::showEvent(QShowEvent*)
{
    // In snapshot mode the timer never starts, so the spinner stays at its current step.
    if (!Env::snapshotMode(this))
        m_timer.start(stepMs, this);
}

void VLSpinner::hideEvent(QHideEvent*) { m_timer.stop(); }

void VLSpinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    m_step = (m_step + 1) % steps;
    update();
}

} // namespace VLDesign
