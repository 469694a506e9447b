#pragma once
// Checked reads of wire JSON, shared by every record decoder.
//
// The rules are the wire format's: a required member must be present, not
// null and of its JSON type; an optional member may be absent or null and is
// then empty; no bool<->number or number<->text coercion; an integer takes
// only a whole number in the int64 range. Any violation throws DecodingError
// naming the member path (kept for debugging, never shown).
//
// A record opts in with `static T fromJson(const nlohmann::json&)`; lists,
// maps and optionals of records then decode through decode<T>().
#include "core/APIError.h"

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmo::detail {

using Json = nlohmann::json;

// Deeper nesting than any record has; a reply of megabytes of "[" is refused
// at this depth instead of becoming millions of nested values.
inline constexpr std::size_t kMaxJsonDepth = 256;

// `text` as the strict parser can read it: every ill-formed UTF-8 sequence
// replaced by U+FFFD (one for each maximal subpart, as browsers decode), and
// inside strings every surrogate escape without its other half ("\ud83d" of
// an emoji cut in two) replaced by "\ufffd". Nothing else changes, so a text
// that is not JSON stays so. None when nothing needs it: a sound text is
// never copied.
std::optional<std::string> repairedJsonText(std::string_view text);

// Runs nlohmann's event parser over `text`, repaired as above, into
// `handler`: every reader of outside JSON goes through here. False when the
// text is not one JSON value or the handler stopped the parse.
template <class J, class Handler>
bool readRepairedJson(std::string_view text, Handler& handler)
{
    const std::optional<std::string> repaired = repairedJsonText(text);
    const std::string_view readable = repaired ? std::string_view(*repaired) : text;
    return J::sax_parse(readable.begin(), readable.end(), &handler, nlohmann::detail::input_format_t::json, true);
}

// The one way the terminal reads JSON text: the whole text is one JSON value
// nested at most kMaxJsonDepth deep. An invalid byte or a lone surrogate
// escape inside a string is read as U+FFFD: one careless note never hides a
// whole reply. A text that is not JSON is still refused. On any failure the
// result is discarded (is_discarded()), as nlohmann's non-throwing parse
// gives; the parse stops at the first level too deep, before building it.
template <class J = Json>
J parseJson(std::string_view text);
extern template Json parseJson<Json>(std::string_view);
extern template nlohmann::ordered_json parseJson<nlohmann::ordered_json>(std::string_view);

[[noreturn]] void throwTypeMismatch(const Json& value, const char* expected);
[[noreturn]] void throwMissing(std::string_view key);
// Rethrows the DecodingError in flight with `step` (".key" or "[3]") in front of its path.
[[noreturn]] void rethrowWithin(const DecodingError& error, std::string_view step);
[[noreturn]] void rethrowWithin(const DecodingError& error, std::size_t index);

template <class T>
struct Decoder;

template <class T>
T decode(const Json& value)
{
    return Decoder<T>::decode(value);
}

template <>
struct Decoder<bool> {
    static bool decode(const Json& value)
    {
        if (!value.is_boolean())
            throwTypeMismatch(value, "boolean");
        return value.get_ref<const Json::boolean_t&>();
    }
};

template <>
struct Decoder<double> {
    static double decode(const Json& value)
    {
        switch (value.type()) {
        case Json::value_t::number_float:
            return value.get_ref<const Json::number_float_t&>();
        case Json::value_t::number_integer:
            return static_cast<double>(value.get_ref<const Json::number_integer_t&>());
        case Json::value_t::number_unsigned:
            return static_cast<double>(value.get_ref<const Json::number_unsigned_t&>());
        default:
            throwTypeMismatch(value, "number");
        }
    }
};

template <>
struct Decoder<std::int64_t> {
    static std::int64_t decode(const Json& value);
};

template <>
struct Decoder<QString> {
    static QString decode(const Json& value)
    {
        if (!value.is_string())
            throwTypeMismatch(value, "string");
        const auto& text = value.get_ref<const Json::string_t&>();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
};

// A record type: anything with a static fromJson.
template <class T>
    requires requires(const Json& j) {
        { T::fromJson(j) } -> std::same_as<T>;
    }
struct Decoder<T> {
    static T decode(const Json& value) { return T::fromJson(value); }
};

template <class T>
struct Decoder<std::vector<T>> {
    static std::vector<T> decode(const Json& value)
    {
        if (!value.is_array())
            throwTypeMismatch(value, "array");
        std::vector<T> out;
        out.reserve(value.size());
        std::size_t index = 0;
        try {
            for (const Json& element : value) {
                out.push_back(detail::decode<T>(element));
                ++index;
            }
        } catch (const DecodingError& error) {
            rethrowWithin(error, index);
        }
        return out;
    }
};

// A JSON object whose keys are the map's keys.
template <class T>
struct Decoder<QHash<QString, T>> {
    static QHash<QString, T> decode(const Json& value)
    {
        if (!value.is_object())
            throwTypeMismatch(value, "object");
        QHash<QString, T> out;
        out.reserve(static_cast<qsizetype>(value.size()));
        for (const auto& [key, element] : value.items()) {
            try {
                out.insert(QString::fromStdString(key), detail::decode<T>(element));
            } catch (const DecodingError& error) {
                rethrowWithin(error, key);
            }
        }
        return out;
    }
};

// The member `key` of `object`, or null when absent.
const Json* member(const Json& object, std::string_view key);

// Throws unless `value` is a JSON object; every record decoder starts here.
inline const Json& requireObject(const Json& value)
{
    if (!value.is_object())
        throwTypeMismatch(value, "object");
    return value;
}

// The member `key` already looked up (null when absent), read by the rules below.
template <class T>
T requiredValue(const Json* value, std::string_view key)
{
    if (!value || value->is_null())
        throwMissing(key);
    try {
        return detail::decode<T>(*value);
    } catch (const DecodingError& error) {
        rethrowWithin(error, key);
    }
}

template <class T>
std::optional<T> optionalValue(const Json* value, std::string_view key)
{
    if (!value || value->is_null())
        return std::nullopt;
    try {
        return detail::decode<T>(*value);
    } catch (const DecodingError& error) {
        rethrowWithin(error, key);
    }
}

template <class T>
T required(const Json& object, std::string_view key)
{
    return requiredValue<T>(member(object, key), key);
}

template <class T>
std::optional<T> optional(const Json& object, std::string_view key)
{
    return optionalValue<T>(member(object, key), key);
}

} // namespace velmo::detail
