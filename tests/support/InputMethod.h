#pragma once
// Text typed through an input method (Arabic, Devanagari, CJK and the like):
// it arrives as one committed string, not as a key press per character, and
// QTest's key clicks can only carry Latin-1.
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QWidget>

namespace velmo::test {

// Commits `text` at the caret of `widget` (a line edit or its focus proxy).
inline void commitText(QWidget* widget, const QString& text)
{
    QWidget* target = widget->focusProxy() ? widget->focusProxy() : widget;
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace velmo::test
