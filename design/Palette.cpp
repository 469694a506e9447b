/*
 * Turns 0xRRGGBB integers into colours, clamps opacities, and supplies the palette's computed
 * roles, each picking between a dark and a light value by the darkness flag alone.
 */
#include "design/Palette.h"

#include "design/Theme.h"
#include "design/detail/ColorLiterals.h"

namespace VLDesign {

using detail::black;
using detail::hex;
using detail::white;

QColor colorFromHex(quint32 rgb)
{
    // E.g. 0x12345678 gives red 0x34, green 0x56, blue 0x78: the top byte is masked away.
    return QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Opacity is clamped first, e.g. 1.4 becomes 1.0 and -0.2 becomes 0.
    color.setAlphaF(float(qBound<qreal>(0.0, opacity, 1.0)));
    return color;
}

// Delegates to the light theme's palette.
Palette::Palette() : Palette(Theme::light()) {}

Palette::Backdrop Palette::backdrop() const
{
    // Order follows Backdrop's fields: the three glows, then the base.
    if (m_isDark)
        return {hex(0x0B1030), hex(0x0D1230), hex(0x070B1C), hex(0x04060E)};
    return {hex(0xEAF0FE), hex(0xF3F6FF), hex(0xE4EBFB), hex(0xEDF1FB)};
}

// Each computed role below ignores the stored colours and follows m_isDark only.
QColor Palette::contactShadow() const { return m_isDark ? black(0.35) : hex(0x141932, 0.05); }
QColor Palette::liftShadow() const { return m_isDark ? black(0.5) : hex(0x141932, 0.07); }
qreal Palette::liftShadowRadius() const { return m_isDark ? 17 : 15; }
QColor Palette::hairline() const { return m_isDark ? white(0.07) : hex(0x141932, 0.08); }
QColor Palette::modalBackground() const { return m_isDark ? hex(0x0F142C, 0.97) : hex(0xF9FAFD, 0.94); }
QColor Palette::modalTile() const { return m_isDark ? white(0.05) : white(0.9); }
QColor Palette::sheetTile() const { return m_isDark ? hex(0x283050, 0.42) : white(0.55); }
QColor Palette::sheetTileBorder() const { return m_isDark ? white(0.07) : hex(0x7882A0, 0.16); }
QColor Palette::switchOff() const { return m_isDark ? white(0.18) : hex(0x787880, 0.22); }
QColor Palette::sheetFill() const { return m_isDark ? hex(0x0F1430) : hex(0xEAF0FE); }
QColor Palette::sheetCard() const { return m_isDark ? hex(0x1E2542, 0.5) : white(0.62); }
QColor Palette::sheetCardBorder() const { return m_isDark ? white(0.09) : white(0.7); }

} // namespace VLDesign
