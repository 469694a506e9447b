/*
 * Draws three coloured circles and a menu button in a fixed-size strip, their rectangles coming
 * from the shell rules for the current bar height. A left press on a circle arms it and a matching
 * release runs it; a press elsewhere starts a WindowDrag. The menus live as a property on the
 * top-level window, so every WindowButtons in it reads one list. setMenus relayouts all of them,
 * which shows or hides the menu button.
 */
#include "app/WindowButtons.h"

#include "app/ShellRules.h"
#include "app/TitleBarActions.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/VLMenuStyle.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace velmo::terminal {

namespace {

// This order drives painting, hit testing and the order of buttonRects().
constexpr WindowButton kButtons[] = {WindowButton::close, WindowButton::minimise, WindowButton::zoom};
constexpr const char* kMenusProperty = "velmoWindowMenus";

// The three short strokes of a menu glyph, drawn in the palette's secondary text.
class MenuButton : public QAbstractButton {
public:
    explicit MenuButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
        VLDesign::keyboardButton(this, QStringLiteral("Menu"), 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rounded hover fill shows only while the pointer is over the button or it is held
        // down.
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.rowHover());
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        p.setPen(QPen(palette.textSecondary(), 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        // Draws three 12-pixel strokes 4.5 apart: for a centre of (14, 14) they run from x 8 to 20
        // at y 9.5, 14 and 18.5.
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(c.x() - 6, c.y() + i * 4.5), QPointF(c.x() + 6, c.y() + i * 4.5));
        VLDesign::FocusRing::paint(p, this);
    }
};

QColor buttonColor(WindowButton button)
{
    switch (button) {
    case WindowButton::close:
        return QColor(0xFF, 0x5F, 0x57);
    case WindowButton::minimise:
        return QColor(0xFE, 0xBC, 0x2E);
    case WindowButton::zoom:
        break;
    }
    return QColor(0x28, 0xC8, 0x40);
}

} // namespace

WindowButtons::WindowButtons(QWidget* parent) : QWidget(parent), m_barHeight(kBarHeight)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_menuButton = new MenuButton(this);
    connect(static_cast<QAbstractButton*>(m_menuButton), &QAbstractButton::clicked, this, [this] {
        // A click leaves no key behind; Space or Return on the focused button does.
        openMenus(m_menuButton->hasFocus() && !m_menuButton->underMouse() ? Opening::keyboard : Opening::pointer);
    });
    relayout();
}

void WindowButtons::setBarHeight(qreal height)
{
    // Changes of half a pixel or less are ignored: from 38.0, a height of 38.4 keeps the layout
    // while 38.6 redoes it.
    if (qAbs(height - m_barHeight) <= 0.5)
        return;
    m_barHeight = height;
    relayout();
}

void WindowButtons::relayout()
{
    const QRectF menu = menuButtonRect(m_barHeight);
    m_menuButton->setGeometry(menu.toAlignedRect());
    m_menuButton->setVisible(!menus(window()).isEmpty());
    // The width ends 6 pixels past the menu button's right edge after truncation, so a right edge
    // of 90.7 gives 96; the height is the bar height, also truncated.
    setFixedSize(int(menu.right()) + 6, int(m_barHeight));
    update();
}

QList<QRectF> WindowButtons::buttonRects() const
{
    QList<QRectF> rects;
    for (WindowButton button : kButtons)
        rects.append(windowButtonRect(button, m_barHeight));
    return rects;
}

void WindowButtons::setMenus(QWidget* window, const QList<QMenu*>& menus)
{
    // Stored on the window, so buttons created later in it find the list, and existing ones
    // relayout now to show or hide the menu button.
    window->setProperty(kMenusProperty, QVariant::fromValue(menus));
    for (WindowButtons* buttons : window->findChildren<WindowButtons*>())
        buttons->relayout();
}

QList<QMenu*> WindowButtons::menus(const QWidget* window)
{
    return window ? window->property(kMenusProperty).value<QList<QMenu*>>() : QList<QMenu*>();
}

void WindowButtons::activate(WindowButton button)
{
    QWidget* w = window();
    switch (button) {
    case WindowButton::close:
        w->close();
        return;
    case WindowButton::minimise:
        w->showMinimized();
        return;
    case WindowButton::zoom:
        TitleBarActions::toggleZoom(w);
        return;
    }
}

void WindowButtons::openMenus(Opening opening)
{
    const QList<QMenu*> all = menus(window());
    if (all.isEmpty())
        return;
    // One pop-up listing each menu as a submenu, in order.
    auto* popup = new QMenu(this);
    VLDesign::VLMenuStyle::apply(popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    for (QMenu* menu : all)
        popup->addMenu(menu);
    popup->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 4)));
    if (opening == Opening::keyboard && !popup->actions().isEmpty()) {
        // After the showing has settled: the pointer leaving a menu it never
        // entered would clear the current item again.
        QTimer::singleShot(0, popup, [popup] {
            if (!popup->activeAction())
                popup->setActiveAction(popup->actions().constFirst());
        });
    }
}

std::optional<WindowButton> WindowButtons::buttonAt(QPointF point) const
{
    for (WindowButton button : kButtons) {
        // A little larger than the circle, as the pointer is not that precise.
        if (windowButtonRect(button, m_barHeight).adjusted(-2, -2, 2, 2).contains(point))
            return button;
    }
    return std::nullopt;
}

bool WindowButtons::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove: {
        const auto* hover = static_cast<QHoverEvent*>(event);
        // One rectangle from the close circle to the zoom circle, grown by 2 pixels, covers all
        // three as a group.
        QRectF group = windowButtonRect(WindowButton::close, m_barHeight)
                           .united(windowButtonRect(WindowButton::zoom, m_barHeight))
                           .adjusted(-2, -2, 2, 2);
        // A leave always clears the hover state, and a repaint happens only when that state flips.
        const bool hovering = event->type() != QEvent::HoverLeave && group.contains(hover->position());
        if (hovering != m_hovering) {
            m_hovering = hovering;
            update();
        }
        break;
    }
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ParentChange:
        // A show or reparent can change the top-level window and so its menus, while activation
        // changes only the paint, which the update() in relayout covers.
        relayout();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void WindowButtons::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A press on a circle arms it and starts no drag; a press anywhere else begins a window drag.
    m_pressed = buttonAt(event->position());
    if (!m_pressed)
        m_drag.press(this, event);
    event->accept();
}

void WindowButtons::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag.move(event))
        QWidget::mouseMoveEvent(event);
}

void WindowButtons::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    // The armed button is cleared on every release. It runs only when the release lands on the
    // same grown circle, so sliding off cancels it.
    const std::optional<WindowButton> pressed = std::exchange(m_pressed, std::nullopt);
    if (pressed && buttonAt(event->position()) == pressed)
        activate(*pressed);
    event->accept();
}

void WindowButtons::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circles take their own colours in the active window or while hovered; otherwise all
    // three use the palette's scrollbar colour.
    const bool active = window()->isActiveWindow() || m_hovering;
    for (WindowButton button : kButtons) {
        const QRectF r = windowButtonRect(button, m_barHeight);
        const QColor fill = active ? buttonColor(button) : palette.scrollbar();
        p.setPen(QPen(fill.darker(115), 0.5));
        p.setBrush(fill);
        p.drawEllipse(r.adjusted(0.25, 0.25, -0.25, -0.25));
        if (!m_hovering)
            continue;
        // The glyphs show while the pointer is over the group.
        p.setPen(QPen(QColor(0, 0, 0, 150), 1.1, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = r.center();
        switch (button) {
        case WindowButton::close:
            p.drawLine(c + QPointF(-2.5, -2.5), c + QPointF(2.5, 2.5));
            p.drawLine(c + QPointF(-2.5, 2.5), c + QPointF(2.5, -2.5));
            break;
        case WindowButton::minimise:
            p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
            break;
        case WindowButton::zoom:
            p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
            p.drawLine(c + QPointF(0, -3), c + QPointF(0, 3));
            break;
        }
    }
}

} // namespace velmo::terminal
