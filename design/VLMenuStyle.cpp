/*
 * A proxy style that restyles QMenus. apply() gives a menu the shared style instance, a rounded
 * shape and the body font, and on each show carries the style and palette into its submenus.
 * applyToEveryMenu() installs an application-wide filter that calls apply() on each Polish. Every
 * override first checks styledMenu(), so any widget that is not a menu using the shared instance
 * falls through to QProxyStyle. For rows, sizeFromContents and drawControl both take the title
 * from plainTitle() and the shortcut from the text after a tab, and leave measuring and drawing to
 * MenuLook.
 */
#include "design/VLMenuStyle.h"

#include "design/EnvironmentValues.h"
#include "design/PopupShape.h"
#include "design/Tokens.h"
#include "design/Fonts.h"
#include "design/detail/MenuLook.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <cmath>

namespace VLDesign {

namespace MenuLook = detail::MenuLook;

namespace {

// Matched by pointer against shared(), so a menu with any other style instance, even another
// VLMenuStyle, keeps default behaviour.
const QMenu* styledMenu(const QWidget* widget)
{
    const auto* menu = qobject_cast<const QMenu*>(widget);
    return menu && menu->style() == VLMenuStyle::shared() ? menu : nullptr;
}

// Whether any item of `menu` shows a shortcut or opens a submenu: every row
// then keeps the same columns, so titles and shortcuts line up.
bool anyShortcut(const QMenu& menu)
{
    // A tab in the text counts, since the text after it is shown as the shortcut. One match widens
    // every row of the menu by shortcutGap.
    for (const QAction* action : menu.actions())
        if (!action->shortcut().isEmpty() || action->text().contains(u'\t'))
            return true;
    return false;
}

bool anySubmenu(const QMenu& menu)
{
    for (const QAction* action : menu.actions())
        if (action->menu())
            return true;
    return false;
}

// Menus are polished before their window is made: the last moment the
// translucent background can still be set.
class EveryMenu : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast gives null for non-menus and apply() ignores null; returning false lets the
        // Polish reach the object as usual.
        if (event->type() == QEvent::Polish)
            VLMenuStyle::apply(qobject_cast<QMenu*>(watched));
        return false;
    }
};

} // namespace

void VLMenuStyle::applyToEveryMenu()
{
    static QPointer<EveryMenu> filter;
    // The QPointer clears if the filter is destroyed with the application, so a later call
    // installs a new one; without a QApplication this does nothing.
    if (filter || !qApp)
        return;
    // Parented to the application, which deletes it.
    filter = new EveryMenu(qApp);
    qApp->installEventFilter(filter);
}

VLMenuStyle* VLMenuStyle::shared()
{
    static QPointer<VLMenuStyle> style;
    // Made lazily on first use and owned by the application; the QPointer makes a fresh one if
    // that instance has been destroyed.
    if (!style) {
        style = new VLMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

void VLMenuStyle::apply(QMenu* menu)
{
    // The shared style is the mark that a menu is already done, so repeated calls from Polish and
    // aboutToShow return here and never connect aboutToShow twice.
    if (!menu || menu->style() == shared())
        return;
    menu->setWindowFlag(Qt::NoDropShadowWindowHint);
    // Rounded corners: see-through where windows can be, else clipped.
    keepRoundedShape(menu, Radius::popover);
    // QMenu measures its rows with its own font.
    menu->setFont(Font::vlBody());
    menu->setStyle(shared());
    // Runs on every show, so submenus added after apply() are covered too; the connection's
    // context is the menu, so it goes away with the menu.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* action : menu->actions()) {
            QMenu* sub = action->menu();
            if (!sub)
                continue;
            apply(sub);
            // A submenu made elsewhere (the window's menus, gathered into one
            // pop-up) would read the palette of where it was made.
            if (Env::palette(sub) != Env::palette(menu))
                Env::palette.set(sub, Env::palette(menu));
        }
    });
}

QString VLMenuStyle::plainTitle(const QString& text)
{
    // Keeps only the text before the first tab, so "&Open\tCtrl+O" becomes "&Open" and then
    // "Open".
    const QStringView title = QStringView(text).left(text.indexOf(u'\t') < 0 ? text.size() : text.indexOf(u'\t'));
    QString plain;
    plain.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        // Each '&' is dropped and the character after it kept, so "A&&B" gives "A&B"; a lone '&'
        // at the end is dropped.
        if (title[i] == u'&') {
            if (++i == title.size())
                break;
        }
        plain += title[i];
    }
    return plain;
}

int VLMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (styledMenu(widget)) {
        switch (metric) {
        // No frame is drawn round the menu; the card painted in drawPrimitive is its whole look.
        case PM_MenuPanelWidth:
            return 0;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return MenuLook::padding;
        case PM_SubMenuOverlap:
            // The submenu's card starts where this one ends.
            return MenuLook::padding;
        default:
            break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize VLMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const
{
    const QMenu* menu = styledMenu(widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !menu || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // Separators ask for width 1 so they never widen the menu.
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return {1, MenuLook::separatorHeight};
    // QMenu adds the widest shortcut to the widest row.
    int width = int(std::ceil(MenuLook::titleWidth(plainTitle(item->text)))) + 2 * MenuLook::textPadding;
    if (item->menuHasCheckableItems)
        width += MenuLook::tickColumn;
    if (anyShortcut(*menu))
        width += MenuLook::shortcutGap;
    if (anySubmenu(*menu))
        width += MenuLook::chevronColumn;
    return {width, MenuLook::rowHeight};
}

void VLMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    if (!styledMenu(widget) || (element != PE_PanelMenu && element != PE_FrameMenu))
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    // The frame draws nothing; the panel paints the card over the whole widget rect instead.
    if (element == PE_FrameMenu)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    MenuLook::paintCard(*painter, MenuLook::cardOutline(QRectF(widget->rect())), Env::palette(widget));
    painter->restore();
}

void VLMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    const QMenu* menu = styledMenu(widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!menu || !item || (element != CE_MenuItem && element != CE_MenuEmptyArea))
        return QProxyStyle::drawControl(element, option, painter, widget);
    // The card behind the rows is the rest of the menu.
    if (element == CE_MenuEmptyArea)
        return;
    const Palette palette = Env::palette(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        MenuLook::paintSeparator(*painter, QRectF(item->rect), palette);
    } else {
        const qsizetype tab = item->text.indexOf(u'\t');
        // reservedShortcutWidth is the column QMenu keeps for shortcuts, so every row places its
        // shortcut at the same offset.
        MenuLook::paintRow(*painter, QRectF(item->rect),
                           {.title = plainTitle(item->text),
                            .shortcut = tab < 0 ? QString() : item->text.mid(tab + 1),
                            .shortcutColumn = qreal(item->reservedShortcutWidth),
                            .current = bool(item->state & State_Selected),
                            .checkable = item->menuHasCheckableItems,
                            .checked = item->checked,
                            .enabled = bool(item->state & State_Enabled),
                            .submenu = item->menuItemType == QStyleOptionMenuItem::SubMenu},
                           palette);
    }
    painter->restore();
}

} // namespace VLDesign
