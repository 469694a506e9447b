#include "core/detail/Json.h"

#include <cmath>
#include <cstdint>
#include <cstring>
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

// The UTF-16 unit of the four hex digits at `at`, or -1 when they are not four hex digits.
int hexUnitAt(std::string_view text, std::size_t at)
{
    if (at > text.size() || text.size() - at < 4)
        return -1;
    int unit = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
        const char c = text[k];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool asciiWordAt(std::string_view text, std::size_t at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    return (word & 0x8080808080808080) == 0;
}

// Whether the walk of repairedJsonText could change anything: an ill-formed
// UTF-8 sequence, or a surrogate escape anywhere (paired, escaped or outside
// a string too: the walk tells them apart). Most replies hold neither, and
// this look, eight ASCII bytes at a time, costs a fraction of the walk's.
bool mayNeedRepair(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        if (text.size() - at >= 8 && asciiWordAt(text, at)) {
            at += 8;
            continue;
        }
        const int n = sequenceAt(text, at);
        if (n < 0)
            return true;
        at += std::size_t(n);
    }
    for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
        const int unit = text.substr(at + 1, 1) == "u" ? hexUnitAt(text, at + 2) : -1;
        if (isHighSurrogate(unit) || isLowSurrogate(unit))
            return true;
    }
    return false;
}

// A copy of a text made only at its first change: the stretches between
// changes are appended whole.
class Rewrite {
public:
    explicit Rewrite(std::string_view text) : m_text(text) {}

    void replace(std::size_t at, std::size_t length, std::string_view with)
    {
        if (!m_out) {
            m_out.emplace();
            m_out->reserve(m_text.size() + 64);
        }
        m_out->append(m_text.substr(m_copied, at - m_copied));
        m_out->append(with);
        m_copied = at + length;
    }

    std::optional<std::string> finish()
    {
        if (m_out)
            m_out->append(m_text.substr(m_copied));
        return std::move(m_out);
    }

private:
    std::string_view m_text;
    std::optional<std::string> m_out;
    std::size_t m_copied = 0;
};

// The length of the escape whose backslash is at `at` inside a string, with
// a surrogate escape that lacks its other half replaced by "\ufffd". Only
// ASCII is stepped over: a byte past the backslash that is not one is left
// to the UTF-8 check.
std::size_t repairEscape(std::string_view text, std::size_t at, Rewrite& rewrite)
{
    if (at + 1 >= text.size() || static_cast<unsigned char>(text[at + 1]) >= 0x80)
        return 1;
    if (text[at + 1] != 'u')
        return 2; // "\\" and "\"" among them: the character after is not an escape
    const int unit = hexUnitAt(text, at + 2);
    if (unit < 0)
        return 2; // not an escape the parser takes: it refuses the text there
    if (!isHighSurrogate(unit) && !isLowSurrogate(unit))
        return 6;
    if (isHighSurrogate(unit) && text.substr(at + 6, 2) == "\\u" && isLowSurrogate(hexUnitAt(text, at + 8)))
        return 12;
    rewrite.replace(at, 6, "\\ufffd");
    return 6;
}

} // namespace

std::optional<std::string> repairedJsonText(std::string_view text)
{
    if (!mayNeedRepair(text))
        return std::nullopt;
    // A quote opens or closes a string; inside one a backslash starts an
    // escape, stepped over whole, so an escaped quote ends nothing.
    Rewrite rewrite(text);
    bool inString = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const int n = sequenceAt(text, at);
            if (n < 0)
                rewrite.replace(at, std::size_t(-n), "\xEF\xBF\xBD");
            at += std::size_t(n < 0 ? -n : n);
        } else if (c == '"') {
            inString = !inString;
            ++at;
        } else if (c == '\\' && inString) {
            at += repairEscape(text, at, rewrite);
        } else {
            ++at;
        }
    }
    return rewrite.finish();
}

template <class J>
J parseJson(std::string_view text)
{
    J root;
    BoundedDomBuilder<J> builder(root);
    if (!readRepairedJson<J>(text, builder))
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
