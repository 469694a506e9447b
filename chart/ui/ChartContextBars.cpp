#include "chart/ui/ChartContextBars.h"

namespace velmo::chart {

ChartContextBars::ChartContextBars(TerminalModel& model, ChartViewModel& chart, ChartCommits& commits,
                                   QWidget* parent)
    : QWidget(parent), m_model(model), m_chart(chart), m_commits(commits)
{
    hide();
}

void ChartContextBars::setDigits(int digits) { m_digits = digits; }
void ChartContextBars::setPick(std::optional<ChartPick> pick) { m_pick = pick; }

} // namespace velmo::chart
