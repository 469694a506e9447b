/*
 * Implements the chart record rules on top of the core's JSON helpers. Bad input is reported as
 * DecodingError while reading, and a non-finite number as NonFiniteNumber while writing.
 */
#include "chart/model/detail/RecordJson.h"

#include <cmath>

namespace velmo::chart::detail {

double finiteNumber(const Json& value)
{
    const double d = velmo::detail::decode<double>(value);
    if (!std::isfinite(d))
        throw DecodingError(": expected a finite number");
    return d;
}

std::uint32_t colour(const Json& value)
{
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The range test is negated so that NaN, for which both comparisons are false, is rejected
        // too.
        if (!(d >= 0 && d <= 4294967295.0) || std::trunc(d) != d)
            throw DecodingError(": expected a colour, a whole number from 0 to 4294967295");
        return static_cast<std::uint32_t>(d);
    }
    // nlohmann's is_number_integer is also true for unsigned numbers, so the unsigned case must
    // come first for them to be read as uint64.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > 0xFFFFFFFFull)
            throw DecodingError(": colour out of range");
        return static_cast<std::uint32_t>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < 0 || n > 0xFFFFFFFFll)
            throw DecodingError(": colour out of range");
        return static_cast<std::uint32_t>(n);
    }
    velmo::detail::throwTypeMismatch(value, "integer");
}

double number(double value)
{
    if (!std::isfinite(value))
        throw NonFiniteNumber();
    return value;
}

std::optional<Json> parse(const QByteArray& data)
{
    Json value = velmo::detail::parseJson(std::string_view(data.constData(), std::size_t(data.size())));
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QByteArray dump(const OrderedJson& value)
{
    // Indent -1 gives compact text, and false keeps UTF-8 unescaped. replace turns invalid UTF-8
    // into U+FFFD instead of throwing.
    const std::string text = value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace velmo::chart::detail
