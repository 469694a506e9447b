#include "design/FieldSelect.h"

#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using VLDesign::FieldSelect;

namespace {

std::unique_ptr<FieldSelect> field(const QList<FieldSelect::Option>& options, const QString& selection,
                                   std::optional<QColor> background = {}, std::optional<QColor> border = {})
{
    auto select = std::make_unique<FieldSelect>(options, selection, "Select a server", 34, 11, 13, 12, background,
                                                border);
    select->resize(240, 34);
    return select;
}

int checkedItem(const QMenu& menu)
{
    const QList<QAction*> actions = menu.actions();
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i]->isChecked())
            return i;
    return -1;
}

const QList<FieldSelect::Option> servers{{"demo", "Velmo-Demo"}, {"live", "Velmo-Live"}};

} // namespace

TEST(FieldSelect, ShowsTheChosenLabelOrThePlaceholderAndChecksTheMatchingItem)
{
    const VLDesign::Palette p = VLDesign::Theme::light();
    struct Row {
        const char* name;
        QList<FieldSelect::Option> options;
        QString selection;
        QString shown;
        QColor colour;
        int checked;
    };
    const Row rows[] = {
        {"second of two", servers, "live", "Velmo-Live", p.text(), 1},
        {"no match", servers, "gone", "Select a server", p.muted(), -1},
        {"same value twice", {{"x", "First"}, {"x", "Second"}}, "x", "First", p.text(), 0},
        {"label reads as the placeholder", {{"a", "Select a server"}}, "a", "Select a server", p.muted(), 0},
        {"no options", {}, "", "Select a server", p.muted(), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto select = field(row.options, row.selection);
        EXPECT_EQ(select->current(), row.shown);
        EXPECT_EQ(select->textColor(), row.colour);
        EXPECT_EQ(select->overlay()->menu()->actions().size(), row.options.size());
        EXPECT_EQ(checkedItem(*select->overlay()->menu()), row.checked);
    }
}

TEST(FieldSelect, PickingWritesTheValueAlsoForTheChosenOption)
{
    const auto select = field(servers, "demo");
    QSignalSpy changed(select.get(), &FieldSelect::selectionChanged);
    QSignalSpy edited(select.get(), &FieldSelect::selectionEdited);
    QMenu* menu = select->overlay()->menu();

    menu->actions()[1]->trigger();
    EXPECT_EQ(select->selection(), "live");
    EXPECT_EQ(checkedItem(*menu), 1);
    menu->actions()[1]->trigger();
    EXPECT_EQ(checkedItem(*menu), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 2);

    select->setSelection("demo");
    EXPECT_EQ(checkedItem(*menu), 0);
    EXPECT_EQ(edited.count(), 2);
    select->setSelection("nowhere");
    EXPECT_EQ(checkedItem(*menu), -1);
}

TEST(FieldSelect, TheMenuIsRebuiltOnlyWhenATitleChanges)
{
    const auto select = field(servers, "demo");
    const QPointer<QAction> first = select->overlay()->menu()->actions().value(0);

    select->setOptions({{"demo-2", "Velmo-Demo"}, {"live-2", "Velmo-Live"}});
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(select->overlay()->menu()->actions().value(0), first);
    EXPECT_EQ(select->current(), "Select a server");

    // The old items are deleted, not renamed.
    select->setOptions({{"demo-2", "Velmo-Demo"}, {"live-2", "Velmo-Live 2"}});
    EXPECT_TRUE(first.isNull());
    const QList<QAction*> after = select->overlay()->menu()->actions();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[1]->text(), "Velmo-Live 2");
}

TEST(FieldSelect, ItemTextsAreShownVerbatim)
{
    const auto select = field({{"p", "P&L"}}, "p");
    EXPECT_EQ(select->overlay()->menu()->actions()[0]->text(), "P&&L");
    EXPECT_EQ(select->current(), "P&L");
}

TEST(FieldSelect, AClickOpensTheMenuExceptInSnapshotMode)
{
    QWidget host;
    host.resize(300, 60);
    auto* select = new FieldSelect(servers, "demo", "Select", 34, 11, 13, 12, {}, {}, &host);
    select->setGeometry(10, 10, 240, 34);
    host.show();

    QTest::mouseClick(select->overlay(), Qt::LeftButton, {}, QPoint(100, 17));
    EXPECT_TRUE(select->overlay()->menu()->isVisible());
    select->overlay()->menu()->hide();

    VLDesign::Env::snapshotMode.set(&host, true);
    EXPECT_FALSE(select->overlay()->isVisible());
    QTest::mouseClick(select, Qt::LeftButton, {}, QPoint(100, 17));
    EXPECT_FALSE(select->overlay()->menu()->isVisible());
}

TEST(FieldSelect, DefaultsToTheSheetTileColoursOfThePaletteInForce)
{
    QWidget host;
    VLDesign::Env::palette.set(&host, VLDesign::Theme::dark());
    auto* plain = new FieldSelect(servers, "demo", "Select", 34, 11, 13, 12, {}, {}, &host);
    auto* coloured = new FieldSelect(servers, "demo", "Select", 34, 11, 13, 12, QColor("#102030"), QColor("#405060"),
                                     &host);
    EXPECT_EQ(plain->fillColor(), VLDesign::Theme::dark().sheetTile());
    EXPECT_EQ(plain->borderColor(), VLDesign::Theme::dark().sheetTileBorder());
    EXPECT_EQ(coloured->fillColor(), QColor("#102030"));
    EXPECT_EQ(coloured->borderColor(), QColor("#405060"));
}
