/*
 * Maps each drawing tool to its stored raw value and its menu title through one table expanded
 * from VELMO_DRAW_TOOLS, so row i belongs to the enum case whose value is i.
 */
#include "chart/model/DrawTool.h"

namespace velmo::chart {

namespace {

struct ToolNames {
    DrawTool tool;
    const char* raw;
    const char* title;
};

constexpr ToolNames kNames[] = {
#define VELMO_DRAW_TOOL_NAMES(name, raw, title) {DrawTool::name, raw, title},
    VELMO_DRAW_TOOLS(VELMO_DRAW_TOOL_NAMES)
#undef VELMO_DRAW_TOOL_NAMES
};
// Guards the indexing in rawValue and title: the table must have one row per tool.
static_assert(std::size(kNames) == allDrawTools.size());

} // namespace

QString rawValue(DrawTool tool) { return QString::fromLatin1(kNames[static_cast<int>(tool)].raw); }

QString title(DrawTool tool) { return QString::fromLatin1(kNames[static_cast<int>(tool)].title); }

std::optional<DrawTool> drawToolFromRaw(QStringView raw)
{
    for (const ToolNames& names : kNames) {
        // Linear scan; no match gives none.
        if (raw == QLatin1String(names.raw))
            return names.tool;
    }
    return std::nullopt;
}

} // namespace velmo::chart
