/*
 * Tests the text and number helpers behind the chart's axes and readouts: duration text, grid
 * step, label fade and spacing, axis times, level readouts and the bar countdown. Each test feeds
 * fixed inputs and compares the exact strings or numbers that come back.
 */
#include "chart/render/ChartText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

// Negative minutes clamp to "0m"; under an hour only minutes show; from a day on only days and
// hours show. A part that is zero is left out, so 60 gives "1h", and 2910 (2 d 0 h 30 m) gives
// "2d".
TEST(ChartTextTest, MeasureDurationShowsDaysAndHoursOrHoursAndMinutes)
{
    const struct {
        std::int64_t minutes;
        const char* text;
    } rows[] = {{-5, "0m"}, {0, "0m"}, {45, "45m"}, {60, "1h"}, {90, "1h 30m"}, {1440, "1d"}, {1500, "1d 1h"},
                {2910, "2d"}, {1441, "1d"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.minutes);
        EXPECT_EQ(measureDuration(row.minutes), QString::fromUtf8(row.text));
    }
}

// Examples: a range of 35 gives 5, 49 gives 10 and 14 gives 2; a zero or negative range falls back
// to 1. The tolerance scales with the step because 0.0002 has no exact binary form.
TEST(ChartTextTest, GridStepIsOneTwoOrFiveTimesAPowerOfTen)
{
    const struct {
        double range, step;
    } rows[] = {{0.0012, 0.0002}, {35, 5}, {90, 10}, {0, 1}, {-3, 1}, {7, 1}, {14, 2}, {49, 10}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.range);
        EXPECT_NEAR(gridStep(row.range), row.step, row.step * 1e-9);
    }
}

TEST(ChartTextTest, LabelsFadeWithin58PointsOfTheTop)
{
    EXPECT_DOUBLE_EQ(gridFade(29), 0.5);
    EXPECT_DOUBLE_EQ(gridFade(10), 0.28);
    EXPECT_DOUBLE_EQ(gridFade(58), 1);
    EXPECT_DOUBLE_EQ(gridFade(300), 1);
    EXPECT_EQ(timeLabelStep(7), 1);
    EXPECT_EQ(timeLabelStep(4), 1);
    EXPECT_EQ(timeLabelStep(123), 24);
}

// German is made the default locale, yet month names stay English; the checks are non-fatal, so
// the saved locale is restored before later tests even when one fails.
TEST(ChartTextTest, AxisTimesAreEnglishAndUtcWhateverTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::int64_t t = 1709476200000; // 2024-03-03 14:30 UTC
    EXPECT_EQ(axisTimeText(t, Timeframe::d1), "03 Mar");
    EXPECT_EQ(axisTimeText(t, Timeframe::h1), "03 Mar 14:30");
    EXPECT_EQ(axisTimeText(t, Timeframe::m1), "03 Mar 14:30");
    QLocale::setDefault(saved);
    EXPECT_EQ(captionText("EURUSD", Timeframe::m15), "EURUSD  M15");
}

// At 5 digits a pip is 0.0001, so 1.10150 − 1.10000 is +15.0 pips and, at 100000 per unit,
// +150.00. A sell flips both signs, the side is matched case-insensitively, 0 or 1 digits make
// pips the plain price distance, a zero amount carries no sign, and thousands are grouped.
TEST(ChartTextTest, LevelReadoutInPipsAndMoney)
{
    Position buy;
    buy.side = "buy";
    buy.openPrice = 1.10000;
    EXPECT_EQ(levelReadout(buy, 1.10150, 5, "USD"), "+15.0 pips");
    buy.moneyPerUnit = 100000;
    EXPECT_EQ(levelReadout(buy, 1.10150, 5, "USD"), "+15.0 pips  +150.00 USD");
    Position sell = buy;
    sell.side = "sell";
    EXPECT_EQ(levelReadout(sell, 1.10150, 5, "USD"), "-15.0 pips  -150.00 USD");
    Position upper = buy;
    upper.side = "BUY";
    EXPECT_EQ(levelReadout(upper, 1.10150, 5, "EUR"), "+15.0 pips  +150.00 EUR");
    // One digit or none: pips are the plain distance.
    Position index;
    index.side = "buy";
    index.openPrice = 100;
    EXPECT_EQ(levelReadout(index, 102.5, 1, "USD"), "+2.5 pips");
    EXPECT_EQ(levelReadout(index, 102.5, 0, "USD"), "+2.5 pips");
    index.moneyPerUnit = 1000;
    EXPECT_EQ(levelReadout(index, 100, 0, "USD"), "+0.0 pips  0.00 USD");
    EXPECT_EQ(levelReadout(index, 1100, 0, "USD"), "+1000.0 pips  +1,000,000.00 USD");
}

// Seconds left are cut down, not rounded: 59.5 s shows as "00:59". With a last bar starting 20 s
// before start, its minute ends 40 s after start, so at start + 0.5 s 39.5 s are left and "00:39"
// is shown. A false flag or a NaN time gives no text.
TEST(ChartTextTest, CountdownFromTheLastBarOrTheClock)
{
    const double minute = 60000;
    const double start = 1'700'000'040'000; // a whole minute
    // M1 with 59.5 s left.
    EXPECT_EQ(countdownText(start + 500, Timeframe::m1, std::nullopt, true), "00:59");
    // H4 with 1 h 5 min 3 s left of a bar started by the last candle.
    const double h4 = 240 * minute;
    const auto last = std::int64_t(start);
    EXPECT_EQ(countdownText(start + h4 - (3600 + 5 * 60 + 3) * 1000.0, Timeframe::h4, last, true), "01:05:03");
    // A last bar that ended or has not begun is ignored: the clock decides.
    EXPECT_EQ(countdownText(start + 500, Timeframe::m1, last - std::int64_t(5 * minute), true), "00:59");
    EXPECT_EQ(countdownText(start + 500, Timeframe::m1, last + std::int64_t(5 * minute), true), "00:59");
    // The last bar's own start wins over the clock's grid.
    EXPECT_EQ(countdownText(start + 500, Timeframe::m1, last - 20000, true), "00:39");
    EXPECT_EQ(countdownText(start + 500, Timeframe::m1, std::nullopt, false), std::nullopt);
    EXPECT_EQ(countdownText(std::nan(""), Timeframe::m1, std::nullopt, true), std::nullopt);
}

} // namespace
} // namespace velmo::chart
