#include "chart/ui/ChartCommits.h"

#include "core/MarketRecords.h"

namespace velmo::chart {

double roundPrice(double p, int) { return p; }
QString readoutLine(const Candle&, int) { return {}; }

ChartCommits::ChartCommits(TerminalModel& model, ChartViewModel& chart, QObject* parent)
    : QObject(parent), m_model(model), m_chart(chart)
{
}

void ChartCommits::commitLevel(const ChartViewModel::LevelDrag&) {}
void ChartCommits::commitPendingMove(const ChartViewModel::AlertDrag&) { m_chart.setPendingDrag(std::nullopt); }
void ChartCommits::commitAlertMove(const ChartViewModel::AlertDrag&) { m_chart.setAlertDrag(std::nullopt); }
void ChartCommits::commitPendLevelSet(std::int64_t, double, bool) {}

void ChartCommits::flash(const QString& text)
{
    m_notice = text;
    Q_EMIT noticeChanged();
}

} // namespace velmo::chart
