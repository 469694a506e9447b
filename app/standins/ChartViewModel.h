/*
 * Declares the chart model's values and the signals that announce them: symbol, timeframe, chart
 * type, indicator switches, drawing tool, free move, visible bars, and the last bid and ask. No
 * candles are loaded. The setters only keep and announce what callers set.
 */
#pragma once
// Stand-in for the chart's model, with exactly the members the shell uses,
// until the chart model (chart/model/ChartViewModel.h) replaces it. It keeps
// the values the shell and the menus set and loads no candles.
#include "core/Timeframe.h"

#include <QObject>
#include <QString>

namespace velmo {
class APIClient;
class Defaults;
} // namespace velmo

namespace velmo::chart {

enum class ChartType { candles, heikin, bars, line, area };
enum class DrawTool {
    cursor, measure, trend, ray, arrow, horizontal, vertical, fib, rectangle, ellipse, channel, fibext, fibfan,
    fibtz, text
};

// One switch per indicator, all off by default. The defaulted == compares every switch, which lets
// setIndicators skip settings that are unchanged.
struct IndicatorSettings {
    bool smaOn = false, emaOn = false, bbOn = false, psarOn = false, donchianOn = false, keltnerOn = false,
         envOn = false, superOn = false, ichimokuOn = false, rsiOn = false, macdOn = false, stochOn = false,
         atrOn = false, cciOn = false, williamsOn = false, rocOn = false, volOn = false;
    bool operator==(const IndicatorSettings&) const = default;
};

class ChartViewModel : public QObject {
    Q_OBJECT
public:
    explicit ChartViewModel(Defaults& defaults, QObject* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    Timeframe tf() const { return m_tf; }
    ChartType chartType() const { return m_chartType; }
    void setChartType(ChartType type);
    const IndicatorSettings& indicators() const { return m_indicators; }
    void setIndicators(const IndicatorSettings& settings);
    DrawTool tool() const { return m_tool; }
    void setTool(DrawTool tool);
    void setTimeframe(Timeframe tf, APIClient& api);
    void zoom(double factor);
    void resetView();
    bool freeMove() const { return m_freeMove; }
    void toggleFreeMove();
    void configure(const QString& symbol, Timeframe tf, APIClient& api);
    void onTick(double bid, double ask);

Q_SIGNALS:
    void symbolChanged(const QString& symbol);
    void tfChanged(velmo::Timeframe tf);
    void chartTypeChanged(velmo::chart::ChartType type);
    void indicatorsChanged();
    void toolChanged(velmo::chart::DrawTool tool);
    void freeMoveChanged(bool on);
    void visibleBarsChanged(double bars);
    void tickChanged(double bid, double ask);

private:
    // Held by reference, so the Defaults must outlive the model. It receives the timeframe on each
    // change.
    Defaults& m_defaults;
    QString m_symbol;
    Timeframe m_tf = Timeframe::m15;
    ChartType m_chartType = ChartType::candles;
    IndicatorSettings m_indicators;
    DrawTool m_tool = DrawTool::cursor;
    bool m_freeMove = false;
    // How many bars the view spans; resetView returns it to 90.
    double m_visibleBars = 90;
    // Zero means no quote yet. configure resets both to zero, and onTick sets them.
    double m_bid = 0;
    double m_ask = 0;
};

} // namespace velmo::chart
