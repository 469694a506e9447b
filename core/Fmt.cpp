/*
 * Implements the Fmt text formatters and typed-number readers on std::to_chars and
 * std::from_chars, which do not depend on the locale. Text is built as ASCII in fixed buffers or
 * std::string and turned into a QString at the end. Money rounding works on the shortest decimal
 * form of a double through hundredthsOfShortest. Typed input is walked by code point, so a
 * surrogate pair counts as one character: foldTyped maps it to ASCII, and readTyped checks its
 * shape before readNumber parses it. Each DateFormatter accessor returns a function-local static
 * built on the first call.
 */
#include "core/Fmt.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace velmo::Fmt {

namespace {

// Room for the longest "%.17f" of a double: 309 whole digits, sign, point, 17 decimals.
using Buffer = std::array<char, 400>;

// printf("%.<precision>f") in the C locale: exact value, ties to even.
QString fixed(double value, int precision, const char* suffix = "")
{
    Buffer buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                      precision);
    // result.ptr marks the end of the written text. The 400-byte buffer holds the widest finite
    // value at up to 17 decimals.
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    text += QLatin1String(suffix);
    return text;
}

void appendInteger(std::string& out, std::int64_t value, int minDigits = 1)
{
    // 24 bytes hold the 20 characters of the most negative int64.
    std::array<char, 24> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    const auto length = static_cast<int>(result.ptr - digits.data());
    // Pads with zeros on the left: 5 with minDigits 2 gives "05".
    out.append(static_cast<std::size_t>(std::max(0, minDigits - length)), '0');
    out.append(digits.data(), result.ptr);
}

// Clamps a whole-valued double to [lo, hi] before converting, so no input is
// undefined behaviour; NaN gives `nan`. (double)INT64_MAX is 2^63, so the
// comparison sends 2^63 and beyond to hi.
std::int64_t clampToInt64(double value, std::int64_t lo, std::int64_t hi, std::int64_t nan)
{
    if (std::isnan(value))
        return nan;
    // The comparisons are made in double, so an out-of-range value never reaches the cast.
    if (value <= static_cast<double>(lo))
        return lo;
    if (value >= static_cast<double>(hi))
        return hi;
    return static_cast<std::int64_t>(value);
}

// Adds one unit in the last place of a string of decimal digits.
void incrementDigits(std::string& digits)
{
    // Carries leftward: "129" becomes "130". An all-nines string becomes all zeros and gets a
    // leading 1, so "99" becomes "100".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The magnitude of `value` in hundredths, rounded half to even on its shortest
// decimal form (as a number formatter does), as a string of digits.
std::string hundredthsOfShortest(double magnitude)
{
    Buffer buffer;
    // Scientific form gives the shortest digits that read back as the value, for example
    // "1.234567891e+06".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    // from_chars refuses a leading '+', so it is skipped.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);

    // The digits are d.ddd x 10^exponent; keep those down to the hundredths.
    const long keep = static_cast<long>(exponent) + 3;
    std::string kept;
    std::string rest;
    if (keep >= static_cast<long>(digits.size())) {
        // Too few digits: zeros are appended. 5 ("5e+00") becomes "500".
        kept = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
    } else if (keep >= 0) {
        kept = digits.substr(0, static_cast<std::size_t>(keep));
        rest = digits.substr(static_cast<std::size_t>(keep));
    } else {
        // Exponent -4 or below: the value is below a thousandth and rounds to zero. Kept stays
        // empty, and "0" never rounds up.
        rest = "0"; // far below one hundredth
    }
    if (!rest.empty()) {
        const bool moreAfterFive = rest.find_first_not_of('0', 1) != std::string::npos;
        const bool lastOdd = !kept.empty() && (kept.back() - '0') % 2 == 1;
        // Half to even on the decimal digits, not on the binary value. 2.675 keeps "267" with rest
        // "5"; 7 is odd, so it gives 2.68. 0.005 keeps "" with rest "5" and stays 0.00, while
        // 0.006 increments the empty string to "1", which is 0.01.
        if (rest[0] > '5' || (rest[0] == '5' && (moreAfterFive || lastOdd)))
            incrementDigits(kept);
    }
    // Padded to at least three digits, so grouped can always split off two decimals and still have
    // a whole part.
    if (kept.size() < 3)
        kept.insert(0, 3 - kept.size(), '0');
    return kept;
}

// Calls `visit(codePoint, text)` for each code point of `typed`.
template <class Visit>
void forEachCodePoint(QStringView typed, Visit visit)
{
    qsizetype i = 0;
    while (i < typed.size()) {
        const QChar unit = typed.at(i);
        // A lone surrogate is passed on as its own code point.
        const bool pair = unit.isHighSurrogate() && i + 1 < typed.size() && typed.at(i + 1).isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(unit, typed.at(i + 1)) : unit.unicode();
        const qsizetype length = pair ? 2 : 1;
        visit(codePoint, typed.mid(i, length));
        i += length;
    }
}

} // namespace

QString grouped(double amount)
{
    if (std::isnan(amount))
        return QStringLiteral("NaN");
    if (std::isinf(amount))
        return amount < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");

    // Rounding uses the magnitude. The sign comes from signbit, so -0.0 and negatives that round
    // to zero print "-0.00".
    const std::string hundredths = hundredthsOfShortest(std::fabs(amount));
    const std::string_view whole(hundredths.data(), hundredths.size() - 2);
    std::string out;
    out.reserve(hundredths.size() + hundredths.size() / 3 + 2);
    if (std::signbit(amount))
        out += '-';
    // Skips the zeros the padding may have added. A whole part of zero is written as one "0".
    const std::size_t start = whole.find_first_not_of('0');
    if (start == std::string_view::npos) {
        out += '0';
    } else {
        for (std::size_t i = start; i < whole.size(); ++i) {
            // A comma goes before every digit that has a multiple of three digits after it:
            // "1234567" becomes "1,234,567".
            if (i > start && (whole.size() - i) % 3 == 0)
                out += ',';
            out += whole[i];
        }
    }
    out += '.';
    out.append(hundredths, hundredths.size() - 2, 2);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString shortest(double value)
{
    if (!std::isfinite(value))
        return QString();
    std::array<char, 64> buffer{};
    // The shortest digits in scientific form: the fixed form would print a
    // large whole number's exact binary value (2^64 -> ...551616).
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const std::string text(buffer.data(), result.ptr);
    const std::size_t e = text.find('e');
    // Write the exponent out as zeros: 4.2e-07 -> 0.00000042, 1e+23 -> 1 and 23 zeros.
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    std::string mantissa = text.substr(0, e);
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    const std::size_t point = mantissa.find('.');
    std::string digits = mantissa;
    // whole counts the digits before the point and then moves by the exponent. 4.2e-07 gives
    // digits "42" and whole 1-7=-6, so 6 zeros follow "0.". 1e+23 gives whole 24, so the result is
    // "1" and 23 zeros. 1.5e+00 gives whole 1 and splits "15" into "1.5".
    int whole = int(mantissa.size());
    if (point != std::string::npos) {
        digits.erase(point, 1);
        whole = int(point);
    }
    whole += exponent;
    std::string out;
    if (whole <= 0) {
        out = "0." + std::string(std::size_t(-whole), '0') + digits;
    } else if (whole >= int(digits.size())) {
        out = digits + std::string(std::size_t(whole - int(digits.size())), '0');
    } else {
        out = digits.substr(0, std::size_t(whole)) + "." + digits.substr(std::size_t(whole));
    }
    return QString::fromStdString((negative ? "-" : "") + out);
}

QString trimmed(double value)
{
    // Non-finite values have no point in to_chars output and are returned unchanged ("inf",
    // "nan").
    QString text = fixed(value, 6);
    if (!text.contains(u'.'))
        return text;
    qsizetype end = text.size();
    // Example: "100.000000" loses its zeros and then its point, giving "100".
    while (end > 0 && text.at(end - 1) == u'0')
        --end;
    if (end > 0 && text.at(end - 1) == u'.')
        --end;
    text.truncate(end);
    return text;
}

QString lots(double volume)
{
    // NaN fails the equality and falls through to "%g". 1234567 gives "1.23457e+06".
    if (volume < 1000 && volume == std::round(volume))
        return fixed(volume, 2);
    Buffer buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), volume, std::chars_format::general,
                                      6);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString price(double price, std::int64_t digits)
{
    // Clamped before the int cast, so huge digit counts stay within the buffer.
    return fixed(price, static_cast<int>(std::clamp<std::int64_t>(digits, 0, 17)));
}

QString countdown(std::int64_t secondsLeft, std::int64_t barSeconds)
{
    // Negative times show as zero.
    const std::int64_t s = std::max<std::int64_t>(0, secondsLeft);
    std::string out;
    // A bar of exactly 3600 s still uses mm:ss. 3725 s left shows "62:05".
    if (barSeconds < 3601) {
        appendInteger(out, s / 60, 2);
        out += ':';
        appendInteger(out, s % 60, 2);
    } else {
        appendInteger(out, s / 3600, 2);
        out += ':';
        appendInteger(out, s % 3600 / 60, 2);
        out += ':';
        appendInteger(out, s % 60, 2);
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString compactVolume(double volume)
{
    const double magnitude = std::fabs(volume);
    // The sign is kept because the volume, not its magnitude, is divided: -2500000 gives "-2.50M".
    if (magnitude >= 1e9)
        return fixed(volume / 1e9, 2, "B");
    if (magnitude >= 1e6)
        return fixed(volume / 1e6, 2, "M");
    if (magnitude >= 1000)
        return fixed(volume / 1000, 2, "K");
    return fixed(volume, 0);
}

QString duration(double seconds)
{
    // Rounds down and clamps to [0, INT64_MAX]. Example: 90061.9 gives "1d 1h 1m 1s".
    const std::int64_t s = std::isfinite(seconds)
        ? clampToInt64(std::floor(seconds), 0, std::numeric_limits<std::int64_t>::max(), 0)
        : 0;
    std::string out;
    appendInteger(out, s / 86400);
    out += "d ";
    appendInteger(out, s % 86400 / 3600);
    out += "h ";
    appendInteger(out, s % 3600 / 60);
    out += "m ";
    appendInteger(out, s % 60);
    out += 's';
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

std::optional<double> readNumber(std::string_view text)
{
    std::size_t pos = 0;
    bool negative = false;
    // The sign is taken here because from_chars refuses '+' and refuses a sign before "0x".
    // Example: "-0x1p4" is negative, hex, and "1p4", so it gives -16.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    auto format = std::chars_format::general;
    if (text.size() - pos > 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        format = std::chars_format::hex;
        pos += 2;
    }
    // from_chars takes a minus sign itself; a second sign is not a number.
    if (pos >= text.size() || text[pos] == '+' || text[pos] == '-')
        return std::nullopt;
    double value = 0;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, format);
    // Trailing text ("1.5 ") is refused. Overflow fails inside from_chars. "inf" and "nan" parse,
    // so isfinite refuses them.
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

bool isTypedPoint(char32_t c) { return c == '.' || c == ',' || c == U'\u066B' || c == U'\uFF0E'; }

std::optional<std::string> foldTyped(QStringView typed)
{
    std::string out;
    out.reserve(static_cast<size_t>(typed.size()));
    bool readable = true;
    forEachCodePoint(typed, [&](char32_t c, QStringView) {
        // The value comes from the Unicode category, so an Arabic-Indic three becomes '3'.
        const int digit = QChar::category(c) == QChar::Number_DecimalDigit ? QChar::digitValue(c) : -1;
        // ASCII is tested first, so '.' and ',' and letters stay as typed. readTyped refuses the
        // letters later.
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else if (digit >= 0 && digit <= 9)
            out.push_back(static_cast<char>('0' + digit));
        else if (isTypedPoint(c)) // the points outside ASCII
            out.push_back('.');
        else if (c == U'\uFF0B')
            out.push_back('+');
        else if (c == U'\uFF0D' || c == U'\u2212')
            out.push_back('-');
        else
            readable = false;
    });
    // One unreadable character refuses the whole text.
    if (!readable)
        return std::nullopt;
    return out;
}

std::optional<double> readTyped(QStringView typed)
{
    std::optional<std::string> text = foldTyped(typed);
    if (!text)
        return std::nullopt;
    std::string& plain = *text;
    const size_t signs = !plain.empty() && (plain.front() == '+' || plain.front() == '-') ? 1 : 0;
    bool point = false;
    bool digit = false;
    for (size_t i = signs; i < plain.size(); ++i) {
        char& c = plain[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if ((c == '.' || c == ',') && !point) {
            c = '.';
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign or point has no digit and is refused.
    if (!digit)
        return std::nullopt;
    // Only a sign, digits and one point reach readNumber, so hex and exponent forms never parse.
    return readNumber(plain);
}

QString decimalInput(const QString& typed)
{
    QString out;
    bool sawPoint = false;
    forEachCodePoint(typed, [&](char32_t c, QStringView text) {
        // isNumber is wider than decimal digits, and the character is kept as typed, not folded.
        // Later points and all other characters are dropped.
        if (QChar::isNumber(c)) {
            out += text;
        } else if (isTypedPoint(c) && !sawPoint) {
            out += u'.';
            sawPoint = true;
        }
    });
    return out;
}

QString lotInput(const QString& typed) { return lotInput(typed, 3, 2); }

QString lotInput(const QString& typed, int wholeDigits, int decimals)
{
    QString out;
    bool sawPoint = false;
    int wholeCount = 0;
    int decimalCount = 0;
    forEachCodePoint(typed, [&](char32_t c, QStringView text) {
        // Repeated points are dropped, but characters after them still count as decimals.
        if (isTypedPoint(c)) {
            if (!sawPoint)
                out += u'.';
            sawPoint = true;
        } else if (QChar::isNumber(c)) {
            int& count = sawPoint ? decimalCount : wholeCount;
            // Digits over a limit are dropped one by one, not the rest of the text: "12345.678"
            // with 3 and 2 gives "123.67".
            if (count < (sawPoint ? decimals : wholeDigits)) {
                out += text;
                ++count;
            }
        }
    });
    return out;
}

DateFormatter::DateFormatter(QLocale locale, QString pattern, Zone zone)
    : m_locale(std::move(locale)), m_pattern(std::move(pattern)), m_zone(zone)
{
}

QString DateFormatter::string(const QDateTime& date) const
{
    // The date is moved into the chosen zone before formatting, so the pattern reads its fields
    // there.
    return m_locale.toString(m_zone == Zone::utc ? date.toUTC() : date.toLocalTime(), m_pattern);
}

QString DateFormatter::string(double secondsSinceEpoch) const
{
    // +-100 million days around the epoch: far inside what QDateTime represents.
    constexpr std::int64_t limitMs = 8'640'000'000'000'000;
    // Rounded to milliseconds and clamped to about 10^8 days either side of the epoch. NaN gives
    // the epoch.
    const std::int64_t ms = clampToInt64(std::round(secondsSinceEpoch * 1000), -limitMs, limitMs, 0);
    return string(QDateTime::fromMSecsSinceEpoch(ms, m_zone == Zone::utc ? Qt::UTC : Qt::LocalTime));
}

const DateFormatter& time()
{
    // Built on the first call, which C++ makes thread-safe. The default locale in effect at that
    // moment is kept from then on.
    static const DateFormatter formatter(QLocale(), QStringLiteral("HH:mm"), DateFormatter::Zone::local);
    return formatter;
}

const DateFormatter& tradeStamp()
{
    // The C locale keeps this numeric stamp the same for every user.
    static const DateFormatter formatter(QLocale::c(), QStringLiteral("dd/MM/yyyy HH:mm:ss"),
                                         DateFormatter::Zone::local);
    return formatter;
}

const DateFormatter& axisIntraday()
{
    static const DateFormatter formatter(QLocale(), QStringLiteral("dd MMM HH:mm"), DateFormatter::Zone::utc);
    return formatter;
}

const DateFormatter& axisDay()
{
    static const DateFormatter formatter(QLocale(), QStringLiteral("dd MMM"), DateFormatter::Zone::utc);
    return formatter;
}

} // namespace velmo::Fmt
