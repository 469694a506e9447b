#pragma once
// The market watch's and the symbol picker's texts and decisions, free of
// widgets: price and spread texts, the bid-change marker, the picker's
// sections, its empty text and a row's secondary line.
#include "core/MarketRecords.h"
#include "trading/InstrumentGroups.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

// What the watch shows of one symbol: the instrument's digits (5 without a SymbolSpec) and
// its open flag (true without one).
struct WatchInputs {
    std::int64_t digits = 5;
    bool open = true;
};
WatchInputs watchInputs(const std::optional<SymbolSpec>& spec);

// "-" without a quote, else the price with `digits` decimals.
QString watchPrice(const std::optional<Quote>& quote, bool ask, std::int64_t digits);
// The spread in units of ten price steps: "%.1f" below 10, "%.0f" from 10
// (tested unrounded, so 9.97 reads "10.0"); "-" without a quote or when the
// ask is below the bid or the result is not finite.
QString watchSpread(const std::optional<Quote>& quote, std::int64_t digits);

// The marker at a row's leading edge after a bid change.
enum class FlashTone { none, up, down };

// The bid a row last saw and what a change of it shows. No marker for the
// first bid a row sees, nor for the first after the quote went missing.
class BidFlash {
public:
    // Called with the new bid each time it changes (none: the quote is gone).
    // Returns the marker to start, or nothing when none starts.
    std::optional<FlashTone> observe(std::optional<double> bid);
    const std::optional<double>& lastBid() const { return m_lastBid; }

    // The fade: opacity of the marker's colour `elapsedMs` after it started,
    // 0.45 at the start easing out to 0 at `fadeMs`.
    static constexpr double fadeMs = 450;
    static constexpr double startOpacity = 0.45;
    static double opacityAt(double elapsedMs);

private:
    std::optional<double> m_lastBid;
};

// The picker's sections: instruments matching the trimmed search, an empty
// group shown as "Other", groups and symbols in plain string order.
std::vector<InstrumentGroup> pickerSections(const std::vector<SymbolSpec>& symbols, const QString& search);
// Shown when there are no sections.
QString pickerEmptyText(const QString& search);
// The name under the symbol, unless it is empty or only repeats the symbol.
std::optional<QString> pickerDescription(const SymbolSpec& spec);
QString pickerTooltip(const QString& sym, bool watched);
// A picker row's accessibility value; its label is the symbol alone.
QString pickerAccessibleValue(bool watched);
QString pickerCountText(qsizetype watched);

} // namespace velmo
