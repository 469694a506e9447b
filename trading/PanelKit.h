#pragma once
// The terminal panel's table kit as plain functions: tabs and history ranges,
// weighted columns, the column arrays of the three tables, and every cell
// text, colour, ordering and total the trade and history tables draw. The
// painted views only lay these out.
#include "core/AccountState.h"
#include "core/MarketRecords.h"
#include "core/PanelTab.h"

#include <QString>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace velmo {

QString panelTabTitle(PanelTab tab);
QString panelTabRawValue(PanelTab tab);
std::optional<PanelTab> panelTabFromRawValue(const QString& raw);

enum class HistoryRange { all, today, week, month, custom };
inline constexpr std::array<HistoryRange, 5> allHistoryRanges{HistoryRange::all, HistoryRange::today,
                                                              HistoryRange::week, HistoryRange::month,
                                                              HistoryRange::custom};
QString historyRangeTitle(HistoryRange range);
QString historyRangeRawValue(HistoryRange range);
std::optional<HistoryRange> historyRangeFromRawValue(const QString& raw);

// Whether `date` (seconds since the epoch) falls into `range` at `now`; `from`
// and `to` matter only for custom, in either order, each counting whole days
// of `zone`. Week and month are the last 7 and 30 days, strictly.
bool historyRangeIncludes(HistoryRange range, double date, double from, double to, double now,
                          const QTimeZone& zone = QTimeZone::systemTimeZone());
// The custom dates a fresh panel starts with: yesterday's start and tomorrow's.
std::pair<double, double> initialCustomRange(double now, const QTimeZone& zone = QTimeZone::systemTimeZone());

enum class ColumnAlign { leading, trailing };

struct Column {
    QString title;
    double weight = 0;
    ColumnAlign alignment = ColumnAlign::leading;

    QString id() const
    {
        return title + (alignment == ColumnAlign::leading ? QStringLiteral(":leading") : QStringLiteral(":trailing"));
    }
};

// Each column's share of `width` by weight; all 0 when the weights sum to no
// more than 0, and a negative or NaN width counts as 0.
std::vector<double> columnWidths(const std::vector<Column>& columns, double width);

std::vector<Column> tradeColumns();
std::vector<Column> historyColumns();
std::vector<Column> alertsColumns();

// Colour roles and weights of cell texts, resolved against the palette when painted.
enum class CellTone { text, muted, textTertiary, textSecondary, buy, sell, up, down, accent, warning };
enum class CellWeight { regular, semibold, bold };

struct CellText {
    CellText() = default;
    CellText(QString text_, CellTone tone_ = CellTone::text, CellWeight weight_ = CellWeight::regular,
             bool bot_ = false, QString tooltip_ = {})
        : text(std::move(text_)), tone(tone_), weight(weight_), bot(bot_), tooltip(std::move(tooltip_))
    {
    }

    QString text;
    CellTone tone = CellTone::text;
    CellWeight weight = CellWeight::regular;
    bool bot = false;  // the bot mark before the text
    QString tooltip;   // empty: none
    bool operator==(const CellText&) const = default;
};

inline const QString kDash = QStringLiteral("\u2014");

bool isBuySide(const QString& side);
bool isStopKind(const QString& kind);
bool openedByBot(const std::optional<std::int64_t>& magic);
// "+" above zero only, then the grouped value, a blank and the currency.
QString signedMoney(double value, const QString& currency);
// up at zero or above, down below zero or NaN.
CellTone profitTone(double value);
// The comment cell: trimmed, "—" when empty; the tooltip is the trimmed text.
CellText commentCell(const std::optional<QString>& comment);
// "Buy Stop", "Sell Limit", ...
QString orderTypeText(bool buy, const QString& kind);

// The live price a position closes at, or an order fills at; none for an order without a quote.
double positionCurrentPrice(const Position& position, const std::optional<Quote>& quote);
std::optional<double> orderCurrentPrice(const PendingOrder& order, const std::optional<Quote>& quote);

// The first 13 cells of a trade-table row (the 14th holds the buttons).
// `now` is seconds since the epoch, for the duration cell.
inline constexpr int kTradeDurationColumn = 11;
inline constexpr int kTradeCurrentColumn = 6;
inline constexpr int kTradeActionsColumn = 13;
std::vector<CellText> positionCells(const Position& position, const std::optional<Quote>& quote, std::int64_t digits,
                                    const QString& currency, double now);
std::vector<CellText> orderCells(const PendingOrder& order, const std::optional<Quote>& quote, std::int64_t digits);
QString liveDurationText(std::int64_t openedAtMs, double now);

// One record of the history, by kind and index into the model's list.
struct HistoryEntry {
    enum class Kind { deal, op, order };
    Kind kind = Kind::deal;
    int index = 0;
    std::int64_t recordId = 0;
    double time = 0; // seconds; lowest() for records without a time

    QString id() const;
    bool operator==(const HistoryEntry&) const = default;
    static constexpr double distantPast = std::numeric_limits<double>::lowest();
};

struct HistoryFilter {
    HistoryRange range = HistoryRange::today;
    double from = 0;
    double to = 0;
    double now = 0;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// The records inside the range, newest first; equal times keep deals, then
// operations, then cancelled orders, each in list order.
std::vector<HistoryEntry> historyEntries(const std::vector<Deal>& deals, const std::vector<CashOp>& operations,
                                         const std::vector<CancelledOrder>& cancelled, const HistoryFilter& filter);

// When the clock alone next changes what `filter` lists, given the `entries`
// it lists now (newest first): the next midnight for Today, the moment the
// oldest listed record leaves Week or Month; none for All, Custom or an empty
// Week or Month.
std::optional<double> historyRangeNextEdge(const HistoryFilter& filter, const std::vector<HistoryEntry>& entries);

struct HistoryTotals {
    double deposits = 0;
    double withdrawals = 0; // never positive
    double net = 0;
    qint64 deals = 0;
    bool operator==(const HistoryTotals&) const = default;
};
HistoryTotals historyTotals(const std::vector<HistoryEntry>& entries, const std::vector<Deal>& deals,
                            const std::vector<CashOp>& operations);

struct TotalFigure {
    QString label; // empty: the plain deal count
    QString value;
    CellTone tone = CellTone::text;
};
std::vector<TotalFigure> totalFigures(const HistoryTotals& totals, double balance, const QString& currency);

std::vector<CellText> dealCells(const Deal& deal, std::int64_t digits, const QString& currency);
std::vector<CellText> operationCells(const CashOp& op, const QString& currency);
std::vector<CellText> cancelledCells(const CancelledOrder& order, std::int64_t digits);

// The deal sheet's figures.
struct SheetLine {
    SheetLine() = default;
    SheetLine(QString label_, QString value_, CellTone tone_ = CellTone::text)
        : label(std::move(label_)), value(std::move(value_)), tone(tone_)
    {
    }

    QString label;
    QString value;
    CellTone tone = CellTone::text;
    bool operator==(const SheetLine&) const = default;
};
struct DealSheetContent {
    QString title;
    bool buy = false;
    QString symbol;
    QString volume;
    QString net;
    CellTone netTone = CellTone::text;
    std::vector<SheetLine> details;
    std::vector<SheetLine> money;
};
// up above zero, down below, text at zero or NaN.
CellTone sheetTone(double value);
DealSheetContent dealSheetContent(const Deal& deal, std::int64_t digits, const QString& currency);

} // namespace velmo
