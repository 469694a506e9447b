#pragma once
// What a double click on the window's bar does, and zooming: the window
// fills the screen's available area, and a second zoom brings back the
// frame it had.
#include <QWidget>

namespace velmo::terminal {

class TitleBarActions {
public:
    TitleBarActions() = delete;

    // Minimises, zooms or does nothing, as the "AppleActionOnDoubleClick"
    // setting asks ("Maximize" when it is missing).
    static void doubleClick(QWidget* window);
    // Nothing while the window is in full screen.
    static void toggleZoom(QWidget* window);
};

} // namespace velmo::terminal
