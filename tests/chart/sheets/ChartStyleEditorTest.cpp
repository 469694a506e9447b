/*
 * Checks the chart colour editor. First the fixed table of rows with their fallback colours, then
 * an editor bound to a view model. On that editor, optional rows show a reset arrow only once set,
 * their fallback follows the palette, and a reset returns the default style.
 */
#include "chart/model/ChartViewModel.h"
#include "chart/sheets/ChartStyleEditor.h"
#include "chart/sheets/IndicatorSettingsRules.h"
#include "chart/sheets/IndicatorSettingsSheet.h"
#include "core/Defaults.h"
#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::chart;

namespace {

// Member order matters: the temporary directory must exist before defaults is built from a path in
// it, and the view model is built from those defaults.
struct Fixture {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ChartViewModel chart{defaults};
};

} // namespace

TEST(ChartStyleEditor, RowsFollowTheTable)
{
    const auto& rows = chartcolours::rows();
    // Sixteen rows, with rows 4 and 15 marked last.
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0].title, "Up Body");
    EXPECT_EQ(rows[4].title, "Hollow Up Candles");
    EXPECT_TRUE(rows[4].last);
    EXPECT_EQ(rows[11].title, "Background");
    EXPECT_EQ(rows[15].title, "Ask Line");
    EXPECT_TRUE(rows[15].last);
    // The Background fallback depends on the dark flag, while Grid gives the same value in both.
    EXPECT_EQ(chartcolours::fallbackFor("Background", true), 0x0D1230u);
    EXPECT_EQ(chartcolours::fallbackFor("Background", false), 0xFFFFFFu);
    EXPECT_EQ(chartcolours::fallbackFor("Grid", true), 0x3A4160u);
    EXPECT_EQ(chartcolours::fallbackFor("Grid", false), 0x3A4160u);
    EXPECT_EQ(chartcolours::fallbackFor("Bid Line", false), 0x2F6FEBu);
    // shownColour keeps the low 24 bits, so 0xFF123456 shows as 0x123456. With no value it shows
    // the fallback passed in.
    EXPECT_EQ(chartcolours::shownColour(0xFF123456u, 0), 0x123456u);
    EXPECT_EQ(chartcolours::shownColour(std::nullopt, 7), 7u);
}

TEST(ChartStyleEditor, OptionalRowsToggleTheirArrowAndResetGivesTheDefaults)
{
    Fixture f;
    ChartStyleEditor editor(f.chart, [] {});
    auto* well = editor.findChild<ColourWell*>("Chart/Background");
    auto* arrow = editor.findChild<QAbstractButton*>("Background arrow");
    ASSERT_NE(well, nullptr);
    ASSERT_NE(arrow, nullptr);
    // Unset: the arrow is hidden and the well shows the light fallback.
    EXPECT_TRUE(arrow->isHidden());
    EXPECT_EQ(sheetrules::hexOf(well->colour()), 0xFFFFFFu);

    // The alpha of 10 is dropped, so the style stores 0xFF0000.
    well->pick(QColor(255, 0, 0, 10));
    EXPECT_EQ(f.chart.style().background, 0xFF0000u);
    EXPECT_FALSE(arrow->isHidden());
    // Clicking the arrow clears the value and hides the arrow again.
    arrow->click();
    EXPECT_FALSE(f.chart.style().background.has_value());
    EXPECT_TRUE(arrow->isHidden());

    // The fallback follows the appearance.
    VLDesign::Env::palette.set(&editor, VLDesign::Theme::dark());
    EXPECT_EQ(sheetrules::hexOf(well->colour()), 0x0D1230u);

    ChartStyle edited;
    edited.candleUpBody = 1;
    edited.candleHollowUp = true;
    edited.showGrid = false;
    edited.grid = 5;
    edited.askLine = 6;
    // Setting the style on the view model updates the open editor's wells.
    f.chart.setStyle(edited);
    EXPECT_EQ(sheetrules::hexOf(editor.findChild<ColourWell*>("Candlesticks/Up Body")->colour()), 1u);
    editor.resetToDefaults();
    EXPECT_EQ(f.chart.style(), ChartStyle{});
    EXPECT_EQ(f.chart.style().candleUpBody, 0x16B877u);
    EXPECT_EQ(f.chart.style().haDown, 0xF0475Au);
    EXPECT_TRUE(f.chart.style().showGrid);
}
