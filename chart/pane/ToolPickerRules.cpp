/*
 * Keeps the picker's choices free of widgets: which tools are listed, each tool's symbol name, and
 * the tool a click selects.
 */
#include "chart/pane/ToolPickerRules.h"

namespace velmo::chart {

const std::vector<DrawTool>& pickerTools()
{
    // Built once, on the first call, from allDrawTools in the same order, then reused; the
    // returned reference stays valid for the life of the program.
    static const std::vector<DrawTool> tools = [] {
        std::vector<DrawTool> list;
        for (DrawTool tool : allDrawTools)
            if (tool != DrawTool::measure)
                list.push_back(tool);
        return list;
    }();
    return tools;
}

QString symbolName(DrawTool tool)
{
    switch (tool) {
    case DrawTool::cursor: return QStringLiteral("cursorarrow");
    case DrawTool::measure: return QStringLiteral("ruler");
    case DrawTool::trend: return QStringLiteral("line.diagonal");
    case DrawTool::ray: return QStringLiteral("line.diagonal.arrow");
    case DrawTool::arrow: return QStringLiteral("arrow.up.right");
    case DrawTool::horizontal: return QStringLiteral("arrow.left.and.right");
    case DrawTool::vertical: return QStringLiteral("arrow.up.and.down");
    case DrawTool::fib: return QStringLiteral("list.bullet");
    case DrawTool::rectangle: return QStringLiteral("rectangle");
    case DrawTool::ellipse: return QStringLiteral("circle");
    case DrawTool::channel: return QStringLiteral("equal");
    case DrawTool::fibext: return QStringLiteral("list.bullet.indent");
    case DrawTool::fibfan: return QStringLiteral("angle");
    case DrawTool::fibtz: return QStringLiteral("clock");
    case DrawTool::text: return QStringLiteral("textformat");
    }
    // Reached only for a value outside the enum's cases, and then gives an empty name.
    return {};
}

DrawTool toolAfterPick(DrawTool current, DrawTool clicked)
{
    // A click that matches the current tool resets to the cursor; any other click selects that
    // tool.
    return clicked == current ? DrawTool::cursor : clicked;
}

} // namespace velmo::chart
