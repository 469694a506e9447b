#pragma once
// Widgets made later join the end of the window's Tab order, so a list
// filled after the footer below it would put the footer's buttons first.
// This keeps the keys in the order the trader sees.
#include <QList>

class QWidget;

namespace VLDesign {

// Moves each of `widgets`, with everything inside it, in the order given, to
// just after the last widget inside `area` (or `area` itself) that takes the
// focus; nothing when there is none.
void placeAfter(QWidget* area, const QList<QWidget*>& widgets);

// Moves the focus to the next (or previous) Tab stop inside `root`, round
// from the last to the first, never out of it nor onto `root` itself, as a
// focusNextPrevChild() of a sheet or popover that keeps the keys. True.
bool focusRoundWithin(QWidget* root, bool next);

} // namespace VLDesign
