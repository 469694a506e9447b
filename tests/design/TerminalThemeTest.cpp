/*
 * Checks that the terminal's light and dark palettes return the expected colour for every listed
 * role. A table pairs each Palette accessor, held as a pointer to a const member function, with
 * its expected light and dark value. The single test walks the table, calls each accessor on both
 * themes through that pointer and compares the result with sameColor. It then checks two computed
 * roles.
 */
#include "design/TerminalTheme.h"

#include <gtest/gtest.h>

#include "design/ColorExpect.h"

using VLDesign::Palette;
namespace TerminalTheme = velmo::terminal::TerminalTheme;
using velmo::test::sameColor;

namespace {

using Role = const QColor& (Palette::*)() const;

// Each row holds the role's name for the failure trace, the accessor to call, and both expected
// colours as strings that sameColor reads; text after an @ gives the alpha. Several roles share
// one value, such as textSecondary, textTertiary and textQuiet, so each row is checked on its own.
const struct {
    const char* name;
    Role role;
    const char* light;
    const char* dark;
} terminalRoles[] = {
    {"windowBackground", &Palette::windowBackground, "#EDF1FB", "#05070F"},
    {"panel", &Palette::panel, "#F8FAFD", "#121628"},
    {"panelTint", &Palette::panelTint, "#F2F5FC", "#171C33"},
    {"glass", &Palette::glass, "#FAFBFE@0.9", "#0E1224@0.86"},
    {"glassBorder", &Palette::glassBorder, "white@0.7", "white@0.09"},
    {"panelHeader", &Palette::panelHeader, "#F2F5FC", "#171C33"},
    {"toolbar", &Palette::toolbar, "#FAFBFE@0.9", "#0E1224@0.86"},
    {"surface", &Palette::surface, "#FBFCFE", "#1B2139"},
    {"surfaceSunken", &Palette::surfaceSunken, "#F2F5FC", "#0E1224"},
    {"surfaceRaised", &Palette::surfaceRaised, "#E9EEF8", "#232A45"},
    {"surfaceAlt", &Palette::surfaceAlt, "#EEF2FA", "#171C33"},
    {"subheader", &Palette::subheader, "#EEF2FA", "#171C33"},
    {"border", &Palette::border, "#E1E4EC", "#252939"},
    {"borderSoft", &Palette::borderSoft, "#E3E7EE", "#232637"},
    {"gridline", &Palette::gridline, "#ECEFF5", "#1C2031"},
    {"scrollbar", &Palette::scrollbar, "#C0C6D1", "#353B4E"},
    {"text", &Palette::text, "#0B1020", "#EEF1F8"},
    {"textSecondary", &Palette::textSecondary, "#5B6172", "#9AA1B5"},
    {"textTertiary", &Palette::textTertiary, "#5B6172", "#9AA1B5"},
    {"textQuiet", &Palette::textQuiet, "#5B6172", "#9AA1B5"},
    {"muted", &Palette::muted, "#8B90A0", "#6F7690"},
    {"accent", &Palette::accent, "#2F6FEB", "#2F6FEB"},
    {"selection", &Palette::selection, "#D8E4FA", "#172447"},
    {"selectionBorder", &Palette::selectionBorder, "#2F6FEB", "#2F6FEB"},
    {"rowHover", &Palette::rowHover, "#EEF2FA", "#1A1F36"},
    {"tabActive", &Palette::tabActive, "#FFFFFF", "#232A45"},
    {"buy", &Palette::buy, "#16B877", "#16B877"},
    {"sell", &Palette::sell, "#F0475A", "#F0475A"},
    {"up", &Palette::up, "#16B877", "#16B877"},
    {"down", &Palette::down, "#F0475A", "#F0475A"},
    {"demoBackground", &Palette::demoBackground, "#F5E9DB", "#342A28"},
    {"demoText", &Palette::demoText, "#E8912B", "#E8912B"},
    {"liveBackground", &Palette::liveBackground, "#D4EFE8", "#133035"},
    {"warning", &Palette::warning, "#E8912B", "#E8912B"},
};

} // namespace

TEST(TerminalTheme, PalettesHoldEveryRole)
{
    // The darkness flag is checked first because the computed roles at the end depend on it alone.
    EXPECT_FALSE(TerminalTheme::light().isDark());
    EXPECT_TRUE(TerminalTheme::dark().isDark());
    for (const auto& row : terminalRoles) {
        // Puts the role's name into any failure from the two checks below; otherwise both would
        // report only the line of the check.
        SCOPED_TRACE(row.name);
        // (palette.*row.role)() calls the stored accessor on that palette. The outer parentheses
        // are needed because a call binds tighter than .*.
        EXPECT_TRUE(sameColor((TerminalTheme::light().*row.role)(), row.light));
        EXPECT_TRUE(sameColor((TerminalTheme::dark().*row.role)(), row.dark));
    }
    // Computed roles come from the darkness alone, as for any palette.
    EXPECT_TRUE(sameColor(TerminalTheme::dark().sheetFill(), "#0F1430"));
    // The light backdrop's base equals the light windowBackground in the table, #EDF1FB.
    EXPECT_TRUE(sameColor(TerminalTheme::light().backdrop().base, "#EDF1FB"));
}
