/*
 * Converts between script numbers and their text: it prints doubles as integers or as positional
 * decimals with no exponent, prints fixed-point text, parses decimal numbers and integers, and
 * narrows doubles to int64 with saturation. append_number takes to_chars' shortest scientific
 * digits and rewrites them through appendPositional. parse_number checks the grammar itself before
 * calling from_chars, and uses leadingExponent to settle out-of-range results. parse_integer
 * builds its value negatively and charges each digit read to a WorkMeter.
 */
#include "runtime/vm/Numbers.h"

#include "runtime/vm/Value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace vesk::vm {
namespace {

// 2^63 is exactly representable as a double, while the int64 maximum is not (it would round up to
// 2^63), so both saturation bounds compare against this value.
constexpr double kTwoTo63 = 9223372036854775808.0;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Only ASCII capitals in `text` are folded; `lowerWord` must already be lowercase.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

// Writes the digits of to_chars' shortest scientific form in positional notation:
// digits "15" with decimal exponent -7 (1.5e-07) become 0.00000015.
void appendPositional(std::string& out, std::string_view shortest)
{
    std::string digits;
    int pointPosition = 0;  // digits before the decimal point
    bool seenPoint = false;
    int exponent = 0;
    std::size_t i = 0;
    if (i < shortest.size() && shortest[i] == '-') {
        out.push_back('-');
        ++i;
    }
    for (; i < shortest.size(); ++i) {
        const char c = shortest[i];
        if (isDigit(c)) {
            digits.push_back(c);
            if (!seenPoint)
                ++pointPosition;
        } else if (c == '.') {
            seenPoint = true;
        } else if (c == 'e') {
            // A '+' is skipped because integer from_chars does not accept a leading plus;
            // scientific to_chars always writes a signed exponent after 'e', so shortest[i + 1]
            // exists.
            std::from_chars(shortest.data() + i + 1 + (shortest[i + 1] == '+'),
                            shortest.data() + shortest.size(), exponent);
            break;
        }
    }
    // Drop leading zeros so that the point position counts significant digits only.
    std::size_t firstNonZero = digits.find_first_not_of('0');
    // All digits zero, as in to_chars' "0e+00", prints as a single 0.
    if (firstNonZero == std::string::npos) {
        out.push_back('0');
        return;
    }
    digits.erase(0, firstNonZero);
    pointPosition -= static_cast<int>(firstNonZero);
    // Worked example: "1.5e-07" gives digits "15" and point position 1, which becomes -6 after
    // adding the exponent, so the first branch writes "0.", six zeros and "15".
    pointPosition += exponent;
    const auto lastNonZero = digits.find_last_not_of('0');
    // lastNonZero exists because firstNonZero was found above.
    digits.erase(lastNonZero + 1);

    const int count = static_cast<int>(digits.size());
    if (pointPosition <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-pointPosition), '0');
        out += digits;
    } else if (pointPosition >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(pointPosition - count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(pointPosition));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(pointPosition));
    }
}

// The decimal exponent of the first significant digit of a validated number text,
// used to tell overflow (infinity) from underflow (zero) when from_chars gives up.
long leadingExponent(std::string_view mantissa, long exponent)
{
    const std::size_t point = mantissa.find('.');
    const std::size_t wholeDigits = point == std::string_view::npos ? mantissa.size() : point;
    // Worked example: "0.05" with exponent 400 has one whole digit; the first nonzero digit sits
    // at index 3, giving position -2 and a result of 398, which is positive and so means overflow.
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.' || mantissa[i] == '0')
            continue;
        const long position = i < wholeDigits ? static_cast<long>(wholeDigits - i - 1)
                                              : -static_cast<long>(i - wholeDigits);
        return position + exponent;
    }
    return exponent;
}

}  // namespace

std::int64_t saturating_int(double x) noexcept
{
    if (std::isnan(x))
        return 0;
    if (x >= kTwoTo63)
        return std::numeric_limits<std::int64_t>::max();
    if (x < -kTwoTo63)
        return std::numeric_limits<std::int64_t>::min();
    // Here x lies in [-2^63, 2^63), so the cast truncates toward zero and stays within range.
    return static_cast<std::int64_t>(x);
}

void append_number(std::string& out, double x)
{
    if (std::isnan(x)) {
        out += "none";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
        return;
    }
    std::array<char, 40> buffer{};
    // Whole values below 1e15 fit int64 exactly, so the integer path loses no digits.
    if (std::trunc(x) == x && std::fabs(x) < 1e15) {
        // Also turns -0.0 into 0.
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                          static_cast<std::int64_t>(x));
        out.append(buffer.data(), result.ptr);
        return;
    }
    // Scientific form always carries the shortest round-trip digits; the plain form
    // would print large whole values exactly (2^64 as ...551616 instead of ...552000).
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                                      std::chars_format::scientific);
    appendPositional(out, std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
}

std::string format_number(double x)
{
    std::string out;
    append_number(out, x);
    return out;
}

std::string format_fixed(double x, int digits)
{
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    // 1e308 with 8 decimals needs 309 + 1 + 8 characters.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                                      std::chars_format::fixed, digits);
    return std::string(buffer.data(), result.ptr);
}

std::optional<double> parse_number(std::string_view text)
{
    bool negative = false;
    std::string_view rest = text;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    // The sign is removed first, so "-Infinity" gives negative infinity; NaN ignores the sign.
    if (equalsIgnoringCase(rest, "inf") || equalsIgnoringCase(rest, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equalsIgnoringCase(rest, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    // Validate the whole grammar first: from_chars alone would accept "nan(x)",
    // hexadecimal-looking prefixes or stop early at junk.
    std::size_t i = 0;
    // Counts whole and fraction digits together, so ".5" and "5." parse while "." and "" do not.
    std::size_t digits = 0;
    while (i < rest.size() && isDigit(rest[i]))
        ++i, ++digits;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && isDigit(rest[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    const std::size_t mantissaEnd = i;
    long exponent = 0;
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-'))
            negativeExponent = rest[i++] == '-';
        if (i == rest.size() || !isDigit(rest[i]))
            return std::nullopt;
        while (i < rest.size() && isDigit(rest[i])) {
            // Digits still count as consumed, but the exponent stops growing once it reaches a
            // million, which keeps the long from overflowing; such values are already far outside
            // double range.
            if (exponent < 1'000'000)
                exponent = exponent * 10 + (rest[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != rest.size())
        return std::nullopt;

    double value = 0.0;
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                        std::chars_format::general);
    // from_chars reports too-large and too-small results alike and leaves value untouched. The
    // leading digit's exponent tells them apart: "1e400" gives 400 and becomes infinity, while
    // "1e-400" gives -400 and becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        const bool overflow = leadingExponent(rest.substr(0, mantissaEnd), exponent) > 0;
        value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != rest.data() + rest.size()) {
        return std::nullopt;
    }
    // The sign is applied last, so a negative underflow such as "-1e-400" yields -0.0.
    return sign * value;
}

std::optional<std::int64_t> parse_integer(std::string_view text)
{
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // Rejects "", "+" and "-", and rejects a second sign.
    if (rest.empty() || !isDigit(rest.front()))
        return std::nullopt;
    // Accumulate negatively so that the smallest int, whose magnitude has no
    // positive counterpart, parses too.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Leading zeros keep the value in range for any length: the digits read are charged
    // to the run's clock.
    WorkMeter meter;
    for (const char c : rest) {
        if (!isDigit(c) || !meter.add(1))
            return std::nullopt;
        const int digit = c - '0';
        // Checked before multiplying, using truncating division. With value -922337203685477580,
        // digit 8 gives the bound -922337203685477580, which passes and reaches the minimum. Digit
        // 9 gives the bound -922337203685477579, which fails.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" without a minus sign
        // is rejected.
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace vesk::vm
