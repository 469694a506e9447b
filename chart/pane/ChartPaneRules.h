#pragma once
// The chart pane's rules, free of widgets: what the chart area shows, which
// refresh a cycle makes, the refresh loop's identity and what the canvas is
// handed for the chart's instrument.
#include "chart/ui/ChartCanvas.h"
#include "core/Timeframe.h"

#include <QString>

#include <optional>

namespace velmo {
class TerminalModel;
}

namespace velmo::chart {

// Bars win over loading and errors; a spinner only while nothing is shown yet.
enum class ChartAreaContent { chart, progress, empty };
ChartAreaContent chartAreaContent(bool hasCandles, bool loading);

// The empty state's detail: the failed load's text, else the quiet default.
QString emptyStateDetail(const std::optional<QString>& error);

// "EURUSD|15": the loop restarts whenever this changes.
QString refreshIdentity(const QString& symbol, Timeframe tf);

// Every 60th cycle (counted from 1) reloads the whole series; the others ask
// only for the newest bars.
constexpr int fullReloadEvery = 60;
constexpr bool isFullReloadCycle(int cycle) { return cycle > 0 && cycle % fullReloadEvery == 0; }

// The canvas inputs for `symbol`: its digits (5 without a spec), market open
// (true without a spec), its positions, pending orders and alerts in the
// model's order (triggered alerts included), its quote, the account currency
// and the server clock offset.
ChartCanvas::Inputs canvasInputs(const TerminalModel& model, const QString& symbol);
// The same from the model's parts: `quote` is the instrument's own already.
ChartCanvas::Inputs canvasInputs(const QString& symbol, const std::optional<SymbolSpec>& spec,
                                 const std::vector<Position>& positions, const std::vector<PendingOrder>& pending,
                                 const std::vector<Alert>& alerts, std::optional<Quote> quote, QString currency,
                                 double serverOffsetMs);

} // namespace velmo::chart
