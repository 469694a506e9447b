/*
 * Shows a list of titles as a frameless popup that scrolls a window of rows starting at m_first.
 * popup() caps the rows to what fits on the screen, places and sizes the menu to stay on it, then
 * takes focus. Keys, pointer moves and the wheel move m_current or m_first. A left release after a
 * press inside, or Return, Enter or Space, goes through choose(), which closes the menu before
 * emitting chosen. MenuLook draws the card and each visible row.
 */
#include "design/detail/MenuPopup.h"

#include "design/EnvironmentValues.h"
#include "design/PopupShape.h"
#include "design/Tokens.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <cmath>

namespace VLDesign::detail {

namespace {

QRect screenArea(const QPoint& at)
{
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, a fixed 1920 by 1080 area is used.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

} // namespace

MenuPopup::MenuPopup(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_owner(owner)
{
    keepRoundedShape(this, Radius::popover);
    // Tracking gives move events with no button held, so hovering makes the row under the pointer
    // current.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void MenuPopup::setTitles(const QStringList& titles)
{
    if (titles == m_titles)
        return;
    m_titles = titles;
    // The count rises only on a real change, because identical lists return above.
    ++m_rebuilds;
    // New rows: nothing is checked until the owner says.
    m_checked = -1;
    m_current = -1;
    m_first = 0;
    // An open menu is closed, since its rows and indices no longer match the new titles.
    if (isVisible())
        close();
    updateGeometry();
}

void MenuPopup::setCheckable(bool checkable)
{
    if (checkable == m_checkable)
        return;
    m_checkable = checkable;
    update();
}

void MenuPopup::setCheckedIndex(int index)
{
    // m_checked can return to -1 only through setTitles.
    if (index < 0 || index >= m_titles.size() || index == m_checked)
        return;
    m_checked = index;
    update();
}

void MenuPopup::setCurrentIndex(int index)
{
    // Any index outside the rows becomes -1, clearing the current row.
    const int next = index >= 0 && index < m_titles.size() ? index : -1;
    if (next == m_current)
        return;
    m_current = next;
    if (m_current >= 0)
        scrollTo(m_current);
    update();
}

int MenuPopup::visibleRows() const
{
    const int count = int(m_titles.size());
    // m_maxRows is 0 until popup() sets it, so before the first popup every row counts as visible.
    return m_maxRows > 0 ? std::min(count, m_maxRows) : count;
}

void MenuPopup::setFirstRow(int first)
{
    // Clamped so the last page stays full: with 30 titles and 10 visible rows, m_first stays
    // within 0…20.
    first = std::clamp(first, 0, std::max(0, int(m_titles.size()) - visibleRows()));
    if (first == m_first)
        return;
    m_first = first;
    update();
}

void MenuPopup::scrollTo(int index)
{
    // Scrolls as little as it can. With m_first 0 and 10 visible rows, index 14 makes row 5 the
    // first, so that 14 is the last row shown.
    if (index < m_first)
        setFirstRow(index);
    else if (index >= m_first + visibleRows())
        setFirstRow(index - visibleRows() + 1);
}

QSize MenuPopup::sizeHint() const
{
    qreal widest = 0;
    for (const QString& title : m_titles)
        widest = std::max(widest, MenuLook::titleWidth(title));
    const int width = int(std::ceil(widest)) + 2 * textPadding + (m_checkable ? tickColumn : 0) + 2 * padding;
    return {width, 2 * padding + visibleRows() * rowHeight};
}

void MenuPopup::popup(const QPoint& topLeft, int minimumWidth, int over)
{
    if (m_titles.isEmpty())
        return;
    const QRect area = screenArea(topLeft);
    // Rows that fit the screen's height inside the card padding, at least one; a 1000-pixel area
    // gives (1000 − 10) / 26 = 38.
    m_maxRows = std::max(1, (area.height() - 2 * padding) / rowHeight);
    m_first = 0;
    m_current = over >= 0 && over < m_titles.size() ? over : -1;
    if (m_current >= 0)
        scrollTo(m_current);
    const QSize size = sizeHint().expandedTo(QSize(minimumWidth, 0)).boundedTo(area.size());
    QPoint at = topLeft;
    if (m_current >= 0)
        at.ry() -= rowRect(m_current).top();
    // The max keeps clamp's upper bound from falling below its lower when the menu is as wide as
    // the area.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    setGeometry(QRect(at, size));
    // Reset so that a release arriving with no press inside the open menu chooses nothing.
    m_pressedInside = false;
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

QRect MenuPopup::rowRect(int index) const
{
    return {padding, padding + (index - m_first) * rowHeight, std::max(0, width() - 2 * padding), rowHeight};
}

int MenuPopup::rowAt(const QPoint& pos) const
{
    // Points in the side or top padding hit no row; rows past the end are caught below.
    if (pos.x() < padding || pos.x() >= width() - padding || pos.y() < padding)
        return -1;
    const int index = m_first + (pos.y() - padding) / rowHeight;
    return index < std::min(int(m_titles.size()), m_first + visibleRows()) ? index : -1;
}

void MenuPopup::choose(int index)
{
    if (index < 0 || index >= m_titles.size())
        return;
    // Closed first: whoever hears the choice may rebuild or delete the menu.
    close();
    // A handler of chosen may delete the menu, so the flag is touched only if it survives.
    const QPointer<MenuPopup> alive(this);
    Q_EMIT chosen(index);
    if (alive)
        m_pressedInside = false;
}

void MenuPopup::paintEvent(QPaintEvent*)
{
    const Palette palette = Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = MenuLook::cardOutline(rect());
    MenuLook::paintCard(painter, outline, palette);
    // Clipped to the outline so a highlighted row cannot paint over the rounded corners.
    painter.setClipPath(outline);
    const int last = std::min(int(m_titles.size()), m_first + visibleRows());
    for (int i = m_first; i < last; ++i)
        MenuLook::paintRow(painter, rowRect(i),
                           {.title = m_titles[i], .current = i == m_current, .checkable = m_checkable,
                            .checked = i == m_checked},
                           palette);
}

void MenuPopup::keyPressEvent(QKeyEvent* event)
{
    const int count = int(m_titles.size());
    // A page moves one row less than is visible, so a row of the old page stays in view; at least
    // one row.
    const int page = std::max(1, visibleRows() - 1);
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Up:
        if (count > 0)
            setCurrentIndex(m_current <= 0 ? count - 1 : m_current - 1);
        break;
    case Qt::Key_Down:
        if (count > 0)
            setCurrentIndex(m_current < 0 || m_current >= count - 1 ? 0 : m_current + 1);
        break;
    case Qt::Key_Home:
        setCurrentIndex(count > 0 ? 0 : -1);
        break;
    case Qt::Key_End:
        // With no titles, count − 1 is −1, which setCurrentIndex treats as none.
        setCurrentIndex(count - 1);
        break;
    case Qt::Key_PageUp:
        setCurrentIndex(count > 0 ? std::max(0, m_current - page) : -1);
        break;
    case Qt::Key_PageDown:
        // From no current row (−1), Page Down lands on row page − 1.
        setCurrentIndex(count > 0 ? std::min(count - 1, std::max(0, m_current + page)) : -1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no current row, choose(-1) does nothing and the menu stays open.
        choose(m_current);
        break;
    default:
        break;
    }
    // A popup keeps every key to itself while open.
    event->accept();
}

void MenuPopup::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    if (row >= 0)
        setCurrentIndex(row);
}

void MenuPopup::mousePressEvent(QMouseEvent* event)
{
    // A press that lands outside the menu closes it.
    if (!rect().contains(event->position().toPoint())) {
        close();
        return;
    }
    m_pressedInside = true;
    event->accept();
}

void MenuPopup::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of the click that opened the menu chooses nothing.
    if (!std::exchange(m_pressedInside, false) || event->button() != Qt::LeftButton)
        return;
    choose(rowAt(event->position().toPoint()));
}

void MenuPopup::wheelEvent(QWheelEvent* event)
{
    // One step per 120 units, a standard wheel notch; a smaller delta from a fine-grained device
    // gives 0 and scrolls nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        setFirstRow(m_first - steps);
    event->accept();
}

void MenuPopup::leaveEvent(QEvent*)
{
    // Set directly rather than through setCurrentIndex, so leaving clears the highlight without
    // scrolling.
    m_current = -1;
    update();
}

} // namespace VLDesign::detail
