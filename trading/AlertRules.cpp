/*
 * Gathers the rules of the price alert sheet, the alerts list and the alerts bar as plain
 * functions over records and strings, so the widgets only call them. alertSheetStart fixes what a
 * sheet opens with, alertSheetPrice and alertSheetTypedProblem judge its text, and each row, title
 * and button text comes from one helper. readBarPrice checks a typed bar price in a fixed order
 * (characters, emptiness, number, symbol, sign, then the two-way reading) and returns the first
 * refusal it meets.
 */
#include "trading/AlertRules.h"

#include "core/Fmt.h"
#include "trading/TicketRules.h"

#include <charconv>
#include <cmath>
#include <string>

namespace velmo {

AlertSheetStart alertSheetStart(const std::optional<SymbolSpec>& spec, const std::optional<Quote>& quote,
                                double initialPrice, const std::optional<Alert>& replacing, const QString& presetOp)
{
    AlertSheetStart start;
    // Without a spec the sheet falls back to 5 digits, and the price text is formatted with that
    // same count.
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
    // The negated comparison refuses zero, negatives and NaN alike.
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

namespace {

// The grouped reading of a text that also reads as a decimal: "2,400" -> 2400.
std::optional<double> groupedReading(const QString& typed)
{
    // The Arabic decimal separator is never a grouping mark.
    if (typed.contains(QChar(0x066B)))
        return std::nullopt;
    const std::optional<std::string> folded = Fmt::foldTyped(typed.trimmed());
    if (!folded)
        return std::nullopt;
    const std::string& t = *folded;
    const std::size_t point = t.find_first_of(".,");
    // For a text the fold leaves as it is, this needs one to three leading digits, one separator,
    // exactly three digits after it, and no leading zero. "2,400" has its point at 1 and size 5,
    // so it gives 2400, while "0,500", "12.3456" and "1,234,567" give nullopt.
    if (point == std::string::npos || point < 1 || point > 3 || t.size() != point + 4 || t[0] == '0')
        return std::nullopt;
    const std::string digits = t.substr(0, point) + t.substr(point + 1);
    std::int64_t whole = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    // from_chars must use every character, and the sign check turns away "-1,000", whose digits
    // "-1000" do parse.
    if (ec != std::errc() || end != digits.data() + digits.size() || whole < 0)
        return std::nullopt;
    return double(whole);
}

} // namespace

QString barTwoWaysMessage(const QString& typed, double decimal, double grouped)
{
    // The grouped reading is always the decimal one times 1000, so "small" and "large" hold, as
    // with 2.4 against 2400.
    const QString small = Fmt::shortest(decimal);
    const QString large = Fmt::shortest(grouped);
    return QStringLiteral("\u201C%1\u201D reads as %2 or as %3. Type %3, or %2 to keep the smaller.")
        .arg(typed.trimmed(), small, large);
}

BarPrice readBarPrice(const QString& typed, const QString& activeSymbol, std::optional<double> reference)
{
    // pointed is the typed text with every typed point turned into ".". If cleaning changed
    // anything else, the text is refused, unless it was only blanks, which does nothing.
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
    // A lone point does not read as a price yet, so the press is ignored rather than refused.
    if (cleaned.isEmpty() || cleaned == u".")
        return BarIgnore{};
    const std::optional<double> value = Fmt::readTyped(cleaned);
    if (!value)
        return BarRefusal{kBarDigitsMessage};
    // The symbol is checked only after the text reads, so "abc" gets the digits message even when
    // no instrument is chosen.
    if (activeSymbol.isEmpty())
        return BarRefusal{kBarSymbolMessage};
    if (!(*value > 0))
        return BarRefusal{kBarZeroMessage};
    // The grouped reading comes from the raw text, and only a positive reference decides. "1.000"
    // against 950 compares |log(1/950)| ≈ 6.86 with |log(1000/950)| ≈ 0.05 and is refused, while
    // against 1.2 it reads as 1. At equal distance the decimal reading stays.
    if (const std::optional<double> grouped = groupedReading(typed); grouped && reference && *reference > 0) {
        // Nearer in ratio: a price a thousand times off is not what was meant.
        if (std::abs(std::log(*value / *reference)) > std::abs(std::log(*grouped / *reference)))
            return BarRefusal{barTwoWaysMessage(typed, *value, *grouped)};
    }
    return *value;
}

} // namespace velmo
