#include "design/Palette.h"
#include "design/Theme.h"

#include <gtest/gtest.h>

#include "design/ColorExpect.h"

using VLDesign::ColorScheme;
using VLDesign::Palette;
namespace Theme = VLDesign::Theme;
using velmo::test::sameColor;

namespace {

using Role = const QColor& (Palette::*)() const;
using Computed = QColor (Palette::*)() const;

// One stored role: its name for the trace, its accessor, and the expected colour in the light and
// in the dark theme.
struct RoleRow {
    const char* name;
    Role role;
    const char* light;
    const char* dark;
};

// The design module's palettes as its tables give them.
const RoleRow designRoles[] = {
    {"windowBackground", &Palette::windowBackground, "#FFFFFF", "#04060E"},
    {"panel", &Palette::panel, "#FFFFFF", "#0D1230"},
    {"panelTint", &Palette::panelTint, "#F5F8FE", "#141B42"},
    {"glass", &Palette::glass, "#FFFFFF@0.82", "#101630@0.86"},
    {"glassBorder", &Palette::glassBorder, "white@0.8", "white@0.08"},
    {"panelHeader", &Palette::panelHeader, "#F5F8FE", "#141B42"},
    {"toolbar", &Palette::toolbar, "#FFFFFF@0.82", "#101630@0.86"},
    {"surface", &Palette::surface, "#FFFFFF", "#121838"},
    {"surfaceSunken", &Palette::surfaceSunken, "#FBFBFD", "#0C1128"},
    {"surfaceRaised", &Palette::surfaceRaised, "#F5F5F7", "#1C2450"},
    {"surfaceAlt", &Palette::surfaceAlt, "#F5F5F7", "#161D42"},
    {"subheader", &Palette::subheader, "#F5F5F7", "#161D42"},
    {"border", &Palette::border, "#D4D4D9", "#222A52"},
    {"borderSoft", &Palette::borderSoft, "#DEDEE3", "#1A2146"},
    {"gridline", &Palette::gridline, "#F0F0F2", "#1A2146"},
    {"scrollbar", &Palette::scrollbar, "#D2D2D7", "#2C3768"},
    {"text", &Palette::text, "#0A0A0A", "#F5F5F7"},
    {"textSecondary", &Palette::textSecondary, "#1D1D1F", "#F5F5F7"},
    {"textTertiary", &Palette::textTertiary, "#424245", "#C7CCEC"},
    {"textQuiet", &Palette::textQuiet, "#424245", "#B3B9DD"},
    {"muted", &Palette::muted, "#86868B", "#8B93B8"},
    {"accent", &Palette::accent, "#0071E3", "#3D7BFF"},
    {"selection", &Palette::selection, "#EEF4FF", "#1B2C60"},
    {"selectionBorder", &Palette::selectionBorder, "#0071E3", "#3D7BFF"},
    {"rowHover", &Palette::rowHover, "#F5F5F7", "#18204A"},
    {"tabActive", &Palette::tabActive, "#FFFFFF", "#1A2450"},
    {"buy", &Palette::buy, "#1A7F37", "#30D158"},
    {"sell", &Palette::sell, "#D0342C", "#FF453A"},
    {"up", &Palette::up, "#1A7F37", "#30D158"},
    {"down", &Palette::down, "#D0342C", "#FF453A"},
    {"demoBackground", &Palette::demoBackground, "#FFF4E0", "#3A2E10"},
    {"demoText", &Palette::demoText, "#8A5A00", "#FFD479"},
    {"liveBackground", &Palette::liveBackground, "#E6F5EC", "#12331F"},
    {"warning", &Palette::warning, "#8A5A00", "#FFD479"},
};

// The columns here run whenDark then whenLight, the reverse of RoleRow's light then dark; new rows
// must keep this order.
struct ComputedRow {
    const char* name;
    Computed role;
    const char* whenDark;
    const char* whenLight;
};

// Roles that are computed rather than stored. They are checked on a light palette whose darkness
// flag is toggled, not on the dark theme.
const ComputedRow computedRoles[] = {
    {"contactShadow", &Palette::contactShadow, "black@0.35", "#141932@0.05"},
    {"liftShadow", &Palette::liftShadow, "black@0.5", "#141932@0.07"},
    {"panelShadow", &Palette::panelShadow, "black@0.5", "#141932@0.07"},
    {"hairline", &Palette::hairline, "white@0.07", "#141932@0.08"},
    {"modalBackground", &Palette::modalBackground, "#0F142C@0.97", "#F9FAFD@0.94"},
    {"modalTile", &Palette::modalTile, "white@0.05", "white@0.9"},
    {"sheetTile", &Palette::sheetTile, "#283050@0.42", "white@0.55"},
    {"sheetTileBorder", &Palette::sheetTileBorder, "white@0.07", "#7882A0@0.16"},
    {"switchOff", &Palette::switchOff, "white@0.18", "#787880@0.22"},
    {"sheetFill", &Palette::sheetFill, "#0F1430", "#EAF0FE"},
    {"sheetCard", &Palette::sheetCard, "#1E2542@0.5", "white@0.62"},
    {"sheetCardBorder", &Palette::sheetCardBorder, "white@0.09", "white@0.7"},
};

} // namespace

// The top byte is dropped: 0xFF141932 and 0x00141932 give the same colour. 0xAB000000 equals
// QColor(0, 0, 0), which is opaque, so that byte is not carried into the alpha either.
TEST(Palette, ColorFromHexIgnoresTheTopByte)
{
    EXPECT_TRUE(sameColor(VLDesign::colorFromHex(0x141932), "#141932"));
    EXPECT_EQ(VLDesign::colorFromHex(0xFF141932), VLDesign::colorFromHex(0x00141932));
    EXPECT_EQ(VLDesign::colorFromHex(0xAB000000), QColor(0, 0, 0));
}

TEST(Palette, DesignThemesHoldEveryRole)
{
    EXPECT_FALSE(Theme::light().isDark());
    EXPECT_TRUE(Theme::dark().isDark());
    for (const RoleRow& row : designRoles) {
        SCOPED_TRACE(row.name);
        // ".*" calls the member pointer on the theme's palette, so every row goes through the same
        // comparison.
        EXPECT_TRUE(sameColor((Theme::light().*row.role)(), row.light));
        EXPECT_TRUE(sameColor((Theme::dark().*row.role)(), row.dark));
    }
}

TEST(Palette, ComputedRolesFollowTheDarknessFlagAlone)
{
    // A light palette switched to dark answers every computed role as a dark
    // one, while its stored colours stay light.
    for (bool dark : {false, true}) {
        // Starts from the light theme so that every stored colour is light; setDark is the only
        // change between the two passes.
        Palette p = Theme::light();
        p.setDark(dark);
        SCOPED_TRACE(dark ? "dark" : "light");
        for (const ComputedRow& row : computedRoles) {
            SCOPED_TRACE(row.name);
            EXPECT_TRUE(sameColor((p.*row.role)(), dark ? row.whenDark : row.whenLight));
        }
        // The lift shadow radius is 17 when dark and 15 when light, and the panel shadow must
        // share it in both cases.
        EXPECT_EQ(p.liftShadowRadius(), dark ? 17 : 15);
        EXPECT_EQ(p.panelShadowRadius(), p.liftShadowRadius());
        // The text colour stays the light #0A0A0A even after setDark(true), which shows that the
        // flag changes no stored role.
        EXPECT_TRUE(sameColor(p.text(), "#0A0A0A"));

        // The backdrop's four colours also switch on the flag alone, for example "#04060E" as the
        // dark base against "#EDF1FB" as the light one.
        const Palette::Backdrop b = p.backdrop();
        EXPECT_TRUE(sameColor(b.one, dark ? "#0B1030" : "#EAF0FE"));
        EXPECT_TRUE(sameColor(b.two, dark ? "#0D1230" : "#F3F6FF"));
        EXPECT_TRUE(sameColor(b.three, dark ? "#070B1C" : "#E4EBFB"));
        EXPECT_TRUE(sameColor(b.base, dark ? "#04060E" : "#EDF1FB"));
    }
}

TEST(Palette, SchemeChoosesTheThemeAndCopiesAreIndependent)
{
    EXPECT_EQ(Theme::palette(ColorScheme::dark), Theme::dark());
    EXPECT_EQ(Theme::palette(ColorScheme::light), Theme::light());
    // A default-constructed Palette must equal the light theme, so code that never sets a palette
    // draws in light.
    EXPECT_EQ(Palette(), Theme::light()) << "a default palette is the design light palette";

    Palette copy = Theme::palette(ColorScheme::light);
    // The copy differs from the light theme only in the flag, so EXPECT_NE here also shows that
    // operator== compares the darkness flag.
    copy.setDark(true);
    EXPECT_NE(copy, Theme::light());
    EXPECT_FALSE(Theme::light().isDark()) << "changing a copy leaves the theme alone";
}
