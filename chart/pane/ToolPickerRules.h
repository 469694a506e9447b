#pragma once
// The drawing tool picker's rules, free of widgets: which tools it lists,
// the symbol each tool is drawn with, and what a click on a row selects.
#include "chart/model/DrawTool.h"

#include <QString>

#include <vector>

namespace velmo::chart {

// Every tool in menu order except measure, which the toolbar offers itself.
const std::vector<DrawTool>& pickerTools();
// The name of the symbol a tool is drawn with ("cursorarrow" for the cursor).
QString symbolName(DrawTool tool);
// A click on the active tool's row turns it off (back to the cursor).
DrawTool toolAfterPick(DrawTool current, DrawTool clicked);

} // namespace velmo::chart
