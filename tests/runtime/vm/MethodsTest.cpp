/*
 * Drives method_call by name, such as "text#trim", with the receiver first among the arguments,
 * and checks the display text of each result. The tests check which calls are declined (an empty
 * optional), which array methods change their receiver in place, and how long texts change case
 * against ICU given the whole text. They also count clock looks through CountingBudget and check
 * series methods against the host's bar data. The fixture pairs a Vm, built from an image whose
 * one function returns none, with a ChartHost from makeHost.
 */
#include "CountingBudget.h"
#include "VmTestSupport.h"

#include "runtime/vm/Methods.h"
#include "runtime/vm/Unicode.h"

#include <unicode/ucasemap.h>

#include <cmath>
#include <limits>
#include <random>

namespace vesk::vm::test {
namespace {

// Shorthands that keep the row tables to one line each.
Value I(std::int64_t v) { return Value::integer(v); }
Value N(double v) { return Value::number(v); }
Value T(std::string v) { return Value::text(std::move(v)); }
Value A(std::initializer_list<Value> items) { return Value::array(items); }

// One table case: the method name, its arguments with the receiver first, and the display text the
// result must have.
struct Row {
    std::string name;
    std::vector<Value> args;  // receiver first
    std::string expected;     // display text of the result
};

class Methods : public ::testing::Test {
protected:
    Methods() : vm(emptyImage()), host(makeHost()) {}

    static std::shared_ptr<const bytecode::Image> emptyImage()
    {
        Script s;
        s.function({op("ReturnNone")});
        return s.build();
    }

    // An empty optional means the dispatcher declined the name. Otherwise the RuntimeResult
    // carries the value or an error.
    std::optional<RuntimeResult<Value>> call(const std::string& name, const std::vector<Value>& args)
    {
        return method_call(name, args, host, vm);
    }

    // Each row is traced with its name and arguments. A declined call stops this helper at that
    // row, but the calling test goes on.
    void check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name + " " + Value::array(row.args).display());
            auto result = call(row.name, row.args);
            ASSERT_TRUE(result.has_value()) << "declined";
            EXPECT_EQ(valueOf(*result).display(), row.expected);
        }
    }

    Vm vm;
    ChartHost host;
};

TEST_F(Methods, Text)
{
    // Lengths and indexes count characters, not bytes, so "é" and the emoji each have length 1.
    // Negative starts clamp to 0, so slice(-3, 2) is slice(0, 2), giving "ab". Pads repeat the
    // whole pad text and may overshoot: padLeft("7", 6, "ab") gives "ababab7". replaceAll takes
    // matches left to right without overlap, so "aaaaa" becomes "bba". A missing separator reads
    // as "none", so "xnoney" splits into x and y.
    check({
        {"text#len", {T("é")}, "1"},
        {"text#len", {T("😀")}, "1"},
        {"text#len", {I(123)}, "3"},
        {"text#trim", {T(" \u00a0a b\t\n")}, "a b"},
        {"text#trimLeft", {T("  a ")}, "a "},
        {"text#trimRight", {T("  a ")}, "  a"},
        {"text#trimRight", {T("   ")}, ""},
        {"text#upper", {T("straße")}, "STRASSE"},
        {"text#lower", {T("ÀB")}, "àb"},
        {"text#reverse", {T("añb😀")}, "😀bña"},
        {"text#find", {T("éab"), T("a")}, "1"},
        {"text#find", {T("abc"), T("z")}, "-1"},
        {"text#find", {T("abc"), T("")}, "0"},
        {"text#contains", {T("abc"), T("")}, "true"},
        {"text#startsWith", {T("abc"), T("ab")}, "true"},
        {"text#endsWith", {T("abc"), T("b")}, "false"},
        {"text#code", {T("añ"), I(1)}, "241"},
        {"text#code", {T("ab"), I(2)}, "0"},
        {"text#charAt", {T("ab"), I(-1)}, "a"},
        {"text#charAt", {T("ab"), I(2)}, ""},
        {"text#slice", {T("abcdef"), I(2)}, "cdef"},
        {"text#slice", {T("abcdef"), I(-3), I(2)}, "ab"},
        {"text#slice", {T("abcdef"), I(4), I(100)}, "ef"},
        {"text#slice", {T("abcdef"), I(4), I(1)}, ""},
        {"text#split", {T("a,,b"), T(",")}, "[a, , b]"},
        {"text#split", {T(""), T(",")}, "[]" /* one empty text */},
        {"text#split", {T("abc"), T("")}, "[a, b, c]"},
        {"text#split", {T("xnoney")}, "[x, y]"},
        {"text#split", {T("aaaa"), T("aa")}, "[, , ]"},
        {"text#split", {T("é→a→"), T("→")}, "[é, a, ]"},
        {"text#find", {T("aabaabaaab"), T("aaab")}, "6"},
        {"text#find", {T("ééaab"), T("ab")}, "3"},
        {"text#contains", {T("a"), T("ab")}, "false"},
        {"text#replace", {T("abab"), T("b"), T("")}, "aab"},
        {"text#replaceAll", {T("aaaaa"), T("aa"), T("b")}, "bba"},
        {"text#replaceAll", {T("x"), T("y"), T("z")}, "x"},
        {"text#repeat", {T("é"), I(5)}, "ééééé"},
        {"text#padLeft", {T("7"), I(6), T("ab")}, "ababab7"},
        {"text#repeat", {T("ab"), I(3)}, "ababab"},
        {"text#repeat", {T("ab"), I(-1)}, ""},
        {"text#replace", {T("aXbX"), T("X"), T("-")}, "a-bX"},
        {"text#replace", {T("ab"), T(""), T("-")}, "-ab"},
        {"text#replaceAll", {T("aXbX"), T("X"), T("-")}, "a-b-"},
        {"text#replaceAll", {T("ab"), T(""), T("-")}, "-a-b-"},
        {"text#pad", {T("ab"), I(5), T("xy")}, "abxyxy"},
        {"text#padLeft", {T("7"), I(3), T("0")}, "007"},
        {"text#padLeft", {T("7"), I(1), T("0")}, "7"},
        {"text#pad", {T("ab"), I(4)}, "ab  "},
        {"text#pad", {T("ab"), I(4), T("")}, "ab"},
    });
    // The empty text split gives one empty piece.
    auto pieces = call("text#split", {T(""), T(",")});
    // An empty array and an array holding one empty text both display as "[]", so the piece count
    // is checked directly.
    ASSERT_TRUE(pieces && pieces->ok());
    ASSERT_TRUE(pieces->value().isArray());
    EXPECT_EQ(pieces->value().arrayValue().items.size(), 1u);
    // An unknown text method is passed on; an unknown array method gives none.
    EXPECT_FALSE(call("text#nothing", {T("a")}).has_value());
    // Array dispatch answers none, rather than declining, both for an unknown name and for a
    // receiver that is not an array.
    check({{"array#nothing", {A({})}, "none"}, {"array#push", {T("not an array"), I(1)}, "none"}});
}

// Long texts change case a piece at a time; the pieces never part a sigma from the letters
// that decide whether it ends a word.
TEST_F(Methods, LongTextsChangeCaseAsAWhole)
{
    const auto repeated = [](std::string_view unit, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += unit;
        return out;
    };
    // In the Greek rows a capital sigma lowers to the final form only when no letter follows, even
    // across case-ignorable dots.
    const struct {
        const char* method;
        std::string_view unit;
        std::string_view changed;
    } rows[] = {
        {"text#lower", "ΑΣΑ", "ασα"},
        {"text#lower", "ΑΣ ", "ας "},
        {"text#lower", "ΑΣ..Α", "ασ..α"},
        {"text#upper", "ß", "SS"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.unit);
        // 200,000 copies make the text far longer than one piece, so correctness depends on where
        // the pieces are cut.
        const auto result = call(row.method, {T(repeated(row.unit, 200'000))});
        ASSERT_TRUE(result && result->ok());
        EXPECT_TRUE(result->value().textValue() == repeated(row.changed, 200'000));
    }
}

// Texts mapped a piece at a time against ICU given each whole: sigmas whose context runs
// across any number of case-ignorable characters, past where a piece ends, and long runs
// with no place that ends a sigma's context at all.
TEST_F(Methods, LongTextsChangeCaseAsICUChangesTheWhole)
{
    // The empty locale gives the root case mapping as the reference.
    UCaseMap* const root = [] {
        UErrorCode status = U_ZERO_ERROR;
        return ucasemap_open("", 0, &status);
    }();
    ASSERT_NE(root, nullptr);
    using Mapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);
    const auto whole = [&](const std::string& text, Mapping mapping) {
        // The buffer allows three bytes out per byte in, plus slack. If ICU needs more, the status
        // check fails the test.
        std::string out(text.size() * 3 + 16, '\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = mapping(root, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                       static_cast<int32_t>(text.size()), &status);
        EXPECT_TRUE(U_SUCCESS(status));
        // A negative length is clamped so resize never receives a huge size.
        out.resize(static_cast<std::size_t>(std::max(length, 0)));
        return out;
    };
    // Apostrophes are case-ignorable, so a sigma's context reaches across all 100,000 of them.
    const std::string run(100'000, '\'');
    // Words with sigmas, then a stretch where no sigma's look ends (each place in the
    // words sees no end within a piece's length after it).
    std::string wordsThenSigmas;
    while (wordsThenSigmas.size() < 70'000)
        wordsThenSigmas += "ΟΔΥΣΣΕΑΣ ΚΑΙ Η ΣΟΦΙΑ ΤΗΣ ΘΑΛΑΣΣΑΣ ";
    // A tail of 40,000 sigma-apostrophe pairs, so no word boundary ends the look.
    for (int i = 0; i < 40'000; ++i)
        wordsThenSigmas += "Σ'";
    std::vector<std::string> texts = {
        wordsThenSigmas,
        "Α" + run + "Σ" + run + " ",   "Α" + run + "Σ" + run + "Α", run + "Σ" + run, "1" + run + "Σ",
        "ΣΣΣ",                           "ΑΣ\u02B0",                  "ΑΣ\u0345 ",   "ΑΣ\u0307.",
    };
    // Letters, sigmas, case-ignorables (one of them cased), digits and spaces at random.
    const std::string_view alphabet[] = {"Α", "Σ", "a", "'", "\u0345", "\u02B0", "\u0307", "1", " ", "ß", "ΐ"};
    // The fixed seed makes the random texts the same on every run.
    std::mt19937 random(112);
    for (int i = 0; i < 4; ++i) {
        std::string text;
        while (text.size() < 300'000)
            text += alphabet[random() % std::size(alphabet)];
        texts.push_back(std::move(text));
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 16));
        // Each result must match ICU's mapping of the whole text byte for byte, for both
        // directions.
        EXPECT_TRUE(to_lower(text) == whole(text, ucasemap_utf8ToLower));
        EXPECT_TRUE(to_upper(text) == whole(text, ucasemap_utf8ToUpper));
    }
    ucasemap_close(root);
}

// Every other character case-ignorable left the old pieces no place to end: the whole text
// went to ICU in one call, with one look at the clock for all of it.
TEST_F(Methods, ChangingCaseLooksAtTheClockAPieceAtATime)
{
    // Two million letter-and-apostrophe pairs give four million bytes with a case-ignorable in
    // every other place.
    std::string text;
    for (int i = 0; i < 2'000'000; ++i)
        text += "a'";
    for (const auto mapping : {&to_upper, &to_lower}) {
        CountingBudget budget;
        // ASCII changes case without changing length.
        EXPECT_EQ(mapping(text).size(), text.size());
        // The budget must record at least one look per TextBudget::kWorkPerClockLook bytes of
        // text.
        EXPECT_GE(budget.looks, text.size() / TextBudget::kWorkPerClockLook);
    }
}

TEST_F(Methods, Time)
{
    const Value nov = Value::time(1'700'000'000'123);  // 2023-11-14 22:13:20.123, a Tuesday
    // A time of -1 lands on the last millisecond of 1969. A text receiver reads as time 0, so its
    // year is 1970.
    check({
        {"time#year", {nov}, "2023"},      {"time#month", {nov}, "11"},       {"time#day", {nov}, "14"},
        {"time#hour", {nov}, "22"},        {"time#minute", {nov}, "13"},      {"time#second", {nov}, "20"},
        {"time#dayOfWeek", {nov}, "2"},    {"time#dayOfYear", {nov}, "318"},
        {"time#dayOfYear", {Value::time(951'782'400'000)}, "60"},  // 2000-02-29
        {"time#year", {I(-1)}, "1969"},    {"time#month", {I(-1)}, "12"},     {"time#day", {I(-1)}, "31"},
        {"time#hour", {I(-1)}, "23"},      {"time#second", {I(-1)}, "59"},    {"time#dayOfWeek", {I(-1)}, "3"},
        {"time#dayOfYear", {I(-1)}, "365"}, {"time#year", {T("x")}, "1970"},
        // The earliest and latest times an int holds: 16:47:04.192 and 07:12:55.807.
        {"time#hour", {I(INT64_MIN)}, "16"}, {"time#minute", {I(INT64_MIN)}, "47"},
        {"time#second", {I(INT64_MIN)}, "4"}, {"time#hour", {I(INT64_MAX)}, "7"},
        {"time#minute", {I(INT64_MAX)}, "12"}, {"time#second", {I(INT64_MAX)}, "55"},
    });
}

TEST_F(Methods, ArraysChangeInPlaceOrMakeNewArrays)
{
    // A fresh array for each row, because mutating methods change their receiver.
    const auto five = [] { return A({I(1), I(2), I(3), I(4), I(5)}); };
    struct Mutation {
        std::string name;
        std::vector<Value> methodArgs;
        std::string result;
        std::string after;
    };
    // Out-of-range insert indexes clamp, so 99 appends and -5 prepends. push, unshift, insert and
    // remove return the new length. remove with a non-integer count removes one item. resize pads
    // with none. copy, reverse and slice build new arrays and leave the receiver as it was.
    const Mutation rows[] = {
        {"array#push", {T("x")}, "6", "[1, 2, 3, 4, 5, x]"},
        {"array#unshift", {T("x")}, "6", "[x, 1, 2, 3, 4, 5]"},
        {"array#insert", {I(99), T("x")}, "6", "[1, 2, 3, 4, 5, x]"},
        {"array#insert", {I(-5), T("x")}, "6", "[x, 1, 2, 3, 4, 5]"},
        {"array#pop", {}, "5", "[1, 2, 3, 4]"},
        {"array#shift", {}, "1", "[2, 3, 4, 5]"},
        {"array#remove", {I(1), I(2)}, "3", "[1, 4, 5]"},
        {"array#remove", {I(1), I(0)}, "5", "[1, 2, 3, 4, 5]"},
        {"array#remove", {I(1), T("x")}, "4", "[1, 3, 4, 5]"},
        {"array#remove", {I(3), I(99)}, "3", "[1, 2, 3]"},
        {"array#resize", {I(2)}, "2", "[1, 2]"},
        {"array#resize", {I(7)}, "7", "[1, 2, 3, 4, 5, none, none]"},
        {"array#fill", {I(0)}, "none", "[0, 0, 0, 0, 0]"},
        {"array#clear", {}, "none", "[]"},
        {"array#copy", {}, "[1, 2, 3, 4, 5]", "[1, 2, 3, 4, 5]"},
        {"array#reverse", {}, "[5, 4, 3, 2, 1]", "[1, 2, 3, 4, 5]"},
        {"array#slice", {I(1), I(3)}, "[2, 3]", "[1, 2, 3, 4, 5]"},
        {"array#slice", {I(3)}, "[4, 5]", "[1, 2, 3, 4, 5]"},
        {"array#slice", {I(1), T("x")}, "[]", "[1, 2, 3, 4, 5]"},
        {"array#join", {T("-")}, "1-2-3-4-5", "[1, 2, 3, 4, 5]"},
        {"array#indexOf", {N(2.0)}, "1", "[1, 2, 3, 4, 5]"},
        {"array#contains", {I(9)}, "false", "[1, 2, 3, 4, 5]"},
        {"array#len", {}, "5", "[1, 2, 3, 4, 5]"},
    };
    for (const Mutation& row : rows) {
        SCOPED_TRACE(row.name + " " + Value::array(row.methodArgs).display());
        // receiver and the copy in args refer to the same array, so in-place changes show when
        // receiver is displayed afterwards.
        const Value receiver = five();
        std::vector<Value> args = {receiver};
        args.insert(args.end(), row.methodArgs.begin(), row.methodArgs.end());
        auto result = call(row.name, args);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(valueOf(*result).display(), row.result);
        EXPECT_EQ(receiver.display(), row.after);
    }
    // pop and shift on an empty array give none. join with no separator uses "none" between items.
    check({
        {"array#pop", {A({})}, "none"},
        {"array#shift", {A({})}, "none"},
        {"array#join", {A({N(1.5), T("a")})}, "1.5nonea"},
    });
}

TEST_F(Methods, ArrayStatisticsAndSort)
{
    const double nan = std::nan("");
    // Only all-number arrays are sorted, and texts keep their order. sum skips non-numbers but
    // propagates NaN, and is NaN when nothing numeric remains. min of a lone NaN gives +infinity,
    // and max of a lone NaN gives -infinity. Ties in minIndex take the first index. maxIndex is -1
    // when no item is a number.
    check({
        {"array#sort", {A({I(3), I(1), I(2)})}, "[1, 2, 3]"},
        {"array#sort", {A({T("c"), T("a"), T("b")})}, "[c, a, b]"},
        {"array#sum", {A({I(1), T("x"), N(2.5)})}, "3.5"},
        {"array#sum", {A({I(1), N(nan)})}, Value::number(nan).display()},
        {"array#sum", {A({T("x")})}, Value::number(nan).display()},
        {"array#min", {A({T("x")})}, Value::number(nan).display()},
        {"array#min", {A({N(nan)})}, Value::number(std::numeric_limits<double>::infinity()).display()},
        {"array#max", {A({N(nan)})}, Value::number(-std::numeric_limits<double>::infinity()).display()},
        {"array#max", {A({I(1), N(nan), I(7), T("9")})}, "7"},
        {"array#minIndex", {A({T("a"), I(3), I(1), I(1)})}, "2"},
        {"array#maxIndex", {A({N(nan), I(3)})}, "0"},
        {"array#maxIndex", {A({T("a")})}, "-1"},
    });
    // sort returns a new array. The receiver keeps its order.
    const Value receiver = A({I(3), I(1), I(2)});
    (void)call("array#sort", {receiver});
    EXPECT_EQ(receiver.display(), "[3, 1, 2]");
}

TEST_F(Methods, Maps)
{
    // The same map is shared across rows, so each row sees earlier sets. Integer 1 and text "1"
    // name the same key. keys lists keys in sorted order, and values follows that order. delete
    // reports whether the key was present.
    const Value m = Value::map(ValueMap{});
    check({
        {"map#set", {m, I(1), T("one")}, "none"},
        {"map#get", {m, T("1")}, "one"},
        {"map#set", {m, T("b"), I(2)}, "none"},
        {"map#set", {m, T("a"), I(3)}, "none"},
        {"map#keys", {m}, "[1, a, b]"},
        {"map#values", {m}, "[one, 3, 2]"},
        {"map#has", {m, T("a")}, "true"},
        {"map#len", {m}, "3"},
        {"map#delete", {m, T("a")}, "true"},
        {"map#delete", {m, T("a")}, "false"},
        {"map#get", {m, T("zz")}, "none"},
        {"map#clear", {m}, "none"},
        {"map#len", {m}, "0"},
    });
    // Unlike the array methods, map methods decline a receiver that is not a map, and decline
    // unknown names.
    EXPECT_FALSE(call("map#len", {A({})}).has_value());
    EXPECT_FALSE(call("map#nothing", {m}).has_value());
}

TEST_F(Methods, Series)
{
    // The close series is read over makeHost's five bars at the last bar.
    const Value close = Value::series(Series::source(SeriesKind::Close));
    check({
        {"series#last", {close}, "14.5"},
        {"series#previous", {close}, "13.5"},
        {"series#length", {close}, "5"},
        {"series#toArray", {close, I(2)}, "[14.5, 13.5]"},
    });
    // series#sum with length 2 returns a new series whose node is a "sum" IndicatorNode with
    // parameter 2, not a number.
    auto sum = call("series#sum", {close, I(2)});
    ASSERT_TRUE(sum && sum->ok());
    ASSERT_TRUE(sum->value().isSeries());
    const auto* node = std::get_if<IndicatorNode>(&sum->value().seriesValue().node());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name, "sum");
    EXPECT_EQ(node->parameters, std::vector<double>{2});
    EXPECT_FALSE(call("series#last", {I(1)}).has_value());

    // At bar 1 of two bars: toArray(3) gives bars 1 and 0, then NaN; previous at bar 0 is NaN.
    ChartHost two;
    // Truncating every column to two bars moves the current bar to bar 1.
    two.barData = host.barData;
    for (auto* column : {&two.barData.open, &two.barData.high, &two.barData.low, &two.barData.close,
                         &two.barData.volume, &two.barData.spread})
        column->resize(2);
    two.barData.time.resize(2);
    auto toArray = method_call("series#toArray", std::vector<Value>{close, I(3)}, two, vm);
    // Bars 1 and 0 give 11.5 and 10.5. The third slot has no bar, so it is NaN.
    EXPECT_EQ(valueOf(*toArray).display(), A({N(11.5), N(10.5), N(std::nan(""))}).display());
    ChartHost one;
    // With one bar, the current bar is bar 0 and has no previous bar.
    one.barData = two.barData;
    for (auto* column : {&one.barData.open, &one.barData.high, &one.barData.low, &one.barData.close,
                         &one.barData.volume, &one.barData.spread})
        column->resize(1);
    one.barData.time.resize(1);
    auto previous = method_call("series#previous", std::vector<Value>{close}, one, vm);
    EXPECT_TRUE(std::isnan(valueOf(*previous).numValue()));
}

// Reached through the interpreter's host-call dispatch, as a compiled script calls it.
TEST(MethodsThroughBytecode, CallHostDispatchesMethods)
{
    Script s;
    const auto word = s.text("  hi  ");
    // Each callHost takes one argument from the stack, so trim's result feeds upper, and Return
    // yields "HI".
    s.function({op("PushConst", word), callHost("text#trim", 1), callHost("text#upper", 1), op("Return")});
    EXPECT_EQ(valueOf(runScript(s)).display(), "HI");
}

}  // namespace
}  // namespace vesk::vm::test
