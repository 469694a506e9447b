#include "design/VLScrim.h"

#include "design/Shadow.h"
#include "design/Tokens.h"
#include "design/detail/SheetParts.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace VLDesign {

namespace {

constexpr const char* presentedProperty = "vlPresentingScrim";

// The widgets inside `card` that Tab stops at now, in the order it does.
QList<QWidget*> tabStops(QWidget* card)
{
    QList<QWidget*> stops;
    for (QWidget* w = card->nextInFocusChain(); w && w != card; w = w->nextInFocusChain())
        if (card->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(card) && w->isEnabled())
            stops.append(w);
    return stops;
}

} // namespace

VLScrim::VLScrim(std::function<void()> onDismiss, QWidget* content, QWidget* parent)
    : QWidget(parent), m_onDismiss(std::move(onDismiss)), m_content(content ? content : new QWidget)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_content->setParent(this);
    m_content->installEventFilter(this);
    m_contentGone = connect(m_content, &QObject::destroyed, this, [this] { contentGone(); });
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    placeContent();
}

VLScrim::~VLScrim()
{
    // The content goes with the scrim now; that is not a deletion from outside.
    disconnect(m_contentGone);
}

void VLScrim::contentGone()
{
    // Whatever owned the card deleted it (the sheet that presented it went):
    // the dim layer and its handlers go too, without a fade over nothing.
    // The focus is not handed back here: what had it may be going as well.
    const bool fadingOut = m_dismissing && m_fade && m_fade->state() == QAbstractAnimation::Running;
    const bool announce = !m_dismissing || fadingOut;
    m_dismissing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_fade)
        m_fade->stop();
    hide();
    if (announce)
        Q_EMIT presentedChanged(false);
    deleteLater();
}

QRect VLScrim::contentGeometry() const
{
    if (!m_content)
        return {};
    // The width the content will have (a sheet's fixed width wins over its
    // texts' unwrapped width), and the height its wrapped texts need there.
    QSize size = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
    size.setWidth(std::clamp(size.width(), m_content->minimumWidth(), m_content->maximumWidth()));
    size.setWidth(std::min(size.width(), std::max(width(), m_content->minimumWidth())));
    if (m_content->hasHeightForWidth())
        size.setHeight(m_content->heightForWidth(size.width()));
    size = size.boundedTo(this->size()).expandedTo(m_content->minimumSize());
    QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
    if (m_holdsTopEdge && m_heldTop)
        topLeft.setY(std::clamp(*m_heldTop, 0, std::max(0, height() - size.height())));
    return {topLeft, size};
}

void VLScrim::setHoldsTopEdge(bool hold)
{
    m_holdsTopEdge = hold;
    m_heldTop = hold ? std::optional<int>(contentGeometry().top()) : std::nullopt;
    placeContent();
}

void VLScrim::placeContent()
{
    if (!m_content)
        return;
    const QRect before = m_content->geometry();
    const QRect after = contentGeometry();
    if (after == before)
        return;
    m_content->setGeometry(after);
    // Repaint where the content and its shadow were and are: a content that
    // shrank leaves a strip that must be dimmed again.
    QMarginsF reach;
    if (const auto* card = qobject_cast<const detail::Card*>(m_content))
        reach = shadowMargins(card->shadow());
    const QMargins margins = reach.toMargins() + QMargins(1, 1, 1, 1);
    update(QRegion(before.marginsAdded(margins)) + QRegion(after.marginsAdded(margins)));
}

void VLScrim::resizeEvent(QResizeEvent*)
{
    // A new size centres the content again; a held top edge holds from there.
    m_heldTop.reset();
    placeContent();
    if (m_holdsTopEdge)
        m_heldTop = contentGeometry().top();
}

bool VLScrim::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        if (QWidget* host = parentWidget()) {
            host->installEventFilter(this);
            setGeometry(host->rect());
        }
    }
    return QWidget::event(event);
}

bool VLScrim::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (m_content && watched == m_content && event->type() == QEvent::LayoutRequest)
        placeContent();
    return QWidget::eventFilter(watched, event);
}

void VLScrim::mousePressEvent(QMouseEvent* event)
{
    // Only presses that no drawn part of the content took arrive here; the
    // content's own rectangle counts as drawn.
    m_pressedOnDim = event->button() == Qt::LeftButton && !contentGeometry().contains(event->position().toPoint());
    event->accept();
}

void VLScrim::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void VLScrim::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = m_pressedOnDim && event->button() == Qt::LeftButton
                     && !contentGeometry().contains(event->position().toPoint()) && rect().contains(event->position().toPoint());
    m_pressedOnDim = false;
    event->accept();
    if (tap && !m_dismissing && m_onDismiss)
        m_onDismiss();
}

void VLScrim::wheelEvent(QWheelEvent* event)
{
    // Nothing under the scrim scrolls while it is up.
    event->accept();
}

void VLScrim::keyPressEvent(QKeyEvent* event)
{
    // Keys the sheet left unhandled stop here rather than reach the window.
    event->accept();
}

void VLScrim::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Shade::scrim());
    painter.setRenderHint(QPainter::Antialiasing);
    detail::paintCardShadows(painter, this);
}

void VLScrim::fade(bool in)
{
    const int duration = Motion::sheet().duration();
    if (m_fade)
        m_fade->stop();
    if (duration == 0) {
        setGraphicsEffect(nullptr);
        m_opacity = nullptr;
        if (in)
            Q_EMIT presentedChanged(true);
        else {
            Q_EMIT presentedChanged(false);
            deleteLater();
        }
        return;
    }
    if (!m_opacity) {
        m_opacity = new QGraphicsOpacityEffect(this);
        m_opacity->setOpacity(in ? 0 : 1);
        setGraphicsEffect(m_opacity);
    }
    if (!m_fade)
        m_fade = new QVariantAnimation(this);
    Motion::sheet().apply(*m_fade);
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(in ? 1.0 : 0.0);
    disconnect(m_fade, nullptr, this, nullptr);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (m_opacity)
            m_opacity->setOpacity(v.toReal());
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this, in] {
        if (in) {
            // Drawing through an effect costs a layer per frame; drop it.
            setGraphicsEffect(nullptr);
            m_opacity = nullptr;
            Q_EMIT presentedChanged(true);
        } else {
            Q_EMIT presentedChanged(false);
            deleteLater();
        }
    });
    m_fade->start();
}

VLScrim* VLScrim::present(QWidget* host, QWidget* card, std::function<void()> onDimTap)
{
    auto* scrim = new VLScrim(std::move(onDimTap), card, host);
    card->setProperty(presentedProperty, QVariant::fromValue(static_cast<QObject*>(scrim)));
    scrim->m_previousFocus = QApplication::focusWidget();
    scrim->raise();
    scrim->show();
    scrim->fade(true);
    if (card->focusPolicy() == Qt::NoFocus)
        card->setFocusPolicy(Qt::ClickFocus);
    card->setFocus(Qt::OtherFocusReason);
    // Keyboard focus stays inside the top sheet: Tab or a click cannot hand
    // it to the content beneath.
    connect(qApp, &QApplication::focusChanged, scrim, [scrim, host](QWidget* old, QWidget* now) {
        if (!now || scrim->m_dismissing || !host->isAncestorOf(now) || scrim->isAncestorOf(now))
            return;
        const QList<VLScrim*> stack = presented(host);
        if (stack.isEmpty() || stack.last() != scrim || !scrim->m_content)
            return;
        // Tab past the last stop comes round to the first, Shift+Tab past the
        // first to the last, as in a dialog; anything else leaves the card itself.
        const QList<QWidget*> stops = tabStops(scrim->m_content);
        if (!stops.isEmpty() && old == stops.last() && now != stops.front())
            stops.front()->setFocus(Qt::TabFocusReason);
        else if (!stops.isEmpty() && old == stops.front())
            stops.last()->setFocus(Qt::BacktabFocusReason);
        else
            scrim->m_content->setFocus(Qt::OtherFocusReason);
    });
    return scrim;
}

QList<VLScrim*> VLScrim::presented(const QWidget* host)
{
    QList<VLScrim*> list;
    for (QObject* child : host->children())
        if (auto* scrim = qobject_cast<VLScrim*>(child); scrim && !scrim->m_dismissing)
            list.append(scrim);
    return list;
}

VLScrim* VLScrim::of(const QWidget* card)
{
    if (!card)
        return nullptr;
    auto* scrim = qobject_cast<VLScrim*>(card->property(presentedProperty).value<QObject*>());
    return scrim && scrim->m_content == card ? scrim : nullptr;
}

void VLScrim::dismiss(QWidget* card)
{
    if (VLScrim* scrim = of(card))
        scrim->dismiss();
}

void VLScrim::dismiss()
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Give the focus back before the card goes, unless it went elsewhere.
    const QWidget* focus = QApplication::focusWidget();
    if (m_previousFocus && (!focus || isAncestorOf(focus)))
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    else if (focus && isAncestorOf(focus))
        const_cast<QWidget*>(focus)->clearFocus();
    fade(false);
}

} // namespace VLDesign
