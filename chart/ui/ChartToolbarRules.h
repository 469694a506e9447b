#pragma once
// The chart toolbar's rules, free of widgets: its options, help texts and
// what its buttons do to the chart model.
#include "chart/model/ChartType.h"
#include "chart/model/DrawTool.h"
#include "chart/ui/ChartPick.h"
#include "core/MarketRecords.h"
#include "core/Timeframe.h"
#include "design/FieldSelect.h"
#include "design/WebGlyph.h"

#include <optional>
#include <vector>

namespace velmo::chart {

class ChartViewModel;

// One option per instrument, in the model's order; value and label its sym.
QList<VLDesign::FieldSelect::Option> symbolOptions(const std::vector<SymbolSpec>& symbols);
// One option per timeframe, shortest first: value the minutes, label the code.
QList<VLDesign::FieldSelect::Option> timeframeOptions();
// The first timeframe whose minutes text is `value`; none for anything else.
std::optional<Timeframe> timeframeForValue(const QString& value);

QString chartTypeHelp(ChartType type);
const VLDesign::WebGlyph& chartTypeGlyph(ChartType type);

// Measure toggles between itself and the cursor; from any other tool it is measure.
DrawTool toolAfterMeasure(DrawTool current);

// Clear all drawings: the shown instrument's drawings, the points in progress
// and the selection, without asking.
void clearAllDrawings(ChartViewModel& chart);

// The pending-order pick button: off when it was armed, else armed (replacing
// any other pick).
std::optional<ChartPick> pickAfterPendingButton(const std::optional<ChartPick>& current);

// The price-alert button: with an untriggered alert on the chart's
// instrument it asks for the alert list and leaves the pick alone; otherwise
// it arms or disarms the alert pick.
struct AlertButtonOutcome {
    std::optional<ChartPick> pick;
    bool showAlertsList = false;
    bool operator==(const AlertButtonOutcome&) const = default;
};
AlertButtonOutcome afterAlertButton(const std::vector<Alert>& alerts, const QString& symbol,
                                    const std::optional<ChartPick>& current);

} // namespace velmo::chart
