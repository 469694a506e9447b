/*
 * Widget-free helpers the chart toolbar calls. They turn model lists into select options, map a
 * select value back to a timeframe, give each chart type its help text and glyph, and work out
 * what a button press does to the drawing tool or the chart pick. Every function reads only its
 * arguments and keeps no state, except clearAllDrawings, which writes three setters on the model.
 */
#include "chart/pane/ChartToolbarRules.h"

#include "chart/model/ChartViewModel.h"
#include "design/WebIcons.h"

#include <algorithm>

namespace velmo::chart {

QList<VLDesign::FieldSelect::Option> symbolOptions(const std::vector<SymbolSpec>& symbols)
{
    QList<VLDesign::FieldSelect::Option> options;
    options.reserve(qsizetype(symbols.size()));
    for (const SymbolSpec& s : symbols)
        options.append({s.sym, s.sym});
    return options;
}

QList<VLDesign::FieldSelect::Option> timeframeOptions()
{
    QList<VLDesign::FieldSelect::Option> options;
    for (Timeframe tf : allTimeframes)
        options.append({QString::number(minutes(tf)), timeframeLabel(tf)});
    return options;
}

std::optional<Timeframe> timeframeForValue(const QString& value)
{
    for (Timeframe tf : allTimeframes)
        if (QString::number(minutes(tf)) == value)
            return tf;
    return std::nullopt;
}

QString chartTypeHelp(ChartType type)
{
    switch (type) {
    case ChartType::candles: return QStringLiteral("Candlesticks");
    case ChartType::heikin: return QStringLiteral("Heikin-Ashi");
    case ChartType::bars: return QStringLiteral("Bars");
    case ChartType::line: return QStringLiteral("Line");
    case ChartType::area: return QStringLiteral("Area");
    }
    // Reached only for a ChartType outside the five cases, which gets empty help text.
    return {};
}

const VLDesign::WebGlyph& chartTypeGlyph(ChartType type)
{
    using VLDesign::WebIcons;
    switch (type) {
    case ChartType::candles: return WebIcons::candles;
    case ChartType::heikin: return WebIcons::heikin;
    case ChartType::bars: return WebIcons::bars;
    case ChartType::line: return WebIcons::lineChart;
    case ChartType::area: return WebIcons::areaChart;
    }
    return WebIcons::candles;
}

DrawTool toolAfterMeasure(DrawTool current)
{
    return current == DrawTool::measure ? DrawTool::cursor : DrawTool::measure;
}

void clearAllDrawings(ChartViewModel& chart)
{
    chart.setDrawings({});
    chart.setPendingPoints({});
    chart.setSelectedDrawingID(std::nullopt);
}

std::optional<ChartPick> pickAfterPendingButton(const std::optional<ChartPick>& current)
{
    // An optional equals a ChartPick only when it holds one equal to pending, so an empty current
    // arms the pick.
    if (current == ChartPick::pending())
        return std::nullopt;
    return ChartPick::pending();
}

AlertButtonOutcome afterAlertButton(const std::vector<Alert>& alerts, const QString& symbol,
                                    const std::optional<ChartPick>& current)
{
    const bool untriggered = std::any_of(alerts.begin(), alerts.end(), [&](const Alert& alert) {
        return alert.symbol == symbol && !alert.triggeredAt;
    });
    // An untriggered alert on this symbol takes precedence over arming, so the pick is returned
    // unchanged.
    if (untriggered)
        return {current, true};
    if (current == ChartPick::alert())
        return {std::nullopt, false};
    return {ChartPick::alert(), false};
}

int toolbarStepsTaken(double available, double full, const std::vector<double>& freed)
{
    double width = full;
    int taken = 0;
    // With available 500, full 620 and freed {80, 60}: 620 > 500 gives 540 and one step, 540 > 500
    // gives 480 and two. With available 700 the loop breaks at once and returns 0. If freed runs
    // out first, the result is freed.size().
    for (const double step : freed) {
        if (width <= available)
            break;
        width -= step;
        ++taken;
    }
    return taken;
}

} // namespace velmo::chart
