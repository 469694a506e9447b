/*
 * Rules for the watch's cells and the instrument picker. Watch cells format an optional quote's
 * bid, ask and spread with the symbol's digits, or a dash without a quote. BidFlash turns
 * successive bids into an up, down or none tone, with an eased opacity for its fade. The picker
 * helpers group instruments, filing empty groups under "Other", and build its description,
 * empty-state, tooltip and count texts.
 */
#include "trading/WatchRules.h"

#include "core/Fmt.h"
#include "design/CFormat.h"
#include "trading/detail/Blanks.h"

#include <algorithm>
#include <cmath>

namespace velmo {

WatchInputs watchInputs(const std::optional<SymbolSpec>& spec)
{
    // No spec gives a default-constructed WatchInputs.
    if (!spec)
        return {};
    return {spec->digits, spec->open};
}

QString watchPrice(const std::optional<Quote>& quote, bool ask, std::int64_t digits)
{
    if (!quote)
        return QStringLiteral("-");
    return Fmt::price(ask ? quote->ask : quote->bid, digits);
}

QString watchSpread(const std::optional<Quote>& quote, std::int64_t digits)
{
    if (!quote)
        return QStringLiteral("-");
    // Spread in units of 10^(1 - digits): with 5 digits, 0.00012 / 0.0001 = 1.2, shown as "1.2";
    // from 10 upward no decimals, so 15.3 shows as "15". A non-finite or negative spread gives a
    // dash.
    const double p = (quote->ask - quote->bid) / std::pow(10.0, 1.0 - double(digits));
    if (!std::isfinite(p) || p < 0)
        return QStringLiteral("-");
    return VLDesign::cFormat(p < 10 ? "%.1f" : "%.0f", p);
}

std::optional<FlashTone> BidFlash::observe(std::optional<double> bid)
{
    // A missing bid forgets the last one, so the next bid only sets a new baseline.
    if (!bid) {
        m_lastBid.reset();
        return std::nullopt;
    }
    if (!m_lastBid) {
        m_lastBid = bid;
        return std::nullopt;
    }
    // Example: 1.1000 then 1.1002 gives up; an equal bid gives none, not nullopt.
    FlashTone tone = FlashTone::none;
    if (*bid > *m_lastBid)
        tone = FlashTone::up;
    else if (*bid < *m_lastBid)
        tone = FlashTone::down;
    m_lastBid = bid;
    return tone;
}

double BidFlash::opacityAt(double elapsedMs)
{
    // Written as !(x < fadeMs) so a NaN time also gives 0.
    if (!(elapsedMs < fadeMs))
        return 0;
    // Negative times clamp to t = 0, full start opacity. Halfway, eased = 0.75, so opacity is a
    // quarter of startOpacity.
    const double t = std::max(0.0, elapsedMs / fadeMs);
    const double eased = 1 - (1 - t) * (1 - t); // ease-out
    return startOpacity * (1 - eased);
}

std::vector<InstrumentGroup> pickerSections(const std::vector<SymbolSpec>& symbols, const QString& search)
{
    static const QString other = QStringLiteral("Other");
    // The list is copied only when some group is empty.
    const bool anyEmpty = std::any_of(symbols.begin(), symbols.end(), [](const SymbolSpec& s) { return s.group.isEmpty(); });
    if (!anyEmpty)
        return groupInstruments(symbols, search);
    std::vector<SymbolSpec> named = symbols; // strings are shared, not copied
    for (SymbolSpec& spec : named) {
        if (spec.group.isEmpty())
            spec.group = other;
    }
    return groupInstruments(named, search);
}

QString pickerEmptyText(const QString& search)
{
    // Only spaces and tabs are trimmed; a blank search gives the no-instruments text.
    const QStringView q = detail::trimSpacesAndTabs(search);
    if (q.isEmpty())
        return QStringLiteral("No instruments on this server");
    return QStringLiteral("No instruments match \u201C") + q.toString() + QStringLiteral("\u201D");
}

namespace {

QString comparisonForm(QStringView text)
{
    const QString upper = text.toString().toUpper();
    QString out;
    out.reserve(upper.size());
    for (qsizetype i = 0; i < upper.size(); ++i) {
        // A surrogate pair is read as one code point; a lone high surrogate at the end is taken as
        // it stands.
        const char32_t c = upper[i].isHighSurrogate() && i + 1 < upper.size()
                               ? QChar::surrogateToUcs4(upper[i], upper[i + 1])
                               : upper[i].unicode();
        const int units = c > 0xFFFF ? 2 : 1;
        // Letters and digits are kept in upper case and the rest dropped: "eur/usd" becomes
        // "EURUSD".
        if (QChar::isLetterOrNumber(c))
            out.append(upper.mid(i, units));
        i += units - 1;
    }
    return out;
}

} // namespace

std::optional<QString> pickerDescription(const SymbolSpec& spec)
{
    const QStringView n = detail::trimSpacesAndTabs(spec.name);
    if (n.isEmpty())
        return std::nullopt;
    // A name matching the symbol except for case and punctuation gives no description.
    if (comparisonForm(n) == comparisonForm(spec.sym))
        return std::nullopt;
    return n.toString();
}

QString pickerTooltip(const QString& sym, bool watched)
{
    return watched ? QStringLiteral("Remove ") + sym + QStringLiteral(" from Market Watch")
                   : QStringLiteral("Add ") + sym + QStringLiteral(" to Market Watch");
}

QString pickerAccessibleValue(bool watched)
{
    return watched ? QStringLiteral("In Market Watch") : QStringLiteral("Not in Market Watch");
}

QString pickerCountText(qsizetype watched)
{
    return QString::number(watched) + QStringLiteral(" in Market Watch");
}

} // namespace velmo
