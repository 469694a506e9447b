#pragma once
// A strip that moves the window: the top bar lays it behind its content, so
// its empty parts drag the window. A double click on it acts as on the bar.
// It takes the click that activates an inactive window too.
#include "app/WindowDrag.h"

#include <QWidget>

namespace velmo::terminal {

class TitleBarDragArea : public QWidget {
    Q_OBJECT
public:
    explicit TitleBarDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    WindowDrag m_drag;
};

} // namespace velmo::terminal
