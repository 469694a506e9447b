/*
 * Draws a status dot either into its own widget or, through the static paint(), into any painter.
 * Both the widget and its Overflow companion call paintDot, so the dot and the part of the halo
 * beyond the frame come from the same code. State changes and environment changes repaint both of
 * them.
 */
#include "design/VLStatusDot.h"

#include "design/EnvironmentValues.h"
#include "design/detail/Overflow.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace VLDesign {

QColor VLStatusDot::colour(State state, const Palette& palette)
{
    switch (state) {
    case State::running:
        return palette.up();
    case State::stopped:
        return palette.muted();
    case State::paused:
        return palette.warning();
    case State::error:
        return palette.down();
    case State::pending:
        return palette.accent();
    }
    // Reached only for a value outside the enumerators.
    return palette.muted();
}

void VLStatusDot::paint(QPainter& painter, const QPointF& centre, State state, qreal size, const Palette& palette)
{
    const QColor c = colour(state, palette);
    // save and restore leave the caller's pen, brush and hints as they were, for painted lists
    // that draw many dots with one painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = size / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    painter.drawEllipse(centre, r, r);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the dot's outline, so half its 0.45 × size width lies outside, which
    // is 0.225 × size. For size 8 the ring reaches 1.8 past the edge, and the companion gets a
    // margin of ceil(1.8) = 2.
    painter.setPen(QPen(withOpacity(c, 0.28), 0.45 * size));
    painter.drawEllipse(centre, r, r);
    painter.restore();
}

VLStatusDot::VLStatusDot(State state, qreal size, QWidget* parent) : QWidget(parent), m_state(state), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_NoSystemBackground);
    m_halo = new detail::Overflow(this, int(std::ceil(haloReach(m_size))), [this](QPainter& p) { paintDot(p); });
}

VLStatusDot::~VLStatusDot()
{
    // The QPointer reads null once the companion has been destroyed elsewhere, and deleting null
    // does nothing.
    delete m_halo.data();
}

QWidget* VLStatusDot::halo() const
{
    return m_halo;
}

void VLStatusDot::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    update();
    if (m_halo)
        m_halo->update();
}

QSize VLStatusDot::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

bool VLStatusDot::event(QEvent* event)
{
    // A palette change alters the colours, and the companion needs its own repaint.
    if (Environment::isChange(event) && m_halo)
        m_halo->update();
    return QWidget::event(event);
}

void VLStatusDot::paintDot(QPainter& painter) const
{
    paint(painter, QRectF(rect()).center(), m_state, m_size, Env::palette(this));
}

void VLStatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintDot(painter);
}

} // namespace VLDesign
