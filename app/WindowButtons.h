#pragma once
// The window's own close, minimise and zoom buttons, drawn by us at x 13, 33
// and 53 and centred in the bar, followed by the menu button that opens the
// menus of the main window. The rest of the strip is bar background: a press
// there moves the window.
#include "app/WindowDrag.h"

#include <QList>
#include <QWidget>

#include <optional>

class QMenu;

namespace velmo::terminal {

enum class WindowButton;

class WindowButtons : public QWidget {
    Q_OBJECT
public:
    explicit WindowButtons(QWidget* parent = nullptr);

    void setBarHeight(qreal height);
    qreal barHeight() const { return m_barHeight; }
    // The three buttons' rectangles in this widget's coordinates.
    QList<QRectF> buttonRects() const;
    QWidget* menuButton() const { return m_menuButton; }

    // The menus the menu button offers, in order; none hides the button.
    static void setMenus(QWidget* window, const QList<QMenu*>& menus);
    static QList<QMenu*> menus(const QWidget* window);

    // Runs what a click on `button` does to the window.
    void activate(WindowButton button);
    // Opens the menus under the menu button; from the keyboard, with the
    // first one current, so the arrows work at once.
    enum class Opening { pointer, keyboard };
    void openMenus(Opening opening);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<WindowButton> buttonAt(QPointF point) const;
    void relayout();

    qreal m_barHeight;
    bool m_hovering = false;
    std::optional<WindowButton> m_pressed;
    QWidget* m_menuButton;
    WindowDrag m_drag;
};

} // namespace velmo::terminal
