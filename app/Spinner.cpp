/*
 * Animates a twelve-spoke spinner. A timer owned by the widget advances the leading spoke every 80
 * ms, and only while the widget is shown. Each paint draws the spokes around the centre, and each
 * spoke's alpha falls with its age behind the leading one.
 */
#include "app/Spinner.h"

#include "design/EnvironmentValues.h"

#include <QPainter>
#include <QTimer>

namespace velmo::terminal {

namespace {
constexpr int kSpokes = 12;
}

Spinner::Spinner(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setFixedSize(sizeHint());
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { m_timer->start(); }

void Spinner::hideEvent(QHideEvent*) { m_timer->stop(); }

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(QRectF(rect()).center());
    QColor colour = VLDesign::Env::palette(this).textSecondary();
    const qreal outer = width() * 0.5 - 1;
    for (int i = 0; i < kSpokes; ++i) {
        // The leading spoke is darkest; the ones behind it fade.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // With step 3, spoke 3 has age 0 and is fully opaque. Spoke 2 has age 1 and alpha 0.93.
        // Spoke 4 has age (3-4+12)%12 = 11 and alpha 0.23, the faintest.
        colour.setAlphaF(float(1.0 - age * 0.07));
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -outer * 0.5), QPointF(0, -outer));
        p.rotate(360.0 / kSpokes);
    }
}

} // namespace velmo::terminal
