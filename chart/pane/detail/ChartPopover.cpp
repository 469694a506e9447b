/*
 * Covers the whole window with a transparent layer and places the design kit's card below the
 * anchor button. An event filter on the window keeps the layer full size and re-places the card on
 * each resize. A press outside the card, or Escape, only calls onDismiss and leaves the closing to
 * the owner. Focus is taken on opening, kept to the card's controls while open, and handed back to
 * the anchor by returnFocus, which both hiding and destruction run.
 */
#include "chart/pane/detail/ChartPopover.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/TabOrder.h"
#include "design/VLPopover.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace velmo::chart::detail {

ChartPopover::ChartPopover(QWidget* anchor, QWidget* content, std::function<void()> onDismiss)
    : QWidget(anchor->window()), m_anchor(anchor), m_content(content),
      m_card(new VLDesign::VLPopover(content->sizeHint().width() + 2 * VLDesign::VLPopover::padding, {content}, this)),
      m_onDismiss(std::move(onDismiss))
{
    // It hangs on the window, above where the pane's palette is set.
    VLDesign::Env::palette.set(this, VLDesign::Env::palette(anchor));
    setFocusPolicy(Qt::StrongFocus);
    // The window's resizes reach eventFilter, which keeps the layer and the card in step.
    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    // place needs the layer's geometry already set, since it clamps against the layer's width and
    // height.
    place();
    show();
    raise();
    // Focus on the layer itself lets Escape and Down reach keyPressEvent before any control has
    // it.
    setFocus();
}

ChartPopover::~ChartPopover()
{
    returnFocus();
}

void ChartPopover::setVisible(bool visible)
{
    if (!visible)
        returnFocus();
    QWidget::setVisible(visible);
}

void ChartPopover::returnFocus()
{
    // The keyboard goes back where the popover came from, showing the ring
    // where the keys were at work in it.
    QWidget* focus = QApplication::focusWidget();
    // Nothing moves if the anchor is gone or the focus already sits outside the popover, so
    // closing never pulls focus back from elsewhere.
    if (!m_anchor || !focus || (focus != this && !isAncestorOf(focus)))
        return;
    const bool keys = m_closedByKeys || (VLDesign::FocusRing::ringed() && isAncestorOf(VLDesign::FocusRing::ringed()));
    // The reason decides whether the anchor shows its focus ring: Tab for a keyboard close, mouse
    // otherwise.
    m_anchor->setFocus(keys ? Qt::TabFocusReason : Qt::MouseFocusReason);
}

bool ChartPopover::focusNextPrevChild(bool next)
{
    return VLDesign::focusRoundWithin(this, next);
}

void ChartPopover::place()
{
    if (!m_anchor)
        return;
    const QRect anchor(m_anchor->mapTo(parentWidget(), QPoint(0, 0)), m_anchor->size());
    const QSize size = m_card->sizeHint();
    // The card is centred under the anchor, then clamped to stay 8 px inside the layer. If the
    // layer is narrower than the card plus 16, the upper bound falls back to 8 and the card starts
    // at x = 8.
    const int x = std::clamp(anchor.center().x() - size.width() / 2, 8, std::max(8, width() - size.width() - 8));
    // The card starts 6 px below the first row under the anchor.
    int y = anchor.bottom() + 1 + 6;
    // The card is cut to the room left below it less an 8 px margin, but never to under 40 px:
    // with 300 px of room and a 460 px card, the card is 292 px high.
    const int h = std::min(size.height(), std::max(40, height() - y - 8));
    m_card->setGeometry(x, y, size.width(), h);
    update();
}

bool ChartPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ChartPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_onDismiss) {
        // Recorded before onDismiss so that returnFocus, run when the owner hides or deletes the
        // layer, knows the keys closed it.
        m_closedByKeys = true;
        m_onDismiss();
    } else if (event->key() == Qt::Key_Down && hasFocus()) {
        // Into the first control, past a scroll area that is a stop of its own.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()
                && !qobject_cast<QAbstractScrollArea*>(w)) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
}

void ChartPopover::mousePressEvent(QMouseEvent* event)
{
    // Presses on the card go to its controls; any press elsewhere on the layer dismisses.
    if (!m_card->geometry().contains(event->position().toPoint()) && m_onDismiss)
        m_onDismiss();
}

void ChartPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The layer paints only the card's shadow; the card draws itself above it.
    VLDesign::paintShadow(p, QRectF(m_card->geometry()), m_card->cornerRadius(), m_card->shadow());
}

} // namespace velmo::chart::detail
