/*
 * MainWindow is a frameless top-level widget that holds one content widget in a margin-free
 * layout, restores and saves its frame through Defaults, and resizes from its edges. It filters
 * every event of the application: key events of its own widgets feed the Alt-alone menu logic, and
 * mouse events of its widgets feed the edge handling, which hands a drag to the window system or
 * follows the pointer itself. After the first show, each move or resize restarts a single-shot
 * timer, so the frame is written once a drag settles; closing saves it at once.
 */
#include "app/MainWindow.h"

#include "app/MenuCommands.h"
#include "app/ShellRules.h"
#include "app/WindowButtons.h"
#include "core/Defaults.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace velmo::terminal {

namespace {

// Each move or resize restarts the timer, so a drag writes the frame only once, 400 ms after its
// last step.
constexpr int kSaveDelayMs = 400;

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = (edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    // A single edge gives the plain horizontal or vertical resize cursor.
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

MainWindow::MainWindow(Defaults& defaults, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_defaults(defaults), m_saveTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("VelmoTerminalMain"));
    setWindowTitle(QStringLiteral("Velmo"));
    setMinimumSize(kMinimumWindowSize);
    setAttribute(Qt::WA_Hover);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &MainWindow::saveFrame);
    // Installed on the application, not the window, so mouse and key events of every child pass
    // through eventFilter; the destructor removes it.
    qApp->installEventFilter(this);
    // F10 opens the menus from anywhere in the window, sheets included.
    auto* openMenus = new QAction(this);
    openMenus->setShortcut(QKeySequence(Qt::Key_F10));
    openMenus->setShortcutContext(Qt::WindowShortcut);
    connect(openMenus, &QAction::triggered, this, &MainWindow::openMenus);
    addAction(openMenus);
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::setContent(QWidget* content)
{
    // The previous content is deleted before the new one joins the layout, so only one content
    // widget fills the window.
    delete m_content;
    m_content = content;
    layout()->addWidget(content);
}

void MainWindow::setMenus(const QList<QMenu*>& menus)
{
    addMenuShortcuts(this, menus);
    WindowButtons::setMenus(this, menus);
}

void MainWindow::placeAtSavedFrame()
{
    std::optional<QRect> stored;
    if (const auto text = m_defaults.string(kFrameAutosaveName))
        stored = frameFromText(*text, kMinimumWindowSize);
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            areas.append(s->availableGeometry());
    // The primary screen's area goes first, the other screens' after it.
    const QRect frame = placedFrame(stored, areas, kDefaultWindowSize, kBarHeight);
    // On a screen smaller than the usual minimum (or at a large scale) the
    // window may be as small as the screen, so all of it stays in reach.
    setMinimumSize(kMinimumWindowSize.boundedTo(frame.size()));
    setGeometry(frame);
}

void MainWindow::saveFrame()
{
    // A minimised, full-screen or hidden window's geometry is not a frame to restore, so it is not
    // saved.
    if (isMinimized() || isFullScreen() || !isVisible())
        return;
    const QString text = frameText(geometry());
    // Written only when it differs from the stored text, so an unchanged frame does not rewrite
    // the defaults.
    if (m_defaults.string(kFrameAutosaveName) != text)
        m_defaults.setString(kFrameAutosaveName, text);
}

void MainWindow::bringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_shown also gates saving: moves and resizes made while placing the window before its first
    // show do not start the timer.
    if (m_shown)
        return;
    m_shown = true;
    Q_EMIT firstShown();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_shown)
        m_saveTimer->start();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_shown)
        m_saveTimer->start();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The pending save is dropped and done now, so the last frame is stored before closing() is
    // emitted.
    m_saveTimer->stop();
    saveFrame();
    Q_EMIT closing();
    event->accept();
}

void MainWindow::setEdgeCursor(Qt::Edges edges)
{
    if (edges == m_cursorEdges)
        return;
    // The override cursor is a stack: the one pushed earlier is popped before a new one is pushed,
    // so at most one is ever pushed.
    if (m_cursorEdges)
        QGuiApplication::restoreOverrideCursor();
    m_cursorEdges = edges;
    if (edges)
        QGuiApplication::setOverrideCursor(cursorFor(edges));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here: the type is checked first.
    const QEvent::Type type = event->type();
    // A key event is swallowed only when an Alt release in this window opened the menus.
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        return watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this
               && handleMenuKey(static_cast<QKeyEvent*>(event));
    // Any mouse press, in any window, breaks an Alt press that was still alone.
    if (type == QEvent::MouseButtonPress)
        m_altAlone = false;
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::Leave)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this)
        return false;
    if (type == QEvent::Leave) {
        // Only leaving the window itself clears the cursor; moving from one child to another keeps
        // it.
        if (widget == this)
            setEdgeCursor({});
        return false;
    }
    return handleEdgeEvent(widget, event);
}

bool MainWindow::handleMenuKey(QKeyEvent* event)
{
    // Alt pressed and released with nothing between opens the menus, as on
    // the desktop. The event reaches here once per widget it passes through,
    // so the state only moves forward.
    if (event->key() != Qt::Key_Alt) {
        if (event->type() == QEvent::KeyPress)
            m_altAlone = false;
        return false;
    }
    if (event->isAutoRepeat())
        return false;
    if (event->type() == QEvent::KeyPress) {
        // Platforms differ on whether the press of Alt already carries it.
        m_altAlone = (event->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        return false;
    }
    // Reading and clearing together means only the first copy of the release, of those passed per
    // widget, opens the menus.
    if (!std::exchange(m_altAlone, false))
        return false;
    openMenus();
    return true;
}

void MainWindow::openMenus()
{
    // The first visible bar with a visible menu button opens; with none, F10 and Alt do nothing.
    for (WindowButtons* buttons : findChildren<WindowButtons*>()) {
        if (buttons->isVisible() && buttons->menuButton()->isVisible()) {
            buttons->openMenus(WindowButtons::Opening::keyboard);
            return;
        }
    }
}

bool MainWindow::handleEdgeEvent(QWidget* widget, QEvent* event)
{
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    // During a self-driven resize every mouse event is consumed: a move applies the pointer's
    // offset from the press to the starting frame, a release ends it.
    if (m_resizing) {
        if (event->type() == QEvent::MouseMove)
            setGeometry(resizedFrame(m_resizeStart, m_resizing, global - m_resizeOrigin, minimumSize()));
        else if (event->type() == QEvent::MouseButtonRelease)
            m_resizing = {};
        return true;
    }
    const bool resizable = !isMaximized() && !isFullScreen();
    // A maximised or full-screen window has no edges, so it shows no resize cursor and takes no
    // edge press.
    const Qt::Edges edges = resizable ? resizeEdges(widget->mapTo(this, mouse->position().toPoint()), size()) : Qt::Edges();
    // A hover without the left button only sets the cursor and lets the event through.
    if (event->type() == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) {
        setEdgeCursor(edges);
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !edges)
        return false;
    // startSystemResize returns false where the window system cannot resize for us; the manual
    // resize below follows then.
    if (QWindow* handle = windowHandle(); handle && handle->startSystemResize(edges))
        return true;
    // No window manager resizes for us: follow the pointer ourselves.
    m_resizing = edges;
    m_resizeStart = geometry();
    m_resizeOrigin = global;
    return true;
}

} // namespace velmo::terminal
