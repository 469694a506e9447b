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

// nlohmann's tree builder, stopped at the first container past the depth limit.
template <class J>
class BoundedDomBuilder : public nlohmann::detail::json_sax_dom_parser<J> {
    using Base = nlohmann::detail::json_sax_dom_parser<J>;

public:
    explicit BoundedDomBuilder(J& root) : Base(root, false) {}

    bool start_object(std::size_t length) { return enter() && Base::start_object(length); }
    bool start_array(std::size_t length) { return enter() && Base::start_array(length); }
    bool end_object()
    {
        --m_depth;
        return Base::end_object();
    }
    bool end_array()
    {
        --m_depth;
        return Base::end_array();
    }

private:
    bool enter() { return ++m_depth <= kMaxJsonDepth; }

    std::size_t m_depth = 0;
};


// The length of the well-formed UTF-8 sequence at `at`, or the length of
// its maximal ill-formed prefix as a negative number (-1 at least).
int sequenceAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (at + std::size_t(k) >= text.size())
            return -k;
        const unsigned char next = byte(at + std::size_t(k));
        if (next < low || next > high)
            return -k;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

} // namespace

std::optional<std::string> replacingInvalidUtf8(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const int n = sequenceAt(text, at);
        if (n < 0)
            break;
        at += std::size_t(n);
    }
    if (at == text.size())
        return std::nullopt;
    std::string out(text.substr(0, at));
    out.reserve(text.size() + 16);
    while (at < text.size()) {
        const int n = sequenceAt(text, at);
        if (n > 0) {
            out.append(text.substr(at, std::size_t(n)));
            at += std::size_t(n);
        } else {
            out.append("\xEF\xBF\xBD");
            at += std::size_t(-n);
        }
    }
    return out;
}

namespace {

template <class J>
J parseValid(std::string_view text)
{
    J root;
    BoundedDomBuilder<J> builder(root);
    if (!J::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true))
        return J(J::value_t::discarded);
    return root;
}

} // namespace

template <class J>
J parseJson(std::string_view text)
{
    if (const std::optional<std::string> repaired = replacingInvalidUtf8(text))
        return parseValid<J>(*repaired);
    return parseValid<J>(text);
}

template Json parseJson<Json>(std::string_view);
template nlohmann::ordered_json parseJson<nlohmann::ordered_json>(std::string_view);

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
