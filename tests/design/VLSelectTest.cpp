#include "design/VLSelect.h"

#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using VLDesign::VLSelect;

namespace {

const VLDesign::Options timeframes{{"M1", "1 minute"}, {"M5", "5 minutes"}, {"H1", "1 hour"}};

} // namespace

TEST(VLSelect, PickingWritesTheOptionsOwnValue)
{
    VLSelect select("Timeframe", {{"a", "Same"}, {"b", "Same"}, {"c", "Other"}}, "c");
    QSignalSpy changed(&select, &VLSelect::selectionChanged);
    QSignalSpy edited(&select, &VLSelect::selectionEdited);
    const QList<QAction*> items = select.menu()->actions();
    ASSERT_EQ(items.size(), 3);

    items[1]->trigger();
    EXPECT_EQ(select.selection(), QVariant("b"));
    items[0]->trigger();
    EXPECT_EQ(select.selection(), QVariant("a"));
    items[0]->trigger();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(edited.count(), 3);
    for (QAction* item : items)
        EXPECT_FALSE(item->isChecked());
}

TEST(VLSelect, ShowsTheFirstMatchingTitleOrNothing)
{
    VLSelect select(std::nullopt, timeframes, "H1");
    EXPECT_EQ(select.currentTitle(), "1 hour");
    select.setSelection("D1");
    EXPECT_EQ(select.currentTitle(), "");
    EXPECT_EQ(select.menu()->actions().size(), 3);

    VLSelect empty(std::nullopt, {}, "M1");
    EXPECT_EQ(empty.currentTitle(), "");
    EXPECT_TRUE(empty.menu()->actions().isEmpty());
}

TEST(VLSelect, TheMenuIsRebuiltOnlyWhenTheTitlesChange)
{
    VLSelect select(std::nullopt, timeframes, "M1");
    const QList<QAction*> before = select.menu()->actions();
    select.setOptions(timeframes);
    EXPECT_EQ(select.menu()->actions(), before);

    select.setOptions({{"m1", "1 minute"}, {"m5", "5 minutes"}, {"h1", "1 hour"}});
    EXPECT_EQ(select.menu()->actions(), before);
    before[2]->trigger();
    EXPECT_EQ(select.selection(), QVariant("h1"));

    select.setOptions({{"m1", "1 minute"}, {"h4", "4 hours"}});
    ASSERT_EQ(select.menu()->actions().size(), 2);
    EXPECT_EQ(select.menu()->actions()[1]->text(), "4 hours");
}

TEST(VLSelect, SheetLookIsTallerAndRounderWithTheSheetTileColours)
{
    const VLDesign::Palette p = VLDesign::Theme::light();
    EXPECT_EQ(VLSelect::colors(p, false), (VLSelect::Colors{p.surface(), p.borderSoft(), p.textTertiary(), p.muted()}));
    EXPECT_EQ(VLSelect::colors(p, true), (VLSelect::Colors{p.sheetTile(), p.sheetTileBorder(), p.text(), p.muted()}));

    QWidget sheet;
    auto* inside = new VLSelect("Symbol", timeframes, "M1", &sheet);
    QWidget plain;
    auto* outside = new VLSelect(std::nullopt, timeframes, "M1", &plain);
    VLDesign::Env::inSheet.set(&sheet, true);
    sheet.resize(200, 100);
    plain.resize(200, 100);
    inside->resize(200, inside->sizeHint().height());
    outside->resize(200, outside->sizeHint().height());
    sheet.show();
    plain.show();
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
    EXPECT_GE(select->menu()->geometry().top(), select->mapToGlobal(QPoint(0, 31)).y());
    select->menu()->hide();

    VLDesign::Env::snapshotMode.set(&host, true);
    QTest::mouseClick(select, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_FALSE(select->menu()->isVisible());
}
