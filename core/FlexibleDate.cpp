/*
 * Decodes the platform's timestamps into seconds since the epoch. A JSON number goes through
 * fromNumber's magnitude test. A string is tried as RFC 3339 with a fraction, then without one,
 * then as a plain number through Fmt::readNumber. Anything else gives the zero date.
 * parseInternetDateTime is a strict scanner: readDigits and expect advance one shared position,
 * the fields are range-checked, and daysFromCivil turns the date into a day count.
 */
#include "core/FlexibleDate.h"

#include "core/Fmt.h"
#include "core/detail/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace velmo {

namespace {

// Example: 1700000000000 is taken as milliseconds and becomes 1700000000 s, while 1700000000 is
// kept as seconds. 10^12 ms is 10^9 s, in 2001.
constexpr double millisecondsThreshold = 1e12;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `pos`.
bool readDigits(std::string_view text, std::size_t& pos, int count, int& out)
{
    // The length is checked up front so the loop never reads past the end. pos and out change only
    // on success.
    if (pos + static_cast<std::size_t>(count) > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(count);
    out = value;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    // m must be 1 to 12. The caller tests the month range before calling.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end of a year. Example: 1970-01-01 gives y=1969, era 4, yoe 369, doy 306,
    // doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Rounds the division down for negative years, so each era covers 400 whole years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

FlexibleDate FlexibleDate::fromNumber(double n)
{
    // NaN and the infinities give the epoch, which keeps date finite.
    if (!std::isfinite(n))
        return {};
    return {n >= millisecondsThreshold ? n / 1000 : n};
}

std::optional<double> FlexibleDate::parseInternetDateTime(std::string_view text, bool fractional)
{
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Only the fixed layout YYYY-MM-DDTHH:MM:SS is accepted: no lower-case t, no space separator,
    // no missing zero-padding.
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month)
        || !expect(text, pos, '-') || !readDigits(text, pos, 2, day) || !expect(text, pos, 'T')
        || !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute)
        || !expect(text, pos, ':') || !readDigits(text, pos, 2, second))
        return std::nullopt;
    // Month is range-checked before daysInMonth indexes its table. Leap seconds (60) are refused.
    // 2024-02-29 is accepted and 2023-02-29 is not.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;

    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        if (!fractional)
            return std::nullopt;
        const std::size_t start = ++pos;
        // Digits past nanoseconds cannot change a double of seconds since the epoch.
        std::int64_t digits = 0;
        double scale = 1;
        while (pos < text.size() && isDigit(text[pos])) {
            // Only the first nine digits count, but the rest are still consumed. Example: "20.250"
            // gives digits 250 and scale 1000, so the fraction is 0.25.
            if (pos - start < 9) {
                digits = digits * 10 + (text[pos] - '0');
                scale *= 10;
            }
            ++pos;
        }
        // A point with no digit after it is refused.
        if (pos == start)
            return std::nullopt;
        fraction = static_cast<double>(digits) / scale;
    } else if (fractional) {
        return std::nullopt;
    }

    int offsetSeconds = 0;
    // "Z" means a zero offset, so that branch needs nothing further.
    if (expect(text, pos, 'Z')) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos++] == '-' ? -1 : 1;
        int offsetHours = 0, offsetMinutes = 0;
        if (!readDigits(text, pos, 2, offsetHours) || !expect(text, pos, ':') || !readDigits(text, pos, 2, offsetMinutes)
            || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // Example: "+02:00" gives 7200, which is subtracted below to turn local time into UTC.
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    // Any trailing text refuses the whole string.
    if (pos != text.size())
        return std::nullopt;

    // Example: "2023-11-14T22:13:20Z" gives 1700000000. The fraction is added afterwards as a
    // double.
    const std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second
        - offsetSeconds;
    return static_cast<double>(seconds) + fraction;
}

FlexibleDate FlexibleDate::fromJson(const nlohmann::json& value)
{
    if (value.is_number())
        return fromNumber(detail::decode<double>(value));
    if (!value.is_string())
        return {};
    const auto& text = value.get_ref<const nlohmann::json::string_t&>();
    // The two calls refuse each other's form, so at most one of them succeeds.
    if (auto instant = parseInternetDateTime(text, true))
        return {*instant};
    if (auto instant = parseInternetDateTime(text, false))
        return {*instant};
    // Numbers written as text pass the same millisecond threshold as JSON numbers.
    if (auto number = Fmt::readNumber(text))
        return fromNumber(*number);
    return {};
}

} // namespace velmo
