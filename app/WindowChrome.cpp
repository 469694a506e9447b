/*
 * Lays content under a bar strip of the given height and keeps a WindowButtons overlay pinned at
 * its top-left corner. Once shown inside a window, attach() makes that window frameless, gives it
 * a frame autosave name if it has none, schedules its title and installs one app-wide double-click
 * monitor per window. Bar double clicks go to TitleBarActions, and left presses in the strip drive
 * a WindowDrag. A point counts as bar background after walking from the widget under it to its
 * innermost chrome and classifying that widget.
 */
#include "app/WindowChrome.h"

#include "app/ShellRules.h"
#include "app/TitleBarActions.h"
#include "app/TitleBarDragArea.h"
#include "app/WindowButtons.h"
#include "design/VLField.h"
#include "design/VLSwitch.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace velmo::terminal {

namespace {

constexpr const char* kAutosaveProperty = "frameAutosaveName";

// A widget counts as a control either by its type or by opting in with a true barControl property.
bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w)
        || qobject_cast<const VLDesign::VLSwitch*>(w) || qobject_cast<const VLDesign::VLField*>(w)
        || w->property("barControl").toBool();
}

} // namespace

// Takes double clicks on the bar's empty background before any widget sees
// them, for the one window it watches, wherever in that window they land.
class WindowChrome::DoubleClickMonitor : public QObject {
public:
    static constexpr const char* name = "velmoBarDoubleClickMonitor";

    DoubleClickMonitor(QWidget* window, QObject* parent) : QObject(parent), m_window(window)
    {
        setObjectName(QLatin1String(name));
        // An application-wide filter sees the events of every object; the destructor removes it
        // again.
        qApp->installEventFilter(this);
    }
    ~DoubleClickMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick || !m_window || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Widgets of other windows and other mouse buttons pass through untouched.
        if (widget->window() != m_window || mouse->button() != Qt::LeftButton)
            return false;
        const QPoint point = widget->mapTo(m_window, mouse->position().toPoint());
        if (!WindowChrome::isBarBackground(m_window, point))
            return false;
        TitleBarActions::doubleClick(m_window);
        // Returning true consumes the double click, so the widget under the pointer never receives
        // it.
        return true;
    }

private:
    // Becomes null once the window is destroyed, after which every event passes through.
    QPointer<QWidget> m_window;
};

WindowChrome::WindowChrome(qreal barHeight, const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), m_barHeight(barHeight), m_title(title), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_content)
        layout->addWidget(m_content);
    m_buttons = new WindowButtons(this);
    m_buttons->setBarHeight(barHeight);
    // Raised so the buttons paint over the content laid out beneath them.
    m_buttons->raise();
}

WindowChrome::~WindowChrome() = default;

void WindowChrome::setBarHeight(qreal height)
{
    m_barHeight = height;
    m_buttons->setBarHeight(height);
    update();
}

void WindowChrome::setTitle(const QString& title)
{
    m_title = title;
    scheduleTitle();
}

void WindowChrome::scheduleTitle()
{
    // Runs on the next event-loop turn and applies only if the chrome still exists and is visible,
    // so a hidden chrome leaves the title alone.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self && self->isVisible())
            self->window()->setWindowTitle(self->m_title);
    });
}

void WindowChrome::attach()
{
    QWidget* window = this->window();
    // Does nothing when the chrome is itself top-level or its window is already configured.
    if (window == this || window == m_window)
        return;
    m_window = window;
    configure(window);
    // One monitor per window, however many chromes it shows over time.
    if (!window->findChild<QObject*>(QLatin1String(DoubleClickMonitor::name), Qt::FindDirectChildrenOnly))
        new DoubleClickMonitor(window, window);
}

void WindowChrome::configure(QWidget* window)
{
    // Skipped when the flag is already set, so a second attach does not hide and reshow the
    // window.
    if (!(window->windowFlags() & Qt::FramelessWindowHint)) {
        // Changing the flags hides a shown window.
        const bool shown = window->isVisible();
        window->setWindowFlag(Qt::FramelessWindowHint, true);
        if (shown)
            window->show();
    }
    // An existing autosave name is kept; only an empty one takes the shell's default.
    if (window->property(kAutosaveProperty).toString().isEmpty())
        window->setProperty(kAutosaveProperty, kFrameAutosaveName);
    scheduleTitle();
}

bool WindowChrome::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        // A reparent while hidden waits for the later Show to attach.
        if (isVisible() || event->type() == QEvent::Show)
            attach();
        break;
    case QEvent::ChildAdded:
        // The buttons stay above content added later.
        if (m_buttons)
            m_buttons->raise();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void WindowChrome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the buttons at the origin and on top after every resize, whatever the layout did to
    // the content.
    m_buttons->move(0, 0);
    m_buttons->raise();
}

void WindowChrome::mousePressEvent(QMouseEvent* event)
{
    // Only left presses above the bar's bottom edge drag: with a bar of 38, y 37.9 drags and y 38
    // goes to QWidget.
    if (event->button() == Qt::LeftButton && event->position().y() < m_barHeight) {
        m_drag.press(this, event);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowChrome::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag.move(event))
        QWidget::mouseMoveEvent(event);
}

void WindowChrome::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}

void WindowChrome::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Double clicks the monitor let through (it has none for windows it was
    // never attached to) still act on the bar.
    if (event->button() == Qt::LeftButton && event->position().y() < m_barHeight) {
        TitleBarActions::doubleClick(window());
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

BarHit WindowChrome::classify(const QWidget* hit)
{
    // No child at the point, a drag strip or a chrome itself all count as draggable background.
    if (!hit || qobject_cast<const TitleBarDragArea*>(hit) || qobject_cast<const WindowChrome*>(hit))
        return BarHit::dragArea;
    int seen = 0;
    // Checks the hit and at most three of its ancestors, so a control four levels above the hit is
    // not seen.
    for (const QWidget* w = hit; w && seen < 4; w = w->parentWidget(), ++seen) {
        if (isControl(w))
            return BarHit::control;
    }
    return BarHit::other;
}

bool WindowChrome::isBarBackground(QWidget* window, QPoint point)
{
    if (!window)
        return false;
    // childAt gives the deepest visible child at the point, or null over the window itself.
    QWidget* hit = window->childAt(point);
    // The chrome whose bar this is: the innermost one around the point.
    const WindowChrome* chrome = nullptr;
    for (QWidget* w = hit; w; w = w->parentWidget()) {
        if ((chrome = qobject_cast<const WindowChrome*>(w)))
            break;
    }
    if (!chrome)
        return false;
    const QPoint local = chrome->mapFrom(window, point);
    QList<QRectF> buttons;
    // Moves each button rectangle from the buttons' coordinates into the chrome's by adding the
    // buttons' position.
    for (const QRectF& r : chrome->m_buttons->buttonRects())
        buttons.append(r.translated(chrome->m_buttons->pos()));
    // The shared rule weighs the local point against this chrome's bar height, its buttons and the
    // hit's class.
    return terminal::isBarBackground(local, chrome->m_barHeight, buttons, classify(hit));
}

} // namespace velmo::terminal
