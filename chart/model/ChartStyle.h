#pragma once
// The chart's colours, 0xRRGGBB (the top byte is ignored). Stored leniently:
// a stored style written before a field existed keeps its other colours.
#include <QByteArray>

#include <cstdint>
#include <optional>

namespace velmo::chart {

struct ChartStyle {
    std::uint32_t candleUpBody = 0x16B877;
    std::uint32_t candleDownBody = 0xF0475A;
    std::uint32_t candleUpWick = 0x16B877;
    std::uint32_t candleDownWick = 0xF0475A;
    bool candleHollowUp = false;
    std::uint32_t haUp = 0x16B877;
    std::uint32_t haDown = 0xF0475A;
    std::uint32_t barUp = 0x16B877;
    std::uint32_t barDown = 0xF0475A;
    std::uint32_t lineColor = 0x2F6FEB;
    std::uint32_t areaColor = 0x2F6FEB;
    // None: the theme's own colour.
    std::optional<std::uint32_t> background;
    std::optional<std::uint32_t> grid;
    std::optional<std::uint32_t> bidLine;
    std::optional<std::uint32_t> askLine;
    bool showGrid = true;

    // Lenient: missing or null keys take their defaults; a key of the wrong
    // type makes the whole value unreadable (none).
    static std::optional<ChartStyle> decode(const QByteArray& data);
    // Unset optional colours are left out.
    QByteArray encode() const;

    bool operator==(const ChartStyle&) const = default;
};

} // namespace velmo::chart
