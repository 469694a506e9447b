#include "core/detail/Json.h"

#include <cmath>
#include <limits>
#include <string>

namespace velmo::detail {

namespace {

const char* typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "other";
    }
}

} // namespace

void throwTypeMismatch(const Json& value, const char* expected)
{
    throw DecodingError(std::string(": expected ") + expected + ", found " + typeName(value));
}

void throwMissing(std::string_view key)
{
    throw DecodingError("." + std::string(key) + ": required member missing or null");
}

void rethrowWithin(const DecodingError& error, std::string_view step)
{
    throw DecodingError("." + std::string(step) + error.what());
}

void rethrowWithin(const DecodingError& error, std::size_t index)
{
    throw DecodingError("[" + std::to_string(index) + "]" + error.what());
}

std::int64_t Decoder<std::int64_t>::decode(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get_ref<const Json::number_integer_t&>();
    case Json::value_t::number_unsigned: {
        const auto n = value.get_ref<const Json::number_unsigned_t&>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodingError(": integer out of range");
        return static_cast<std::int64_t>(n);
    }
    case Json::value_t::number_float: {
        // 5.0 is a whole number; 5.5, NaN, and anything outside [-2^63, 2^63) is not an int64.
        const double d = value.get_ref<const Json::number_float_t&>();
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (!(d >= -limit && d < limit) || std::trunc(d) != d)
            throw DecodingError(": expected a whole number in the integer range");
        return static_cast<std::int64_t>(d);
    }
    default:
        throwTypeMismatch(value, "integer");
    }
}

const Json* member(const Json& object, std::string_view key)
{
    const auto& members = object.get_ref<const Json::object_t&>();
    const auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

} // namespace velmo::detail
