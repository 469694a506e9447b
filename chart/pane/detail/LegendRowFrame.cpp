/*
 * Paints a whole legend row as one widget and sizes it to its content. Subclasses hand it a Look
 * and three buttons. setLook, and any change of hover or focus, call refit, which resizes to
 * sizeHint and emits resized only when the size really changed. Button positions come from
 * buttonRect alone, so painting, clicks, tooltips, accessibility and sizeHint all agree on where
 * the buttons sit. Keyboard users reach the same actions through openMenu, which lists only the
 * buttons that have an action.
 */
#include "chart/pane/detail/LegendRowFrame.h"

#include "chart/pane/detail/SystemSymbol.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/OneLineLabel.h"
#include "design/PaintedAccessible.h"
#include "design/RoundedRect.h"
#include "design/VLMenuStyle.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace velmo::chart::detail {

namespace {

// Layout in points: the outer padding, the gap between parts, the swatch square, and the button
// squares with their spacing.
constexpr qreal padX = 5;
constexpr qreal padY = 2;
constexpr qreal gap = 6;
constexpr qreal swatchSide = 9;
constexpr qreal buttonSide = 20;
constexpr qreal buttonGap = 1;

QFont nameFont()
{
    return VLDesign::Font::system(11, QFont::DemiBold);
}

QFont detailFont()
{
    return VLDesign::Font::system(10.5);
}

} // namespace

LegendRowFrame::LegendRowFrame(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // A default so that paintEvent has a role to call before any setLook.
    m_look.detailRole = [](const VLDesign::Palette& p) { return p.muted(); };
    // The buttons show only under the pointer: the keyboard reaches them
    // through the row and its menu.
    setFocusPolicy(Qt::TabFocus);
    VLDesign::FocusRing::mark(this, 4);
    // Assistive tools see each button that has an action as its own item, at the rectangle it is
    // painted in.
    VLDesign::exposePaintedItems(this, QAccessible::Row, [this] {
        QList<VLDesign::PaintedItem> items;
        for (int i = 0; i < 3; ++i)
            if (m_buttons[std::size_t(i)].action)
                items.append(VLDesign::PaintedItem::button(m_buttons[std::size_t(i)].tooltip,
                                                           buttonRect(i).toAlignedRect(),
                                                           m_buttons[std::size_t(i)].action));
        return items;
    });
    // Each of these keys opens the same button menu.
    VLDesign::pressKeys(this,
                        {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10),
                         QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter), QKeyCombination(Qt::Key_Space)},
                        [this] { openMenu(); });
}

void LegendRowFrame::openMenu()
{
    const QPointer<QMenu> menu = new QMenu(this);
    VLDesign::VLMenuStyle::apply(menu);
    // Indexed by button position, matching the index stored in each menu action's data.
    std::array<std::function<void()>, 3> actions;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!m_buttons[i].action)
            continue;
        QString title = m_buttons[i].tooltip;
        // Doubling & keeps QMenu from reading it as a mnemonic marker, so the tooltip shows as
        // written.
        menu->addAction(title.replace(u'&', QStringLiteral("&&")))->setData(int(i));
        actions[i] = m_buttons[i].action;
    }
    // With no actions, no menu is shown; otherwise it opens at the row's left padding, just below
    // the row.
    QAction* chosen = menu->isEmpty() ? nullptr : menu->exec(mapToGlobal(QPoint(int(padX), height())));
    // The row (and its menu) may have gone while the menu was open: the
    // action was copied, and only a menu still there says what was chosen.
    std::function<void()> action = menu && chosen ? actions[std::size_t(chosen->data().toInt())] : nullptr;
    // Deleting through the QPointer does nothing if the menu is already gone.
    delete menu.data();
    // The chosen action runs only once the menu is deleted.
    if (action)
        action();
}

void LegendRowFrame::setLook(Look look)
{
    m_look = std::move(look);
    // A row is one line: a name from a bundle may hold line breaks.
    setAccessibleName(VLDesign::oneLine(m_look.name));
    m_look.name = VLDesign::oneLine(m_look.name);
    m_look.detail = VLDesign::oneLine(m_look.detail);
    // refit resizes the row to fit the new texts.
    refit();
}

void LegendRowFrame::setButtons(std::array<Button, 3> buttons)
{
    m_buttons = std::move(buttons);
    // A change of buttons alone repaints but never resizes the row.
    update();
}

qreal LegendRowFrame::textsWidth() const
{
    qreal w = QFontMetricsF(nameFont()).horizontalAdvance(m_look.name);
    if (!m_look.detail.isEmpty())
        w += gap + QFontMetricsF(detailFont()).horizontalAdvance(m_look.detail);
    return w;
}

QSize LegendRowFrame::sizeHint() const
{
    // Example: a name 60 wide and a detail 40 wide give 5 + 9 + 6 + 106 + 5 = 131. With the
    // buttons shown, another 6 + 60 + 2 make 199, and the height grows to at least 20 plus 4 of
    // padding.
    qreal w = padX + swatchSide + gap + textsWidth() + padX;
    qreal h = std::max(QFontMetricsF(nameFont()).height(), QFontMetricsF(detailFont()).height());
    if (buttonsShown()) {
        w += gap + 3 * buttonSide + 2 * buttonGap;
        h = std::max(h, buttonSide);
    }
    return {int(std::ceil(w)), int(std::ceil(h + 2 * padY))};
}

void LegendRowFrame::refit()
{
    const QSize size = sizeHint();
    // Only a real change resizes and emits resized, so repeated refits cost at most a repaint.
    if (size != this->size()) {
        resize(size);
        Q_EMIT resized();
    }
    update();
}

QRectF LegendRowFrame::buttonRect(int index) const
{
    if (!buttonsShown() || index < 0 || index > 2)
        return {};
    // Buttons start one gap after the texts. With the example in sizeHint, left is 132, so the
    // three sit at 132, 153 and 174, each 20 wide and centred vertically.
    const qreal left = padX + swatchSide + gap + textsWidth() + gap;
    return {left + index * (buttonSide + buttonGap), (height() - buttonSide) / 2, buttonSide, buttonSide};
}

int LegendRowFrame::buttonAt(QPointF point) const
{
    for (int i = 0; i < 3; ++i)
        if (buttonRect(i).contains(point))
            return i;
    return -1;
}

void LegendRowFrame::setHovering(bool hovering)
{
    // The early return keeps repeated enter or leave events from refitting.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    refit();
}

void LegendRowFrame::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void LegendRowFrame::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void LegendRowFrame::focusInEvent(QFocusEvent* event)
{
    // buttonsShown depends on hasFocus, so a focus change can add or remove the buttons.
    refitLater();
    QWidget::focusInEvent(event);
}

void LegendRowFrame::focusOutEvent(QFocusEvent* event)
{
    refitLater();
    QWidget::focusOutEvent(event);
}

void LegendRowFrame::refitLater()
{
    // The focus also goes while the window and the legend around the row are
    // being torn down: the legend hears of the new size once that is over.
    QMetaObject::invokeMethod(this, &LegendRowFrame::refit, Qt::QueuedConnection);
}

void LegendRowFrame::contextMenuEvent(QContextMenuEvent* event)
{
    // The window system may turn the Menu key into a context menu event.
    if (event->reason() == QContextMenuEvent::Keyboard)
        openMenu();
}

void LegendRowFrame::mouseReleaseEvent(QMouseEvent* event)
{
    // Only left releases act; a release that misses every button does nothing.
    if (event->button() != Qt::LeftButton)
        return;
    const int index = buttonAt(event->position());
    if (index >= 0 && m_buttons[std::size_t(index)].action)
        m_buttons[std::size_t(index)].action();
}

bool LegendRowFrame::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = buttonAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), m_buttons[std::size_t(index)].tooltip, this);
        else
            QToolTip::hideText();
        // Every tooltip event is handled here: over a button it shows that button's tooltip, and
        // elsewhere it hides any tooltip.
        return true;
    }
    return QWidget::event(event);
}

void LegendRowFrame::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor back = palette.panel();
    // The panel colour is kept at 86% of its own alpha.
    back.setAlphaF(0.86 * back.alphaF());
    p.fillPath(VLDesign::roundedRectPath(QRectF(rect()), 4), back);

    const qreal mid = height() / 2.0;
    p.fillPath(VLDesign::roundedRectPath(QRectF(padX, mid - swatchSide / 2, swatchSide, swatchSide), 2),
               m_look.swatch.isValid() ? m_look.swatch : palette.accent());

    p.save();
    // A hidden indicator dims only the texts; the swatch and buttons keep full opacity because
    // they are painted outside save and restore.
    p.setOpacity(m_look.hidden ? 0.45 : 1.0);
    qreal x = padX + swatchSide + gap;
    const qreal nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(m_look.name);
    p.setFont(nameFont());
    p.setPen(palette.text());
    p.drawText(QRectF(x, 0, nameWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_look.name);
    x += nameWidth;
    if (!m_look.detail.isEmpty()) {
        x += gap;
        p.setFont(detailFont());
        p.setPen(m_look.detailRole(palette));
        p.drawText(QRectF(x, 0, QFontMetricsF(detailFont()).horizontalAdvance(m_look.detail) + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_look.detail);
    }
    p.restore();

    for (int i = 0; i < 3; ++i) {
        const QRectF box = buttonRect(i);
        // While the buttons are not shown, buttonRect is empty, so all three are skipped.
        if (box.isEmpty())
            continue;
        // The symbol is inset 4.5 on each side, an 11-pt square inside the 20-pt button.
        detail::paintSymbol(p, m_buttons[std::size_t(i)].symbol, box.adjusted(4.5, 4.5, -4.5, -4.5), palette.muted(),
                            1.4);
    }
    // The focus ring is painted last, over everything else.
    VLDesign::FocusRing::paint(p, this);
}

} // namespace velmo::chart::detail
