/*
 * Keeps a mouse-transparent overlay in step with a ToastCenter and draws its current toast. sync()
 * reads the centre's toast into m_shown and calls animateTo(), which drives m_presence (0 to 1)
 * through one QVariantAnimation. paintEvent() derives the capsule's opacity and slide offset from
 * m_presence. m_shown is kept while a toast fades out, so the leaving toast is still drawn, and it
 * is cleared only once presence reaches 0. An event filter on the parent keeps the layer the size
 * of its parent.
 */
#include "design/VLToastLayer.h"

#include "design/EnvironmentValues.h"
#include "design/PaintedAccessible.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/Shadow.h"
#include "design/ToastCenter.h"
#include "design/Tokens.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace VLDesign {

VLToastLayer::VLToastLayer(ToastCenter* center, QWidget* parent)
    : QWidget(parent), m_center(center), m_animation(new QVariantAnimation(this))
{
    // Mouse transparency lets every click reach the widgets beneath the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    exposeSpokenLine(this);
    // Each animation frame stores the new presence and repaints, so paintEvent always reads the
    // current value.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_presence = v.toReal();
        update();
    });
    // The toast is dropped only after a fade-out that reached 0, and only when the centre has no
    // current toast at that moment.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_presence <= 0 && !(m_center && m_center->current())) {
            m_shown.reset();
            update();
        }
    });
    // Without a centre, sync() finds no toast and the layer stays empty.
    if (center)
        connect(center, &ToastCenter::currentChanged, this, &VLToastLayer::sync);
    // The filter on the parent lets eventFilter() follow its resizes.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // The first sync shows a toast that is already current when the layer is built.
    sync();
}

bool VLToastLayer::event(QEvent* event)
{
    // On reparenting, the layer watches the new parent, takes its size and is raised so it draws
    // above its siblings; eventFilter ignores events from an old parent.
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::event(event);
}

bool VLToastLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void VLToastLayer::sync()
{
    // Uses the same guard as the finished handler: with no centre, or one without a toast, the
    // layer fades out.
    const std::optional<VLToast> current = m_center ? m_center->current() : std::nullopt;
    if (current) {
        // A replacement keeps the capsule in place; only a toast that comes
        // from nothing slides in.
        const bool fresh = !m_shown || m_shown->id != current->id;
        // m_shown is set before animateTo, so a replacement at presence 1 returns early in
        // animateTo with the new text already in place.
        m_shown = current;
        animateTo(1);
        if (fresh)
            spokenLineChanged(this, current->text);
    } else {
        animateTo(0);
        // An empty spoken line clears the accessible text as soon as the toast starts leaving.
        spokenLineChanged(this, QString());
    }
    update();
}

void VLToastLayer::animateTo(qreal target)
{
    // The running animation is stopped first, so a new target always starts from the presence
    // reached so far.
    m_animation->stop();
    Motion::sheet().apply(*m_animation);
    // With no motion, or when presence is already at the target, the value jumps there; reaching 0
    // this way also drops the toast.
    if (m_animation->duration() == 0 || m_presence == target) {
        m_presence = target;
        if (target <= 0)
            m_shown.reset();
        update();
        return;
    }
    // Starting from the current presence makes a reversal continuous: a fade-out stopped at 0.4 by
    // a new toast animates 0.4 to 1.
    m_animation->setStartValue(m_presence);
    m_animation->setEndValue(target);
    m_animation->start();
}

QRectF VLToastLayer::capsuleRect() const
{
    if (!m_shown)
        return {};
    const QFontMetricsF metrics(Font::vlToast());
    // Example: a text advance of 100.3 becomes 101, plus 36 for padding, so the width is 137; a
    // line height of 15.2 becomes 16, plus 22, so the height is 38.
    const qreal w = std::ceil(metrics.horizontalAdvance(m_shown->text)) + 2 * horizontalPadding;
    const qreal h = std::ceil(metrics.height()) + 2 * verticalPadding;
    return {(width() - w) / 2, height() - bottomGap - h, w, h};
}

void VLToastLayer::paintEvent(QPaintEvent*)
{
    if (!m_shown || m_presence <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_presence);
    QRectF capsule = capsuleRect();
    // Slides from below the bottom edge.
    capsule.translate(0, (1 - m_presence) * (capsule.height() + bottomGap));
    const Palette palette = Env::palette(this);
    // A radius of half the height gives fully round ends.
    const qreal radius = capsule.height() / 2;
    paintShadow(painter, capsule, radius, Shadow{QColor::fromRgbF(0, 0, 0, 0.25f), 16, QPointF(0, 6)});
    painter.fillPath(roundedRectPath(capsule, radius),
                     m_shown->tone == VLToast::Tone::error ? palette.down() : palette.accent());
    painter.setFont(Font::vlToast());
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, m_shown->text);
}

} // namespace VLDesign
