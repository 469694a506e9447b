#pragma once

#include "runtime/json/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk::json {

// The runtime's JSON value. Integers and floats are distinct kinds so that 14 and 14.0
// survive a round trip as written; objects keep their members sorted by key bytes with
// unique keys, which is also the order encode() writes them in.
class Json {
public:
    enum class Kind : uint8_t { Null, Bool, Int, Num, Str, Array, Object };
    struct Member;
    using Array = std::vector<Json>;
    using Object = std::vector<Member>;

    // Defined below Member: building the variant needs both payload types complete.
    Json();
    Json(std::nullptr_t);
    Json(bool b);
    Json(int i);
    Json(int64_t i);
    Json(double d);
    Json(const char* s);
    Json(std::string s);
    Json(Array a);

    // Members in any order; a later member with the same key replaces an earlier one.
    static Json object(std::vector<Member> members);

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isNum() const { return kind() == Kind::Num; }
    bool isStr() const { return kind() == Kind::Str; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    // Unchecked: only after the matching is…() test.
    bool asBool() const { return *std::get_if<bool>(&m_value); }
    int64_t asInt() const { return *std::get_if<int64_t>(&m_value); }
    double asNum() const { return *std::get_if<double>(&m_value); }
    const std::string& asStr() const { return *std::get_if<std::string>(&m_value); }
    const Array& asArray() const { return *std::get_if<Array>(&m_value); }
    const Object& asObject() const { return *std::get_if<Object>(&m_value); }

    // The member with exactly this key of an object; null for a missing key or another kind.
    const Json* get(std::string_view key) const;

    // A string as a one-element list, the strings of an array (others skipped), else empty.
    std::vector<std::string> str_list() const;

    // Compact JSON text, no whitespace.
    std::string encode() const;

    friend bool operator==(const Json& a, const Json& b);

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Array, Object> m_value;
};

struct Json::Member {
    std::string key;
    Json value;
    friend bool operator==(const Member&, const Member&) = default;
};

inline Json::Json() = default;
inline Json::Json(std::nullptr_t) {}
inline Json::Json(bool b) : m_value(b) {}
inline Json::Json(int i) : m_value(int64_t{i}) {}
inline Json::Json(int64_t i) : m_value(i) {}
inline Json::Json(double d) : m_value(d) {}
inline Json::Json(const char* s) : m_value(std::string(s)) {}
inline Json::Json(std::string s) : m_value(std::move(s)) {}
inline Json::Json(Array a) : m_value(std::move(a)) {}

// Deepest nesting of arrays and objects that parse() accepts; deeper input fails with a
// message of its own instead of exhausting the stack.
inline constexpr size_t kMaxDepth = 512;

// Parses one JSON value; messages give positions in Unicode scalar values, from 0.
Result<Json> parse(std::string_view text);

// Writers appending to out: a value, a quoted string, a number as encode() writes it.
void write_value(std::string& out, const Json& value);
void write_text(std::string& out, std::string_view text);
void write_num(std::string& out, double value);
// The bytes write_text writes for the text, its quotes included.
size_t written_size(std::string_view text);

}  // namespace vesk::json
