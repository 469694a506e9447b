/*
 * Supplies the two built-in palettes and tells a widget's scheme from its window colour. light()
 * and dark() each build one Palette from designated field initialisers on their first call and
 * hand out a reference to that same object afterwards. palette() chooses between them and returns
 * a copy, while colorScheme() reads only the widget's own QPalette and never consults these two.
 */
#include "design/Theme.h"

#include "design/detail/ColorLiterals.h"

#include <QWidget>

namespace VLDesign {

using detail::hex;
using detail::white;

// Classifies by the HSL lightness (0 to 255) of the window colour the widget itself reports.
ColorScheme colorScheme(const QWidget* widget)
{
    // A null widget counts as light.
    if (!widget)
        return ColorScheme::light;
    // The cut is at 128: 127 and below are dark. A window colour of RGB (40, 40, 60) has lightness
    // (60 + 40) / 2 = 50, so dark; a colour with lightness 128 is light.
    return widget->palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

const Palette& Theme::light()
{
    // A function-local static, built once on the first call; every caller gets a reference to this
    // one object for the rest of the program. Several fields share a colour (buy and up, sell and
    // down, accent and selectionBorder, demoText and warning, glass and toolbar), yet they stay
    // separate fields, so changing one leaves the other as it is.
    static const Palette palette({
                                     .windowBackground = hex(0xFFFFFF),
                                     .panel = hex(0xFFFFFF),
                                     .panelTint = hex(0xF5F8FE),
                                     .glass = hex(0xFFFFFF, 0.82),
                                     .glassBorder = white(0.8),
                                     .panelHeader = hex(0xF5F8FE),
                                     .toolbar = hex(0xFFFFFF, 0.82),
                                     .surface = hex(0xFFFFFF),
                                     .surfaceSunken = hex(0xFBFBFD),
                                     .surfaceRaised = hex(0xF5F5F7),
                                     .surfaceAlt = hex(0xF5F5F7),
                                     .subheader = hex(0xF5F5F7),
                                     .border = hex(0xD4D4D9),
                                     .borderSoft = hex(0xDEDEE3),
                                     .gridline = hex(0xF0F0F2),
                                     .scrollbar = hex(0xD2D2D7),
                                     .text = hex(0x0A0A0A),
                                     .textSecondary = hex(0x1D1D1F),
                                     .textTertiary = hex(0x424245),
                                     .textQuiet = hex(0x424245),
                                     .muted = hex(0x86868B),
                                     .accent = hex(0x0071E3),
                                     .selection = hex(0xEEF4FF),
                                     .selectionBorder = hex(0x0071E3),
                                     .rowHover = hex(0xF5F5F7),
                                     .tabActive = hex(0xFFFFFF),
                                     .buy = hex(0x1A7F37),
                                     .sell = hex(0xD0342C),
                                     .up = hex(0x1A7F37),
                                     .down = hex(0xD0342C),
                                     .demoBackground = hex(0xFFF4E0),
                                     .demoText = hex(0x8A5A00),
                                     .liveBackground = hex(0xE6F5EC),
                                     .warning = hex(0x8A5A00),
                                 },
                                 false);
    // The reference stays valid after the call, as the object is static.
    return palette;
}

const Palette& Theme::dark()
{
    // Built the same way as light(), with its own colours and true instead of false as the second
    // argument; its buy and up, sell and down, accent and selectionBorder, demoText and warning,
    // and glass and toolbar also share values.
    static const Palette palette({
                                     .windowBackground = hex(0x04060E),
                                     .panel = hex(0x0D1230),
                                     .panelTint = hex(0x141B42),
                                     .glass = hex(0x101630, 0.86),
                                     .glassBorder = white(0.08),
                                     .panelHeader = hex(0x141B42),
                                     .toolbar = hex(0x101630, 0.86),
                                     .surface = hex(0x121838),
                                     .surfaceSunken = hex(0x0C1128),
                                     .surfaceRaised = hex(0x1C2450),
                                     .surfaceAlt = hex(0x161D42),
                                     .subheader = hex(0x161D42),
                                     .border = hex(0x222A52),
                                     .borderSoft = hex(0x1A2146),
                                     .gridline = hex(0x1A2146),
                                     .scrollbar = hex(0x2C3768),
                                     .text = hex(0xF5F5F7),
                                     .textSecondary = hex(0xF5F5F7),
                                     .textTertiary = hex(0xC7CCEC),
                                     .textQuiet = hex(0xB3B9DD),
                                     .muted = hex(0x8B93B8),
                                     .accent = hex(0x3D7BFF),
                                     .selection = hex(0x1B2C60),
                                     .selectionBorder = hex(0x3D7BFF),
                                     .rowHover = hex(0x18204A),
                                     .tabActive = hex(0x1A2450),
                                     .buy = hex(0x30D158),
                                     .sell = hex(0xFF453A),
                                     .up = hex(0x30D158),
                                     .down = hex(0xFF453A),
                                     .demoBackground = hex(0x3A2E10),
                                     .demoText = hex(0xFFD479),
                                     .liveBackground = hex(0x12331F),
                                     .warning = hex(0xFFD479),
                                 },
                                 true);
    return palette;
}

// Any scheme other than dark yields light(); the result is a copy, so changes to it leave the
// shared palettes untouched.
Palette Theme::palette(ColorScheme scheme) { return scheme == ColorScheme::dark ? dark() : light(); }

} // namespace VLDesign
