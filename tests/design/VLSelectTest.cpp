/*
 * Tests VLSelect, a box with an optional label that holds a list of (value, title) options and a
 * selected value, and opens a MenuPopup listing the titles. Choosing a row by index writes that
 * option's value. selectionEdited fires on every user choice, and selectionChanged fires only when
 * the value actually changes. setOptions rebuilds the menu only when the list of titles changes;
 * new values take effect either way. Clicks and keys drive the popup, and snapshot mode keeps it
 * from opening.
 */
#include "design/VLSelect.h"

#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/detail/MenuPopup.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using VLDesign::VLSelect;

namespace {

// Each entry is a value then the title shown for it.
const VLDesign::Options timeframes{{"M1", "1 minute"}, {"M5", "5 minutes"}, {"H1", "1 hour"}};

} // namespace

TEST(VLSelect, PickingWritesTheOptionsOwnValue)
{
    // Two options share the title "Same", so picking row 1 must yield "b": choosing goes by row
    // index, not by title.
    VLSelect select("Timeframe", {{"a", "Same"}, {"b", "Same"}, {"c", "Other"}}, "c");
    QSignalSpy changed(&select, &VLSelect::selectionChanged);
    QSignalSpy edited(&select, &VLSelect::selectionEdited);
    VLDesign::detail::MenuPopup* menu = select.menu();
    ASSERT_EQ(menu->titles().size(), 3);

    // Starting from "c": row 1 gives "b" and row 0 gives "a" (two changes). Row 0 again is an edit
    // with no change, and row 3 is past the end and does nothing, so the counts are 2 changed and
    // 3 edited.
    menu->choose(1);
    EXPECT_EQ(select.selection(), QVariant("b"));
    menu->choose(0);
    EXPECT_EQ(select.selection(), QVariant("a"));
    menu->choose(0);
    menu->choose(3);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(edited.count(), 3);
    // The selection is never marked in the menu.
    EXPECT_FALSE(menu->isCheckable());
    EXPECT_EQ(menu->checkedIndex(), -1);
}

TEST(VLSelect, ShowsTheFirstMatchingTitleOrNothing)
{
    VLSelect select(std::nullopt, timeframes, "H1");
    EXPECT_EQ(select.currentTitle(), "1 hour");
    // A value no option has shows an empty title and leaves the options untouched.
    select.setSelection("D1");
    EXPECT_EQ(select.currentTitle(), "");
    EXPECT_EQ(select.menu()->titles().size(), 3);

    VLSelect empty(std::nullopt, {}, "M1");
    EXPECT_EQ(empty.currentTitle(), "");
    EXPECT_TRUE(empty.menu()->titles().isEmpty());
    // With no options, opening leaves the menu hidden.
    empty.open();
    EXPECT_FALSE(empty.menu()->isVisible());
}

TEST(VLSelect, TheMenuIsRebuiltOnlyWhenTheTitlesChange)
{
    VLSelect select(std::nullopt, timeframes, "M1");
    const int before = select.menu()->rebuilds();
    // Same titles give no rebuild, even when the values differ; the next choice still writes the
    // new value "h1".
    select.setOptions(timeframes);
    EXPECT_EQ(select.menu()->rebuilds(), before);

    select.setOptions({{"m1", "1 minute"}, {"m5", "5 minutes"}, {"h1", "1 hour"}});
    EXPECT_EQ(select.menu()->rebuilds(), before);
    select.menu()->choose(2);
    EXPECT_EQ(select.selection(), QVariant("h1"));

    // A different title list rebuilds the menu exactly once.
    select.setOptions({{"m1", "1 minute"}, {"h4", "4 hours"}});
    EXPECT_EQ(select.menu()->rebuilds(), before + 1);
    EXPECT_EQ(select.menu()->titles(), QStringList({"1 minute", "4 hours"}));
}

TEST(VLSelect, SheetLookIsTallerAndRounderWithTheSheetTileColours)
{
    const VLDesign::Palette p = VLDesign::Theme::light();
    // The second argument picks the sheet look, which swaps in the sheet tile colours and the main
    // text colour.
    EXPECT_EQ(VLSelect::colors(p, false), (VLSelect::Colors{p.surface(), p.borderSoft(), p.textTertiary(), p.muted()}));
    EXPECT_EQ(VLSelect::colors(p, true), (VLSelect::Colors{p.sheetTile(), p.sheetTileBorder(), p.text(), p.muted()}));

    QWidget sheet;
    auto* inside = new VLSelect("Symbol", timeframes, "M1", &sheet);
    QWidget plain;
    auto* outside = new VLSelect(std::nullopt, timeframes, "M1", &plain);
    // Marking the sheet after the select is created still gives it the sheet look.
    VLDesign::Env::inSheet.set(&sheet, true);
    sheet.resize(200, 100);
    plain.resize(200, 100);
    inside->resize(200, inside->sizeHint().height());
    outside->resize(200, outside->sizeHint().height());
    sheet.show();
    plain.show();
    // Inside a sheet the box is 34 high and pushed down more than 10 points, which leaves room for
    // its label. Outside a sheet, with no label, it is 31 high at the origin.
    EXPECT_EQ(inside->boxRect().height(), 34);
    EXPECT_GT(inside->boxRect().top(), 10);
    EXPECT_EQ(outside->boxRect(), QRect(0, 0, 200, 31));
}

TEST(VLSelect, AClickOpensTheMenuBelowTheBoxExceptInSnapshotMode)
{
    QWidget host;
    host.resize(300, 80);
    auto* select = new VLSelect(std::nullopt, timeframes, "M1", &host);
    select->setGeometry(10, 10, 200, 31);
    host.show();

    QTest::mouseClick(select, Qt::LeftButton, {}, QPoint(50, 15));
    ASSERT_TRUE(select->menu()->isVisible());
    // The menu opens below the box's bottom edge in global coordinates, is at least as wide as the
    // box, and starts with no row highlighted.
    EXPECT_GE(select->menu()->geometry().top(), select->mapToGlobal(QPoint(0, 31)).y());
    EXPECT_GE(select->menu()->width(), 200);
    EXPECT_EQ(select->menu()->currentIndex(), -1);
    select->menu()->hide();

    // In snapshot mode the same click must not open the menu.
    VLDesign::Env::snapshotMode.set(&host, true);
    QTest::mouseClick(select, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_FALSE(select->menu()->isVisible());
}

TEST(VLSelect, TheMenuIsDrivenByKeysAndClosesOnEscapeOrAClickOutside)
{
    QWidget host;
    host.resize(300, 80);
    auto* select = new VLSelect(std::nullopt, timeframes, "M1", &host);
    select->setGeometry(10, 10, 200, 31);
    host.show();
    QSignalSpy edited(select, &VLSelect::selectionEdited);
    VLDesign::detail::MenuPopup* menu = select->menu();

    select->open();
    ASSERT_TRUE(menu->isVisible());
    // From no highlight, Down goes to 0 and then 1; Up goes to 0 and then wraps to 2; Home gives
    // 0; End gives 2; Return chooses "H1" and closes.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->currentIndex(), 1);
    QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Up); // wraps round to the last
    EXPECT_EQ(menu->currentIndex(), 2);
    QTest::keyClick(menu, Qt::Key_Home);
    EXPECT_EQ(menu->currentIndex(), 0);
    QTest::keyClick(menu, Qt::Key_End);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(select->selection(), QVariant("H1"));
    EXPECT_EQ(edited.count(), 1);

    select->open();
    QTest::keyClick(menu, Qt::Key_Down);
    // Escape closes without an edit.
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(edited.count(), 1);

    select->open();
    // A click outside the popup closes it without an edit.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(edited.count(), 1);

    // A click on a row chooses it.
    select->open();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(1).center());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(select->selection(), QVariant("M5"));
}

TEST(VLSelect, ARebuildFromInsideTheChoiceIsSafe)
{
    VLSelect select(std::nullopt, timeframes, "M1");
    // The edit handler replaces the options while the choice is still under way. The chosen "M5"
    // must survive, even though it is not in the new list, and the menu must show the new titles.
    QObject::connect(&select, &VLSelect::selectionEdited, &select,
                     [&] { select.setOptions({{"D1", "1 day"}, {"W1", "1 week"}}); });
    select.menu()->choose(1);
    EXPECT_EQ(select.selection(), QVariant("M5"));
    EXPECT_EQ(select.menu()->titles(), QStringList({"1 day", "1 week"}));
}
