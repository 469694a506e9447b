/*
 * Parses JSON text into Json values and encodes them back. parse() decodes the input to code
 * points, then a recursive-descent Parser walks them, tracks nesting depth and reports failures by
 * code-point position. Objects are built through Json::object, which sorts members by key and
 * keeps the last of any duplicate keys, so get() can binary-search. Encoding is compact with no
 * whitespace, writes floats as plain decimals without an exponent and writes non-finite numbers as
 * null.
 */
#include "runtime/json/Json.h"

#include "runtime/json/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vesk::json {
namespace {

// This set is wider than the tab, line feed, carriage return and space of strict JSON: vertical
// tab, form feed, U+0085 and the Unicode space separators are skipped too.
bool isWhitespace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Returns -1 for any character that is not a hex digit, and callers treat that as the failure
// signal.
int hexDigit(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

Failure at(std::string_view what, size_t position)
{
    // The position is an index into the decoded code points, not a byte offset, so it differs from
    // the byte offset after any multi-byte character.
    return Failure{std::string(what) + " at " + std::to_string(position)};
}

// A float text taken apart: sign, digits before and after the point, exponent with sign.
struct FloatParts {
    bool negative = false;
    std::string whole;
    std::string fraction;
    std::string exponent;
};

// The float grammar: optional '-', digits with an optional point and at least one digit
// in all, then an optional exponent with an optional sign and at least one digit.
bool splitFloat(std::string_view text, FloatParts& parts)
{
    size_t i = 0;
    const auto digits = [&](std::string& out) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            out.push_back(text[i++]);
    };
    // The sign is stored apart from the digits, so "-.5" splits into negative, an empty whole part
    // and the fraction "5".
    if (i < text.size() && text[i] == '-')
        parts.negative = true, ++i;
    digits(parts.whole);
    if (i < text.size() && text[i] == '.')
        ++i, digits(parts.fraction);
    // A lone point or a lone "-" has no digits and is rejected.
    if (parts.whole.empty() && parts.fraction.empty())
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            parts.exponent.push_back(text[i++]);
        // start is counted after any sign, so "1e+" fails here while "1e+5" gives the exponent
        // "+5".
        const size_t start = parts.exponent.size();
        digits(parts.exponent);
        if (parts.exponent.size() == start)
            return false;
    }
    // Trailing characters, as in "1.2.3", leave i short of the end and fail.
    return i == text.size();
}

// One unambiguous form for from_chars: [-]D.De[S]D.
std::string canonicalText(const FloatParts& parts)
{
    std::string out = parts.negative ? "-" : "";
    // Filling empty parts with "0" turns ".5" into "0.5" and "5." into "5.0", so from_chars always
    // sees digits on both sides of the point.
    out += parts.whole.empty() ? "0" : parts.whole;
    out += '.';
    out += parts.fraction.empty() ? "0" : parts.fraction;
    if (!parts.exponent.empty())
        out += "e" + parts.exponent;
    return out;
}

// Rough decimal magnitude, only used to tell an overflow from an underflow.
long decimalMagnitude(const FloatParts& parts)
{
    std::string_view digits = parts.exponent;
    bool negativeExponent = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
        negativeExponent = digits[0] == '-', digits.remove_prefix(1);
    long exponent = 0;
    for (char d : digits)
        exponent = std::min(exponent * 10 + (d - '0'), 100000000L);
    if (negativeExponent)
        exponent = -exponent;
    const size_t firstWhole = parts.whole.find_first_not_of('0');
    // For example, whole "120" with exponent 300 gives 303, and fraction "0005" with exponent -400
    // gives -403.
    if (firstWhole != std::string::npos)
        return exponent + static_cast<long>(parts.whole.size() - firstWhole);
    const size_t firstFraction = parts.fraction.find_first_not_of('0');
    // An all-zero mantissa returns the lowest long, so it is always treated as an underflow and
    // never as an overflow.
    return firstFraction == std::string::npos ? std::numeric_limits<long>::min()
                                              : exponent - static_cast<long>(firstFraction);
}

class Parser {
public:
    explicit Parser(std::u32string chars) : m_chars(std::move(chars)) {}

    Result<Json> document()
    {
        skipWhitespace();
        auto value = parse_value(0);
        if (!value.ok())
            return value;
        skipWhitespace();
        // Anything other than whitespace after the first value fails, so "1 2" is rejected at
        // position 2.
        if (m_pos < m_chars.size())
            return at("unexpected character", m_pos);
        return value;
    }

private:
    bool atEnd() const { return m_pos >= m_chars.size(); }
    char32_t peek() const { return m_chars[m_pos]; }

    void skipWhitespace()
    {
        while (!atEnd() && isWhitespace(peek()))
            ++m_pos;
    }

    Result<Json> parse_value(size_t depth)
    {
        skipWhitespace();
        // This failure carries no position, unlike most others.
        if (atEnd())
            return Failure{"unexpected end of input"};
        switch (peek()) {
        case '"': {
            auto text = parse_text();
            if (!text.ok())
                return Failure{text.error()};
            return Json(std::move(text).value());
        }
        case '[':
            // Each bracket adds one level. array() and object() check the level against kMaxDepth
            // before they consume the bracket.
            return array(depth + 1);
        case '{':
            return object(depth + 1);
        case 't':
            return literal(U"true", Json(true));
        case 'f':
            return literal(U"false", Json(false));
        case 'n':
            return literal(U"null", Json());
        default:
            // Any other first character goes to number(), which reports "expected a number" when
            // it cannot collect a number character.
            return number();
        }
    }

    Result<Json> array(size_t depth)
    {
        if (depth > kMaxDepth)
            return at("nesting deeper than 512 levels", m_pos);
        ++m_pos;
        Json::Array elements;
        skipWhitespace();
        // After a comma the loop calls parse_value again, so "[1,]" reaches number() at ']' and
        // fails. Only an empty array may close right after the bracket.
        if (!atEnd() && peek() == ']') {
            ++m_pos;
            return Json(std::move(elements));
        }
        for (;;) {
            auto element = parse_value(depth);
            if (!element.ok())
                return element;
            elements.push_back(std::move(element).value());
            skipWhitespace();
            if (!atEnd() && peek() == ',') {
                ++m_pos;
            } else if (!atEnd() && peek() == ']') {
                ++m_pos;
                return Json(std::move(elements));
            } else {
                return at("expected ',' or ']'", m_pos);
            }
        }
    }

    Result<Json> object(size_t depth)
    {
        if (depth > kMaxDepth)
            return at("nesting deeper than 512 levels", m_pos);
        ++m_pos;
        std::vector<Json::Member> members;
        skipWhitespace();
        if (!atEnd() && peek() == '}') {
            ++m_pos;
            return Json::object(std::move(members));
        }
        for (;;) {
            skipWhitespace();
            // The key must be a quoted string, so an unquoted key fails in parse_text.
            auto key = parse_text();
            if (!key.ok())
                return Failure{key.error()};
            skipWhitespace();
            if (atEnd() || peek() != ':')
                return at("expected ':'", m_pos);
            ++m_pos;
            auto value = parse_value(depth);
            if (!value.ok())
                return value;
            // Duplicate keys are kept here. Json::object later keeps the last one.
            members.push_back({std::move(key).value(), std::move(value).value()});
            skipWhitespace();
            if (!atEnd() && peek() == ',') {
                ++m_pos;
            } else if (!atEnd() && peek() == '}') {
                ++m_pos;
                return Json::object(std::move(members));
            } else {
                return at("expected ',' or '}'", m_pos);
            }
        }
    }

    Result<Json> literal(std::u32string_view word, Json value)
    {
        // Checks one character at a time, so "nul" fails at the position of the missing character.
        // "trueX" matches here, and the caller then fails at 'X'.
        for (char32_t expected : word) {
            if (atEnd() || peek() != expected) {
                std::string ascii(word.begin(), word.end());
                return at("expected '" + ascii + "'", m_pos);
            }
            ++m_pos;
        }
        return value;
    }

    Result<Json> number()
    {
        const size_t start = m_pos;
        std::string text;
        if (!atEnd() && peek() == '-')
            text.push_back('-'), ++m_pos;
        bool isFloat = false;
        // This loop collects digits, points and exponent letters in any order and validates
        // nothing. A sign is collected only right after 'e' or 'E', so "1-2" stops at '-' and a
        // leading '+' gives "expected a number".
        while (!atEnd()) {
            const char32_t c = peek();
            const bool signAfterExponent = (c == '+' || c == '-') && !text.empty()
                                           && (text.back() == 'e' || text.back() == 'E');
            if (c == '.' || c == 'e' || c == 'E')
                isFloat = true;
            else if (!(c >= '0' && c <= '9') && !signAfterExponent)
                break;
            text.push_back(static_cast<char>(c));
            ++m_pos;
        }
        if (text.empty())
            return at("expected a number", start);
        // A whole number that does not fit in int64, such as 9223372036854775808, fails here and
        // falls through to floatNumber, so it becomes a double.
        if (!isFloat) {
            int64_t i = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
            if (ec == std::errc() && end == text.data() + text.size())
                return Json(i);
        }
        return floatNumber(text);
    }

    static Result<Json> floatNumber(const std::string& text)
    {
        FloatParts parts;
        if (!splitFloat(text, parts))
            return Failure{"bad number '" + text + "'"};
        const std::string canonical = canonicalText(parts);
        double d = 0;
        const auto [end, ec] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), d);
        // For an out-of-range value, decimalMagnitude picks infinity for overflow and zero for
        // underflow, and the sign is kept: "1e999" gives infinity and "-1e-999" gives -0.0.
        if (ec == std::errc::result_out_of_range) {
            d = decimalMagnitude(parts) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
            if (parts.negative)
                d = -d;
        } else if (ec != std::errc() || end != canonical.data() + canonical.size()) {
            return Failure{"bad number '" + text + "'"};
        }
        return Json(d);
    }

    Result<std::string> parse_text()
    {
        if (atEnd() || peek() != '"')
            return at("expected a string", m_pos);
        ++m_pos;
        std::string out;
        for (;;) {
            if (atEnd())
                return Failure{"unterminated string"};
            const char32_t c = m_chars[m_pos++];
            if (c == '"')
                return out;
            // Raw control characters are copied as they are; only a backslash starts an escape.
            if (c != '\\') {
                utf8::append(out, c);
                continue;
            }
            // A backslash as the last character of the input is reported here, before escape()
            // reads m_chars[m_pos].
            if (atEnd())
                return at("bad escape", m_pos);
            auto decoded = escape();
            if (!decoded.ok())
                return Failure{decoded.error()};
            utf8::append(out, decoded.value());
        }
    }

    // One escape; m_pos is on the character after the backslash and ends past the escape.
    Result<char32_t> escape()
    {
        char32_t decoded = 0;
        switch (m_chars[m_pos]) {
        case '"': decoded = 0x22; break;
        case '/': decoded = 0x2F; break;
        case '\\': decoded = 0x5C; break;
        case 'b': decoded = 0x08; break;
        case 'f': decoded = 0x0C; break;
        case 'n': decoded = 0x0A; break;
        case 'r': decoded = 0x0D; break;
        case 't': decoded = 0x09; break;
        case 'u': {
            const size_t uPos = m_pos;
            char32_t code = 0;
            for (size_t k = 1; k <= 4; ++k) {
                const int digit = uPos + k < m_chars.size() ? hexDigit(m_chars[uPos + k]) : -1;
                if (digit < 0)
                    return at("bad unicode escape", uPos);
                code = code * 16 + static_cast<char32_t>(digit);
            }
            m_pos = uPos + 4;
            // Lone or paired surrogate halves are never combined.
            decoded = (code >= 0xD800 && code <= 0xDFFF) ? 0xFFFD : code;
            break;
        }
        default:
            return at("bad escape", m_pos);
        }
        ++m_pos;
        return decoded;
    }

    std::u32string m_chars;
    size_t m_pos = 0;
};

}  // namespace

// For example, the members b:1, a:2, b:3 sort to a:2, b:1, b:3 and collapse to a:2, b:3.
Json Json::object(std::vector<Member> members)
{
    // Stable, so that among equal keys the later member stays last and wins.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.key < b.key; });
    Object unique;
    unique.reserve(members.size());
    for (auto& member : members) {
        if (!unique.empty() && unique.back().key == member.key)
            unique.back().value = std::move(member.value);
        else
            unique.push_back(std::move(member));
    }
    Json json;
    json.m_value = std::move(unique);
    return json;
}

const Json* Json::get(std::string_view key) const
{
    if (!isObject())
        return nullptr;
    const Object& members = asObject();
    // The lower_bound search relies on the sorted, duplicate-free order that Json::object builds.
    const auto it = std::lower_bound(members.begin(), members.end(), key,
                                     [](const Member& m, std::string_view k) { return m.key < k; });
    return it != members.end() && it->key == key ? &it->value : nullptr;
}

std::vector<std::string> Json::str_list() const
{
    std::vector<std::string> out;
    if (isStr()) {
        out.push_back(asStr());
    } else if (isArray()) {
        for (const Json& element : asArray()) {
            if (element.isStr())
                out.push_back(element.asStr());
        }
    }
    return out;
}

std::string Json::encode() const
{
    std::string out;
    write_value(out, *this);
    return out;
}

bool operator==(const Json& a, const Json& b)
{
    return a.m_value == b.m_value;
}

Result<Json> parse(std::string_view text)
{
    return Parser(utf8::decode(text)).document();
}

void write_num(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Scientific form always carries the shortest round-trip digits; the plain form of
    // to_chars may print a large whole number exactly (2^64 as ...551616, not ...552000).
    char buffer[64];
    // For example, 0.0015 formats as "1.5e-03", and 20.5 formats as "2.05e+01".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view shortest(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e = shortest.find('e');
    // Write the exponent out as zeros.
    std::string_view mantissa = shortest.substr(0, e);
    if (!mantissa.empty() && mantissa[0] == '-')
        out.push_back('-'), mantissa.remove_prefix(1);
    int exponent = 0;
    std::string_view exponentText = shortest.substr(e + 1);
    if (!exponentText.empty() && exponentText[0] == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    std::string digits;
    // A mantissa without a point, such as "5", starts with the point after its last digit.
    long point = static_cast<long>(mantissa.size());
    for (size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.')
            point = static_cast<long>(i);
        else
            digits.push_back(mantissa[i]);
    }
    // Tracing 0.0015: the digits are "15" and the point moves from 1 to -2, giving "0." followed
    // by "00" and then "15". For 1e20, the point moves to 21, giving "1" followed by twenty zeros.
    // For 3.0 the output is "3", with no point, so it parses back as an Int.
    point += exponent;
    const long count = static_cast<long>(digits.size());
    if (point >= count) {
        out += digits;
        out.append(static_cast<size_t>(point - count), '0');
    } else if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else {
        out.append(digits, 0, static_cast<size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<size_t>(point));
    }
}

void write_text(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

size_t written_size(std::string_view text)
{
    size_t size = 2;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\\')
            size += 2;
        else
            size += c < 0x20 ? 6 : 1;
    }
    return size;
}

namespace {

// Replaces the separator after the last element, or follows the opening bracket.
void closeList(std::string& out, char close)
{
    // For example, "[1,2," becomes "[1,2]", and an empty "[" becomes "[]".
    if (out.back() == ',')
        out.back() = close;
    else
        out.push_back(close);
}

}  // namespace

void write_value(std::string& out, const Json& value)
{
    switch (value.kind()) {
    case Json::Kind::Null:
        out += "null";
        break;
    case Json::Kind::Bool:
        out += value.asBool() ? "true" : "false";
        break;
    case Json::Kind::Int: {
        // The buffer fits the 20 characters of the most negative int64.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asInt());
        out.append(buffer, result.ptr);
        break;
    }
    case Json::Kind::Num:
        write_num(out, value.asNum());
        break;
    case Json::Kind::Str:
        write_text(out, value.asStr());
        break;
    case Json::Kind::Array:
        out.push_back('[');
        for (const Json& element : value.asArray()) {
            write_value(out, element);
            out.push_back(',');
        }
        closeList(out, ']');
        break;
    case Json::Kind::Object:
        out.push_back('{');
        // Members are written in their stored order, which is sorted by key, so encoding the same
        // object always gives the same text.
        for (const Json::Member& member : value.asObject()) {
            write_text(out, member.key);
            out.push_back(':');
            write_value(out, member.value);
            out.push_back(',');
        }
        closeList(out, '}');
        break;
    }
}

}  // namespace vesk::json
