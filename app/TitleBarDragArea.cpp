/*
 * A focusless strip that hands left-button presses, moves and releases to a WindowDrag. It turns a
 * left double click into the bar's double-click action on its top-level window.
 */
#include "app/TitleBarDragArea.h"

#include "app/TitleBarActions.h"

#include <QMouseEvent>

namespace velmo::terminal {

TitleBarDragArea::TitleBarDragArea(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Showing the strip does not activate the window.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void TitleBarDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_drag.press(this, event);
    event->accept();
}

void TitleBarDragArea::mouseMoveEvent(QMouseEvent* event)
{
    // When the drag does not take the move, the event reaches QWidget as usual.
    if (!m_drag.move(event))
        QWidget::mouseMoveEvent(event);
}

void TitleBarDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}

void TitleBarDragArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    TitleBarActions::doubleClick(window());
    event->accept();
}

} // namespace velmo::terminal
