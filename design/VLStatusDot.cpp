#include "design/VLStatusDot.h"

#include "design/EnvironmentValues.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace VLDesign {

namespace {

// Paints its dot's drawing, halo included, over the dot's neighbours. It sits
// beside the dot (same parent), outside every layout, and takes no input.
class Halo : public QWidget {
public:
    Halo(VLStatusDot* dot, QWidget* parent) : QWidget(parent), m_dot(dot)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_dot)
            return;
        QPainter painter(this);
        const QPointF centre = QRectF(rect()).center();
        VLStatusDot::paint(painter, centre, m_dot->state(), m_dot->dotSize(), Env::palette(m_dot));
    }

private:
    QPointer<VLStatusDot> m_dot;
};

} // namespace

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
    return palette.muted();
}

void VLStatusDot::paint(QPainter& painter, const QPointF& centre, State state, qreal size, const Palette& palette)
{
    const QColor c = colour(state, palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = size / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    painter.drawEllipse(centre, r, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(c, 0.28), 0.45 * size));
    painter.drawEllipse(centre, r, r);
    painter.restore();
}

VLStatusDot::VLStatusDot(State state, qreal size, QWidget* parent) : QWidget(parent), m_state(state), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_NoSystemBackground);
    placeHalo();
}

VLStatusDot::~VLStatusDot()
{
    delete m_halo.data();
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

void VLStatusDot::placeHalo()
{
    QWidget* host = parentWidget();
    if (!host) {
        delete m_halo.data();
        return;
    }
    if (m_halo && m_halo->parentWidget() != host) {
        delete m_halo.data();
    }
    if (!m_halo)
        m_halo = new Halo(this, host);
    const int reach = int(std::ceil(haloReach(m_size)));
    m_halo->setGeometry(geometry().adjusted(-reach, -reach, reach, reach));
    // Directly under the dot, which paints nothing: above the siblings before
    // it, below the ones after it, as an overlay of the dot would be.
    m_halo->stackUnder(this);
    m_halo->setVisible(isVisible());
    m_halo->update();
}

bool VLStatusDot::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        placeHalo();
        break;
    case QEvent::Hide:
        if (m_halo)
            m_halo->hide();
        break;
    default:
        if (event->type() == Environment::changeEventType() && m_halo)
            m_halo->update();
        break;
    }
    return QWidget::event(event);
}

void VLStatusDot::paintEvent(QPaintEvent*)
{
    // With a parent the halo widget paints everything; alone (a top-level dot,
    // a grab of the dot only) the dot paints itself, halo clipped.
    if (m_halo)
        return;
    QPainter painter(this);
    paint(painter, QRectF(rect()).center(), m_state, m_size, Env::palette(this));
}

} // namespace VLDesign
