#include "design/SVGNumber.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace VLDesign {

std::optional<double> svgNumber(QStringView text)
{
    // Longer texts are not numbers any icon or glyph needs; refusing them
    // keeps the conversion buffer on the stack.
    constexpr qsizetype maxLength = 256;
    if (text.isEmpty() || text.size() > maxLength)
        return std::nullopt;

    std::array<char, maxLength> buffer{};
    qsizetype length = 0;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        buffer[length++] = char(c.unicode());
    }

    const char* first = buffer.data();
    const char* last = buffer.data() + length;
    // from_chars takes no leading plus; strtod takes one, but not two signs.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '+' || *first == '-')
            return std::nullopt;
    }

    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        const bool negative = *first == '-';
        const std::string_view digits(first, std::size_t(last - first));
        const auto e = digits.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace VLDesign
