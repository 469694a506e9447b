#pragma once
// The chrome of a face of the main window: a container that holds the face's
// content and lies behind it. Its top `barHeight` points are the window's
// bar: the window buttons and the menu button sit at its left end, a press on
// its empty background moves the window, and a double click there does what
// the double-click setting asks. It also sets the (hidden) window title, gives
// the window its frame autosave name when it has none, and makes it frameless.
#include "app/WindowDrag.h"

#include <QPointer>
#include <QWidget>

namespace velmo::terminal {

class WindowButtons;
enum class BarHit;

class WindowChrome : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`, which fills the chrome.
    WindowChrome(qreal barHeight, const QString& title, QWidget* content, QWidget* parent = nullptr);
    ~WindowChrome() override;

    qreal barHeight() const { return m_barHeight; }
    void setBarHeight(qreal height);
    const QString& title() const { return m_title; }
    // Written to the window on the next turn of the event loop.
    void setTitle(const QString& title);
    QWidget* content() const { return m_content; }
    WindowButtons* buttons() const { return m_buttons; }

    // Whether a point of `window` (its own coordinates) is the bar's empty
    // background: inside the bar of the chrome there, clear of the window
    // buttons and not on a control.
    static bool isBarBackground(QWidget* window, QPoint point);
    // What the widget at a point is, judged from it and up to three of its parents.
    static BarHit classify(const QWidget* hit);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    class DoubleClickMonitor;

private:

    void attach();
    void configure(QWidget* window);
    void scheduleTitle();

    qreal m_barHeight;
    QString m_title;
    QWidget* m_content;
    WindowButtons* m_buttons = nullptr;
    WindowDrag m_drag;
    QPointer<QWidget> m_window;
};

} // namespace velmo::terminal
