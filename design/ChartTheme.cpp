/*
 * Answers each chart colour from one file-local flag: the background, grid, axis text, divider,
 * primary text, sheet fill and card border take a dark or a light value by it, while the accent,
 * up and down colours are the same in both looks.
 */
#include "design/ChartTheme.h"

#include "design/detail/ColorLiterals.h"

namespace velmo::chart {

using VLDesign::detail::hex;

namespace {

bool dark = true;

} // namespace

bool Theme::isDark() { return dark; }
void Theme::setDark(bool value) { dark = value; }

QColor Theme::chartBg() { return dark ? hex(0x0D1230, 0.5) : hex(0xE6EDFA, 0.32); }
QColor Theme::chartGrid() { return dark ? hex(0xFFFFFF, 0.07) : hex(0x5B6172, 0.12); }
QColor Theme::chartAxisText() { return hex(dark ? 0x9AA1B5 : 0x5B6172); }
QColor Theme::chartDivider() { return hex(dark ? 0x353B4E : 0xC0C6D1); }
QColor Theme::accent() { return hex(0x2F6FEB); }
QColor Theme::up() { return hex(0x16B877); }
QColor Theme::down() { return hex(0xF0475A); }
QColor Theme::textPrimary() { return hex(dark ? 0xEEF1F8 : 0x0B1020); }
QColor Theme::sheetFill() { return hex(dark ? 0x0F1430 : 0xEAF0FE); }
// Only the second argument follows the flag here; the first is one value for both looks.
QColor Theme::cardBorder() { return hex(0xFFFFFF, dark ? 0.09 : 0.7); }

} // namespace velmo::chart
