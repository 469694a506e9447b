/*
 * Makes the chart pane's widget-free decisions from plain values: whether the chart, a spinner or
 * the empty state fills the area, the empty state's text, the loop identity string, and the canvas
 * inputs for one instrument. The model overload looks up the quote and passes the model's full
 * lists to the parts overload, which keeps only the entries for the symbol.
 */
#include "chart/pane/ChartPaneRules.h"

#include "core/TerminalModel.h"

namespace velmo::chart {

ChartAreaContent chartAreaContent(bool hasCandles, bool loading)
{
    // Bars take precedence, so the chart shows even while `loading` is still true.
    if (hasCandles)
        return ChartAreaContent::chart;
    return loading ? ChartAreaContent::progress : ChartAreaContent::empty;
}

QString emptyStateDetail(const std::optional<QString>& error)
{
    // An error that is present but empty falls back to the default text, just as a missing one
    // does.
    if (error && !error->isEmpty())
        return *error;
    return QStringLiteral("This instrument has no bars yet.");
}

QString refreshIdentity(const QString& symbol, Timeframe tf)
{
    // The timeframe enters as its minute count, joined to the symbol by '|'.
    return symbol + QLatin1Char('|') + QString::number(minutes(tf));
}

ChartCanvas::Inputs canvasInputs(const QString& symbol, const std::optional<SymbolSpec>& spec,
                                 const std::vector<Position>& positions, const std::vector<PendingOrder>& pending,
                                 const std::vector<Alert>& alerts, std::optional<Quote> quote, QString currency,
                                 double serverOffsetMs)
{
    ChartCanvas::Inputs in;
    in.digits = spec ? spec->digits : 5;
    in.marketOpen = spec ? spec->open : true;
    in.symbolName = symbol;
    // Each list is filtered by an exact symbol match, in the model's order, with no sorting or
    // deduplication.
    for (const Position& p : positions)
        if (p.symbol == symbol)
            in.positions.push_back(p);
    for (const PendingOrder& o : pending)
        if (o.symbol == symbol)
            in.pending.push_back(o);
    for (const Alert& a : alerts)
        if (a.symbol == symbol)
            in.alerts.push_back(a);
    in.quote = std::move(quote);
    in.currency = std::move(currency);
    in.serverOffsetMs = serverOffsetMs;
    return in;
}

ChartCanvas::Inputs canvasInputs(const TerminalModel& model, const QString& symbol)
{
    std::optional<Quote> quote;
    // A symbol with no entry in the quotes leaves `quote` empty rather than defaulted.
    if (const auto it = model.quotes().find(symbol); it != model.quotes().end())
        quote = *it;
    return canvasInputs(symbol, model.spec(symbol), model.positions(), model.pending(), model.alerts(),
                        std::move(quote), model.currency(), model.serverClockOffsetMs());
}

} // namespace velmo::chart
