/*
 * Tests the chart theme's process-wide dark flag. It starts dark, and every colour function reads
 * the flag each time it is called, so one setDark switches all of them. Specs use ColorExpect's
 * "#RRGGBB@alpha" form.
 */
#include "design/ChartTheme.h"

#include <gtest/gtest.h>

#include "design/ColorExpect.h"

namespace ChartTheme = velmo::chart::Theme;
using velmo::test::sameColor;

// First in this file: nothing has written the flag yet.
TEST(ChartTheme, StartsDark)
{
    // This holds only when no earlier test in the process has changed the flag.
    EXPECT_TRUE(ChartTheme::isDark());
    EXPECT_TRUE(sameColor(ChartTheme::chartBg(), "#0D1230@0.5"));
}

TEST(ChartTheme, ColoursFollowTheFlagAtEachRead)
{
    const struct {
        const char* name;
        QColor (*color)();
        const char* dark;
        const char* light;
    } rows[] = {
        {"chartBg", ChartTheme::chartBg, "#0D1230@0.5", "#E6EDFA@0.32"},
        {"chartGrid", ChartTheme::chartGrid, "#FFFFFF@0.07", "#5B6172@0.12"},
        {"chartAxisText", ChartTheme::chartAxisText, "#9AA1B5", "#5B6172"},
        {"chartDivider", ChartTheme::chartDivider, "#353B4E", "#C0C6D1"},
        {"accent", ChartTheme::accent, "#2F6FEB", "#2F6FEB"},
        {"up", ChartTheme::up, "#16B877", "#16B877"},
        {"down", ChartTheme::down, "#F0475A", "#F0475A"},
        {"textPrimary", ChartTheme::textPrimary, "#EEF1F8", "#0B1020"},
        {"sheetFill", ChartTheme::sheetFill, "#0F1430", "#EAF0FE"},
        {"cardBorder", ChartTheme::cardBorder, "#FFFFFF@0.09", "#FFFFFF@0.7"},
    };
    for (bool dark : {false, true}) {
        // Set before the colours are read; each row's function is called afresh under the new
        // flag.
        ChartTheme::setDark(dark);
        SCOPED_TRACE(dark ? "dark" : "light");
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_TRUE(sameColor(row.color(), dark ? row.dark : row.light));
        }
    }
    // Dark is restored, the starting state, so later tests see the same flag this file began with.
    ChartTheme::setDark(true);
}
