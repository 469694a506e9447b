#pragma once
// The drawing tools, in menu order. `cursor` is the selection pointer and
// makes no drawing. The raw value is what stored drawings and remembered
// styles carry, so it never changes.
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace velmo::chart {

// case, raw value, title
#define VELMO_DRAW_TOOLS(X)                  \
    X(cursor, "cursor", "Crosshair")         \
    X(measure, "measure", "Measure")         \
    X(trend, "trend", "Trend Line")          \
    X(ray, "ray", "Ray")                     \
    X(arrow, "arrow", "Arrow")               \
    X(horizontal, "horizontal", "Horizontal") \
    X(vertical, "vertical", "Vertical")      \
    X(fib, "fib", "Fibonacci")               \
    X(rectangle, "rectangle", "Rectangle")   \
    X(ellipse, "ellipse", "Ellipse")         \
    X(channel, "channel", "Channel")         \
    X(fibext, "fibext", "Fib Extension")     \
    X(fibfan, "fibfan", "Fib Fan")           \
    X(fibtz, "fibtz", "Fib Time Zones")      \
    X(text, "text", "Text")

enum class DrawTool {
#define VELMO_DRAW_TOOL_CASE(name, raw, title) name,
    VELMO_DRAW_TOOLS(VELMO_DRAW_TOOL_CASE)
#undef VELMO_DRAW_TOOL_CASE
};

inline constexpr std::array<DrawTool, 15> allDrawTools = {
#define VELMO_DRAW_TOOL_ENTRY(name, raw, title) DrawTool::name,
    VELMO_DRAW_TOOLS(VELMO_DRAW_TOOL_ENTRY)
#undef VELMO_DRAW_TOOL_ENTRY
};

QString rawValue(DrawTool tool);
// Shown in menus and the tool picker.
QString title(DrawTool tool);
// Exact, case-sensitive match of a raw value.
std::optional<DrawTool> drawToolFromRaw(QStringView raw);

} // namespace velmo::chart
