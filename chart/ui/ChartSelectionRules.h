#pragma once
// What a click on the chart selects, over the laid-out items: a line of one of
// the symbol's positions (entry, stop, targets), else a pending order's line,
// else a waiting alert's line, each within its reach of the pointer's height;
// else the topmost drawing under the pointer.
#include "chart/layout/ChartLayout.h"
#include "chart/model/Drawing.h"
#include "core/AccountState.h"
#include "core/MarketRecords.h"

#include <QPointF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmo::chart {

// The account's lines and the chart's drawings as one pointer event sees
// them, with what is selected. The lists are borrowed for that event.
struct ChartItems {
    QString symbol{}; // lines of other symbols are not on this chart
    std::span<const Position> positions{};
    std::span<const PendingOrder> pending{};
    std::span<const Alert> alerts{};
    const std::vector<Drawing>* drawings = nullptr; // in paint order; none when null
    int tfMinutes = 1;
    std::optional<std::int64_t> selectedPositionID{};
    std::optional<std::int64_t> selectedPendingID{};
    std::optional<std::int64_t> selectedAlertID{};
    const Drawing* selectedDrawing = nullptr;
};

// How near (strictly) the pointer's height must be to a line for a click to take it.
inline constexpr double positionLineReach = 14;
inline constexpr double orderLineReach = 12;
inline constexpr double alertLineReach = 12;
// A second tap on the same drawing within this many seconds opens its style.
inline constexpr double drawingDoubleTap = 0.4;

// Whether the line at `price` is nearer than `reach` to the pointer's height.
bool lineWithin(const ChartLayout& layout, double price, QPointF at, double reach);

// What a click at `at` selects; at most one of them is set.
struct ClickSelection {
    std::optional<std::int64_t> positionID{};
    std::optional<std::int64_t> pendingID{};
    std::optional<std::int64_t> alertID{};
    std::optional<QUuid> drawingID{};
    bool operator==(const ClickSelection&) const = default;
};
ClickSelection clickSelection(QPointF at, const ChartLayout& layout, const ChartItems& items);

} // namespace velmo::chart
