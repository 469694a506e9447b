/*
 * Checks pure_call, which evaluates a built-in by name from its argument list alone and returns an
 * empty optional when the name is not a pure built-in. The call helper records a failure for a
 * refused name and substitutes none. expectRows runs tables of name, arguments, expected Kind and
 * display text through call. The tests cover maths, rounding, conversions, statistics over arrays,
 * text handling, colours and constants, and the last test checks that pure_call and find_pure
 * refuse the same unknown names. Most rows show bad arguments answered with none, NaN, 0 or empty
 * text rather than an error.
 */
#include "runtime/vm/PureBuiltins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk::vm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Value I(std::int64_t v)
{
    return Value::integer(v);
}

Value N(double v)
{
    return Value::number(v);
}

Value T(std::string v)
{
    return Value::text(std::move(v));
}

// EXPECT rather than ASSERT, so one refused name does not stop the remaining rows. value_or gives
// none, so the caller's kind and display checks then fail with readable output.
Value call(std::string_view name, std::vector<Value> args)
{
    const std::optional<Value> result = pure_call(name, args);
    EXPECT_TRUE(result.has_value()) << name;
    return result.value_or(Value());
}

// One table row: built-in name, its arguments, and the expected Kind and display() of the result.
struct Row {
    const char* name;
    std::vector<Value> args;
    Kind kind;
    const char* display;
};

void expectRows(std::initializer_list<Row> rows)
{
    for (const Row& row : rows) {
        // The trace shows the name and the arguments rendered as an array, so a failing row in a
        // long table can be found.
        SCOPED_TRACE(row.name + std::string(" ") + Value::array(row.args).display());
        const Value result = call(row.name, row.args);
        EXPECT_EQ(result.kind(), row.kind);
        EXPECT_EQ(result.display(), row.display);
    }
}

// Maths results are Num even for int inputs. sign(NaN) is 0. min and max skip a NaN on either side
// and give none only when both are NaN. max reads only its first two arguments, so (2, 3, 9) gives
// 3. mod(-7, 2) is -1: the sign follows the dividend. normalize with equal low and high gives 0
// instead of dividing by zero. isNaN counts text and a missing argument as NaN, and isFinite
// accepts a time.
TEST(PureMathematics, ResultsAndNaNRules)
{
    expectRows({
        {"abs", {I(-3)}, Kind::Num, "3"},
        {"sign", {N(kNaN)}, Kind::Num, "0"},
        {"sign", {I(-5)}, Kind::Num, "-1"},
        {"sign", {N(0.1)}, Kind::Num, "1"},
        {"sqrt", {I(9)}, Kind::Num, "3"},
        {"sqrt", {T("9")}, Kind::Num, "none"},
        {"cbrt", {I(-8)}, Kind::Num, "-2"},
        {"pow", {I(2), I(10)}, Kind::Num, "1024"},
        {"mod", {I(7), I(0)}, Kind::Num, "none"},
        {"mod", {I(-7), I(2)}, Kind::Num, "-1"},
        {"log2", {I(8)}, Kind::Num, "3"},
        {"hypot", {I(3), I(4)}, Kind::Num, "5"},
        {"atan2", {I(0), I(1)}, Kind::Num, "0"},
        {"floor", {N(-1.5)}, Kind::Num, "-2"},
        {"ceil", {N(-1.5)}, Kind::Num, "-1"},
        {"trunc", {N(-1.5)}, Kind::Num, "-1"},
        {"min", {N(kNaN), I(1)}, Kind::Num, "1"},
        {"min", {I(1), N(kNaN)}, Kind::Num, "1"},
        {"max", {N(kNaN), N(kNaN)}, Kind::Num, "none"},
        {"max", {I(2), I(3), I(9)}, Kind::Num, "3"},
        {"clamp", {I(5), I(0), I(3)}, Kind::Num, "3"},
        {"clamp", {I(-5), I(0), I(3)}, Kind::Num, "0"},
        {"clamp", {N(kNaN), I(0), I(3)}, Kind::Num, "none"},
        {"lerp", {I(10), I(20), N(0.25)}, Kind::Num, "12.5"},
        {"normalize", {I(5), I(3), I(3)}, Kind::Num, "0"},
        {"normalize", {I(5), I(0), I(10)}, Kind::Num, "0.5"},
        {"isNaN", {T("x")}, Kind::Bool, "true"},
        {"isNaN", {}, Kind::Bool, "true"},
        {"isNaN", {I(1)}, Kind::Bool, "false"},
        {"isFinite", {N(kInf)}, Kind::Bool, "false"},
        {"isFinite", {Value()}, Kind::Bool, "false"},
        {"isFinite", {Value::time(5)}, Kind::Bool, "true"},
    });
}

// Halves round away from zero, 2.5 to 3 and -2.5 to -3. A negative digit count rounds left of the
// point: 1250 at -2 gives 1300. Text or none digits count as 0, true as 1, and 1.9 truncates to 1.
// A digit count of int32 max gives none rather than a number.
TEST(PureRounding, HalvesAwayFromZeroAndDigits)
{
    expectRows({
        {"round", {N(2.5)}, Kind::Num, "3"},
        {"round", {N(-2.5)}, Kind::Num, "-3"},
        {"round", {N(3.14159), I(2)}, Kind::Num, "3.14"},
        {"round", {I(1250), I(-2)}, Kind::Num, "1300"},
        {"round", {N(2.5), T("2")}, Kind::Num, "3"},
        {"round", {N(2.5), Value()}, Kind::Num, "3"},
        {"round", {N(1.25), Value::boolean(true)}, Kind::Num, "1.3"},
        {"round", {N(1.25), N(1.9)}, Kind::Num, "1.3"},
        // 2^32 + 1 digits read modulo 2^32 as one digit.
        {"round", {N(1.25), I((std::int64_t{1} << 32) + 1)}, Kind::Num, "1.3"},
        {"round", {N(1.5), I(std::numeric_limits<std::int32_t>::max())}, Kind::Num, "none"},
    });
}

// int truncates toward zero, clamps 1e300 to the int64 maximum, reads NaN and text as 0, and takes
// a time's count, so time(12) gives 12. num of text is none. bool of empty text is false, any
// array, even [0], is true, and no argument is false.
TEST(PureConversions, IntNumBool)
{
    expectRows({
        {"int", {N(-3.9)}, Kind::Int, "-3"},
        {"int", {N(1e300)}, Kind::Int, "9223372036854775807"},
        {"int", {N(kNaN)}, Kind::Int, "0"},
        {"int", {T("7")}, Kind::Int, "0"},
        {"int", {Value::time(12)}, Kind::Int, "12"},
        {"num", {I(3)}, Kind::Num, "3"},
        {"num", {T("3")}, Kind::Num, "none"},
        {"num", {Value::boolean(true)}, Kind::Num, "1"},
        {"bool", {T("")}, Kind::Bool, "false"},
        {"bool", {Value::array({I(0)})}, Kind::Bool, "true"},
        {"bool", {}, Kind::Bool, "false"},
    });
}

// The sample functions keep only the finite numbers in the array. For mixed, text, NaN, inf, the
// nested array and none are dropped, leaving 1 and 3 with mean 2. For spread, the mean is 5 and
// the squared deviations sum to 32, so 32 / 8 gives a population variance of 4 and stdev 2.
// percentile interpolates over the sorted values: 12.5 on 1..5 gives rank 0.125 * 4 = 0.5, between
// 1 and 2, so 1.5. Ranks outside 0..100 clamp. An empty array, only non-numbers, a non-array or no
// argument give none.
TEST(PureStatistics, SampleOfFiniteNumbers)
{
    const Value mixed = Value::array({I(1), T("x"), I(3), N(kNaN), N(kInf), Value::array({I(100)}), Value()});
    const Value unsorted = Value::array({I(4), I(1), I(3), I(2)});
    const Value spread = Value::array({I(2), I(4), I(4), I(4), I(5), I(5), I(7), I(9)});
    const Value oneToFive = Value::array({I(5), I(1), I(4), I(2), I(3)});
    const Value empty = Value::array({});
    expectRows({
        {"mean", {mixed}, Kind::Num, "2"},
        {"median", {unsorted}, Kind::Num, "2.5"},
        {"median", {oneToFive}, Kind::Num, "3"},
        {"variance", {spread}, Kind::Num, "4"},
        {"stdevOf", {spread}, Kind::Num, "2"},
        {"percentile", {oneToFive, I(50)}, Kind::Num, "3"},
        {"percentile", {oneToFive, I(25)}, Kind::Num, "2"},
        {"percentile", {oneToFive, I(150)}, Kind::Num, "5"},
        {"percentile", {oneToFive, I(-10)}, Kind::Num, "1"},
        {"percentile", {oneToFive, N(12.5)}, Kind::Num, "1.5"},
        {"percentile", {oneToFive, T("50")}, Kind::Num, "none"},
        {"percentile", {Value::array({I(7)}), I(99)}, Kind::Num, "7"},
        {"mean", {empty}, Kind::Num, "none"},
        {"median", {empty}, Kind::Num, "none"},
        {"variance", {Value::array({T("a")})}, Kind::Num, "none"},
        {"stdevOf", {I(3)}, Kind::Num, "none"},
        {"percentile", {}, Kind::Num, "none"},
    });
}

// text.of renders as display does, with durations shown in ms. trim removes Unicode White_Space,
// not only ASCII spaces. upper and lower use full case mapping, so a text's length can change: "ß"
// becomes "SS" and "İ" lowers to i plus a combining dot. join renders each item, and a missing
// separator renders as "none" between items. A non-array gives empty text. compare answers -1, 0
// or 1, and a prefix sorts first.
TEST(PureTexts, ConversionJoinCompareAndCase)
{
    const Value parts = Value::array({I(1), N(2.5), T("b"), Value()});
    expectRows({
        {"text.of", {N(2.0)}, Kind::Text, "2"},
        {"text.of", {Value::array({T("a"), Value::duration(5)})}, Kind::Text, "[a, 5ms]"},
        {"text.of", {}, Kind::Text, "none"},
        {"text.trim", {T("\u00a0\t a b \u2003\n")}, Kind::Text, "a b"},
        {"text.trim", {T(" \u200b ")}, Kind::Text, "\u200b"},  // zero-width space is not White_Space
        {"text.upper", {T("straße")}, Kind::Text, "STRASSE"},
        {"text.upper", {T("ǆ ﬁ")}, Kind::Text, "Ǆ FI"},
        {"text.lower", {T("İSTANBUL ΣΑΣ")}, Kind::Text, "i̇stanbul σας"},
        {"text.upper", {I(12)}, Kind::Text, "12"},
        {"text.join", {parts, T(", ")}, Kind::Text, "1, 2.5, b, none"},
        {"text.join", {parts}, Kind::Text, "1none2.5nonebnonenone"},
        {"text.join", {T("abc"), T(",")}, Kind::Text, ""},
        {"text.compare", {T("abc"), T("abc")}, Kind::Int, "0"},
        {"text.compare", {T("ab"), T("abc")}, Kind::Int, "-1"},
        {"text.compare", {T("é"), T("z")}, Kind::Int, "1"},  // bytes compare unsigned
        {"text.compare", {T("b"), T("a")}, Kind::Int, "1"},
    });
}

// The code is read as a number and truncated (8364.9 gives 8364), taken modulo 2^32 and encoded as
// UTF-8. Surrogates, codes above 0x10FFFF and negatives give empty text, while none reads as code
// 0 and true as 1.
TEST(PureTexts, FromCode)
{
    const struct {
        const char* name;
        Value code;
        std::string expected;
    } rows[] = {
        {"A", I(65), "A"},
        {"euro", N(8364.9), "\u20ac"},
        {"highest scalar", I(0x10FFFF), "\U0010FFFF"},
        {"surrogate", I(0xD800), ""},
        {"above range", I(0x110000), ""},
        {"negative", I(-1), ""},
        {"wraps modulo 2^32", I((std::int64_t{1} << 32) + 65), "A"},
        {"none is code 0", Value(), std::string(1, '\0')},
        {"true is code 1", Value::boolean(true), std::string(1, '\1')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Value result = call("text.fromCode", {row.code});
        // ASSERT before textValue(), so a non-text result stops the row instead of being read as
        // text.
        ASSERT_TRUE(result.isText());
        EXPECT_EQ(result.textValue(), row.expected);
    }
}

// parseInt accepts surrounding spaces, one optional sign and decimal digits within the int64
// range, both ends included. A fraction, an underscore, a lone or doubled sign, empty text or
// overflow gives 0, and an int argument passes through. parseNum accepts an exponent, a leading or
// trailing dot and signed infinity words in either case. Overflow gives ±inf and underflow gives
// 0, while hex, a comma, a bare exponent, a lone dot or "nan(1)" give none.
TEST(PureTexts, Parsing)
{
    expectRows({
        {"text.parseInt", {T("12.5")}, Kind::Int, "0"},
        {"text.parseInt", {T(" -42 ")}, Kind::Int, "-42"},
        {"text.parseInt", {T("+7")}, Kind::Int, "7"},
        {"text.parseInt", {T("9223372036854775807")}, Kind::Int, "9223372036854775807"},
        {"text.parseInt", {T("-9223372036854775808")}, Kind::Int, "-9223372036854775808"},
        {"text.parseInt", {T("9223372036854775808")}, Kind::Int, "0"},
        {"text.parseInt", {T("1_000")}, Kind::Int, "0"},
        {"text.parseInt", {T("-")}, Kind::Int, "0"},
        {"text.parseInt", {T("+-1")}, Kind::Int, "0"},
        {"text.parseInt", {T("")}, Kind::Int, "0"},
        {"text.parseInt", {I(5)}, Kind::Int, "5"},
        {"text.parseNum", {T("abc")}, Kind::Num, "none"},
        {"text.parseNum", {T("1e3")}, Kind::Num, "1000"},
        {"text.parseNum", {T("\t-2.5E-1 ")}, Kind::Num, "-0.25"},
        {"text.parseNum", {T(".5")}, Kind::Num, "0.5"},
        {"text.parseNum", {T("5.")}, Kind::Num, "5"},
        {"text.parseNum", {T("+Infinity")}, Kind::Num, "inf"},
        {"text.parseNum", {T("-inf")}, Kind::Num, "-inf"},
        {"text.parseNum", {T("1e999")}, Kind::Num, "inf"},
        {"text.parseNum", {T("-1e999")}, Kind::Num, "-inf"},
        {"text.parseNum", {T("1e-999")}, Kind::Num, "0"},
        {"text.parseNum", {T("0x10")}, Kind::Num, "none"},
        {"text.parseNum", {T("1e")}, Kind::Num, "none"},
        {"text.parseNum", {T(".")}, Kind::Num, "none"},
        {"text.parseNum", {T("1,5")}, Kind::Num, "none"},
        {"text.parseNum", {T("nan(1)")}, Kind::Num, "none"},
    });
    // Checked with isnan, because in the table a NaN result would display the same "none" as a
    // failed parse.
    EXPECT_TRUE(std::isnan(call("text.parseNum", {T("NaN")}).numValue()));
}

// Each "{}" takes the next argument's rendering. Missing arguments render as none and extra ones
// are ignored. A brace counts only when it is directly followed by "}", so "{{}}" gives "{1}", and
// stray braces and "{x}" are kept. Substituted text is not scanned again, and a non-text template
// is just rendered.
TEST(PureTexts, Format)
{
    expectRows({
        {"text.format", {T("{} + {} = {}"), I(1), N(2.0)}, Kind::Text, "1 + 2 = none"},
        {"text.format", {T("{}"), T("{}{}")}, Kind::Text, "{}{}"},
        {"text.format", {T("{{}}"), I(1)}, Kind::Text, "{1}"},
        {"text.format", {T("} {x} {"), I(1)}, Kind::Text, "} {x} {"},
        {"text.format", {T("{}"), I(1), I(2)}, Kind::Text, "1"},
        {"text.format", {T("é{}é"), T("ü")}, Kind::Text, "éüé"},
        {"text.format", {I(5)}, Kind::Text, "5"},
        {"text.format", {}, Kind::Text, "none"},
    });
}

// pct prints a fixed number of decimals followed by "%": 2 by default, 9 capped at 8, negatives as
// 0, true as 1 and text as the default. NaN and -inf print as words, and 1e20 prints in full
// without an exponent. pips appends " pips" to the rendered number, so NaN shows "none pips".
TEST(PureTexts, PercentAndPips)
{
    expectRows({
        {"pct", {N(12.345)}, Kind::Text, "12.35%"},  // the binary value is above ...345
        {"pct", {N(12.345), I(1)}, Kind::Text, "12.3%"},
        {"pct", {I(3), I(0)}, Kind::Text, "3%"},
        {"pct", {N(1.0), I(9)}, Kind::Text, "1.00000000%"},
        {"pct", {N(1.0), I(-3)}, Kind::Text, "1%"},
        {"pct", {N(1.0), Value::boolean(true)}, Kind::Text, "1.0%"},
        {"pct", {N(1.0), T("4")}, Kind::Text, "1.00%"},
        {"pct", {N(0.125), I(2)}, Kind::Text, "0.12%"},  // exact binary tie rounds to even
        {"pct", {N(kNaN)}, Kind::Text, "NaN%"},
        {"pct", {N(-kInf)}, Kind::Text, "-inf%"},
        {"pct", {N(1e20), I(0)}, Kind::Text, "100000000000000000000%"},
        {"pips", {N(12.0)}, Kind::Text, "12 pips"},
        {"pips", {N(0.5)}, Kind::Text, "0.5 pips"},
        {"pips", {N(kNaN)}, Kind::Text, "none pips"},
    });
}

// Results are checked as packed integers with red in the top byte and alpha in the bottom, as
// rgba(255, 0, 0) giving 0xff0000ff shows. Channels truncate and clamp to 0..255 (300 to ff, -5 to
// 00, 12.9 to 0c), and text reads as 0 and true as 1. Alpha is a fraction scaled by 255: 0.5 gives
// 0x7f. A missing or text alpha is opaque, alpha above 1 clamps, and false, negative or NaN alpha
// gives 0.
TEST(PureColours, NamedAndRgba)
{
    const struct {
        const char* name;
        std::vector<Value> args;
        std::uint32_t rgba;
    } rows[] = {
        {"red", {}, 0xff3b30ff},
        {"gray", {}, 0x8e8e93ff},
        {"grey", {}, 0x8e8e93ff},
        {"buyColor", {}, 0x1a7f37ff},
        {"transparent", {}, 0x00000000},
        {"rgba", {I(255), I(0), I(0)}, 0xff0000ff},
        {"rgba", {I(300), I(-5), I(128), N(0.5)}, 0xff00807f},
        {"rgba", {I(1), I(2), I(3), Value::boolean(false)}, 0x01020300},
        {"rgba", {I(1), I(2), I(3), I(1)}, 0x010203ff},
        {"rgba", {I(1), I(2), I(3), I(2)}, 0x010203ff},
        {"rgba", {I(1), I(2), I(3), N(-1)}, 0x01020300},
        {"rgba", {I(1), I(2), I(3), N(kNaN)}, 0x01020300},
        {"rgba", {I(1), I(2), I(3), T("0")}, 0x010203ff},
        {"rgba", {N(12.9), T("x"), Value::boolean(true)}, 0x0c0001ff},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name + std::string(" ") + Value::array(row.args).display());
        const Value result = call(row.name, row.args);
        ASSERT_TRUE(result.isColor());
        EXPECT_EQ(result.colorValue(), row.rgba);
    }
}

// The numeric constants are compared exactly against double literals, and INT_MAX and INT_MIN
// against the int64 limits. status.failed renders its reason after "failed: ", showing "none" when
// the reason is missing.
TEST(PureConstants, ValuesStatusesAndNames)
{
    EXPECT_EQ(call("PI", {}).numValue(), 3.141592653589793);
    EXPECT_EQ(call("E", {}).numValue(), 2.718281828459045);
    EXPECT_EQ(call("EPSILON", {}).numValue(), 2.220446049250313e-16);
    EXPECT_EQ(call("INF", {}).numValue(), kInf);
    EXPECT_EQ(call("INT_MAX", {}).intValue(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(call("INT_MIN", {}).intValue(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(call("status.ok", {}).display(), "ok");
    EXPECT_EQ(call("status.failed", {T("no quote")}).display(), "failed: no quote");
    EXPECT_EQ(call("status.failed", {}).display(), "failed: none");

    // Each of these names answers with its own name as text.
    for (const char* name : {"M15", "W1", "MN1", "stepline", "dashDot", "bottomRight", "separate"}) {
        SCOPED_TRACE(name);
        const Value result = call(name, {});
        ASSERT_TRUE(result.isText());
        EXPECT_EQ(result.textValue(), name);
    }
}

// Lookup is exact and case-sensitive: near misses, prefixes, the empty name and a host method name
// are refused by both pure_call and find_pure. find_pure("round") shows that the same lookup does
// find a real built-in.
TEST(PureCall, RefusesOtherNames)
{
    for (const char* name : {"W2", "Abs", "ABS", "text", "text.", "text.upperx", "sma", "", "roun", "array#push"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(pure_call(name, {}).has_value());
        EXPECT_EQ(find_pure(name), nullptr);
    }
    EXPECT_NE(find_pure("round"), nullptr);
}

}  // namespace
}  // namespace vesk::vm
