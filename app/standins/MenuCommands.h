#pragma once
// Stand-in for the menu commands until the account-chrome work replaces it:
// the application menu "Velmo" and the Help items, in the order the menu
// button offers them. Items that need a live account are enabled only then.
#include <QList>

class QMenu;
class QWidget;

namespace velmo::terminal {

class VelmoTerminalApp;

QList<QMenu*> makeMenus(VelmoTerminalApp& app, QWidget* parent);

} // namespace velmo::terminal
