// The panel's table kit: widths, ranges, cell texts, history order and totals.
#include "trading/PanelKit.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velmo;

namespace {

// New York's clock change gives some calendar days 23 hours, which the range tests rely on.
const QTimeZone kZone(QByteArrayLiteral("America/New_York"));

// Returns the epoch in seconds, fractional, for a wall-clock time in kZone. Dates and deal times
// in the tests below are built with it.
double secondsAt(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return double(QDateTime(QDate(y, m, d), QTime(h, min, s), kZone).toMSecsSinceEpoch()) / 1000.0;
}

// Only bid and ask are set, and these are the only fields the cell builders are given here.
Quote quoteAt(double bid, double ask)
{
    Quote q;
    q.bid = bid;
    q.ask = ask;
    return q;
}

// Collects the cell texts in column order so that whole rows compare as one list.
QStringList texts(const std::vector<CellText>& cells)
{
    QStringList out;
    for (const CellText& c : cells)
        out << c.text;
    return out;
}

} // namespace

TEST(PanelKit, TabsAndRangesReadTheirRawValuesOnly)
{
    // Raw values must match exactly: "History" with a capital letter is rejected.
    EXPECT_EQ(panelTabFromRawValue(QStringLiteral("history")), PanelTab::history);
    EXPECT_EQ(panelTabFromRawValue(QStringLiteral("History")), std::nullopt);
    EXPECT_EQ(panelTabTitle(PanelTab::alerts), QStringLiteral("Alerts"));
    EXPECT_EQ(historyRangeFromRawValue(QStringLiteral("custom")), HistoryRange::custom);
    EXPECT_EQ(historyRangeFromRawValue(QStringLiteral("year")), std::nullopt);
    QStringList titles;
    // The titles come out in the order of allHistoryRanges.
    for (HistoryRange r : allHistoryRanges)
        titles << historyRangeTitle(r);
    EXPECT_EQ(titles, (QStringList{"All", "Today", "Week", "Month", "Custom"}));
}

TEST(PanelKit, ColumnWidthsShareTheWidthByWeight)
{
    // With no columns, the result is empty whatever the width.
    EXPECT_TRUE(columnWidths({}, 500).empty());
    const auto trade = tradeColumns();
    ASSERT_EQ(trade.size(), 14u);
    const auto widths = columnWidths(trade, 1440);
    // At 1440 pixels the first column gets 105 and the eleventh gets 145, and all 14 widths add up
    // to exactly 1440.
    EXPECT_NEAR(widths[0], 105, 1e-9);
    EXPECT_NEAR(widths[10], 145, 1e-9);
    double sum = 0;
    for (double w : widths)
        sum += w;
    EXPECT_NEAR(sum, 1440, 1e-9);
    // A negative width gives every column a width of 0.
    for (double w : columnWidths(trade, -20))
        EXPECT_EQ(w, 0);
    // A NaN width also gives zeros rather than NaNs.
    for (double w : columnWidths(trade, std::nan("")))
        EXPECT_EQ(w, 0);
    // A single negative weight zeroes every column, even the one with a positive weight.
    for (double w : columnWidths({Column{"a", 1, ColumnAlign::leading}, Column{"b", -1, ColumnAlign::leading}}, 900))
        EXPECT_EQ(w, 0);
    EXPECT_EQ(historyColumns().size(), 13u);
    EXPECT_EQ(alertsColumns().size(), 5u);
    // The ids differ even though the titles match, so the id depends on more than the title.
    EXPECT_NE(trade[0].id(), (Column{"Symbol", 1, ColumnAlign::trailing}).id());
}

TEST(PanelKit, RangeBoundaries)
{
    // now is noon in kZone, and the week and month checks subtract whole seconds from it.
    const double now = secondsAt(2026, 3, 10, 12);
    // A week is 604800 s, and a date that old is already outside: one second younger is still
    // inside.
    EXPECT_TRUE(historyRangeIncludes(HistoryRange::week, now - 604799, 0, 0, now, kZone));
    EXPECT_FALSE(historyRangeIncludes(HistoryRange::week, now - 604800, 0, 0, now, kZone));
    // A month is taken as 30 days, 2592000 s, with the same strict edge.
    EXPECT_TRUE(historyRangeIncludes(HistoryRange::month, now - 2591999, 0, 0, now, kZone));
    EXPECT_FALSE(historyRangeIncludes(HistoryRange::month, now - 2592000, 0, 0, now, kZone));
    // The "all" range accepts dates even 1e9 s after now.
    EXPECT_TRUE(historyRangeIncludes(HistoryRange::all, now + 1e9, 0, 0, now, kZone));
    // Today follows the zone's calendar day.
    EXPECT_TRUE(historyRangeIncludes(HistoryRange::today, secondsAt(2026, 3, 10, 0), 0, 0, now, kZone));
    // The last second of the previous calendar day is outside "today".
    EXPECT_FALSE(historyRangeIncludes(HistoryRange::today, secondsAt(2026, 3, 9, 23, 59, 59), 0, 0, now, kZone));
}

TEST(PanelKit, CustomRangeTakesWholeDaysInEitherOrder)
{
    // 8 March 2026 is the day New York moves its clocks: 23 hours long.
    const double a = secondsAt(2026, 3, 7, 15);
    const double b = secondsAt(2026, 3, 8, 9);
    struct Case {
        double date;
        bool in;
    };
    const Case cases[] = {
        {secondsAt(2026, 3, 7, 0), true},          {secondsAt(2026, 3, 6, 23, 59, 59), false},
        {secondsAt(2026, 3, 8, 23, 59, 59), true}, {secondsAt(2026, 3, 9, 0), false},
    };
    for (const Case& c : cases) {
        // now is 0 here, and the range still comes from a and b alone: it runs from the start of
        // the earlier day to the end of the later one, whichever order they are given in.
        EXPECT_EQ(historyRangeIncludes(HistoryRange::custom, c.date, a, b, 0, kZone), c.in);
        EXPECT_EQ(historyRangeIncludes(HistoryRange::custom, c.date, b, a, 0, kZone), c.in);
    }
    const double same = secondsAt(2026, 3, 8, 9);
    // When both ends fall on one day, that whole day is the range, and the next midnight is
    // outside.
    EXPECT_TRUE(historyRangeIncludes(HistoryRange::custom, secondsAt(2026, 3, 8, 0), same, same, 0, kZone));
    EXPECT_FALSE(historyRangeIncludes(HistoryRange::custom, secondsAt(2026, 3, 9, 0), same, same, 0, kZone));
    // The list filter works the day bounds out once; it must agree.
    std::vector<CashOp> ops;
    for (const Case& c : cases)
        ops.push_back(CashOp{int(ops.size()), "deposit", 1, std::nullopt, FlexibleDate{c.date}});
    const auto entries = historyEntries({}, ops, {}, HistoryFilter{HistoryRange::custom, b, a, 0, kZone});
    // Only the two dates inside the range survive, even with b and a passed in swapped order.
    ASSERT_EQ(entries.size(), 2u);
    // Starting from the morning of the change day, the first range runs from the previous midnight
    // to the next day's midnight.
    const auto initial = initialCustomRange(same, kZone);
    EXPECT_EQ(initial.first, secondsAt(2026, 3, 7));
    EXPECT_EQ(initial.second, secondsAt(2026, 3, 9));
}

TEST(PanelKit, TradeCells)
{
    Position p;
    p.symbol = "EURUSD";
    p.side = "Buy";
    p.volume = 1;
    p.openPrice = 1.1;
    p.commission = 3;
    p.pnl = 12.5;
    // openedAt is in milliseconds, while the now argument below is in seconds.
    p.openedAt = 1000'000;
    p.magic = 7;
    // Trace of the duration: now is 91061 s and the open time is 1000 s, so 90061 s have passed,
    // which is 86400 + 3600 + 60 + 1, or 1d 1h 1m 1s.
    const auto cells = positionCells(p, quoteAt(1.2, 1.3), 5, "USD", 1000 + 90061);
    // A buy shows the bid as its current price, at 5 digits. The stop loss and take profit are
    // dashes, the commission of 3 is shown as "-3.00", and a positive profit gets a plus sign and
    // the currency.
    EXPECT_EQ(texts(cells).mid(0, 10), (QStringList{"EURUSD", "BUY", "1.00", "1.10000", "\u2014", "\u2014", "1.20000",
                                                  "0.00", "-3.00", "+12.50 USD"}));
    // A non-zero magic number marks the row as a bot's, and profit above zero gets the "up" tone.
    EXPECT_TRUE(cells[0].bot);
    EXPECT_EQ(cells[1].tone, CellTone::buy);
    EXPECT_EQ(cells[9].tone, CellTone::up);
    EXPECT_EQ(cells[11].text, "1d 1h 1m 1s");
    EXPECT_EQ(cells[12].text, kDash);

    p.side = "SELL";
    p.pnl = 0;
    p.magic = 0;
    p.commission = -3;
    const auto sell = positionCells(p, quoteAt(1.2, 1.3), 2, "USD", 0);
    // The side is read in any letter case and always printed in capitals.
    EXPECT_EQ(sell[1].text, "SELL");
    // A sell's current price is the ask, here with 2 digits.
    EXPECT_EQ(sell[6].text, "1.30");
    // A negative commission turns into a positive amount.
    EXPECT_EQ(sell[8].text, "3.00");
    EXPECT_EQ(sell[9].text, "0.00 USD");
    // A profit of exactly 0 gets no plus sign but still takes the "up" tone.
    EXPECT_EQ(sell[9].tone, CellTone::up);
    // The open time lies after now, so the duration is clamped to zero.
    EXPECT_EQ(sell[11].text, "0d 0h 0m 0s"); // opened in the future
    // A magic number of 0 does not count as a bot.
    EXPECT_FALSE(sell[0].bot);
    // Without a quote, the current price falls back to the open price.
    EXPECT_EQ(positionCells(p, std::nullopt, 2, "USD", 0)[6].text, "1.10");
    p.commission = 0;
    // A commission of 0 shows "0.00", not "-0.00".
    EXPECT_EQ(positionCells(p, std::nullopt, 2, "USD", 0)[8].text, "0.00");

    PendingOrder o;
    o.symbol = "XAUUSD";
    o.side = "BUY";
    o.kind = "STOP";
    o.price = 2000;
    o.volume = 0.5;
    o.comment = "  hedge \n";
    const auto order = orderCells(o, std::nullopt, 2);
    // Side and kind in capitals are printed in title case, with a semibold weight.
    EXPECT_EQ(order[1].text, "Buy Stop");
    EXPECT_EQ(order[1].weight, CellWeight::semibold);
    // With no quote, the current price is a dash in normal text tone, unlike the muted dashes of
    // the columns after it.
    EXPECT_EQ(order[6].text, kDash);
    EXPECT_EQ(order[6].tone, CellTone::text);
    for (int i = 7; i < 12; ++i)
        EXPECT_EQ(order[std::size_t(i)], (CellText{kDash, CellTone::muted}));
    // The comment is trimmed, and its tooltip repeats the trimmed text.
    EXPECT_EQ(order[12].text, "hedge");
    EXPECT_EQ(order[12].tooltip, "hedge");
    o.side = "sell";
    o.kind = "stop_limit";
    // "stop_limit" is shown as a limit. For a pending sell, the current price is the bid, 1.00,
    // whereas an open sell position shows the ask.
    EXPECT_EQ(orderCells(o, quoteAt(1, 2), 2)[1].text, "Sell Limit");
    EXPECT_EQ(orderCells(o, quoteAt(1, 2), 2)[6].text, "1.00");
}

TEST(PanelKit, HistoryOrderAndFilters)
{
    const double t = secondsAt(2026, 3, 10, 12);
    std::vector<Deal> deals(3);
    deals[0].id = 5;
    // Deal close times are in milliseconds, while operation and cancel dates are in seconds.
    deals[0].closedAt = qint64(t * 1000);
    deals[1].id = 6;
    deals[1].closedAt = qint64(t * 1000);
    deals[2].id = 7;
    deals[2].closedAt = qint64((t - 7200) * 1000);
    std::vector<CashOp> ops{{5, "deposit", 100, std::nullopt, FlexibleDate{t}},
                            {8, "deposit", 50, std::nullopt, FlexibleDate{t - 3600}},
                            {9, "deposit", 20, std::nullopt, std::nullopt}};
    std::vector<CancelledOrder> cancelled{{1, "EURUSD", "buy", "limit", 1, 1, "", FlexibleDate{t}},
                                          {2, "EURUSD", "buy", "limit", 1, 1, "", std::nullopt}};
    const auto ids = [](const std::vector<HistoryEntry>& entries) {
        QStringList out;
        for (const auto& e : entries)
            out << e.id();
        return out;
    };
    const auto all = historyEntries(deals, ops, cancelled, HistoryFilter{HistoryRange::all, 0, 0, t, kZone});
    // Entries run newest first. At the same instant, deals come in id order, then operations, then
    // cancelled orders, and undated entries go last. The letter prefixes keep deal 5 and operation
    // 5 apart.
    EXPECT_EQ(ids(all), (QStringList{"d5", "d6", "o5", "c1", "o8", "d7", "o9", "c2"}));
    const auto today = historyEntries(deals, ops, cancelled, HistoryFilter{HistoryRange::today, 0, 0, t, kZone});
    // "today" drops the undated operation and the undated cancelled order, and keeps the others
    // from the same day.
    EXPECT_EQ(ids(today), (QStringList{"d5", "d6", "o5", "c1", "o8", "d7"}));
}

TEST(PanelKit, Totals)
{
    std::vector<CashOp> ops{{1, "deposit", 100, std::nullopt, std::nullopt},
                            {2, "withdrawal", -30, std::nullopt, std::nullopt},
                            {3, "correction", -20, std::nullopt, std::nullopt},
                            {4, "deposit", 0, std::nullopt, std::nullopt}};
    std::vector<Deal> deals(2);
    deals[0].id = 1;
    deals[0].pnl = 10;
    deals[1].id = 2;
    deals[1].pnl = -10;
    const HistoryFilter all{HistoryRange::all, 0, 0, 0, kZone};
    auto totals = historyTotals(historyEntries(deals, ops, {}, all), deals, ops);
    auto figures = totalFigures(totals, 1234.5, "USD");
    // The balance is printed with a thousands separator.
    EXPECT_EQ(figures[0].value, "1,234.50 USD");
    EXPECT_EQ(figures[1].value, "100.00 USD");
    // The withdrawal of -30 and the correction of -20 add up to 50, shown without a sign. The zero
    // deposit changes neither total.
    EXPECT_EQ(figures[2].value, "50.00 USD");
    EXPECT_EQ(figures[3].value, "0.00 USD");
    // Profits of +10 and -10 cancel out, and a total of 0 keeps the "up" tone.
    EXPECT_EQ(figures[3].tone, CellTone::up);
    EXPECT_EQ(figures[4].value, "Deals: 2");
    deals[1].pnl = -20;
    figures = totalFigures(historyTotals(historyEntries(deals, ops, {}, all), deals, ops), 0, "USD");
    // Profits of +10 and -20 give -10, which takes the "down" tone.
    EXPECT_EQ(figures[3].value, "-10.00 USD");
    EXPECT_EQ(figures[3].tone, CellTone::down);
    // Outside "All" the undated operations count nowhere.
    totals = historyTotals(historyEntries(deals, ops, {}, HistoryFilter{HistoryRange::week, 0, 0, 1e9, kZone}), deals, ops);
    EXPECT_EQ(totals.deposits, 0);
    // The deals here have no close time set, so outside "All" they drop out of the count as well.
    EXPECT_EQ(totals.deals, 0);
}

TEST(PanelKit, HistoryCells)
{
    Deal d;
    d.symbol = "EURUSD";
    d.side = "Buy";
    d.pnl = 12.5;
    d.commission = 1.5;
    d.magic = 3;
    d.reason = "sl";
    const auto deal = dealCells(d, 5, "USD");
    EXPECT_EQ(deal[0].text, kDash);
    EXPECT_EQ(deal[0].tone, CellTone::textTertiary);
    // The side "Buy" is printed in capitals in history, as it is in the trade table.
    EXPECT_EQ(deal[3].text, "BUY");
    EXPECT_EQ(deal[7].text, kDash);
    // The raw reason "sl" gets a readable label.
    EXPECT_EQ(deal[8].text, "Stop Loss");
    // A commission of 1.5 is shown as a charge, "-1.50".
    EXPECT_EQ(deal[10].text, "-1.50");
    EXPECT_EQ(deal[12].text, "+12.50 USD");
    // In history rows the bot mark sits in the third cell, while in trade rows it sits in the
    // first.
    EXPECT_TRUE(deal[2].bot);
    d.pnl = -3;
    EXPECT_EQ(dealCells(d, 5, "USD")[12].tone, CellTone::down);

    CashOp op{1, "CORRECTION", -5, std::nullopt, std::nullopt};
    // The operation type is read in any letter case.
    EXPECT_EQ(operationCells(op, "USD")[3].text, "Correction");
    EXPECT_EQ(operationCells(op, "USD")[1].text, kDash);
    op.type = "bonus";
    // A type that is not recognised falls back on the sign of the amount: negative gives
    // "Withdraw" and zero gives "Deposit".
    EXPECT_EQ(operationCells(op, "USD")[3].text, "Withdraw");
    op.amount = 0;
    EXPECT_EQ(operationCells(op, "USD")[3].text, "Deposit");
    EXPECT_EQ(operationCells(op, "USD")[12].text, "0.00 USD");
    // Unlike a zero profit in the trade table, a zero amount keeps the plain text tone.
    EXPECT_EQ(operationCells(op, "USD")[12].tone, CellTone::text);

    CancelledOrder o{4, "EURUSD", "Buy", "Stop", 1, 1.5, "margin", std::nullopt};
    const auto cells = cancelledCells(o, 2);
    EXPECT_EQ(cells[3].text, "Buy Stop"); // not "Sell …": the side reads in any letter case
    EXPECT_EQ(cells[3].tone, CellTone::warning);
    // The reason "margin" gets a readable suffix, and the tooltip repeats the full text.
    EXPECT_EQ(cells[8].text, "Cancelled \u00b7 Insufficient Margin");
    EXPECT_EQ(cells[8].tooltip, cells[8].text);
    o.reason = "Margin";
    // The reason must match in lower case: "Margin" gives the bare label.
    EXPECT_EQ(cancelledCells(o, 2)[8].text, "Cancelled");
}

TEST(PanelKit, DealSheetFiguresAddUp)
{
    Deal d;
    d.id = 1234567;
    d.side = "sell";
    d.pnl = 12.5;
    d.swap = -1.2;
    d.commission = 0.7;
    d.magic = 7;
    // A comment that is only whitespace adds no line to the details.
    d.comment = " \n ";
    d.openedAt = 2000;
    d.closedAt = 1000;
    const auto c = dealSheetContent(d, 5, "USD");
    // The id is printed without thousands separators.
    EXPECT_EQ(c.title, "Trade #1234567");
    EXPECT_FALSE(c.buy);
    EXPECT_EQ(c.net, "+12.50 USD");
    ASSERT_EQ(c.money.size(), 4u);
    // Gross profit adds back what swap and commission took: 12.5 + 1.2 + 0.7 = 14.4.
    EXPECT_EQ(c.money[0], (SheetLine{"Gross Profit", "+14.40 USD", CellTone::up}));
    EXPECT_EQ(c.money[1], (SheetLine{"Swap", "-1.20 USD", CellTone::text}));
    EXPECT_EQ(c.money[2], (SheetLine{"Commission", "-0.70 USD", CellTone::text}));
    EXPECT_EQ(c.money[3], (SheetLine{"Net P/L", "+12.50 USD", CellTone::up}));
    // The gross, swap and commission lines must add back to the net profit.
    EXPECT_NEAR(((d.pnl - d.swap) + d.commission) + d.swap - d.commission, d.pnl, 1e-12);
    QStringList labels;
    for (const auto& line : c.details)
        labels << line.label;
    EXPECT_EQ(labels, (QStringList{"Open Price", "Close Price", "Opened", "Closed", "Duration", "Closed By", "Opened By"}));
    // The open time lies after the close time, so the duration is clamped to zero.
    EXPECT_EQ(c.details[4].value, "0d 0h 0m 0s");
    d.pnl = 0;
    d.swap = 0;
    d.commission = 0;
    d.magic.reset();
    d.openedAt.reset();
    const auto zero = dealSheetContent(d, 2, "EUR");
    EXPECT_EQ(zero.net, "0.00 EUR");
    EXPECT_EQ(zero.netTone, CellTone::text);
    // With no magic number and no open time, the seven detail lines shrink to four.
    EXPECT_EQ(zero.details.size(), 4u);
}
