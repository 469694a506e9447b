/*
 * Models the take-profit ladder of an order sheet: an on flag and rows of typed price and lot
 * text, each row with its own QUuid. Edits through setPrice, setLots and setRows emit rowsChanged
 * only on a real change; add and remove also spread the total evenly again with split(). read()
 * turns the filled rows into TpLevels and throws TpLadderError for an incomplete row.
 * validateTpLadder checks the levels against the side, the reference price and the order volume,
 * and tpSummary writes the first price plus a count of the other levels.
 */
#include "trading/TpLadder.h"

#include "core/Fmt.h"
#include "core/detail/ChangeTo.h"
#include "trading/detail/Blanks.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmo {

namespace {

// Tolerance for volumes that should add up exactly but went through doubles.
constexpr double kVolumeEpsilon = 1e-9;

QString ordinalMessage(const char* before, qsizetype n, const char* after)
{
    return QString::fromLatin1(before) + QString::number(n) + QString::fromLatin1(after);
}

// Every row gets a fresh id, so two rows with equal texts still differ for qHash and equality.
TpLadder::Row makeRow(QString price, QString lots)
{
    return {QUuid::createUuid(), std::move(price), std::move(lots)};
}

} // namespace

// Halves round away from zero: 0.125 gives 12.5, which rounds to 13, giving 0.13.
double roundToHundredths(double volume) { return std::round(volume * 100) / 100; }

TpLadder::TpLadder(QObject* parent) : QObject(parent) {}

// A ladder built from levels starts on; an empty one starts off.
TpLadder::TpLadder(const std::vector<TpLevel>& levels, QObject* parent) : QObject(parent), m_on(!levels.empty())
{
    m_rows.reserve(levels.size());
    for (const TpLevel& level : levels)
        m_rows.push_back(makeRow(Fmt::trimmed(level.price), Fmt::lots(level.volume)));
}

void TpLadder::setOn(bool on)
{
    if (detail::changeTo(m_on, on))
        Q_EMIT onChanged(on);
}

void TpLadder::setRows(std::vector<Row> rows)
{
    if (detail::changeTo(m_rows, std::move(rows)))
        Q_EMIT rowsChanged();
}

void TpLadder::setPrice(int index, const QString& price)
{
    // An out-of-range index is ignored without a signal.
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    if (detail::changeTo(m_rows[index].price, price))
        Q_EMIT rowsChanged();
}

void TpLadder::setLots(int index, const QString& lots)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    if (detail::changeTo(m_rows[index].lots, lots))
        Q_EMIT rowsChanged();
}

std::optional<std::vector<TpLevel>> TpLadder::read() const
{
    // Off means no ladder, even when rows hold text.
    if (!m_on)
        return std::nullopt;
    std::vector<TpLevel> levels;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const QString price = detail::trimSpacesAndTabs(m_rows[i].price).toString();
        const QString lots = detail::trimSpacesAndTabs(m_rows[i].lots).toString();
        if (price.isEmpty() && lots.isEmpty())
            continue;
        // n is the row's position counting blank rows too, so a message names the row as it is
        // shown.
        const qsizetype n = static_cast<qsizetype>(i) + 1;
        const std::optional<double> target = Fmt::readTyped(price);
        if (!target || *target <= 0)
            throw TpLadderError(ordinalMessage("Enter a price for take profit ", n, "."));
        const std::optional<double> volume = Fmt::readTyped(lots);
        // A size that rounds to 0.00 would send a level that closes nothing.
        if (!volume || *volume <= 0 || roundToHundredths(*volume) <= 0)
            throw TpLadderError(ordinalMessage("Enter how many lots take profit ", n, " should close."));
        levels.push_back({*target, roundToHundredths(*volume)});
    }
    // Rows that are all blank read as no ladder, just as an off ladder does.
    if (levels.empty())
        return std::nullopt;
    return levels;
}

bool TpLadder::entered() const
{
    // True for any text in a row, even text that read() would refuse.
    return m_on && std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) {
               return !detail::trimSpacesAndTabs(row.price).isEmpty() || !detail::trimSpacesAndTabs(row.lots).isEmpty();
           });
}

std::vector<double> TpLadder::split(double total, int count)
{
    if (count <= 0 || !std::isfinite(total))
        return {};
    // The nudge keeps a product like 0.58 x 100 = 57.999... from losing a hundredth.
    const double part = std::floor(total * 100 / count + kVolumeEpsilon) / 100;
    // Example: 0.01 over 2 floors to 0, so no parts are returned.
    if (!(part > 0))
        return {};
    std::vector<double> parts(static_cast<size_t>(count), part);
    parts.back() = roundToHundredths(total - (count - 1) * part);
    return parts;
}

void TpLadder::enable(double total, const QString& typedTp)
{
    setOn(true);
    // Existing rows are kept as they are; only an empty ladder gets the two prefilled rows.
    if (!m_rows.empty())
        return;
    const std::vector<double> parts = split(total, 2);
    // If the total cannot be split, both lots stay blank.
    const QString first = parts.empty() ? QString() : Fmt::lots(parts.front());
    const QString last = parts.empty() ? QString() : Fmt::lots(parts.back());
    setRows({makeRow(typedTp, first), makeRow(QString(), last)});
}

void TpLadder::add(double total)
{
    // Past maxRows the call does nothing and emits nothing.
    if (m_rows.size() >= maxRows)
        return;
    m_rows.push_back(makeRow(QString(), QString()));
    // The resplit overwrites every row's lots, including values the trader typed.
    resplit(total);
    Q_EMIT rowsChanged();
}

void TpLadder::remove(int at, double total)
{
    // The last row cannot be removed.
    if (m_rows.size() < 2 || at < 0 || at >= static_cast<int>(m_rows.size()))
        return;
    m_rows.erase(m_rows.begin() + at);
    resplit(total);
    Q_EMIT rowsChanged();
}

void TpLadder::resplit(double total)
{
    const std::vector<double> parts = split(total, static_cast<int>(m_rows.size()));
    // When the total is too small to split over these rows, the typed lots are left as they are.
    if (parts.size() != m_rows.size())
        return;
    for (size_t i = 0; i < parts.size(); ++i)
        m_rows[i].lots = Fmt::lots(parts[i]);
}

double TpLadder::allocated() const
{
    double sum = 0;
    for (const Row& row : m_rows)
        sum += Fmt::readTyped(row.lots).value_or(0);
    return roundToHundredths(sum);
}

size_t qHash(const TpLadder::Row& row, size_t seed)
{
    return qHashMulti(seed, row.id, row.price, row.lots);
}

std::optional<QString> validateTpLadder(const QString& side, const std::vector<TpLevel>& levels, double ref,
                                        double volume)
{
    // Any side other than "buy", ignoring case, is treated as a sell.
    const bool buy = side.compare(QLatin1String("buy"), Qt::CaseInsensitive) == 0;
    const double direction = buy ? 1 : -1;
    for (size_t i = 0; i < levels.size(); ++i) {
        const qsizetype n = static_cast<qsizetype>(i) + 1;
        // Example: a buy at ref 1.1000 with a level at 1.0990 gives -0.001 ≤ 0, so "must be above
        // the price".
        if ((levels[i].price - ref) * direction <= 0)
            return ordinalMessage("Take profit ", n, buy ? " must be above the price." : " must be below the price.");
        // Equal neighbouring prices are refused as well, because each level must lie strictly
        // further from the entry than the one before.
        if (i > 0 && (levels[i].price - levels[i - 1].price) * direction <= 0)
            return ordinalMessage("Take profit ", n, " must be further from the entry than take profit ") +
                   QString::number(n - 1) + u'.';
    }
    const double closed = roundToHundredths(std::accumulate(
        levels.begin(), levels.end(), 0.0, [](double sum, const TpLevel& level) { return sum + level.volume; }));
    // The epsilon stops 1.00 that went through doubles from counting as more than 1.00.
    if (closed > volume + kVolumeEpsilon)
        return QStringLiteral("Your take-profit levels close ") + Fmt::lots(closed) +
               QStringLiteral(" lots - more than the ") + Fmt::lots(volume) + QStringLiteral(" on this order.");
    return std::nullopt;
}

QString tpSummary(std::optional<double> tp, const std::vector<TpLevel>& tps, std::int64_t digits)
{
    if (!tp)
        return QStringLiteral("—");
    QString text = Fmt::price(*tp, digits);
    // Example: three levels give the first price followed by " +2".
    if (tps.size() >= 2)
        text += QStringLiteral(" +") + QString::number(tps.size() - 1);
    return text;
}

} // namespace velmo
