#pragma once
// Pointer and focus events for control tests on the offscreen platform, where
// moving the mouse does not produce enter/leave and no window is active.
#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QWidget>

namespace velmo::test {

inline void hover(QWidget* widget, bool inside)
{
    if (inside) {
        const QPointF at(1, 1);
        QEnterEvent enter(at, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

inline void focus(QWidget* widget, bool in)
{
    QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(widget, &event);
}

} // namespace velmo::test
