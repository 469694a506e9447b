#include "design/VLMenuStyle.h"

#include "design/EnvironmentValues.h"
#include "design/PopupShape.h"
#include "design/Tokens.h"
#include "design/Theme.h"
#include "design/detail/MenuPopup.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace VLDesign;
using velmo::test::writePicture;

namespace {

namespace MenuLook = detail::MenuLook;

QString pictureName(const char* name, const Palette& palette)
{
    return QString::fromLatin1(name) + (palette.isDark() ? "-dark.png" : "-light.png");
}

TEST(VLMenuStyle, PlainTitleReadsMnemonicsAndDropsTheShortcut)
{
    const struct {
        const char* text;
        const char* plain;
    } rows[] = {{"P&&L", "P&L"}, {"&File", "File"}, {"Save\tCtrl+S", "Save"}, {"Trail&", "Trail"}, {"", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(VLMenuStyle::plainTitle(QString::fromUtf8(row.text)), QString::fromUtf8(row.plain));
    }
}

// A QMenu of the same titles, tick and current row is pixel for pixel the
// selects' menu: one look for both.
TEST(VLMenuStyle, AMenuDrawsAsTheSelectsMenu)
{
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        QWidget owner;
        Env::palette.set(&owner, palette);
        detail::MenuPopup popup(&owner);
        popup.setTitles({"M15", "H1", "P&L Server"});
        popup.setCheckable(true);
        popup.setCheckedIndex(1);

        QMenu menu(&owner);
        VLMenuStyle::apply(&menu);
        QList<QAction*> actions;
        for (const char* title : {"M15", "H1", "P&&L Server"}) {
            actions.append(menu.addAction(QString::fromUtf8(title)));
            actions.back()->setCheckable(true);
        }
        actions[1]->setChecked(true);

        popup.popup(QPoint(40, 40), 0);
        popup.setCurrentIndex(2);
        menu.popup(QPoint(40, 200));
        menu.setActiveAction(actions[2]);

        ASSERT_EQ(menu.size(), popup.size());
        for (int i = 0; i < actions.size(); ++i)
            EXPECT_EQ(menu.actionGeometry(actions[i]), popup.rowRect(i)) << i;
        const QImage fromMenu = writePicture(menu, palette, pictureName("menu-like-select", palette));
        const QImage fromSelect = writePicture(popup, palette, pictureName("select-menu", palette));
        EXPECT_TRUE(fromMenu == fromSelect);
        menu.close();
        popup.close();
    }
}

// How far the row's strongest pixel stands from the card's colour.
int inkIn(const QImage& image, const QRect& row, const QColor& card)
{
    int ink = 0;
    for (int y = row.top() * 2; y <= row.bottom() * 2; ++y)
        for (int x = row.left() * 2; x <= row.right() * 2; ++x)
            ink = std::max(ink, std::abs(qGray(image.pixel(x, y)) - qGray(card.rgb())));
    return ink;
}

class AppMenu {
public:
    explicit AppMenu(QWidget* owner) : menu(owner)
    {
        VLMenuStyle::apply(&menu);
        newOrder = menu.addAction("New Order\u2026");
        newOrder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
        dark = menu.addAction("Dark Appearance");
        dark->setCheckable(true);
        dark->setChecked(true);
        menu.addSeparator();
        close = menu.addAction("Close Position");
        close->setEnabled(false);
        sub = menu.addMenu("Timeframe");
        for (const char* title : {"M1", "M15", "H1"})
            sub->addAction(title);
        stop = menu.addAction("Stop All Bots");
        stop->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period));
    }

    QMenu menu;
    QAction* newOrder;
    QAction* dark;
    QAction* close;
    QMenu* sub;
    QAction* stop;
};

// The app's kind of menu: shortcuts, a toggle, a separator, a disabled item
// and a submenu, every row in the kit's look and nothing cut short.
TEST(VLMenuStyle, ShortcutsTogglesSeparatorsAndSubmenusKeepTheirColumns)
{
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        QWidget owner;
        Env::palette.set(&owner, palette);
        AppMenu app(&owner);
        app.menu.popup(QPoint(40, 40));
        app.menu.setActiveAction(app.newOrder);

        const QRect first = app.menu.actionGeometry(app.newOrder);
        EXPECT_EQ(first.topLeft(), QPoint(MenuLook::padding, MenuLook::padding));
        EXPECT_EQ(first.height(), MenuLook::rowHeight);
        EXPECT_EQ(first.right(), app.menu.width() - MenuLook::padding - 1);
        // Title, gap and shortcut fit the row the widest title sets.
        const QFontMetricsF metrics(app.menu.font());
        const qreal needed = 2 * MenuLook::textPadding + MenuLook::tickColumn + MenuLook::chevronColumn +
                             MenuLook::shortcutGap + metrics.horizontalAdvance("Dark Appearance") +
                             metrics.horizontalAdvance(app.stop->shortcut().toString(QKeySequence::NativeText));
        EXPECT_GE(first.width(), needed);

        const QImage image = writePicture(app.menu, palette, pictureName("menu-app", palette));
        // Corners outside the card show what lies behind; the card is the panel.
        EXPECT_EQ(image.pixelColor(1, 1), palette.windowBackground());
        EXPECT_EQ(image.pixelColor(app.menu.width(), 3 * 2), palette.panel());
        EXPECT_EQ(image.pixelColor((first.left() + 3) * 2, first.center().y() * 2), palette.surfaceRaised());
        // A disabled row fades.
        EXPECT_LT(inkIn(image, app.menu.actionGeometry(app.close), palette.panel()),
                  0.6 * inkIn(image, app.menu.actionGeometry(app.stop), palette.panel()));

        // The submenu takes the look as it opens, its first row level with its item.
        app.menu.setActiveAction(app.sub->menuAction());
        QTest::keyClick(&app.menu, Qt::Key_Right);
        ASSERT_TRUE(app.sub->isVisible());
        EXPECT_EQ(app.sub->style(), VLMenuStyle::shared());
        EXPECT_EQ(app.sub->actionGeometry(app.sub->actions().first()).top() + app.sub->y(),
                  app.menu.actionGeometry(app.sub->menuAction()).top() + app.menu.y());
        app.sub->setActiveAction(app.sub->actions()[1]);
        writePicture(*app.sub, palette, pictureName("menu-app-submenu", palette));
        app.sub->close();
        app.menu.close();
    }
}

// The window's menus are made apart from the pop-up that gathers them: a
// submenu shows in the palette of the menu it opens from.
TEST(VLMenuStyle, ASubmenuMadeElsewhereTakesItsOpenersPalette)
{
    QWidget owner;
    Env::palette.set(&owner, Theme::dark());
    QMenu menu(&owner);
    VLMenuStyle::apply(&menu);
    QMenu elsewhere(QStringLiteral("Velmo"));
    elsewhere.addAction(QStringLiteral("About Velmo"));
    menu.addMenu(&elsewhere);
    menu.popup(QPoint(40, 40));
    menu.setActiveAction(elsewhere.menuAction());
    QTest::keyClick(&menu, Qt::Key_Right);
    ASSERT_TRUE(elsewhere.isVisible());
    EXPECT_TRUE(Env::palette(&elsewhere).isDark());
    const QImage card = elsewhere.grab().toImage();
    EXPECT_EQ(card.pixelColor(card.width() / 2, 2).rgb(), Theme::dark().panel().rgb());
    elsewhere.close();
    menu.close();
}

// QMenu keeps its keys: Down skips the separator and the disabled item, Return
// triggers, Escape closes.
TEST(VLMenuStyle, KeysMoveAndTriggerAsInAnyMenu)
{
    QWidget owner;
    AppMenu app(&owner);
    QSignalSpy triggered(app.stop, &QAction::triggered);
    app.menu.popup(QPoint(40, 40));
    app.menu.setActiveAction(app.dark);
    QTest::keyClick(&app.menu, Qt::Key_Down);
    EXPECT_EQ(app.menu.activeAction(), app.sub->menuAction());
    QTest::keyClick(&app.menu, Qt::Key_Down);
    EXPECT_EQ(app.menu.activeAction(), app.stop);
    QTest::keyClick(&app.menu, Qt::Key_Return);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(app.menu.isVisible());

    app.menu.popup(QPoint(40, 40));
    QTest::keyClick(&app.menu, Qt::Key_Escape);
    EXPECT_FALSE(app.menu.isVisible());
}

// A text field's own context menu, which no code of ours builds, once every
// menu takes the look.
TEST(VLMenuStyle, QtsOwnMenusTakeTheLookOnceEveryMenuDoes)
{
    QWidget owner;
    auto* field = new QLineEdit("text", &owner);
    owner.show();
    VLMenuStyle::applyToEveryMenu();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(field, &event);
    QMenu* menu = field->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->style(), VLMenuStyle::shared());
    EXPECT_TRUE(menu->testAttribute(Qt::WA_TranslucentBackground));
    writePicture(*menu, Theme::light(), "menu-text-field-light.png");
    menu->close();
}

TEST(VLMenuStyle, OtherWidgetsKeepTheApplicationsStyle)
{
    QWidget owner;
    QMenu plain(&owner);
    AppMenu app(&owner);
    EXPECT_NE(plain.style(), VLMenuStyle::shared());
    const int panel = QApplication::style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &plain);
    EXPECT_EQ(VLMenuStyle::shared()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &plain), panel);
    // Applying twice changes nothing.
    VLMenuStyle::apply(&app.menu);
    EXPECT_EQ(app.menu.style(), VLMenuStyle::shared());
}

// Where windows cannot be see-through (an X display without a compositor)
// every popup is opaque and clipped to its rounded card, so its corners show
// what lies beneath, and every pixel it shows is drawn whole: a pixel left
// part see-through there is drawn dark, a black fringe round the card. Where
// windows can be see-through, nothing is clipped and the corners blend.
TEST(PopupShape, WithoutTranslucentWindowsPopupsAreClippedToTheirCard)
{
    const QSize size(200, 120);
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "translucent" : "opaque");
        assumeTranslucentWindows(translucent);
        QWidget owner;
        QMenu menu;
        menu.addAction(QStringLiteral("One"));
        VLMenuStyle::apply(&menu);
        detail::MenuPopup popup(&owner);
        popup.setTitles({QStringLiteral("One")});
        for (QWidget* shown : {static_cast<QWidget*>(&menu), static_cast<QWidget*>(&popup)}) {
            SCOPED_TRACE(shown->metaObject()->className());
            shown->setFixedSize(size);
            shown->show();
            QApplication::processEvents();
            const QRegion mask = shown->mask();
            EXPECT_EQ(shown->testAttribute(Qt::WA_TranslucentBackground), translucent);
            if (translucent) {
                EXPECT_TRUE(mask.isEmpty());
            } else {
                // Light: nothing on the card's edge (2 px in) is darker than its border.
                const QImage picture = shown->grab().toImage();
                const int border = Theme::light().borderSoft().lightness();
                const auto onEdge = [&mask](int x, int y) {
                    for (const QPoint step : {QPoint(2, 0), QPoint(-2, 0), QPoint(0, 2), QPoint(0, -2), QPoint(2, 2),
                                              QPoint(-2, 2), QPoint(2, -2), QPoint(-2, -2)})
                        if (!mask.contains(QPoint(x, y) + step))
                            return true;
                    return false;
                };
                int partSeeThrough = 0;
                int darker = 0;
                for (const QRect& band : mask)
                    for (int y = band.top(); y <= band.bottom(); ++y)
                        for (int x = band.left(); x <= band.right(); ++x) {
                            partSeeThrough += qAlpha(picture.pixel(x, y)) != 255;
                            darker += onEdge(x, y) && QColor(picture.pixel(x, y)).lightness() < border - 2;
                        }
                EXPECT_EQ(partSeeThrough, 0);
                EXPECT_EQ(darker, 0);
                EXPECT_EQ(mask, roundedWindowRegion(size, Radius::popover));
                for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 119), QPoint(199, 119)})
                    EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
                EXPECT_TRUE(mask.contains(QPoint(100, 60)));
                EXPECT_TRUE(mask.contains(QPoint(Radius::popover, 1)));
            }
            shown->hide();
        }
    }
    assumeTranslucentWindows(std::nullopt);
}

} // namespace
