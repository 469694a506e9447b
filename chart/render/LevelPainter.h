#pragma once
// The trader's price levels on the chart: each position's entry, stop loss
// and take profit (or its take-profit ladder), each pending order's price
// and protections, and each waiting alert, with selection marks and the
// line being dragged shown at its dragged price.
//
// levelLines() decides every line from plain records; drawLevelLines() only
// paints them, dropping those outside the visible price range.
#include "chart/layout/ChartLayout.h"
#include "chart/model/ChartViewModel.h"
#include "chart/render/ChartColors.h"
#include "core/AccountState.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace velmo::chart {

struct LevelLine {
    double price = 0;
    QColor color; // the tag, the price box and (at 0.85) the line
    QString tag;
    qreal width = 1;
    bool dashed = false; // [4, 3]
    bool handle = false;
    bool operator==(const LevelLine&) const = default;
};

struct LevelInputs {
    const std::vector<Position>* positions = nullptr;
    const std::vector<PendingOrder>* pending = nullptr;
    const std::vector<Alert>* alerts = nullptr;
    std::int64_t digits = 2;
    QString currency = {};
    std::optional<std::int64_t> selectedPositionID = {};
    std::optional<std::int64_t> selectedPendingID = {};
    std::optional<std::int64_t> selectedAlertID = {};
    std::optional<ChartViewModel::LevelDrag> levelDrag = {};
    std::optional<ChartViewModel::AlertDrag> pendingDrag = {};
    std::optional<ChartViewModel::AlertDrag> alertDrag = {};
};

// Width of a tag box: an estimate from the character count, never measured.
double tagWidth(const QString& tag);

// In drawing order: positions, then pending orders, then alerts.
std::vector<LevelLine> levelLines(const LevelInputs& inputs, const ChartColors& colors);

void drawLevelLines(QPainter& painter, const ChartLayout& layout, const std::vector<LevelLine>& lines,
                    std::int64_t digits);

} // namespace velmo::chart
