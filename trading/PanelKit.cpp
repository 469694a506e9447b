/*
 * Turns account records into what the terminal panel draws, as free functions: tab and
 * history-range titles with raw values that map back, range membership for times in seconds since
 * the epoch in a given zone, weighted column widths, the three column arrays, and one vector of
 * cell texts per table row. historyEntries filters deals, cash operations and cancelled orders
 * into one newest-first list of indexes. historyTotals and historyRangeNextEdge then read that
 * list, so its indexes must point into the same vectors that were passed to historyEntries. Each
 * cell vector has its cells in the same positions as the matching column array, with dashes
 * filling the columns a record has no value for.
 */
#include "trading/PanelKit.h"

#include "core/Fmt.h"
#include "trading/TpLadder.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace velmo {

QString panelTabTitle(PanelTab tab)
{
    switch (tab) {
    case PanelTab::trade: return QStringLiteral("Trade");
    case PanelTab::history: return QStringLiteral("History");
    case PanelTab::alerts: return QStringLiteral("Alerts");
    }
    // Reached only for a value outside the enum, which gets an empty title.
    return {};
}

QString panelTabRawValue(PanelTab tab)
{
    switch (tab) {
    case PanelTab::trade: return QStringLiteral("trade");
    case PanelTab::history: return QStringLiteral("history");
    case PanelTab::alerts: return QStringLiteral("alerts");
    }
    return {};
}

// The match is exact and case-sensitive, so "Trade" finds no tab; an unknown string gives none.
std::optional<PanelTab> panelTabFromRawValue(const QString& raw)
{
    for (PanelTab tab : allPanelTabs)
        if (panelTabRawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

QString historyRangeTitle(HistoryRange range)
{
    switch (range) {
    case HistoryRange::all: return QStringLiteral("All");
    case HistoryRange::today: return QStringLiteral("Today");
    case HistoryRange::week: return QStringLiteral("Week");
    case HistoryRange::month: return QStringLiteral("Month");
    case HistoryRange::custom: return QStringLiteral("Custom");
    }
    return {};
}

// The raw value is the lower-cased title, for example custom gives "custom", so
// historyRangeFromRawValue matches only lower case.
QString historyRangeRawValue(HistoryRange range) { return historyRangeTitle(range).toLower(); }

std::optional<HistoryRange> historyRangeFromRawValue(const QString& raw)
{
    for (HistoryRange range : allHistoryRanges)
        if (historyRangeRawValue(range) == raw)
            return range;
    return std::nullopt;
}

namespace {

QDateTime at(double seconds, const QTimeZone& zone)
{
    // The clamp keeps the later cast to qint64 from overflowing, and turns an infinity into a
    // finite bound. NaN passes the clamp unchanged and isfinite maps it to the epoch.
    const double ms = std::clamp(seconds * 1000.0, -8.0e15, 8.0e15);
    return QDateTime::fromMSecsSinceEpoch(std::isfinite(ms) ? qint64(ms) : 0, zone);
}

double seconds(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

} // namespace

bool historyRangeIncludes(HistoryRange range, double date, double from, double to, double now, const QTimeZone& zone)
{
    switch (range) {
    case HistoryRange::all: return true;
    // Compares calendar dates in `zone`, not the last 24 hours, so a record from just before
    // midnight drops out once the day turns.
    case HistoryRange::today: return at(date, zone).date() == at(now, zone).date();
    // 604800 seconds is 7 × 86400; with now = 1,000,000 a record at exactly 395,200 is already
    // out.
    case HistoryRange::week: return date > now - 604800.0;
    // 2592000 seconds is 30 × 86400.
    case HistoryRange::month: return date > now - 2592000.0;
    case HistoryRange::custom: {
        const double lo = std::min(from, to);
        const double hi = std::max(from, to);
        // The range runs from the start of the earlier day to the start of the day after the later
        // one, half-open. So a `from` in the afternoon of day 3 and a `to` in the morning of day 1
        // cover day 1 up to day 4's midnight.
        const double lower = seconds(at(lo, zone).date().startOfDay(zone));
        const QDateTime next = at(hi, zone).date().addDays(1).startOfDay(zone);
        // When the next day's start cannot be built, the later bound itself becomes the exclusive
        // end.
        const double upper = next.isValid() ? seconds(next) : hi;
        return lower <= date && date < upper;
    }
    }
    return false;
}

std::pair<double, double> initialCustomRange(double now, const QTimeZone& zone)
{
    const QDate today = at(now, zone).date();
    const QDateTime from = today.addDays(-1).startOfDay(zone);
    const QDateTime to = today.addDays(1).startOfDay(zone);
    // Each bound that cannot be built falls back to `now`.
    return {from.isValid() ? seconds(from) : now, to.isValid() ? seconds(to) : now};
}

std::vector<double> columnWidths(const std::vector<Column>& columns, double width)
{
    std::vector<double> widths(columns.size(), 0.0);
    if (columns.empty())
        return widths;
    double sum = 0;
    for (const Column& column : columns)
        sum += column.weight;
    // A sum of zero, a negative sum or NaN leaves every width at 0, which also keeps the division
    // below from dividing by zero.
    if (!(sum > 0))
        return widths;
    const double usable = width >= 0 ? width : 0; // NaN fails the test too
    for (std::size_t i = 0; i < columns.size(); ++i)
        widths[i] = columns[i].weight * usable / sum;
    return widths;
}

namespace {

Column col(const char* title, double weight, ColumnAlign alignment)
{
    return Column{QString::fromUtf8(title), weight, alignment};
}

constexpr auto L = ColumnAlign::leading;
constexpr auto T = ColumnAlign::trailing;

} // namespace

std::vector<Column> tradeColumns()
{
    // Fourteen columns. The untitled last one is the actions column, which the cell functions
    // never fill.
    return {col("Symbol", 1.05, L),  col("Type", 0.95, L),     col("Volume", 0.8, T),  col("Price", 0.95, T),
            col("SL", 0.85, T),      col("TP", 1.0, T),        col("Current", 0.95, T), col("Swap", 0.8, T),
            col("Commission", 0.95, T), col("Profit", 1.1, T), col("Open Time", 1.45, L), col("Duration", 1.25, T),
            col("Comment", 1.05, L), col("", 1.25, T)};
}

std::vector<Column> historyColumns()
{
    return {col("Open Time", 1.4, L), col("Close Time", 1.4, L), col("Symbol", 0.95, L), col("Type", 0.9, L),
            col("Volume", 0.75, T),   col("Open", 0.9, T),       col("Close", 0.9, T),    col("Duration", 1.2, T),
            col("Closed By", 1.05, L), col("Swap", 0.8, T),      col("Commission", 0.95, T), col("Comment", 1.05, L),
            col("Profit", 1.1, T)};
}

std::vector<Column> alertsColumns()
{
    return {col("Symbol", 1.0, L), col("Condition", 1.2, L), col("Price", 1.0, T), col("Status", 1.0, L),
            col("", 1.0, T)};
}

// Case-insensitive; every other side, an empty one included, counts as sell.
bool isBuySide(const QString& side) { return side.toLower() == u"buy"; }
// Every kind other than "stop" reads as Limit in orderTypeText.
bool isStopKind(const QString& kind) { return kind.toLower() == u"stop"; }
// A missing magic or one of zero or below counts as placed by hand.
bool openedByBot(const std::optional<std::int64_t>& magic) { return magic && *magic > 0; }

QString signedMoney(double value, const QString& currency)
{
    return (value > 0 ? QStringLiteral("+") : QString()) + Fmt::grouped(value) + u' ' + currency;
}

CellTone profitTone(double value) { return value >= 0 ? CellTone::up : CellTone::down; }

CellText commentCell(const std::optional<QString>& comment)
{
    // An absent comment and an all-blank one both end up as an empty tooltip and a dash as the
    // cell text.
    const QString trimmed = comment ? comment->trimmed() : QString();
    return CellText{trimmed.isEmpty() ? kDash : trimmed, CellTone::muted, CellWeight::regular, false, trimmed};
}

QString orderTypeText(bool buy, const QString& kind)
{
    return (buy ? QStringLiteral("Buy ") : QStringLiteral("Sell ")) +
           (isStopKind(kind) ? QStringLiteral("Stop") : QStringLiteral("Limit"));
}

double positionCurrentPrice(const Position& position, const std::optional<Quote>& quote)
{
    if (!quote)
        return position.openPrice;
    // A buy position closes at the bid and a sell at the ask. Without a quote the cell shows the
    // open price instead of a dash.
    return isBuySide(position.side) ? quote->bid : quote->ask;
}

std::optional<double> orderCurrentPrice(const PendingOrder& order, const std::optional<Quote>& quote)
{
    if (!quote)
        return std::nullopt;
    // The opposite of positions: a buy order fills at the ask.
    return isBuySide(order.side) ? quote->ask : quote->bid;
}

QString liveDurationText(std::int64_t openedAtMs, double now)
{
    // The opening time comes in milliseconds, while `now` is in seconds.
    return Fmt::duration(now - double(openedAtMs) / 1000.0);
}

namespace {

CellText plain(QString text, CellTone tone = CellTone::text) { return CellText{std::move(text), tone}; }
CellText dash() { return plain(kDash, CellTone::muted); }
// The commission as the tables show it: sign flipped, and no "-0.00" for none.
double flipped(double commission) { return -commission + 0.0; }
QString stamp(double secondsSinceEpoch) { return Fmt::tradeStamp().string(secondsSinceEpoch); }

} // namespace

std::vector<CellText> positionCells(const Position& p, const std::optional<Quote>& quote, std::int64_t digits,
                                    const QString& currency, double now)
{
    const bool buy = isBuySide(p.side);
    const double opened = double(p.openedAt) / 1000.0;
    std::vector<CellText> cells;
    cells.reserve(13);
    // Only the symbol cell carries the bot mark.
    cells.push_back(CellText{p.symbol, CellTone::text, CellWeight::regular, openedByBot(p.magic), {}});
    cells.push_back(CellText{buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), buy ? CellTone::buy : CellTone::sell,
                             CellWeight::bold});
    cells.push_back(plain(Fmt::lots(p.volume)));
    cells.push_back(plain(Fmt::price(p.openPrice, digits)));
    cells.push_back(plain(p.sl ? Fmt::price(*p.sl, digits) : kDash));
    // Without a take-profit ladder, an empty one is passed, so only `tp` is summed up.
    cells.push_back(plain(tpSummary(p.tp, p.tps.value_or(std::vector<TpLevel>{}), digits)));
    cells.push_back(plain(Fmt::price(positionCurrentPrice(p, quote), digits)));
    cells.push_back(plain(Fmt::grouped(p.swap)));
    cells.push_back(plain(Fmt::grouped(flipped(p.commission))));
    cells.push_back(plain(signedMoney(p.pnl, currency), profitTone(p.pnl)));
    cells.push_back(plain(stamp(opened), CellTone::textTertiary));
    cells.push_back(plain(Fmt::duration(now - opened), CellTone::textTertiary));
    cells.push_back(commentCell(p.comment));
    return cells;
}

std::vector<CellText> orderCells(const PendingOrder& o, const std::optional<Quote>& quote, std::int64_t digits)
{
    const bool buy = isBuySide(o.side);
    const std::optional<double> current = orderCurrentPrice(o, quote);
    std::vector<CellText> cells;
    cells.reserve(13);
    cells.push_back(plain(o.symbol));
    cells.push_back(
        CellText{orderTypeText(buy, o.kind), buy ? CellTone::buy : CellTone::sell, CellWeight::semibold});
    cells.push_back(plain(Fmt::lots(o.volume)));
    cells.push_back(plain(Fmt::price(o.price, digits)));
    cells.push_back(plain(o.sl ? Fmt::price(*o.sl, digits) : kDash));
    cells.push_back(plain(tpSummary(o.tp, o.tps.value_or(std::vector<TpLevel>{}), digits)));
    cells.push_back(plain(current ? Fmt::price(*current, digits) : kDash));
    // The five dashes fill Swap, Commission, Profit, Open Time and Duration, so the comment lands
    // in the Comment column at index 12.
    for (int i = 0; i < 5; ++i)
        cells.push_back(dash());
    cells.push_back(commentCell(o.comment));
    return cells;
}

QString HistoryEntry::id() const
{
    // The kind prefix keeps ids apart when two kinds share a record id: deal 42 gives "d42" and
    // cancelled order 42 gives "c42".
    const char16_t prefix = kind == Kind::deal ? u'd' : kind == Kind::op ? u'o' : u'c';
    return QChar(prefix) + QString::number(recordId);
}

std::vector<HistoryEntry> historyEntries(const std::vector<Deal>& deals, const std::vector<CashOp>& operations,
                                         const std::vector<CancelledOrder>& cancelled, const HistoryFilter& f)
{
    const auto inRange = [&f](double date) { return historyRangeIncludes(f.range, date, f.from, f.to, f.now, f.zone); };
    // Today and custom compare calendar days; the day bounds are worked out
    // once so twenty thousand records do not each build dates.
    double lower = -std::numeric_limits<double>::infinity();
    double upper = std::numeric_limits<double>::infinity();
    bool bounded = false;
    // Today is treated as a custom range from `now` to `now`, which gives the same bounds as
    // historyRangeIncludes.
    if (f.range == HistoryRange::today || f.range == HistoryRange::custom) {
        const double lo = f.range == HistoryRange::today ? f.now : std::min(f.from, f.to);
        const double hi = f.range == HistoryRange::today ? f.now : std::max(f.from, f.to);
        const QDateTime start = at(lo, f.zone).date().startOfDay(f.zone);
        const QDateTime next = at(hi, f.zone).date().addDays(1).startOfDay(f.zone);
        if (start.isValid()) {
            lower = seconds(start);
            // Under Today, a missing next midnight leaves the upper bound at infinity, and the
            // flag below then sends each record through inRange. Under Custom it falls back to
            // `hi`, as historyRangeIncludes does.
            upper = next.isValid() ? seconds(next) : (f.range == HistoryRange::custom ? hi : upper);
            bounded = f.range == HistoryRange::custom || next.isValid();
        }
    }
    // When the start of the day cannot be built, or for Week, Month and All, each record goes
    // through historyRangeIncludes.
    const auto includes = [&](double date) { return bounded ? (lower <= date && date < upper) : inRange(date); };

    std::vector<HistoryEntry> entries;
    entries.reserve(deals.size() + operations.size() + cancelled.size());
    for (int i = 0; i < int(deals.size()); ++i) {
        const Deal& d = deals[std::size_t(i)];
        // closedAt is in milliseconds; HistoryEntry times are seconds.
        const double time = double(d.closedAt) / 1000.0;
        if (includes(time))
            entries.push_back({HistoryEntry::Kind::deal, i, d.id, time});
    }
    for (int i = 0; i < int(operations.size()); ++i) {
        const CashOp& op = operations[std::size_t(i)];
        // An operation without a time shows only under All, stamped distantPast so that it sorts
        // after everything dated.
        if (op.at ? includes(op.at->date) : f.range == HistoryRange::all)
            entries.push_back({HistoryEntry::Kind::op, i, op.id, op.at ? op.at->date : HistoryEntry::distantPast});
    }
    for (int i = 0; i < int(cancelled.size()); ++i) {
        const CancelledOrder& o = cancelled[std::size_t(i)];
        if (o.at ? includes(o.at->date) : f.range == HistoryRange::all)
            entries.push_back({HistoryEntry::Kind::order, i, o.id, o.at ? o.at->date : HistoryEntry::distantPast});
    }
    // The sort is descending by time, and stable, so ties keep the order in which the three loops
    // pushed them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.time > b.time; });
    return entries;
}

std::optional<double> historyRangeNextEdge(const HistoryFilter& f, const std::vector<HistoryEntry>& entries)
{
    switch (f.range) {
    case HistoryRange::today: {
        const QDateTime next = at(f.now, f.zone).date().addDays(1).startOfDay(f.zone);
        return next.isValid() ? std::optional<double>(seconds(next)) : std::nullopt;
    }
    case HistoryRange::week:
    case HistoryRange::month: {
        // The oldest listed record is the last one because the list is newest first. A distantPast
        // time has no edge to add a span to.
        if (entries.empty() || entries.back().time == HistoryEntry::distantPast)
            return std::nullopt;
        // A record is in while strictly later than now minus the span.
        return entries.back().time + (f.range == HistoryRange::week ? 604800.0 : 2592000.0);
    }
    case HistoryRange::all:
    case HistoryRange::custom: return std::nullopt;
    }
    return std::nullopt;
}

HistoryTotals historyTotals(const std::vector<HistoryEntry>& entries, const std::vector<Deal>& deals,
                            const std::vector<CashOp>& operations)
{
    HistoryTotals totals;
    for (const HistoryEntry& e : entries) {
        // The bound check skips any index beyond the given lists. Cancelled orders add to no
        // total.
        if (e.kind == HistoryEntry::Kind::deal && e.index < int(deals.size())) {
            totals.net += deals[std::size_t(e.index)].pnl;
            ++totals.deals;
        } else if (e.kind == HistoryEntry::Kind::op && e.index < int(operations.size())) {
            const double amount = operations[std::size_t(e.index)].amount;
            // A zero amount counts as neither a deposit nor a withdrawal, so withdrawals only ever
            // sum negative amounts.
            if (amount > 0)
                totals.deposits += amount;
            else if (amount < 0)
                totals.withdrawals += amount;
        }
    }
    return totals;
}

std::vector<TotalFigure> totalFigures(const HistoryTotals& t, double balance, const QString& currency)
{
    const auto money = [&currency](double v) { return Fmt::grouped(v) + u' ' + currency; };
    return {
        {QStringLiteral("Balance"), money(balance), CellTone::text},
        {QStringLiteral("Deposits"), money(t.deposits), CellTone::text},
        {QStringLiteral("Withdrawals"), money(std::abs(t.withdrawals)), CellTone::text},
        {QStringLiteral("Net P/L"), signedMoney(t.net, currency), profitTone(t.net)},
        {QString(), QStringLiteral("Deals: ") + QString::number(t.deals), CellTone::muted},
    };
}

std::vector<CellText> dealCells(const Deal& d, std::int64_t digits, const QString& currency)
{
    const bool buy = isBuySide(d.side);
    const double closed = double(d.closedAt) / 1000.0;
    std::vector<CellText> cells;
    cells.reserve(13);
    // A deal without an opening time gets dashes in both Open Time and Duration.
    cells.push_back(plain(d.openedAt ? stamp(double(*d.openedAt) / 1000.0) : kDash, CellTone::textTertiary));
    cells.push_back(plain(stamp(closed), CellTone::textTertiary));
    cells.push_back(CellText{d.symbol, CellTone::text, CellWeight::regular, openedByBot(d.magic), {}});
    cells.push_back(CellText{buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), buy ? CellTone::buy : CellTone::sell,
                             CellWeight::bold});
    cells.push_back(plain(Fmt::lots(d.volume)));
    cells.push_back(plain(Fmt::price(d.openPrice, digits)));
    cells.push_back(plain(Fmt::price(d.closePrice, digits)));
    cells.push_back(plain(d.openedAt ? Fmt::duration(closed - double(*d.openedAt) / 1000.0) : kDash,
                          CellTone::textTertiary));
    cells.push_back(plain(d.reasonLabel(), CellTone::textTertiary));
    cells.push_back(plain(Fmt::grouped(d.swap)));
    cells.push_back(plain(Fmt::grouped(flipped(d.commission))));
    cells.push_back(commentCell(d.comment));
    cells.push_back(plain(signedMoney(d.pnl, currency), profitTone(d.pnl)));
    return cells;
}

std::vector<CellText> operationCells(const CashOp& op, const QString& currency)
{
    QString type;
    // "correction" is matched in any letter case. For every other type the sign decides, and zero
    // counts as a deposit.
    if (op.type.toLower() == u"correction")
        type = QStringLiteral("Correction");
    else
        type = op.amount >= 0 ? QStringLiteral("Deposit") : QStringLiteral("Withdraw");
    std::vector<CellText> cells;
    cells.reserve(13);
    cells.push_back(dash());
    cells.push_back(plain(op.at ? stamp(op.at->date) : kDash, CellTone::textTertiary));
    cells.push_back(dash());
    cells.push_back(CellText{type, CellTone::accent, CellWeight::bold});
    // Seven dashes fill Volume through Swap so the note lands in Comment and the amount in Profit.
    for (int i = 0; i < 7; ++i)
        cells.push_back(dash());
    cells.push_back(commentCell(op.note));
    cells.push_back(plain(signedMoney(op.amount, currency)));
    return cells;
}

std::vector<CellText> cancelledCells(const CancelledOrder& o, std::int64_t digits)
{
    // The reason is compared exactly, so "Margin" reads as a plain cancellation.
    const QString label = o.reason == u"margin" ? QStringLiteral("Cancelled \u00b7 Insufficient Margin")
                                                : QStringLiteral("Cancelled");
    std::vector<CellText> cells;
    cells.reserve(13);
    cells.push_back(dash());
    cells.push_back(plain(o.at ? stamp(o.at->date) : kDash, CellTone::textTertiary));
    cells.push_back(plain(o.symbol));
    // The side reads as everywhere else, whatever its letter case.
    cells.push_back(CellText{orderTypeText(isBuySide(o.side), o.kind), CellTone::warning, CellWeight::semibold});
    cells.push_back(plain(Fmt::lots(o.volume)));
    cells.push_back(plain(Fmt::price(o.price, digits)));
    cells.push_back(dash());
    cells.push_back(dash());
    // The reason text is repeated as the tooltip, for when the cell is too narrow to show it.
    cells.push_back(CellText{label, CellTone::textTertiary, CellWeight::regular, false, label});
    // Four dashes fill Swap, Commission, Comment and Profit.
    for (int i = 0; i < 4; ++i)
        cells.push_back(dash());
    return cells;
}

CellTone sheetTone(double value)
{
    if (value > 0)
        return CellTone::up;
    if (value < 0)
        return CellTone::down;
    return CellTone::text;
}

DealSheetContent dealSheetContent(const Deal& d, std::int64_t digits, const QString& currency)
{
    DealSheetContent c;
    c.title = QStringLiteral("Trade #") + QString::number(d.id);
    c.buy = isBuySide(d.side);
    c.symbol = d.symbol;
    c.volume = Fmt::lots(d.volume);
    c.net = signedMoney(d.pnl, currency);
    c.netTone = sheetTone(d.pnl);

    const double closed = double(d.closedAt) / 1000.0;
    c.details.push_back({QStringLiteral("Open Price"), Fmt::price(d.openPrice, digits)});
    c.details.push_back({QStringLiteral("Close Price"), Fmt::price(d.closePrice, digits)});
    if (d.openedAt)
        c.details.push_back({QStringLiteral("Opened"), stamp(double(*d.openedAt) / 1000.0)});
    c.details.push_back({QStringLiteral("Closed"), stamp(closed)});
    if (d.openedAt)
        c.details.push_back({QStringLiteral("Duration"), Fmt::duration(closed - double(*d.openedAt) / 1000.0)});
    c.details.push_back({QStringLiteral("Closed By"), d.reasonLabel()});
    if (openedByBot(d.magic))
        c.details.push_back({QStringLiteral("Opened By"), QStringLiteral("Robot")});
    const QString comment = d.comment ? d.comment->trimmed() : QString();
    if (!comment.isEmpty())
        c.details.push_back({QStringLiteral("Comment"), comment});

    // Gross is pnl with swap taken out and commission added back: pnl 100, swap -5 and commission
    // 3 give 108.
    const double gross = (d.pnl - d.swap) + d.commission;
    c.money.push_back({QStringLiteral("Gross Profit"), signedMoney(gross, currency), sheetTone(gross)});
    c.money.push_back({QStringLiteral("Swap"), Fmt::grouped(d.swap) + u' ' + currency});
    // The commission is flipped here just as it is in the history table's commission cell.
    c.money.push_back({QStringLiteral("Commission"), Fmt::grouped(flipped(d.commission)) + u' ' + currency});
    c.money.push_back({QStringLiteral("Net P/L"), signedMoney(d.pnl, currency), sheetTone(d.pnl)});
    return c;
}

} // namespace velmo
