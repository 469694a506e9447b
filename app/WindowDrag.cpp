/*
 * Moves a window in three calls: press either hands the move to the platform or records where the
 * pointer grabbed the window, move then has the window follow the pointer, and release ends it.
 */
#include "app/WindowDrag.h"

#include <QMouseEvent>
#include <QWindow>

namespace velmo::terminal {

void WindowDrag::press(QWidget* widget, const QMouseEvent* event)
{
    // Cleared first, so a press that is refused or that the platform takes over leaves move
    // returning false.
    m_window = nullptr;
    QWidget* window = widget->window();
    if (window->isMaximized() || window->isFullScreen())
        return;
    if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove())
        return;
    m_window = window;
    // For example, a pointer at (500, 300) over a window at (400, 280) gives an offset of (100,
    // 20), which move keeps constant.
    m_offset = event->globalPosition().toPoint() - window->pos();
}

bool WindowDrag::move(const QMouseEvent* event)
{
    if (!m_window || !(event->buttons() & Qt::LeftButton))
        return false;
    m_window->move(event->globalPosition().toPoint() - m_offset);
    return true;
}

void WindowDrag::release() { m_window = nullptr; }

} // namespace velmo::terminal
