/*
 * Brings wheel and key events from the whole application to the chart through one application-wide
 * event filter, which gathers facts from widgets and passes them to small decision functions.
 * Wheel deltas add up in a remainder carried across events and come out as whole zoom steps
 * through onScroll. Escape and Delete reach onEscape and onDelete only when the window, focus and
 * overlay checks pass. The filter remembers the last event it handled, so the same event going up
 * the parent chain is not handled twice.
 */
#include "chart/ui/ChartEventMonitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmo::chart {

MonitorVerdict wheelVerdict(const WheelFacts& facts)
{
    // A wheel in another window or aimed into an overlay is never taken.
    if (!facts.sameWindow || facts.inOverlay)
        return MonitorVerdict::pass;
    const QPointF p = facts.position;
    // For a target 800 by 600, (0, 0) is inside and (800, 10) is not.
    const bool inside =
        p.x() >= 0 && p.y() >= 0 && p.x() < facts.targetSize.width() && p.y() < facts.targetSize.height();
    return inside ? MonitorVerdict::consume : MonitorVerdict::pass;
}

double wheelDelta(QPoint pixelDelta, QPoint angleDelta)
{
    // A nonzero pixel delta wins; horizontal movement is ignored.
    return pixelDelta.y() != 0 ? pixelDelta.y() : angleDelta.y();
}

WheelSteps wheelSteps(double rest, double delta)
{
    if (!std::isfinite(delta))
        return {0, rest};
    // A delta of the opposite sign drops the remainder, so a reversal need not first cancel the
    // leftover.
    if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0))
        rest = 0;
    rest += delta;
    // At most a screenful of notches per event: a wild delta is no reason to loop.
    const double steps = std::clamp(std::trunc(rest / wheelNotch), -100.0, 100.0);
    return {int(steps), rest - steps * wheelNotch};
}

MonitorKey monitorKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return MonitorKey::del;
    case Qt::Key_Escape: return MonitorKey::escape;
    default: return MonitorKey::other;
    }
}

bool keyActs(const KeyFacts& facts)
{
    return facts.sameWindow && !facts.inOverlay && !facts.textFocus && facts.key != MonitorKey::other;
}

ChartEventMonitor::ChartEventMonitor(QWidget* target) : QObject(target), m_target(target)
{
    // A filter on the application sees events before their receivers do; the monitor is a child of
    // the target and is removed in the destructor.
    qApp->installEventFilter(this);
}

ChartEventMonitor::~ChartEventMonitor()
{
    qApp->removeEventFilter(this);
}

bool ChartEventMonitor::insideOverlay(const QWidget* widget)
{
    // The walk stops at the window, so only overlays inside the same window count.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->isWindow())
            break;
        if (w->inherits("VLDesign::VLPopover") || w->inherits("VLDesign::VLModal") ||
            w->inherits("VLDesign::VLScrim") || w->inherits("VLDesign::detail::MenuPopup"))
            return true;
    }
    return false;
}

bool ChartEventMonitor::overlayShown(const QWidget* window)
{
    if (!window)
        return false;
    for (const char* name : {"VLDesign::VLScrim", "VLDesign::VLPopover", "VLDesign::VLModal"})
        for (const QWidget* w : window->findChildren<QWidget*>())
            if (w->inherits(name) && w->isVisible())
                return true;
    return false;
}

bool ChartEventMonitor::isTextEntry(const QWidget* widget)
{
    if (!widget)
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    // A spin box counts whether or not it is read-only.
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

bool ChartEventMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::KeyPress)
        return false;
    QWidget* target = m_target.data();
    if (!target || !target->isVisible() || !watched->isWidgetType())
        return false;
    const auto* input = static_cast<const QInputEvent*>(event);
    auto* receiver = static_cast<QWidget*>(watched);
    // An ignored event is delivered again to each parent: the same event pointer and time stamp,
    // going to an ancestor of the last receiver, mark a repeat.
    const bool again = event == m_lastEvent && input->timestamp() == m_lastStamp && m_lastReceiver &&
                       receiver != m_lastReceiver && receiver->isAncestorOf(m_lastReceiver);
    m_lastEvent = event;
    m_lastStamp = input->timestamp();
    m_lastReceiver = receiver;
    if (again)
        return false; // the same event on its way up the parents: decided already
    const bool sameWindow = receiver->window() == target->window();

    if (type == QEvent::Wheel) {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        WheelFacts facts;
        facts.sameWindow = sameWindow;
        facts.inOverlay = sameWindow && insideOverlay(receiver);
        // The global position is mapped into the target, so a wheel over any child of the target
        // counts as inside.
        facts.position = target->mapFromGlobal(wheel->globalPosition());
        facts.targetSize = target->size();
        if (wheelVerdict(facts) == MonitorVerdict::pass)
            return false;
        // A new touchpad gesture clears the remainder.
        if (wheel->phase() == Qt::ScrollBegin)
            m_wheelRest = 0;
        const WheelSteps steps = wheelSteps(m_wheelRest, wheelDelta(wheel->pixelDelta(), wheel->angleDelta()));
        m_wheelRest = steps.rest;
        // The event is consumed even when onScroll is unset.
        for (int i = 0; i < std::abs(steps.steps) && onScroll; ++i)
            onScroll(steps.steps > 0 ? wheelNotch : -wheelNotch);
        return true;
    }

    const auto* key = static_cast<const QKeyEvent*>(event);
    KeyFacts facts;
    facts.key = monitorKey(key->key());
    if (facts.key == MonitorKey::other)
        return false;
    facts.sameWindow = sameWindow;
    facts.textFocus = isTextEntry(QApplication::focusWidget());
    // For keys, any overlay shown in the window blocks them, not only one under the receiver.
    facts.inOverlay = sameWindow && (insideOverlay(receiver) || overlayShown(target->window()));
    if (!keyActs(facts))
        return false;
    if (facts.key == MonitorKey::escape) {
        if (onEscape)
            onEscape();
        // Escape is never consumed, so the receiving widget still sees it.
        return false;
    }
    // Delete is consumed only when a callback is set and reports that it acted.
    return onDelete && onDelete();
}

} // namespace velmo::chart
