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

// A toolbar narrower than its full width gives way a whole control at a time,
// never cutting one: first the chart-type tray, then free move, then measure
// and clear all drawings, then New Order, then the timeframe select. Each of
// them stays in the app menu (View, Trade).
enum class ToolbarStep { chartTypes, freeMove, measureAndClear, newOrder, timeframe };
inline constexpr ToolbarStep toolbarSteps[] = {ToolbarStep::chartTypes, ToolbarStep::freeMove,
                                               ToolbarStep::measureAndClear, ToolbarStep::newOrder,
                                               ToolbarStep::timeframe};
// How many of the steps, in order, to take so that the full width less what
// they free fits the available width: none when it fits as it is, all of them
// when even that does not fit. `freed` holds what each step frees, in order.
int toolbarStepsTaken(double available, double full, const std::vector<double>& freed);

} // namespace velmo::chart
