#pragma once
// The one place where the terminal turns numbers and times into text, and
// cleans up numbers the trader types. Every view formats through these, so a
// money figure, price or lot size reads the same everywhere.
//
// Number texts never depend on the process locale (Qt sets it from the
// environment, so "1.5" could otherwise read "1,5"). Every function is
// defined for every input, NaN and infinities included.
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::Fmt {

// en_US money: "," between groups of three, exactly two decimals, rounded
// half to even: 1234567.891 -> "1,234,567.89".
QString grouped(double amount);
// "%.6f" without trailing zeros or a trailing point: 100 -> "100", 0.1234567 -> "0.123457".
QString trimmed(double value);
// The fewest digits that read back as `value`, never in exponent form:
// 0.00000042 -> "0.00000042", 1e23 -> "100000000000000000000000"; empty when not finite.
QString shortest(double value);
// Whole volumes below 1000 with two decimals ("2.00"), everything else as "%g".
QString lots(double volume);
// "%.<digits>f"; digits outside 0...17 are clamped.
QString price(double price, std::int64_t digits);
// "mm:ss" for bars up to an hour (minutes not wrapped), "hh:mm:ss" beyond.
QString countdown(std::int64_t secondsLeft, std::int64_t barSeconds);
// 1500 -> "1.50K", -2500000 -> "-2.50M", 3.2e9 -> "3.20B", below 1000 "%.0f".
QString compactVolume(double volume);
// "1d 1h 1m 1s"; negative and non-finite values read as 0, huge ones are clamped.
QString duration(double seconds);
// Typed numbers. A trader may type in any script's digits: every field reads
// them through the two functions below, so "١٫٠٧٩٥٠" and "1.07950" are one price.
//
// The characters a number field takes as its decimal point: "." and "," as
// ever, the Arabic decimal separator U+066B and the full-width full stop U+FF0E.
bool isTypedPoint(char32_t c);
// The typed text in ASCII, for a reader's own grammar: each Unicode decimal
// digit becomes its 0-9, U+066B and U+FF0E become ".", the full-width plus
// and minus and U+2212 become "+" and "-"; ASCII stays as typed. Any other
// character (a vulgar fraction, a superscript, a letter) gives none, so it
// never reads as some other number.
std::optional<std::string> foldTyped(QStringView typed);
// A typed text as one plain decimal number: an optional sign, digits with at
// most one point ("." or "," or the points above), at least one digit, no
// blanks, exponents or hexadecimal; folded first. None when it does not read.
std::optional<double> readTyped(QStringView typed);
// Keeps numeric characters and the first typed point (as "."): "1 000,25" -> "1000.25".
QString decimalInput(const QString& typed);
// As decimalInput, with at most 3 whole digits and 2 decimals: "12345.678" -> "123.67".
QString lotInput(const QString& typed);
// lotInput with other limits: at most `wholeDigits` before the point and
// `decimals` after it (fields sized from an instrument's largest lot or step).
QString lotInput(const QString& typed, int wholeDigits, int decimals);

// The whole text as one number, as the C library's string-to-double reads it
// in the C locale (a sign, exponent or hexadecimal form), but with no white
// space anywhere. Non-finite results count as unreadable: no caller may send one.
std::optional<double> readNumber(std::string_view text);

// A date pattern (dd, MM, MMM, yyyy, HH, mm, ss) with a fixed locale and zone.
class DateFormatter {
public:
    enum class Zone { local, utc };
    DateFormatter(QLocale locale, QString pattern, Zone zone);

    QString string(const QDateTime& date) const;
    // Seconds since the epoch; values past the representable range are clamped.
    QString string(double secondsSinceEpoch) const;

private:
    QLocale m_locale;
    QString m_pattern;
    Zone m_zone;
};

// Built once, on first use, and shared.
// "HH:mm", the user's locale, local time.
const DateFormatter& time();
// "dd/MM/yyyy HH:mm:ss", fixed numeric form, local time: trade and history tables.
const DateFormatter& tradeStamp();
// "dd MMM HH:mm", the user's locale, UTC: time-axis labels below a day.
const DateFormatter& axisIntraday();
// "dd MMM", the user's locale, UTC: time-axis labels of daily bars.
const DateFormatter& axisDay();

} // namespace velmo::Fmt
