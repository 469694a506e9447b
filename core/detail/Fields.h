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
#include <utility>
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

    void readValue(Record& record, const Json* value) const { record.*member = detail::requiredValue<Member>(value, key); }
};

template <class Record, class Value>
struct OptionalField {
    std::string_view key;
    std::optional<Value> Record::*member;

    void readValue(Record& record, const Json* value) const
    {
        if (auto decoded = detail::optionalValue<Value>(value, key))
            record.*member = std::move(*decoded);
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

// The same from members found elsewhere than in a parsed object (a reader
// that streams over the text): `find(key)` gives the member, null when absent.
template <class Record, class Find, class... Fields>
Record decodeFieldsFrom(const Find& find, const Fields&... fields)
{
    Record record{};
    (fields.readValue(record, find(fields.key)), ...);
    return record;
}

// Members not in the table keep their defaults; the record starts empty.
template <class Record, class... Fields>
Record decodeFields(const Json& value, const Fields&... fields)
{
    requireObject(value);
    return decodeFieldsFrom<Record>([&](std::string_view key) { return detail::member(value, key); }, fields...);
}

} // namespace velmo::detail
