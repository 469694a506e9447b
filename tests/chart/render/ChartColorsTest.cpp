/*
 * Checks the dark and light ChartColors palettes role by role against expected colour strings,
 * compared through sameColor. It also checks that forDark hands back the same objects that dark()
 * and light() return, and that the accent, up and down colours are equal in both appearances.
 */
#include "chart/render/ChartColors.h"

#include <gtest/gtest.h>

#include "design/ColorExpect.h"

using velmo::chart::ChartColors;
using velmo::test::sameColor;

TEST(ChartColors, HoldEachRoleForBothAppearances)
{
    // A table of member pointers lets one loop check every role in both palettes, with
    // SCOPED_TRACE naming the role that fails.
    const struct {
        const char* name;
        QColor ChartColors::*role;
        const char* dark;
        const char* light;
    } rows[] = {
        {"chartBg", &ChartColors::chartBg, "#0D1230@0.5", "#E6EDFA@0.32"},
        {"chartGrid", &ChartColors::chartGrid, "#FFFFFF@0.07", "#5B6172@0.12"},
        {"chartAxisText", &ChartColors::chartAxisText, "#9AA1B5", "#5B6172"},
        {"chartDivider", &ChartColors::chartDivider, "#353B4E", "#C0C6D1"},
        {"accent", &ChartColors::accent, "#2F6FEB", "#2F6FEB"},
        {"up", &ChartColors::up, "#16B877", "#16B877"},
        {"down", &ChartColors::down, "#F0475A", "#F0475A"},
        {"textPrimary", &ChartColors::textPrimary, "#EEF1F8", "#0B1020"},
        {"sheetFill", &ChartColors::sheetFill, "#0F1430", "#EAF0FE"},
        {"cardBorder", &ChartColors::cardBorder, "#FFFFFF@0.09", "#FFFFFF@0.7"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(sameColor(ChartColors::dark().*row.role, row.dark));
        EXPECT_TRUE(sameColor(ChartColors::light().*row.role, row.light));
    }
    EXPECT_TRUE(ChartColors::dark().isDark);
    EXPECT_FALSE(ChartColors::light().isDark);
}

TEST(ChartColors, ChosenByDarkness)
{
    // Compares addresses, so forDark must return references to the very objects dark() and light()
    // return, not copies.
    EXPECT_EQ(&ChartColors::forDark(true), &ChartColors::dark());
    EXPECT_EQ(&ChartColors::forDark(false), &ChartColors::light());
    // Relies on ChartColors having equality operators; the two palettes must differ somewhere.
    EXPECT_NE(ChartColors::dark(), ChartColors::light());

    // The trading colours do not follow the appearance.
    EXPECT_EQ(ChartColors::dark().accent, ChartColors::light().accent);
    EXPECT_EQ(ChartColors::dark().up, ChartColors::light().up);
    EXPECT_EQ(ChartColors::dark().down, ChartColors::light().down);
}
