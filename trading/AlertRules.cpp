#include "trading/AlertRules.h"

#include "core/Fmt.h"
#include "trading/TicketRules.h"


namespace velmo {

AlertSheetStart alertSheetStart(const std::optional<SymbolSpec>& spec, const std::optional<Quote>& quote,
                                double initialPrice, const std::optional<Alert>& replacing, const QString& presetOp)
{
    AlertSheetStart start;
    start.digits = spec ? spec->digits : 5;
    start.priceText = Fmt::price(initialPrice, start.digits);
    if (replacing)
        start.op = replacing->op;
    else if (quote)
        start.op = initialPrice >= quote->bid ? kAbove : kBelow;
    else
        start.op = presetOp;
    return start;
}

std::optional<double> alertSheetPrice(const QString& priceText)
{
    const std::optional<double> value = readStrict(priceText);
    if (!value || !(*value > 0))
        return std::nullopt;
    return value;
}

std::optional<QString> alertSheetTypedProblem(const QString& priceText)
{
    return unreadableField(priceText, QStringLiteral("Alert price"));
}

QString alertSheetTitle(bool replacing)
{
    return replacing ? QStringLiteral("Edit Alert") : QStringLiteral("Price Alert");
}

QString alertSheetButton(bool replacing, bool busy)
{
    if (busy)
        return QStringLiteral("Saving\u2026");
    return replacing ? QStringLiteral("Save Alert") : QStringLiteral("Create Alert");
}

QString alertSheetNote(const QString& symbol)
{
    return QStringLiteral("You'll get a notification the moment ") + symbol + QStringLiteral(" touches this price.");
}

QString oldAlertNotRemovedText() { return QStringLiteral("The old alert could not be removed."); }

std::vector<Alert> waitingAlerts(const std::vector<Alert>& alerts, const QString& symbol)
{
    std::vector<Alert> out;
    for (const Alert& alert : alerts) {
        if (alert.symbol == symbol && !alert.triggeredAt)
            out.push_back(alert);
    }
    return out;
}

QString alertListText(const Alert& alert)
{
    return alert.symbol + (alert.op == kAbove ? QStringLiteral(" rises above") : QStringLiteral(" falls below"));
}

QString alertListEmptyText(const QString& symbol)
{
    return QStringLiteral("No alerts on ") + symbol + QStringLiteral(".");
}

QString alertCondition(const QString& op)
{
    return op == kAbove ? QStringLiteral("Rises Above") : QStringLiteral("Drops Below");
}

QString alertStatus(const Alert& alert)
{
    return alert.triggeredAt ? QStringLiteral("Triggered") : QStringLiteral("Waiting");
}

BarPrice readBarPrice(const QString& typed, const QString& activeSymbol)
{
    const QString cleaned = Fmt::decimalInput(typed);
    QString pointed = typed;
    for (QChar& c : pointed) {
        if (Fmt::isTypedPoint(c.unicode()))
            c = u'.';
    }
    // Only digits (of any script) and one point read as a number; anything
    // else the cleaning would drop is refused rather than sent as another price.
    if (cleaned != pointed)
        return cleaned.isEmpty() && typed.trimmed().isEmpty() ? BarPrice(BarIgnore{})
                                                              : BarPrice(BarRefusal{kBarDigitsMessage});
    if (cleaned.isEmpty() || cleaned == u".")
        return BarIgnore{};
    const std::optional<double> value = Fmt::readTyped(cleaned);
    if (!value)
        return BarRefusal{kBarDigitsMessage};
    if (activeSymbol.isEmpty())
        return BarRefusal{kBarSymbolMessage};
    if (!(*value > 0))
        return BarRefusal{kBarZeroMessage};
    return *value;
}

} // namespace velmo
