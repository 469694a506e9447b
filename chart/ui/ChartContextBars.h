#pragma once
// The stack at the bottom of the chart: the commits' failure notice over at
// most one bar, for the selected position, alert or pending order, or the
// hint of an armed price pick. The bars ask the interaction layer for sheets
// and picks through the callbacks; their own requests report failures in the
// notice.
#include "chart/ui/ChartPick.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace velmo {
class TerminalModel;
struct Position;
struct PendingOrder;
struct Alert;
} // namespace velmo

namespace velmo::chart {

class ChartViewModel;
class ChartCommits;

class ChartContextBars : public QWidget {
    Q_OBJECT
public:
    ChartContextBars(TerminalModel& model, ChartViewModel& chart, ChartCommits& commits, QWidget* parent = nullptr);

    void setDigits(int digits);
    // The armed pick, for the hint; none hides it.
    void setPick(std::optional<ChartPick> pick);

    std::function<void(const Position&)> onModifyPosition;
    std::function<void(const Position&)> onClosePosition;
    std::function<void(const Alert&)> onEditAlert;
    std::function<void(const PendingOrder&)> onEditOrder;
    // Arms a pick (the pending bar's SL and TP) or disarms it (the hint's cancel).
    std::function<void(std::optional<ChartPick>)> onPick;

private:
    TerminalModel& m_model;
    ChartViewModel& m_chart;
    ChartCommits& m_commits;
    int m_digits = 5;
    std::optional<ChartPick> m_pick;
};

} // namespace velmo::chart
