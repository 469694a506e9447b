/*
 * Defines the terminal's light and dark palettes. Each is built once, as a function-local static
 * on its first call, and returned by reference, so every caller shares one object that lasts until
 * exit. Both fill the same roles through two helpers that turn a packed RGB value, or plain white,
 * into a QColor at a given opacity. Each also passes a flag that is false for light() and true for
 * dark(). Within a palette several roles repeat a value: buy equals up, sell equals down, glass
 * equals toolbar, and the three secondary text roles match.
 */
#include "app/TerminalTheme.h"

namespace velmo::terminal {

using VLDesign::Palette;

namespace {

// Opacity defaults to 1.0, so most entries pass only the packed value; of the hex entries, only
// glass and toolbar pass a fraction.
QColor hex(quint32 rgb, qreal opacity = 1.0) { return VLDesign::withOpacity(VLDesign::colorFromHex(rgb), opacity); }
QColor white(qreal opacity) { return VLDesign::withOpacity(QColor(Qt::white), opacity); }

} // namespace

const Palette& TerminalTheme::light()
{
    // The roles use C++20 designated initializers, which must follow the declaration order of the
    // palette's fields, so a new role goes in at its declared position in both palettes. A role
    // left out takes its default member initializer or is value-initialised. The static is
    // initialised once, even when first calls run at the same time.
    static const Palette palette({
                                     .windowBackground = hex(0xEDF1FB),
                                     .panel = hex(0xF8FAFD),
                                     .panelTint = hex(0xF2F5FC),
                                     .glass = hex(0xFAFBFE, 0.9),
                                     .glassBorder = white(0.7),
                                     .panelHeader = hex(0xF2F5FC),
                                     .toolbar = hex(0xFAFBFE, 0.9),
                                     .surface = hex(0xFBFCFE),
                                     .surfaceSunken = hex(0xF2F5FC),
                                     .surfaceRaised = hex(0xE9EEF8),
                                     .surfaceAlt = hex(0xEEF2FA),
                                     .subheader = hex(0xEEF2FA),
                                     .border = hex(0xE1E4EC),
                                     .borderSoft = hex(0xE3E7EE),
                                     .gridline = hex(0xECEFF5),
                                     .scrollbar = hex(0xC0C6D1),
                                     .text = hex(0x0B1020),
                                     .textSecondary = hex(0x5B6172),
                                     .textTertiary = hex(0x5B6172),
                                     .textQuiet = hex(0x5B6172),
                                     .muted = hex(0x8B90A0),
                                     .accent = hex(0x2F6FEB),
                                     .selection = hex(0xD8E4FA),
                                     .selectionBorder = hex(0x2F6FEB),
                                     .rowHover = hex(0xEEF2FA),
                                     .tabActive = hex(0xFFFFFF),
                                     .buy = hex(0x16B877),
                                     .sell = hex(0xF0475A),
                                     .up = hex(0x16B877),
                                     .down = hex(0xF0475A),
                                     .demoBackground = hex(0xF5E9DB),
                                     .demoText = hex(0xE8912B),
                                     .liveBackground = hex(0xD4EFE8),
                                     .warning = hex(0xE8912B),
                                 },
                                 false);
    // Callers may keep this reference, since the static lasts until static destruction at exit.
    return palette;
}

const Palette& TerminalTheme::dark()
{
    // Mirrors light() role for role, so switching palettes changes every role together. Accent,
    // selectionBorder, buy, sell, up, down, demoText and warning keep the same values in both.
    static const Palette palette({
                                     .windowBackground = hex(0x05070F),
                                     .panel = hex(0x121628),
                                     .panelTint = hex(0x171C33),
                                     .glass = hex(0x0E1224, 0.86),
                                     .glassBorder = white(0.09),
                                     .panelHeader = hex(0x171C33),
                                     .toolbar = hex(0x0E1224, 0.86),
                                     .surface = hex(0x1B2139),
                                     .surfaceSunken = hex(0x0E1224),
                                     .surfaceRaised = hex(0x232A45),
                                     .surfaceAlt = hex(0x171C33),
                                     .subheader = hex(0x171C33),
                                     .border = hex(0x252939),
                                     .borderSoft = hex(0x232637),
                                     .gridline = hex(0x1C2031),
                                     .scrollbar = hex(0x353B4E),
                                     .text = hex(0xEEF1F8),
                                     .textSecondary = hex(0x9AA1B5),
                                     .textTertiary = hex(0x9AA1B5),
                                     .textQuiet = hex(0x9AA1B5),
                                     .muted = hex(0x6F7690),
                                     .accent = hex(0x2F6FEB),
                                     .selection = hex(0x172447),
                                     .selectionBorder = hex(0x2F6FEB),
                                     .rowHover = hex(0x1A1F36),
                                     .tabActive = hex(0x232A45),
                                     .buy = hex(0x16B877),
                                     .sell = hex(0xF0475A),
                                     .up = hex(0x16B877),
                                     .down = hex(0xF0475A),
                                     .demoBackground = hex(0x342A28),
                                     .demoText = hex(0xE8912B),
                                     .liveBackground = hex(0x133035),
                                     .warning = hex(0xE8912B),
                                 },
                                 true);
    return palette;
}

} // namespace velmo::terminal
