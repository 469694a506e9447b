#pragma once
// The price alert sheets' and the alerts tab's rules, free of widgets: the
// sheet's starting values and price rule, the waiting alerts of a symbol,
// the texts of rows, and the alerts bar's reading of a typed price.
#include "core/MarketRecords.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace velmo {

inline const QString kAbove = QStringLiteral("above");
inline const QString kBelow = QStringLiteral("below");

// What the price alert sheet starts with each time it is shown.
struct AlertSheetStart {
    std::int64_t digits = 5;
    QString priceText;
    QString op;
    bool operator==(const AlertSheetStart&) const = default;
};
// `op` is the replaced alert's; else "above" when the price is at or above
// the bid, "below" under it; else (no quote) `presetOp`.
AlertSheetStart alertSheetStart(const std::optional<SymbolSpec>& spec, const std::optional<Quote>& quote,
                                double initialPrice, const std::optional<Alert>& replacing,
                                const QString& presetOp = kAbove);
// The sheet's price: the whole text one number above zero, in any script's
// digits, "," read as ".".
std::optional<double> alertSheetPrice(const QString& priceText);
// "Alert price is not a number." while the field holds text that does not read.
std::optional<QString> alertSheetTypedProblem(const QString& priceText);
QString alertSheetTitle(bool replacing);
QString alertSheetButton(bool replacing, bool busy);
QString alertSheetNote(const QString& symbol);
// The report of a replacement whose old alert could not be deleted.
QString oldAlertNotRemovedText();

// The alerts of `symbol` not yet triggered, in the model's order.
std::vector<Alert> waitingAlerts(const std::vector<Alert>& alerts, const QString& symbol);
// "EURUSD rises above" / "EURUSD falls below" (any other op).
QString alertListText(const Alert& alert);
// "No alerts on EURUSD."
QString alertListEmptyText(const QString& symbol);

// The alerts table's condition cell: "Rises Above" for "above", else "Drops Below".
QString alertCondition(const QString& op);
// The alerts table's status cell: "Triggered" once the alert has fired, else "Waiting".
QString alertStatus(const Alert& alert);

// The alerts bar's reading of a typed price. The text must be what the
// number filter leaves of it apart from "," read as "."; otherwise it is
// refused rather than sent as another price.
struct BarIgnore {}; // nothing readable: the press does nothing
struct BarRefusal {
    QString message;
    bool operator==(const BarRefusal&) const = default;
};
using BarPrice = std::variant<BarIgnore, BarRefusal, double>;
// `reference` is the instrument's price now. A text that reads two ways
// ("2,400", "1.000": one to three digits, then a point and three digits) is
// read as a decimal unless that reading is further from the reference than
// the grouped one; then it is refused with both readings, never sent as the
// smaller.
BarPrice readBarPrice(const QString& typed, const QString& activeSymbol,
                      std::optional<double> reference = std::nullopt);
// "“2,400” reads as 2.4 or as 2400. Type 2400, or 2.4 to keep the smaller."
QString barTwoWaysMessage(const QString& typed, double decimal, double grouped);

inline const QString kBarDigitsMessage = QStringLiteral("Type a price with digits and one decimal point.");
inline const QString kBarSymbolMessage = QStringLiteral("Choose an instrument first.");
inline const QString kBarZeroMessage = QStringLiteral("Enter a price above zero.");

} // namespace velmo
