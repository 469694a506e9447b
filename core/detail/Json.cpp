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

} // namespace

template <class J>
J parseJson(std::string_view text)
{
    J root;
    BoundedDomBuilder<J> builder(root);
    if (!J::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true))
        return J(J::value_t::discarded);
    return root;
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
