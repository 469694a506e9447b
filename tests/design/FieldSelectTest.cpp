/*
 * Tests FieldSelect, a select field whose overlay owns a menu popup. The field shows the label of
 * the option whose value matches the selection, or else the placeholder, and the menu ticks the
 * matching item. Picking from the menu, setSelection and setOptions are each checked for what they
 * change in the shown text, the tick, the two signals and the menu's rebuild count. Clicks open
 * the menu unless snapshot mode is set on an ancestor, and fill and border fall back to the
 * palette's sheet tile colours.
 */
#include "design/FieldSelect.h"

#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/detail/MenuPopup.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using VLDesign::FieldSelect;

namespace {

// Builds an unparented field 240 by 34 with the placeholder "Select a server"; background and
// border are unset unless given.
std::unique_ptr<FieldSelect> field(const QList<FieldSelect::Option>& options, const QString& selection,
                                   std::optional<QColor> background = {}, std::optional<QColor> border = {})
{
    auto select = std::make_unique<FieldSelect>(options, selection, "Select a server", 34, 11, 13, 12, background,
                                                border);
    select->resize(240, 34);
    return select;
}

// The item index the menu has ticked, -1 when none.
int checkedItem(const FieldSelect& select)
{
    return select.overlay()->menu()->checkedIndex();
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
    // With a repeated value the first option is matched; the placeholder colour goes with the text
    // shown, so a matched label equal to the placeholder is still muted while its item is ticked.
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
        EXPECT_EQ(select->overlay()->menu()->titles().size(), row.options.size());
        EXPECT_EQ(checkedItem(*select), row.checked);
    }
}

TEST(FieldSelect, PickingWritesTheValueAlsoForTheChosenOption)
{
    const auto select = field(servers, "demo");
    QSignalSpy changed(select.get(), &FieldSelect::selectionChanged);
    QSignalSpy edited(select.get(), &FieldSelect::selectionEdited);
    VLDesign::detail::MenuPopup* menu = select->overlay()->menu();

    // Choosing the same item twice emits selectionChanged once but selectionEdited on both picks.
    menu->choose(1);
    EXPECT_EQ(select->selection(), "live");
    EXPECT_EQ(checkedItem(*select), 1);
    menu->choose(1);
    EXPECT_EQ(checkedItem(*select), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 2);

    // setSelection moves the tick but does not emit selectionEdited.
    select->setSelection("demo");
    EXPECT_EQ(checkedItem(*select), 0);
    EXPECT_EQ(edited.count(), 2);
    // A selection outside the options leaves the menu's tick where it was.
    select->setSelection("nowhere");
    EXPECT_EQ(select->current(), "Select a server");
    EXPECT_EQ(checkedItem(*select), 0);
    // An out-of-range index is ignored, and the tick stays on item 0.
    select->overlay()->setSelected(7);
    EXPECT_EQ(checkedItem(*select), 0);
}

TEST(FieldSelect, TheMenuIsRebuiltOnlyWhenATitleChanges)
{
    const auto select = field(servers, "demo");
    const int before = select->overlay()->menu()->rebuilds();

    // New values with the same titles cause no rebuild; the old value "demo" now matches nothing,
    // so the placeholder shows.
    select->setOptions({{"demo-2", "Velmo-Demo"}, {"live-2", "Velmo-Live"}});
    EXPECT_EQ(select->overlay()->menu()->rebuilds(), before);
    EXPECT_EQ(select->current(), "Select a server");

    select->setOptions({{"demo-2", "Velmo-Demo"}, {"live-2", "Velmo-Live 2"}});
    EXPECT_EQ(select->overlay()->menu()->rebuilds(), before + 1);
    EXPECT_EQ(select->overlay()->titles(), QStringList({"Velmo-Demo", "Velmo-Live 2"}));
}

TEST(FieldSelect, ItemTextsAreShownVerbatim)
{
    // The ampersand is kept as text in both the menu title and the field.
    const auto select = field({{"p", "P&L"}}, "p");
    EXPECT_EQ(select->overlay()->menu()->titles().value(0), "P&L");
    EXPECT_EQ(select->current(), "P&L");
}

TEST(FieldSelect, AClickOpensTheMenuExceptInSnapshotMode)
{
    QWidget host;
    host.resize(300, 60);
    auto* select = new FieldSelect(servers, "demo", "Select", 34, 11, 13, 12, {}, {}, &host);
    select->setGeometry(10, 10, 240, 34);
    host.show();

    // The click lands on the overlay at 100,17, the middle of the field's 34-pixel height.
    QTest::mouseClick(select->overlay(), Qt::LeftButton, {}, QPoint(100, 17));
    VLDesign::detail::MenuPopup* menu = select->overlay()->menu();
    ASSERT_TRUE(menu->isVisible());
    // Opened with the chosen item ticked, current and lying over the field.
    EXPECT_EQ(menu->checkedIndex(), 0);
    EXPECT_EQ(menu->currentIndex(), 0);
    // In global coordinates, the ticked row's centre lies within one pixel of the field's vertical
    // middle.
    const QRect row(menu->mapToGlobal(menu->rowRect(0).topLeft()), menu->rowRect(0).size());
    EXPECT_LE(std::abs(row.center().y() - select->mapToGlobal(QPoint(0, 17)).y()), 1);
    // The release of the opening click chose nothing; Down and Return choose.
    EXPECT_EQ(select->selection(), "demo");
    // Down moves the current row to item 1, and Enter picks it and closes the menu.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Enter);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(select->selection(), "live");

    // Snapshot mode on the host hides the overlay, and a click on the field then opens no menu.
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
    // With no colours passed, fill and border come from the dark palette set on the host; colours
    // that are passed win.
    EXPECT_EQ(plain->fillColor(), VLDesign::Theme::dark().sheetTile());
    EXPECT_EQ(plain->borderColor(), VLDesign::Theme::dark().sheetTileBorder());
    EXPECT_EQ(coloured->fillColor(), QColor("#102030"));
    EXPECT_EQ(coloured->borderColor(), QColor("#405060"));
}
