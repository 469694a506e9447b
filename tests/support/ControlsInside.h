#pragma once
// Whether a box (a sheet, a card, a window) keeps every control it shows
// within its width, however long the texts beside them.
#include <QAbstractButton>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace velmo::test {

struct ControlsInBox {
    int checked = 0;      // the controls looked at
    QStringList outside;  // "<class> <name>" of each that reaches past an edge
};

// The controls of `box` (Tab stops, buttons and text entries) shown in `window`.
inline ControlsInBox controlsInBox(const QWidget& box, const QWidget& window)
{
    ControlsInBox result;
    for (QWidget* child : box.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child) ||
                             (child->focusPolicy() & Qt::TabFocus);
        if (!control || !child->isVisibleTo(&window))
            continue;
        ++result.checked;
        const QRect shown(child->mapTo(&box, QPoint(0, 0)), child->size());
        if (shown.left() < 0 || shown.right() > box.width())
            result.outside << QString::fromLatin1(child->metaObject()->className()) + u' ' +
                                  child->accessibleName().left(40);
    }
    return result;
}

} // namespace velmo::test
