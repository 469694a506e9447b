/*
 * Tests the interpreter's Value type: shortest positional number text, display text, equality,
 * truthiness, the integer view, sharing through copies, freeing of long chains and series kind
 * names. Most tests are tables whose rows are named with SCOPED_TRACE, so a failure points at its
 * row. Cyclic values are built by pushing an array into itself or through the Ring helper, and
 * each test clears them afterwards, because shared references would otherwise keep the cycle
 * alive. The work and memory of equality are measured with a test::CountingBudget created in the
 * test's scope, whose work() and overrun() readings are checked after the comparison.
 */
#include "runtime/vm/Value.h"

#include "runtime/vm/Numbers.h"

#include "CountingBudget.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace vesk::vm {
namespace {

// Edge inputs shared by the tables: NaN, both infinities and the two int64 limits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int64_t>::min();

// Lets a table row build a record value inline; the name and fields are moved into the new Record.
Value record(std::string name, ValueMap fields)
{
    return Value::record(makeRef<Record>(std::move(name), std::move(fields)));
}

TEST(FormatNumber, WritesShortestPositionalText)
{
    // The rows show that -0.0 loses its sign, that no exponent is ever written and that digits
    // past the shortest round-trip ones become zeros: 2^64 = 18446744073709551616 prints as
    // 18446744073709552000. NaN prints "none", the same text as the none value.
    const struct {
        double input;
        const char* expected;
    } rows[] = {
        {2.0, "2"},
        {2.5, "2.5"},
        {-0.0, "0"},
        {-7.0, "-7"},
        {0.1, "0.1"},
        {1e15, "1000000000000000"},
        {123456789012345.0, "123456789012345"},
        {1.5e-7, "0.00000015"},
        {1e23, "100000000000000000000000"},
        {18446744073709551616.0, "18446744073709552000"},
        {-1234.5678, "-1234.5678"},
        {kNaN, "none"},
        {kInf, "inf"},
        {-kInf, "-inf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(format_number(row.input), row.expected);
    }
    // The smallest subnormal is written in full: "0.", then 323 zeros, then the 5, which is 325
    // characters.
    EXPECT_EQ(format_number(5e-324), "0." + std::string(323, '0') + "5");
    // The largest finite double is about 1.8e308, so it prints as 309 integer digits with no point
    // or sign.
    EXPECT_EQ(format_number(1.7976931348623157e308).size(), 309u);
}

TEST(FormatNumber, ReadsBackExactlyWithoutExponent)
{
    // The fixed seed 7 keeps the sweep repeatable, and bit-casting raw 64-bit words reaches
    // subnormals, huge and tiny magnitudes and both signs.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const double x = std::bit_cast<double>(random());
        // NaN and the infinities are skipped because their texts ("none", "inf") are not numbers
        // to read back.
        if (!std::isfinite(x))
            continue;
        const std::string text = format_number(x);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        double back = 0.0;
        // from_chars has to consume the whole text and return the very same double, so the
        // shortest digits are also exact.
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(result.ec, std::errc()) << text;
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        ASSERT_EQ(back, x) << text;
    }
}

TEST(ValueDisplay, MatchesTheDisplayTable)
{
    // Both maps are filled out of order on purpose: the rows below expect the map as a, b and the
    // record as x before y, which is key order rather than insertion order.
    ValueMap mapEntries;
    mapEntries.emplace("b", Value::integer(2));
    mapEntries.emplace("a", Value::text("x"));
    ValueMap pointFields;
    pointFields.emplace("y", Value::integer(2));
    pointFields.emplace("x", Value::integer(1));

    const struct {
        const char* name;
        Value value;
        const char* expected;
    } rows[] = {
        {"none", Value(), "none"},
        {"true", Value::boolean(true), "true"},
        {"negative int", Value::integer(-7), "-7"},
        {"smallest int", Value::integer(kIntMin), "-9223372036854775808"},
        {"whole num", Value::number(2.0), "2"},
        {"num NaN", Value::number(kNaN), "none"},
        {"text without quotes", Value::text("a b"), "a b"},
        {"time zero", Value::time(0), "0"},
        {"duration", Value::duration(250.0), "250ms"},
        {"fractional duration", Value::duration(0.5), "0.5ms"},
        {"red", Value::color(0xff0000ffu), "#ff0000ff"},
        {"colour zero", Value::color(0), "#00000000"},
        {"series", Value::series(Series::source(SeriesKind::Close)), "<series>"},
        {"nested array", Value::array({Value::integer(1), Value::text("x"), Value::array({})}), "[1, x, []]"},
        {"map in key order", Value::map(mapEntries), "[a: x, b: 2]"},
        {"empty map", Value::map(ValueMap{}), "[]"},
        {"record in field order", record("Point", pointFields), "Point(x: 1, y: 2)"},
        {"empty record", record("Empty", {}), "Empty()"},
        {"native function", Value::native(3), "<function>"},
        {"closure", Value::closure(makeRef<Closure>(std::vector<Value>{}, std::vector<UpvalueDescriptor>{}, 0)),
         "<function>"},
        {"range", Value::range(0, 5, false), "0..5"},
        {"inclusive range", Value::range(0, 5, true), "0..=5"},
        {"ok status", Value::status(true), "ok"},
        {"failed status", Value::status(false, "no quote"), "failed: no quote"},
    };
    // Each row checks display() and as_text() against the same text, so the two agree for every
    // kind in the table.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.display(), row.expected);
        EXPECT_EQ(row.value.as_text(), row.expected);
    }
}

TEST(ValueDisplay, SelfContainingArrayTerminates)
{
    // Pushing the array into itself adds a reference to the same array (see ValueSharing), so it
    // contains itself twice; display cuts each repeat of a container already being printed to
    // "[...]".
    Value array = Value::array({Value::integer(1)});
    array.arrayValue().items.push_back(array);
    array.arrayValue().items.push_back(array);
    EXPECT_EQ(array.display(), "[1, [...], [...]]");
    array.arrayValue().items.clear();  // break the cycle so the test leaks nothing

    // A cycle through a record: the record holds the array and the array holds the record, so the
    // inner repeat is printed as "R(...)".
    Value inner = Value::array({});
    ValueMap fields;
    fields.emplace("items", inner);
    const Value record = Value::record(makeRef<Record>("R", fields));
    inner.arrayValue().items.push_back(record);
    EXPECT_EQ(record.display(), "R(items: [R(...)])");
    // Comparing a cyclic value with itself has to end, and it gives true.
    EXPECT_TRUE(record.equals(record));
    inner.arrayValue().items.clear();
}

TEST(ValueDisplay, ExponentialSharingIsCutAtTheLimit)
{
    // Forty doublings reach the 1,000-character text 2^40 times, about 10^15 bytes if printed in
    // full, so the output is bounded (below 17 × 2^20 bytes here) and marks the cut with a
    // trailing "...".
    Value level = Value::array({Value::text(std::string(1000, 'x'))});
    for (int i = 0; i < 40; ++i)
        level = Value::array({level, level});
    const std::string text = level.display();
    EXPECT_LT(text.size(), std::size_t{17} << 20);
    EXPECT_EQ(text.substr(text.size() - 3), "...");
}

TEST(ValueDisplay, DeepNestingNeitherRecursesWithoutBoundNorCrashes)
{
    // 200,000 nested one-element arrays; the test only requires the "[...]" marker to appear
    // somewhere and equals() on itself to return true without running out of stack.
    Value deep = Value::integer(0);
    for (int i = 0; i < 200000; ++i)
        deep = Value::array({deep});
    const std::string text = deep.display();
    EXPECT_NE(text.find("[...]"), std::string::npos);
    EXPECT_TRUE(deep.equals(deep));
}

TEST(ValueEquality, FollowsTheRules)
{
    ValueMap fields;
    fields.emplace("x", Value::integer(1));
    // The map and the series are single objects used on both sides of their rows, so those rows
    // show that being the same object does not make them equal.
    const Value map = Value::map(ValueMap{});
    const Value series = Value::series(Series::constant(1.0));
    const struct {
        const char* name;
        Value a;
        Value b;
        bool equal;
    } rows[] = {
        {"none equals none", Value(), Value(), true},
        {"none is not false", Value(), Value::boolean(false), false},
        {"true equals 1", Value::boolean(true), Value::integer(1), true},
        {"true equals 1.0", Value::boolean(true), Value::number(1.0), true},
        {"int equals num", Value::integer(1), Value::number(1.0), true},
        {"time equals its int", Value::time(5), Value::integer(5), true},
        {"duration equals num", Value::duration(2.5), Value::number(2.5), true},
        {"2^53+1 equals 2^53", Value::integer((std::int64_t{1} << 53) + 1), Value::integer(std::int64_t{1} << 53), true},
        {"NaN is not NaN", Value::number(kNaN), Value::number(kNaN), false},
        {"text 1 is not int 1", Value::text("1"), Value::integer(1), false},
        {"texts by bytes", Value::text("ab"), Value::text("ab"), true},
        {"different texts", Value::text("ab"), Value::text("abc"), false},
        {"colours", Value::color(7), Value::color(7), true},
        {"colour is not a number", Value::color(1), Value::integer(1), false},
        {"arrays element-wise", Value::array({Value::integer(1), Value::text("a")}),
         Value::array({Value::number(1.0), Value::text("a")}), true},
        {"arrays of different length", Value::array({Value::integer(1)}), Value::array({}), false},
        {"array holding NaN", Value::array({Value::number(kNaN)}), Value::array({Value::number(kNaN)}), false},
        {"map never equal", map, map, false},
        {"records with same name and fields", record("P", fields), record("P", fields), true},
        {"records with different names", record("P", fields), record("Q", fields), false},
        {"record is not a map", record("P", fields), Value::map(fields), false},
        {"ranges never equal", Value::range(0, 5, false), Value::range(0, 5, false), false},
        {"series never equal", series, series, false},
        {"status never equal", Value::status(true), Value::status(true), false},
        {"natives never equal", Value::native(1), Value::native(1), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a.equals(row.b), row.equal);
        // Both directions are checked, so every row also asserts that equals() is symmetric.
        EXPECT_EQ(row.b.equals(row.a), row.equal);
    }
}

TEST(ValueEquality, CyclesAndSharedSubstructureTerminate)
{
    // Two separately built rings [1, self] are equal, while [2, self] differs at its first
    // element; the loop below clears all three to break their cycles.
    Value a = Value::array({Value::integer(1)});
    a.arrayValue().items.push_back(a);
    Value b = Value::array({Value::integer(1)});
    b.arrayValue().items.push_back(b);
    EXPECT_TRUE(a.equals(b));
    Value c = Value::array({Value::integer(2)});
    c.arrayValue().items.push_back(c);
    EXPECT_FALSE(a.equals(c));
    for (Value* v : {&a, &b, &c})
        v->arrayValue().items.clear();

    // Sixty-four doublings give 2^64 paths down to the leaves, so this only finishes if pairs of
    // arrays already compared are not compared again.
    Value left = Value::array({Value::integer(1)});
    Value right = Value::array({Value::integer(1)});
    for (int i = 0; i < 64; ++i) {
        left = Value::array({left, left});
        right = Value::array({right, right});
    }
    EXPECT_TRUE(left.equals(right));
}

// A ring of arrays [value, next], one per value, the last holding the first. It frees
// itself when it goes: the cycle would keep it alive.
class Ring {
public:
    // Every array is made first and linked in a second pass, since an array must exist before
    // another can hold it; (i + 1) % size sends the last to the first, and a single value gives an
    // array holding itself.
    explicit Ring(const std::vector<Value>& values)
    {
        for (const Value& value : values)
            m_arrays.push_back(Value::array({value}));
        for (std::size_t i = 0; i < m_arrays.size(); ++i)
            m_arrays[i].arrayValue().items.push_back(m_arrays[(i + 1) % m_arrays.size()]);
    }
    Ring(std::size_t length, const Value& value) : Ring(std::vector<Value>(length, value)) {}
    ~Ring()
    {
        // Clearing each array's items drops the references that keep the ring alive.
        for (Value& array : m_arrays)
            array.arrayValue().items.clear();
    }
    // The front array; comparing from it walks the whole ring.
    const Value& first() const { return m_arrays.front(); }

private:
    // Holds one reference to every array so the destructor can reach each of them.
    std::vector<Value> m_arrays;
};

// Rings are equal when walking them gives the same values for ever, however long each is.
TEST(ValueEquality, RingsCompareByWhatTheyHoldForEver)
{
    // Worked case: walking {1, 2} gives 1, 2, 1, 2, … and {1, 2, 1} gives 1, 2, 1, 1, 2, …, so
    // they differ at the fourth step, while {1, 2, 1, 2} never differs from {1, 2}.
    const Value one = Value::integer(1), two = Value::integer(2);
    const struct {
        const char* name;
        Ring left, right;
        bool equal;
    } rows[] = {
        {"4,001 and 4,003 ones", Ring(4'001, one), Ring(4'003, one), true},
        {"1, 2 and 1, 2, 1, 2", Ring({one, two}), Ring({one, two, one, two}), true},
        {"1, 2 and 1, 2, 1", Ring({one, two}), Ring({one, two, one}), false},
        {"4,001 ones and 4,003 ones but a two", Ring(4'001, one),
         Ring([&] {
             std::vector<Value> values(4'003, one);
             // The two sits at the last position, so the difference shows only after 4,002 steps
             // along the longer ring.
             values[4'002] = two;
             return values;
         }()),
         false},
        {"a NaN with itself", Ring(3, Value::number(kNaN)), Ring(3, Value::number(kNaN)), false},
        {"a map", Ring(2, Value::map(ValueMap{})), Ring(2, Value::map(ValueMap{})), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.left.first().equals(row.right.first()), row.equal);
        EXPECT_EQ(row.right.first().equals(row.left.first()), row.equal);
    }
    // A ring of NaNs is unequal even to itself, while a ring of ones equals itself.
    const Ring nan(3, Value::number(kNaN));
    EXPECT_FALSE(nan.first().equals(nan.first()));
    const Ring ones(5, one);
    EXPECT_TRUE(ones.first().equals(ones.first()));
}

// Each array and each long text is compared about once, not once per way of reaching it:
// rings of p and q arrays take some p + q steps (p × q pairs otherwise), and a text shared
// by every element of both sides is compared once.
TEST(ValueEquality, TakesWorkLinearInTheValues)
{
    {
        // There are 4,001 × 4,003 ≈ 16 million pairs of arrays, so a work bound of 2^20 rules out
        // visiting each pair.
        const Ring left(4'001, Value::integer(1)), right(4'003, Value::integer(1));
        test::CountingBudget budget;
        EXPECT_TRUE(left.first().equals(right.first()));
        EXPECT_LT(budget.work(), std::size_t{1} << 20);
    }
    const std::string megabyte(std::size_t{1} << 20, 'x');
    // Each side holds 10,000 copies of one text value; comparing every element pair byte by byte
    // would take about 10,000 × 1 MiB ≈ 10^10 units, far past the 4 × 2^20 bound.
    const Value a = Value::array(std::vector<Value>(10'000, Value::text(megabyte)));
    const Value b = Value::array(std::vector<Value>(10'000, Value::text(megabyte)));
    test::CountingBudget budget;
    EXPECT_TRUE(a.equals(b));
    EXPECT_LT(budget.work(), std::size_t{4} << 20);
}

// What the comparison keeps about the pairs it compared counts against the heap: without
// room for it the comparison gives up and the run ends with its memory error.
TEST(ValueEquality, ItsRecordCountsAgainstTheHeap)
{
    const Ring left(4'001, Value::integer(1)), right(4'003, Value::integer(1));
    {
        // A budget of 1 MiB leaves room for the pairs the comparison records, and it ends with no
        // overrun.
        test::CountingBudget budget(std::size_t{1} << 20);
        EXPECT_TRUE(left.first().equals(right.first()));
        EXPECT_EQ(budget.overrun(), TextBudget::Overrun::None);
    }
    // With only 16 KiB the comparison gives up, yields false and reports a memory overrun.
    test::CountingBudget budget(std::size_t{16} << 10);
    EXPECT_FALSE(left.first().equals(right.first()));
    EXPECT_EQ(budget.overrun(), TextBudget::Overrun::Memory);
}

TEST(ValueTruthiness, FollowsTheTable)
{
    // Zeros of the number kinds, NaN, empty text and empty containers are false, while time 0,
    // duration 0, colour 0 and an empty range are true.
    const struct {
        const char* name;
        Value value;
        bool truthy;
    } rows[] = {
        {"none", Value(), false},
        {"false", Value::boolean(false), false},
        {"int 0", Value::integer(0), false},
        {"int -1", Value::integer(-1), true},
        {"num 0.0", Value::number(0.0), false},
        {"num -0.0", Value::number(-0.0), false},
        {"num NaN", Value::number(kNaN), false},
        {"num 0.5", Value::number(0.5), true},
        {"empty text", Value::text(""), false},
        {"text", Value::text("0"), true},
        {"empty array", Value::array({}), false},
        {"array", Value::array({Value()}), true},
        {"empty map", Value::map(ValueMap{}), false},
        {"failed status", Value::status(false, "x"), false},
        {"ok status", Value::status(true), true},
        {"time 0", Value::time(0), true},
        {"duration 0", Value::duration(0.0), true},
        {"colour 0", Value::color(0), true},
        {"series", Value::series(Series::constant(0.0)), true},
        {"record", record("R", {}), true},
        {"native", Value::native(0), true},
        {"empty range", Value::range(0, 0, false), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.truthy(), row.truthy);
    }
}

TEST(ValueIntegerView, TruncatesAndSaturates)
{
    // Numbers truncate toward zero and saturate at the int64 limits: 2^63 is one past the largest
    // int64 and becomes kIntMax, -2^63 is exactly kIntMin, NaN gives 0, and kinds without an
    // integer view (text, none, colour) give nullopt even when the text reads as a number.
    const struct {
        const char* name;
        Value value;
        std::optional<std::int64_t> expected;
    } rows[] = {
        {"3.9", Value::number(3.9), 3},
        {"-3.9", Value::number(-3.9), -3},
        {"1e300", Value::number(1e300), kIntMax},
        {"-1e300", Value::number(-1e300), kIntMin},
        {"2^63", Value::number(9223372036854775808.0), kIntMax},
        {"-2^63", Value::number(-9223372036854775808.0), kIntMin},
        {"NaN", Value::number(kNaN), 0},
        {"infinite duration", Value::duration(kInf), kIntMax},
        {"true", Value::boolean(true), 1},
        {"time", Value::time(-5), -5},
        {"text 5", Value::text("5"), std::nullopt},
        {"none", Value(), std::nullopt},
        {"colour", Value::color(5), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.as_int(), row.expected);
    }
}

TEST(ValueSharing, ArrayChangesAreSeenThroughEveryCopy)
{
    Value original = Value::array({});
    // A copy refers to the same array, so an element pushed through the copy shows through the
    // original and the count is 2.
    Value copy = original;
    copy.arrayValue().items.push_back(Value::integer(1));
    EXPECT_EQ(original.display(), "[1]");
    EXPECT_EQ(original.arrayValue().refCount(), 2u);
    {
        // Moving hands over the copy's reference without adding one; it drops back to 1 only when
        // the moved value leaves its scope.
        Value moved = std::move(copy);
        EXPECT_EQ(original.arrayValue().refCount(), 2u);
    }
    EXPECT_EQ(original.arrayValue().refCount(), 1u);
}

TEST(ValueSharing, LongChainsAreFreedWithoutDeepRecursion)
{
    // Two 300,000-long chains, one of arrays and one of negated series; dropping the last
    // reference to each must free the whole chain, and the test passes if that returns without
    // overflowing the stack.
    Value chain;
    for (int i = 0; i < 300000; ++i)
        chain = Value::array({chain});
    Ref<Series> series = Series::source(SeriesKind::Close);
    for (int i = 0; i < 300000; ++i)
        series = Series::unary(SeriesOp::Neg, series);
    chain = Value();
    series = Ref<Series>();
    SUCCEED();
}

TEST(SeriesKindNames, MatchExactly)
{
    // Names are lowercase and matched exactly, so "Close" and the empty name are refused.
    EXPECT_EQ(series_kind_from_name("ohlc4"), SeriesKind::Ohlc4);
    EXPECT_EQ(series_kind_from_name("open"), SeriesKind::Open);
    EXPECT_EQ(series_kind_from_name("Close"), std::nullopt);
    EXPECT_EQ(series_kind_from_name(""), std::nullopt);
    EXPECT_EQ(series_kind_name(SeriesKind::Hlc3), "hlc3");
    const Ref<Series> close = Series::source(SeriesKind::Close);
    // A source series is a PriceNode of its kind with neither symbol nor timeframe set, and its
    // cache starts out not valid.
    const auto* node = std::get_if<PriceNode>(&close->node());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, SeriesKind::Close);
    EXPECT_FALSE(node->symbol || node->timeframe);
    EXPECT_FALSE(close->cache().valid);
}

}  // namespace
}  // namespace vesk::vm
