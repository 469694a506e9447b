#pragma once
// A row of a popover or pop-up list that is one control over its whole
// rectangle (a tool row, an account action), as the keyboard and a screen
// reader know it from the desktop's menus: Tab reaches it, Space and Return
// act, Up and Down move to the neighbouring row of its list, and it reads as
// one item named by what it shows, checked where it carries a tick.
#include <QAccessible>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace VLDesign {

// `checked` answers whether the row's tick shows; none for a row without one.
void keyboardRow(QWidget* row, QAccessible::Role role, const QString& name, qreal ringRadius,
                 std::function<void()> press, std::function<bool()> checked = {});

// Up and Down on any of `rows` move the focus to the previous or next one that
// is shown, round from the last to the first as in a menu.
void arrowsMoveAmong(const QList<QWidget*>& rows);

// The row Up or Down leads to from `current` among `count`, round the ends;
// -1 for any other key or an empty list.
int rowAfterKey(int key, int current, int count);

} // namespace VLDesign
