#pragma once
// JSON rules of the chart's stored records, on top of the core's checked
// reads: colours are whole numbers in the UInt32 range, every number is
// finite (a hand-edited 1e999 reads as infinity), and a record holding a
// non-finite number cannot be written at all (nlohmann would write null).
#include "core/detail/Json.h"

#include <QByteArray>

#include <cstdint>
#include <exception>
#include <optional>

namespace velmo::chart::detail {

using Json = nlohmann::json;
// Written records keep their fields in declaration order.
using OrderedJson = nlohmann::ordered_json;

// Thrown while writing a record one of whose numbers is not finite.
class NonFiniteNumber : public std::exception {
public:
    const char* what() const noexcept override { return "a stored chart record holds a non-finite number"; }
};

// A finite number; an integer literal reads as a double.
double finiteNumber(const Json& value);
// A whole number from 0 to 4294967295 (a whole-valued float such as 5.0 counts).
std::uint32_t colour(const Json& value);
// The number itself, or NonFiniteNumber.
double number(double value);

// Reads the member `key`, which must be present and not null.
template <class Read>
auto requiredWith(const Json& object, std::string_view key, Read read)
{
    const Json* value = velmo::detail::member(object, key);
    if (!value || value->is_null())
        velmo::detail::throwMissing(key);
    try {
        return read(*value);
    } catch (const DecodingError& error) {
        velmo::detail::rethrowWithin(error, key);
    }
}

// Reads the member `key`; absent or null gives none.
template <class Read>
auto optionalWith(const Json& object, std::string_view key, Read read) -> std::optional<decltype(read(object))>
{
    const Json* value = velmo::detail::member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    try {
        return read(*value);
    } catch (const DecodingError& error) {
        velmo::detail::rethrowWithin(error, key);
    }
}

// Parses stored data; none when it is not JSON.
std::optional<Json> parse(const QByteArray& data);
// Compact UTF-8 text of a written record.
QByteArray dump(const OrderedJson& value);

} // namespace velmo::chart::detail
