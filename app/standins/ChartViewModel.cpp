/*
 * Keeps the chart's display settings in memory and announces each change by a signal. Each setter
 * returns early when the value is unchanged, so listeners hear only real changes. Only the
 * timeframe is written to the defaults, and the constructor reads it back.
 */
#include "app/standins/ChartViewModel.h"

#include "core/Defaults.h"

#include <algorithm>

namespace velmo::chart {

ChartViewModel::ChartViewModel(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    // A stored value that names no known timeframe falls back to m15. With no stored value, the
    // member keeps its own m15.
    if (const auto stored = defaults.integer(QStringLiteral("velmo.chartTF")))
        m_tf = timeframeFromMinutes(*stored).value_or(Timeframe::m15);
}

void ChartViewModel::setChartType(ChartType type)
{
    if (type == m_chartType)
        return;
    m_chartType = type;
    Q_EMIT chartTypeChanged(type);
}

void ChartViewModel::setIndicators(const IndicatorSettings& settings)
{
    if (settings == m_indicators)
        return;
    m_indicators = settings;
    Q_EMIT indicatorsChanged();
}

void ChartViewModel::setTool(DrawTool tool)
{
    if (tool == m_tool)
        return;
    m_tool = tool;
    Q_EMIT toolChanged(tool);
}

void ChartViewModel::setTimeframe(Timeframe tf, APIClient&)
{
    if (tf == m_tf)
        return;
    m_tf = tf;
    // Stored as minutes under the key the constructor reads.
    m_defaults.setInteger(QStringLiteral("velmo.chartTF"), minutes(tf));
    Q_EMIT tfChanged(tf);
}

void ChartViewModel::zoom(double factor)
{
    // No candles are loaded here, so the cap is 20 bars.
    const double bars = std::min(20.0, std::max(20.0, m_visibleBars / factor));
    if (bars == m_visibleBars)
        return;
    m_visibleBars = bars;
    Q_EMIT visibleBarsChanged(bars);
}

void ChartViewModel::resetView()
{
    // 90 is the member's initial value, so a reset restores the span a new model starts with.
    if (m_visibleBars == 90)
        return;
    m_visibleBars = 90;
    Q_EMIT visibleBarsChanged(90);
}

void ChartViewModel::toggleFreeMove()
{
    m_freeMove = !m_freeMove;
    Q_EMIT freeMoveChanged(m_freeMove);
}

void ChartViewModel::configure(const QString& symbol, Timeframe, APIClient&)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    // A new symbol's quotes are unknown until its first tick.
    m_bid = m_ask = 0;
    Q_EMIT symbolChanged(symbol);
}

void ChartViewModel::onTick(double bid, double ask)
{
    // A tick without a positive bid is dropped. A missing ask copies the bid, so bid 1.1 with ask
    // 0 stores 1.1 for both.
    if (bid <= 0)
        return;
    m_bid = bid;
    m_ask = ask > 0 ? ask : bid;
    Q_EMIT tickChanged(m_bid, m_ask);
}

} // namespace velmo::chart
