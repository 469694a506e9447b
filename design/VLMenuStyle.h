#pragma once
// The kit's menu look for QMenu: the app's menus, context menus and a tool
// button's menu draw the card and rows of the selects' menu (MenuLook), while
// QMenu keeps its keys, mouse handling, submenus and shortcuts. Only menus
// given the look change; every other widget keeps the application's style.
#include <QProxyStyle>

class QMenu;

namespace VLDesign {

class VLMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Gives `menu` the look, before it first shows; its submenus get it as
    // they are about to open. Calling it again changes nothing.
    static void apply(QMenu* menu);
    // Gives the look to every QMenu the application polishes from now on,
    // also those Qt builds itself (a text field's context menu).
    static void applyToEveryMenu();
    // The one style all such menus share; it lives as long as the application.
    static VLMenuStyle* shared();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

    // An action's text as the menu shows it: the part before a tab, with "&&"
    // read as "&" and other mnemonic marks dropped.
    static QString plainTitle(const QString& text);

private:
    VLMenuStyle() = default;
};

} // namespace VLDesign
