/*
 * Builds the two fixed colour sets, light and dark, from a hex RGB value and an opacity for each
 * colour; each accessor returns the same static instance on every call.
 */
#include "chart/render/ChartColors.h"

#include "design/Palette.h"

namespace velmo::chart {

namespace {

// The opacity defaults to 1.0 for colours given without one.
QColor hex(quint32 rgb, qreal opacity = 1.0) { return VLDesign::withOpacity(VLDesign::colorFromHex(rgb), opacity); }

} // namespace

const ChartColors& ChartColors::light()
{
    // Designated initialisers must follow the member order declared in ChartColors; any field left
    // out keeps its default.
    static const ChartColors colors{
        .isDark = false,
        .chartBg = hex(0xE6EDFA, 0.32),
        .chartGrid = hex(0x5B6172, 0.12),
        .chartAxisText = hex(0x5B6172),
        .chartDivider = hex(0xC0C6D1),
        .accent = hex(0x2F6FEB),
        .up = hex(0x16B877),
        .down = hex(0xF0475A),
        .textPrimary = hex(0x0B1020),
        .sheetFill = hex(0xEAF0FE),
        .cardBorder = hex(0xFFFFFF, 0.7),
    };
    return colors;
}

const ChartColors& ChartColors::dark()
{
    static const ChartColors colors{
        .isDark = true,
        .chartBg = hex(0x0D1230, 0.5),
        .chartGrid = hex(0xFFFFFF, 0.07),
        .chartAxisText = hex(0x9AA1B5),
        .chartDivider = hex(0x353B4E),
        .accent = hex(0x2F6FEB),
        .up = hex(0x16B877),
        .down = hex(0xF0475A),
        .textPrimary = hex(0xEEF1F8),
        .sheetFill = hex(0x0F1430),
        .cardBorder = hex(0xFFFFFF, 0.09),
    };
    return colors;
}

} // namespace velmo::chart
