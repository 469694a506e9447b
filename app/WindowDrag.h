#pragma once
// Moves a window by a press and drag on one of its widgets: the window
// manager's own move when it offers one, else the window follows the
// pointer itself (a bare X server, some Wayland compositors).
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QMouseEvent;

namespace velmo::terminal {

class WindowDrag {
public:
    // Starts a move of the window of `widget`.
    void press(QWidget* widget, const QMouseEvent* event);
    // True while the window follows the pointer itself.
    bool move(const QMouseEvent* event);
    void release();

private:
    QPointer<QWidget> m_window;
    QPoint m_offset;
};

} // namespace velmo::terminal
