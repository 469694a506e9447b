/*
 * Tests the JSON parser's values and exact error texts, and tests the encoder's output. parse
 * returns a result that either is ok with a value or carries an error string; errorOf and parsed
 * unwrap it so tables can compare text or values directly. Error positions count characters, not
 * bytes, and nesting has a fixed depth limit. The encoder sorts object keys by bytes and writes
 * numbers in a shortest round-trip form, so parsing the encoded text gives back an equal value.
 */
#include "runtime/json/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using vesk::json::Json;
using vesk::json::parse;

std::string errorOf(const std::string& text)
{
    auto result = parse(text);
    // An input that unexpectedly parses yields "(parsed)", so the failure shows as a mismatch
    // against the expected message.
    return result.ok() ? "(parsed)" : result.error();
}

Json parsed(const std::string& text)
{
    auto result = parse(text);
    // On failure the input and error are reported but a null Json is still returned, so the
    // caller's expectation fails and the test goes on.
    EXPECT_TRUE(result.ok()) << text << ": " << (result.ok() ? "" : result.error());
    return result.ok() ? result.value() : Json();
}

TEST(JsonParse, ErrorMessagesAndPositions)
{
    struct Row {
        const char* text;
        const char* message;
    };
    // Whitespace alone counts as end of input, and a leading "+" or a bare letter fails at 0 as a
    // missing number. Number-like text such as "1.2.3" is reported whole, with no position. In
    // "12abc" the number ends at 2, and the parse fails on the trailing text at that position.
    const Row rows[] = {
        {"", "unexpected end of input"},
        {" \t\n\r ", "unexpected end of input"},
        {"[1 2]", "expected ',' or ']' at 3"},
        {"[1", "expected ',' or ']' at 2"},
        {"[1,]", "expected a number at 3"},
        {"{\"a\" 1}", "expected ':' at 5"},
        {"{\"a\":1,}", "expected a string at 7"},
        {"{\"a\":1 \"b\":2}", "expected ',' or '}' at 7"},
        {"{\"a\":1", "expected ',' or '}' at 6"},
        {"{1:2}", "expected a string at 1"},
        {"{", "expected a string at 1"},
        {"truex", "unexpected character at 4"},
        {"nullx", "unexpected character at 4"},
        {"tru", "expected 'true' at 3"},
        {"nul", "expected 'null' at 3"},
        {"fals e", "expected 'false' at 4"},
        {"\xEF\xBB\xBF{}", "expected a number at 0"},  // U+FEFF is not whitespace
        {"x", "expected a number at 0"},
        {"+1", "expected a number at 0"},
        {"e5", "bad number 'e5'"},
        {".", "bad number '.'"},
        {"1e", "bad number '1e'"},
        {"-", "bad number '-'"},
        {"1.2.3", "bad number '1.2.3'"},
        {"12abc", "unexpected character at 2"},
        {"\"abc", "unterminated string"},
        {"\"a\\", "bad escape at 3"},
        {"\"a\\x\"", "bad escape at 3"},
        {"\"\\u12\"", "bad unicode escape at 2"},
        {"\"\\u12", "bad unicode escape at 2"},
        {"\"\\uZZZZ\"", "bad unicode escape at 2"},
        // Positions count characters: é is two bytes but one position.
        {"[\"\xC3\xA9\" x", "expected ',' or ']' at 5"},
        {"\"\xF0\x9F\x98\x80\" 1", "unexpected character at 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(errorOf(row.text), row.message);
    }
}

TEST(JsonParse, NestingLimitHasItsOwnMessage)
{
    // 512 brackets is the deepest input accepted; one more fails at 512, the index of the 513th
    // bracket.
    const std::string ok = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(parse(ok).ok());
    const std::string deep = std::string(513, '[') + std::string(513, ']');
    EXPECT_EQ(errorOf(deep), "nesting deeper than 512 levels at 512");
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    // Each "{\"a\":" is five characters long, so the 513th opening brace sits at 512 × 5 = 2560.
    // The parse stops there, long before the 100000 levels run out.
    EXPECT_EQ(errorOf(objects), "nesting deeper than 512 levels at 2560");
}

TEST(JsonParse, NumberForms)
{
    // Integers that fit in int64 stay integers, while the first value past the int64 maximum
    // becomes a double instead of failing.
    EXPECT_EQ(parsed("9223372036854775807"), Json(int64_t{9223372036854775807}));
    EXPECT_EQ(parsed("-9223372036854775808"), Json(std::numeric_limits<int64_t>::min()));
    EXPECT_EQ(parsed("9223372036854775808"), Json(9223372036854775808.0));
    // Leading zeros, a dot with no digits on one side, and the integer "-0" are all accepted.
    EXPECT_EQ(parsed("007"), Json(7));
    EXPECT_EQ(parsed("1e2"), Json(100.0));
    EXPECT_EQ(parsed("1."), Json(1.0));
    EXPECT_EQ(parsed(".5"), Json(0.5));
    EXPECT_EQ(parsed("-.5"), Json(-0.5));
    EXPECT_EQ(parsed("1E+5"), Json(100000.0));
    EXPECT_EQ(parsed("2.5e-3"), Json(0.0025));
    EXPECT_EQ(parsed("0.1"), Json(0.1));
    EXPECT_EQ(parsed("-0"), Json(0));
    // "-0.0" is read as a double, so its sign survives, unlike the integer "-0" above.
    const Json negativeZero = parsed("-0.0");
    ASSERT_TRUE(negativeZero.isNum());
    EXPECT_TRUE(std::signbit(negativeZero.asNum()));
    // An exponent that overflows gives infinity and one that underflows gives zero; neither is an
    // error.
    EXPECT_EQ(parsed("1e400"), Json(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(parsed("-1e400"), Json(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ(parsed("1e-400"), Json(0.0));
    EXPECT_EQ(parsed("4.9e-324"), Json(std::numeric_limits<double>::denorm_min()));
    // 1e2 is kept as the double 100.0, and the encoder writes an integral double without a
    // fraction.
    EXPECT_EQ(parsed("[1e2]").encode(), "[100]");
}

TEST(JsonParse, StringsAndEscapes)
{
    EXPECT_EQ(parsed(R"("a\"\/\\\b\f\n\r\t")"), Json("a\"/\\\b\f\n\r\t"));
    EXPECT_EQ(parsed(R"("\u00e9\u0041")"), Json("\xC3\xA9" "A"));
    // Surrogate halves are never combined: each becomes U+FFFD.
    EXPECT_EQ(parsed(R"("\ud83d\ude00")"), Json("\xEF\xBF\xBD\xEF\xBF\xBD"));
    // Raw control characters pass through.
    EXPECT_EQ(parsed("\"a\x01\tb\""), Json("a\x01\tb"));
    // Multi-byte UTF-8 inside a string is copied through unchanged.
    EXPECT_EQ(parsed("\"\xF0\x9F\x98\x80\""), Json("\xF0\x9F\x98\x80"));
}

TEST(JsonParse, WhitespaceIsUnicodeWhiteSpace)
{
    // Multi-byte characters that the parser treats as white space are skipped before and after the
    // value.
    EXPECT_EQ(parsed(" \xC2\xA0\xE3\x80\x80 true \xE2\x80\xA8"), Json(true));
    // The literal is split so that the hex escape cannot absorb the digit 1 that follows it.
    EXPECT_EQ(parsed("\x0B[\xC2\x85" "1]"), Json(Json::Array{Json(1)}));
}

TEST(JsonParse, DuplicateKeysLaterWinsAndKeysSortByBytes)
{
    // The later "b" replaces the earlier value and keeps a single key.
    const Json object = parsed(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(object.isObject());
    ASSERT_EQ(object.asObject().size(), 2u);
    EXPECT_EQ(*object.get("a"), Json(2));
    EXPECT_EQ(*object.get("b"), Json(3));
    EXPECT_EQ(object.encode(), R"({"a":2,"b":3})");
    // Byte order: uppercase before lowercase, ASCII before multi-byte.
    EXPECT_EQ(parsed("{\"\xC3\xA9\":1,\"b\":2,\"B\":3}").encode(), "{\"B\":3,\"b\":2,\"\xC3\xA9\":1}");
}

TEST(Json, GetAndStrList)
{
    const Json object = parsed(R"({"a":"x","b":["p",5,"q",null],"c":7})");
    // get returns null both for a missing key and when called on a value that is not an object.
    EXPECT_EQ(object.get("zz"), nullptr);
    EXPECT_EQ(Json(3).get("a"), nullptr);
    // str_list wraps a lone string in a one-item list and keeps only the string items of an array.
    // For any other value, including an object, it returns an empty list.
    EXPECT_EQ(object.get("a")->str_list(), (std::vector<std::string>{"x"}));
    EXPECT_EQ(object.get("b")->str_list(), (std::vector<std::string>{"p", "q"}));
    EXPECT_TRUE(object.get("c")->str_list().empty());
    EXPECT_TRUE(object.str_list().empty());
}

TEST(JsonEncode, Numbers)
{
    struct Row {
        double value;
        const char* text;
    };
    // Large doubles are written in full positional form, never with an exponent. Digits beyond the
    // shortest round-trip form become zeros, as with 18446744073709551616.0, which is written as
    // 18446744073709552000. NaN and the infinities encode as null.
    const Row rows[] = {
        {1.0, "1"},
        {0.5, "0.5"},
        {1e21, "1000000000000000000000"},
        {1e23, "100000000000000000000000"},
        {18446744073709551616.0, "18446744073709552000"},
        {1e-7, "0.0000001"},
        {-0.0, "-0"},
        {-1.5e-10, "-0.00000000015"},
        {123456.789, "123456.789"},
        {1.2345e25, "12345000000000000000000000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Json(row.value).encode(), row.text);
    }
    // Shortest round trip: every written finite number reads back as the same float.
    for (double v : {5e-324, 1.7976931348623157e308, 2.2250738585072014e-308, 1.0 / 3.0}) {
        const Json back = parsed(Json(v).encode());
        const double read = back.isInt() ? static_cast<double>(back.asInt()) : back.asNum();
        EXPECT_EQ(read, v);
    }
}

TEST(JsonEncode, TextsAndStructure)
{
    EXPECT_EQ(Json("\x01").encode(), "\"\\u0001\"");
    EXPECT_EQ(Json("\b\x1F\t\n\r\"\\/\xC3\xA9").encode(), "\"\\u0008\\u001f\\t\\n\\r\\\"\\\\/\xC3\xA9\"");
    EXPECT_EQ(Json().encode(), "null");
    EXPECT_EQ(Json(Json::Array{Json(true), Json(false), Json(-3), Json("x"), Json(Json::Array{})}).encode(),
              "[true,false,-3,\"x\",[]]");
    EXPECT_EQ(Json::object({}).encode(), "{}");
    const std::string text = R"({"k":[1,2.5,{"z":null,"a":"b"}],"e":{}})";
    EXPECT_EQ(parsed(text).encode(), R"({"e":{},"k":[1,2.5,{"a":"b","z":null}]})");
    // The encoded form is canonical, so reparsing it gives a value equal to the first parse.
    EXPECT_EQ(parsed(parsed(text).encode()), parsed(text));
}

}  // namespace
