#pragma once
// A wire record's decoder written as the table of its fields:
//
//     return decodeFields<Quote>(j,
//                                required("bid", &Quote::bid),
//                                optional("note", &Quote::note));
//
// Each entry names the exact key and the member it fills; the member's type
// is the type rule (see Json.h). A required member is a plain value; an
// optional one is a std::optional, left empty when the key is absent or null.
// Fields are read in the order given, which is the member order, so the
// first bad field is the one the error names.
#include "core/detail/Json.h"

#include <optional>
#include <string_view>
#include <type_traits>

namespace velmo::detail {

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <class Record, class Member>
struct RequiredField {
    std::string_view key;
    Member Record::*member;

    void readInto(Record& record, const Json& object) const
    {
        record.*member = detail::required<Member>(object, key);
    }
};

template <class Record, class Value>
struct OptionalField {
    std::string_view key;
    std::optional<Value> Record::*member;

    void readInto(Record& record, const Json& object) const
    {
        const Json* value = detail::member(object, key);
        if (!value || value->is_null())
            return;
        try {
            record.*member = detail::decode<Value>(*value);
        } catch (const DecodingError& error) {
            rethrowWithin(error, key);
        }
    }
};

template <class Record, class Member>
constexpr RequiredField<Record, Member> required(std::string_view key, Member Record::*member)
{
    static_assert(!isOptional<Member>, "an optional member is read with optional()");
    return {key, member};
}

template <class Record, class Value>
constexpr OptionalField<Record, Value> optional(std::string_view key, std::optional<Value> Record::*member)
{
    return {key, member};
}

// Members not in the table keep their defaults; the record starts empty.
template <class Record, class... Fields>
Record decodeFields(const Json& value, const Fields&... fields)
{
    requireObject(value);
    Record record{};
    (fields.readInto(record, value), ...);
    return record;
}

} // namespace velmo::detail
