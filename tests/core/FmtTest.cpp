/*
 * Pins the text of every number and date formatter in Fmt and the readers of typed input. Each row
 * pairs a deferred call with the exact text it must give. The same number table runs again under a
 * German Qt and C locale, to show the output keeps "." and ",". Further tables cover cleaning
 * typed fields (decimalInput, lotInput), reading digits of any script (readTyped, foldTyped),
 * whole-text parsing (readNumber), and clamping of instants that no clock can hold.
 */
#include "core/Fmt.h"

#include "GermanLocale.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Fmt = velmo::Fmt;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One case. The format callable runs only when expectRows calls it, so the result depends on the
// locale current at that moment.
struct Row {
    std::string name;
    std::function<QString()> format;
    QString expected;
};

// The table is rebuilt on each call, and its callables are evaluated only inside expectRows, so
// both locale tests share one source of truth.
std::vector<Row> numberRows()
{
    // grouped puts commas every three digits and shows two decimals. It rounds the shortest
    // decimal form with ties to even: 0.125 gives 0.12, 0.375 gives 0.38, and 1.015 gives 1.02
    // even though its binary value lies just below 1.015.
    auto grouped = [](double v) { return [v] { return Fmt::grouped(v); }; };
    // trimmed writes fixed notation with at most six decimals, then drops trailing zeros and the
    // point. So 0.1234567 gives 0.123457, 0.0000001 gives 0, and 1e23 shows the exact binary
    // digits.
    auto trimmed = [](double v) { return [v] { return Fmt::trimmed(v); }; };
    auto lots = [](double v) { return [v] { return Fmt::lots(v); }; };
    // shortest gives the shortest round-trip digits without an exponent, padded with zeros: 2^64
    // prints as 18446744073709552000. Infinity gives empty text.
    auto shortest = [](double v) { return [v] { return Fmt::shortest(v); }; };
    // The digit count is clamped to 0..17: 40 becomes 17 and INT64_MIN becomes 0. At 0 digits,
    // ties go to even, so 2.5 gives 2 and 1.5 gives 2.
    auto price = [](double v, std::int64_t d) { return [v, d] { return Fmt::price(v, d); }; };
    // The hours field appears only when the bar is longer than 3600 seconds. With a bar of exactly
    // 3600, minutes run to 60:00. Negative time left shows 00:00.
    auto countdown = [](std::int64_t s, std::int64_t bar) { return [s, bar] { return Fmt::countdown(s, bar); }; };
    // Values below 1000 round to a whole number, so 999.5 gives 1000 and is not promoted. 999999
    // stays in thousands as 1000.00K rather than moving up to M.
    auto compact = [](double v) { return [v] { return Fmt::compactVolume(v); }; };
    // The fraction is truncated, so 3725.9 gives 5s. Negative, NaN and infinite values give all
    // zeros. Anything from 2^63 up clamps to INT64_MAX seconds: 106751991167300 days plus 55807 s,
    // that is 15h 30m 7s.
    auto duration = [](double v) { return [v] { return Fmt::duration(v); }; };
    return {
        {"grouped 1234567.891", grouped(1234567.891), "1,234,567.89"},
        {"grouped -42", grouped(-42), "-42.00"},
        {"grouped 0", grouped(0), "0.00"},
        {"grouped 999", grouped(999), "999.00"},
        {"grouped 1000", grouped(1000), "1,000.00"},
        {"grouped tie to even down", grouped(0.125), "0.12"},
        {"grouped tie to even up", grouped(0.375), "0.38"},
        {"grouped rounds the shortest form", grouped(1.015), "1.02"},
        {"grouped carry into a new group", grouped(999999.995), "1,000,000.00"},
        {"grouped tiny", grouped(0.004), "0.00"},
        {"grouped 1e21", grouped(1e21), "1,000,000,000,000,000,000,000.00"},
        {"grouped tiny exponent", grouped(5e-324), "0.00"},
        {"grouped NaN", grouped(notANumber), "NaN"},
        {"grouped -inf", grouped(-inf), "-∞"},

        {"shortest tiny price", shortest(0.00000042), "0.00000042"},
        {"shortest 0.1", shortest(0.1), "0.1"},
        {"shortest whole", shortest(200), "200"},
        {"shortest negative exponent", shortest(-1.5e-10), "-0.00000000015"},
        {"shortest large", shortest(1e23), "100000000000000000000000"},
        {"shortest 2^64", shortest(18446744073709551616.0), "18446744073709552000"},
        {"shortest 1.25e21", shortest(1.25e21), "1250000000000000000000"},
        {"shortest inf", shortest(inf), ""},
        {"trimmed 1.5", trimmed(1.5), "1.5"},
        {"trimmed 100", trimmed(100), "100"},
        {"trimmed 0.1234567", trimmed(0.1234567), "0.123457"},
        {"trimmed -0.25", trimmed(-0.25), "-0.25"},
        {"trimmed 0.0000001", trimmed(0.0000001), "0"},
        {"trimmed -0.0", trimmed(-0.0), "-0"},
        {"trimmed keeps exact digits", trimmed(1e23), "99999999999999991611392"},
        {"trimmed inf", trimmed(inf), "inf"},

        {"lots 1", lots(1), "1.00"},
        {"lots 0", lots(0), "0.00"},
        {"lots -2", lots(-2), "-2.00"},
        {"lots 0.01", lots(0.01), "0.01"},
        {"lots 2.5", lots(2.5), "2.5"},
        {"lots 1000", lots(1000), "1000"},
        {"lots 1500.25", lots(1500.25), "1500.25"},
        {"lots 1234567", lots(1234567), "1.23457e+06"},
        {"lots 999.9999999", lots(999.9999999), "1000"},
        {"lots tiny", lots(0.00001), "1e-05"},
        {"lots NaN", lots(notANumber), "nan"},

        {"price 5 digits", price(1.234567, 5), "1.23457"},
        {"price ties to even", price(2.5, 0), "2"},
        {"price negative digits", price(1.5, -2), "2"},
        {"price digits clamped to 17", price(0.1, 40), "0.10000000000000001"},
        {"price huge digit count", price(1, std::numeric_limits<std::int64_t>::max()), "1.00000000000000000"},
        {"price smallest digit count", price(1.5, std::numeric_limits<std::int64_t>::min()), "2"},
        {"price NaN", price(notANumber, 5), "nan"},

        {"countdown 75 of 300", countdown(75, 300), "01:15"},
        {"countdown negative", countdown(-5, 60), "00:00"},
        {"countdown minutes not wrapped", countdown(3600, 3600), "60:00"},
        {"countdown long bar", countdown(3725, 14400), "01:02:05"},
        {"countdown just over an hour", countdown(59, 3601), "00:00:59"},
        {"countdown most negative", countdown(std::numeric_limits<std::int64_t>::min(), 60), "00:00"},
        {"countdown largest", countdown(std::numeric_limits<std::int64_t>::max(), 86400),
         "2562047788015215:30:07"},

        {"compact 999.4", compact(999.4), "999"},
        {"compact 999.5", compact(999.5), "1000"},
        {"compact 1500", compact(1500), "1.50K"},
        {"compact 999999", compact(999999), "1000.00K"},
        {"compact -2500000", compact(-2500000), "-2.50M"},
        {"compact 3200000000", compact(3200000000), "3.20B"},
        {"compact -0.6", compact(-0.6), "-1"},
        {"compact NaN", compact(notANumber), "nan"},

        {"duration 3725.9", duration(3725.9), "0d 1h 2m 5s"},
        {"duration 90061", duration(90061), "1d 1h 1m 1s"},
        {"duration negative", duration(-10), "0d 0h 0m 0s"},
        {"duration NaN", duration(notANumber), "0d 0h 0m 0s"},
        {"duration inf", duration(inf), "0d 0h 0m 0s"},
        {"duration 2^63 clamps", duration(9223372036854775808.0), "106751991167300d 15h 30m 7s"},
        {"duration 1e300 clamps", duration(1e300), "106751991167300d 15h 30m 7s"},
        {"duration just below 2^63", duration(9223372036854774784.0), "106751991167300d 15h 13m 4s"},
    };
}

// SCOPED_TRACE tags any failure with the row's name, since one loop checks every row.
void expectRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.format(), row.expected);
    }
}

} // namespace

TEST(FmtTest, NumberTexts) { expectRows(numberRows()); }

// ASSERT stops the test if Qt is not really using a comma locale. The C locale check is only
// EXPECT, so the rows still run when localedef could not build one.
TEST(FmtTest, NumberTextsIgnoreAGermanLocale)
{
    velmo::test::GermanLocale german;
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    EXPECT_TRUE(german.cLocaleIsGerman()) << "localedef could not build a German C locale";
    expectRows(numberRows());
}

// decimalInput turns "," and the Arabic or full-width separators into "." and keeps only the first
// separator, so 12.3.4 gives 12.34. It drops signs, spaces and letters, and keeps digits of any
// script as typed. lotInput defaults to 3 integer digits and 2 decimals and truncates rather than
// rounds: 12345.678 gives 123.67.
TEST(FmtTest, TypedNumbersAreCleanedUp)
{
    const std::pair<QString, QString> decimalRows[] = {
        {"1,5", "1.5"},
        {"12.3.4", "12.34"},
        {"-7", "7"},
        {"1 000,25", "1000.25"},
        {"abc", ""},
        {"", ""},
        {"٣٫١", "٣.١"},   // Arabic digits are numbers, the Arabic decimal separator a point
        {"١٫٠٧٫٩", "١.٠٧٩"}, // and only the first point counts
        {"１．５", "１.５"}, // the full-width full stop is a point too
        {"１,５", "１.５"},                     // full-width digits are numbers
        {"½", "½"},                             // so is a vulgar fraction
        {QString::fromUcs4(U"\U0001D7CF,\U0001D7D0"), QString::fromUcs4(U"\U0001D7CF.\U0001D7D0")}, // outside the BMP
    };
    for (const auto& [typed, expected] : decimalRows) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(Fmt::decimalInput(typed), expected);
    }

    const std::pair<QString, QString> lotRows[] = {
        {"12345", "123"},
        {"12345.678", "123.67"},
        {"0,125", "0.12"},
        {"1..5", "1.5"},
        {".5", ".5"},
        {"1.2.3", "1.23"},
        {"a1b.c2d3e4", "1.23"},
        {"", ""},
        {"٥", "٥"},
        {"٠٫١٢٥", "٠.١٢"},
        {"१२३४.५", "१२३.५"},
    };
    for (const auto& [typed, expected] : lotRows) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(Fmt::lotInput(typed), expected);
    }

    // Wider limits, for fields sized from an instrument's largest lot and its step.
    EXPECT_EQ(Fmt::lotInput("2000", 4, 2), "2000");
    // The second argument limits integer digits and the third limits decimals: 12345.6789 with 4
    // and 3 gives 1234.678.
    EXPECT_EQ(Fmt::lotInput("12345.6789", 4, 3), "1234.678");
    EXPECT_EQ(Fmt::lotInput("2000"), "200");
}

// Every typed number reads through one rule, whatever the script of its digits.
TEST(FmtTest, TypedNumbersReadInEveryScript)
{
    struct Row {
        const char* name;
        QString typed;
        std::optional<double> read;
    };
    const Row rows[] = {
        {"ASCII", "1.0795", 1.0795},
        {"ASCII comma", "1,5", 1.5},
        {"Arabic-Indic with its separator", "١٫٠٧٩٥٠", 1.0795},
        {"Arabic-Indic with a point", "١.٠٧٩٥٠", 1.0795},
        {"Extended Arabic-Indic", "۱۲۳٫۵", 123.5},
        {"Devanagari", "१.२५", 1.25},
        {"full-width", "１．５", 1.5},
        {"full-width minus", "－２", -2.0},
        {"full-width plus", "＋２", 2.0},
        {"minus sign", "\u22123", -3.0},
        {"outside the BMP", QString::fromUcs4(U"\U0001D7CF.\U0001D7D0"), 1.2},
        {"mixed scripts", "1٢३", 123.0},
        {"lone point", ".", std::nullopt},
        {"lone Arabic separator", "٫", std::nullopt},
        {"two points", "١٫٢٫٣", std::nullopt},
        {"vulgar fraction", "½", std::nullopt},
        {"superscript", "²", std::nullopt},
        {"Roman numeral", "Ⅻ", std::nullopt},
        {"CJK numeral", "五", std::nullopt},
        {"exponent", "1e3", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"blank", " 1", std::nullopt},
        {"empty", "", std::nullopt},
        {"lone surrogate", QString(QChar(0xD835)) + "1", std::nullopt},
    };
    // A lambda so that the identical table runs once under the default locale and once under the
    // German guard.
    const auto check = [&] {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(Fmt::readTyped(row.typed), row.read);
        }
    };
    check();
    velmo::test::GermanLocale german;
    check();

    // foldTyped only maps characters to ASCII: digits, the Arabic separator and the full-width
    // minus. It keeps spaces and "," for readTyped to judge, and gives nullopt for a number that
    // is not a decimal digit.
    EXPECT_EQ(Fmt::foldTyped(QStringLiteral("٣٫١٤")), std::optional<std::string>("3.14"));
    EXPECT_EQ(Fmt::foldTyped(QStringLiteral(" －1,5 ")), std::optional<std::string>(" -1,5 "));
    EXPECT_EQ(Fmt::foldTyped(QStringLiteral("½")), std::nullopt);
}

// tradeStamp formats local time under the C locale. time formats local time as HH:mm.
TEST(FmtTest, DateFormatters)
{
    constexpr double instant = 1700000000; // 2023-11-14T22:13:20Z
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1700000000).toLocalTime();
    EXPECT_EQ(Fmt::tradeStamp().string(instant), QLocale::c().toString(local, "dd/MM/yyyy HH:mm:ss"));
    EXPECT_EQ(Fmt::time().string(instant), local.toString("HH:mm"));

    // The axis formatters work in UTC whatever the local zone; the month name follows the locale.
    EXPECT_TRUE(Fmt::axisIntraday().string(instant).startsWith("14 "));
    EXPECT_TRUE(Fmt::axisIntraday().string(instant).endsWith(" 22:13"));
    EXPECT_TRUE(Fmt::axisDay().string(instant).startsWith("14 "));

    // Values no clock can hold are clamped, never undefined.
    EXPECT_EQ(Fmt::tradeStamp().string(notANumber), Fmt::tradeStamp().string(0.0));
    EXPECT_FALSE(Fmt::tradeStamp().string(1e300).isEmpty());
    EXPECT_FALSE(Fmt::tradeStamp().string(-inf).isEmpty());
}

// readNumber parses the whole string or nothing. It accepts a sign, an exponent and a 0x prefix,
// and refuses surrounding spaces, a comma, inf, nan, and overflow such as 1e400.
TEST(FmtTest, ReadNumberTakesTheWholeTextOnly)
{
    const std::pair<std::string, std::optional<double>> rows[] = {
        {"1.25", 1.25},   {"-0.5", -0.5},          {"+2", 2.0},           {"1e3", 1000.0},
        {"0x10", 16.0},   {" 1", std::nullopt},     {"1 ", std::nullopt},  {"1,5", std::nullopt},
        {"", std::nullopt}, {"+-1", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Fmt::readNumber(text), expected);
    }
}
