#pragma once
// The one main window: frameless (the faces draw the bar), 1460 × 920 when
// new and never smaller than 1100 × 700, centred; its frame is saved under
// "VelmoTerminalMain" and restored. Its edges resize it (the window
// manager's own resize where offered, else by itself). Shortcuts of its
// menus work whether or not a menu is open.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QKeyEvent;
class QMenu;
class QTimer;

namespace velmo {
class Defaults;
}

namespace velmo::terminal {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Defaults& defaults, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Takes ownership of `content`, which fills the window.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // The menus the bar's menu button opens, in order. F10, or Alt pressed
    // and released alone, opens them from the keyboard.
    void setMenus(const QList<QMenu*>& menus);
    void openMenus();

    // Puts the window at its saved frame, else the default size centred on the
    // screen; fitted to the screens (see placedFrame()).
    void placeAtSavedFrame();
    void saveFrame();
    // Shows the window unminimised, raised and active: a second launch asked for it.
    void bringToFront();

Q_SIGNALS:
    // Once, when the window's content is first shown.
    void firstShown();
    // The window is closing (its close button, the Quit command, a quit
    // signal): what must be said before it goes is said from here.
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool handleEdgeEvent(QWidget* widget, QEvent* event);
    bool handleMenuKey(QKeyEvent* event);
    void setEdgeCursor(Qt::Edges edges);

    Defaults& m_defaults;
    QWidget* m_content = nullptr;
    QTimer* m_saveTimer;
    bool m_shown = false;
    bool m_altAlone = false;
    Qt::Edges m_cursorEdges;
    // A resize the window performs itself: the edges held, where it started.
    Qt::Edges m_resizing;
    QRect m_resizeStart;
    QPoint m_resizeOrigin;
};

} // namespace velmo::terminal
