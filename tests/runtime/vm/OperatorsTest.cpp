/*
 * Checks the VM's operator layer: binary() across pairs of value kinds, negate() and
 * logical_not(), and the lenient argument readers integer, number, text, numbers, render and
 * as_series. Most tests feed Values built with the I, N and T helpers and compare the result's
 * Kind and display() text, or the error of a failed Result. Series operands are checked another
 * way. Instead of computing a value, the operators must return a new series node that holds the
 * operator code and points at the operand series itself, with any plain operand wrapped as a
 * constant node.
 */
#include "runtime/vm/Operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk::vm {
namespace {

// A quiet NaN shows that every comparison with it is false, and that the readers turn it into 0 or
// NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The int64 bounds show that int addition, subtraction, multiplication and division clamp to this
// range rather than wrap, while negation wraps.
constexpr std::int64_t kIntMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int64_t>::min();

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

// Each row checks the Kind as well as the text, because display hides it: N(2.0) + I(3) and I(2) +
// I(3) both show "5", but only the second is Int. Division or remainder by any zero, including
// -0.0 and 0 / 0, gives none rather than an error. The "through doubles" row shows 2^53 + 1 plus 0
// coming back as 9007199254740992. The int sum is formed in double precision, so odd values above
// 2^53 lose their last bit.
TEST(BinaryOperator, KindMatrix)
{
    // A one-field record named P, used to show that text plus a record renders as "P(a: 1)".
    ValueMap fields;
    fields.emplace("a", I(1));
    const Value point = Value::record(makeRef<Record>("P", fields));
    const struct {
        const char* name;
        BinaryOp op;
        Value left;
        Value right;
        Kind kind;
        const char* display;
    } rows[] = {
        {"int div truncates", BinaryOp::Div, I(7), I(2), Kind::Int, "3"},
        {"negative int div truncates toward zero", BinaryOp::Div, I(-7), I(2), Kind::Int, "-3"},
        {"num div", BinaryOp::Div, N(7.0), I(2), Kind::Num, "3.5"},
        {"int rem follows dividend", BinaryOp::Rem, I(7), I(-2), Kind::Int, "1"},
        {"negative int rem", BinaryOp::Rem, I(-7), I(2), Kind::Int, "-1"},
        {"num rem", BinaryOp::Rem, N(5.5), I(2), Kind::Num, "1.5"},
        {"div by int zero", BinaryOp::Div, I(1), I(0), Kind::None, "none"},
        {"div by num zero", BinaryOp::Div, I(1), N(0.0), Kind::None, "none"},
        {"div by negative zero", BinaryOp::Div, I(1), N(-0.0), Kind::None, "none"},
        {"zero by zero", BinaryOp::Div, I(0), I(0), Kind::None, "none"},
        {"rem by zero", BinaryOp::Rem, I(1), I(0), Kind::None, "none"},
        {"power is a num", BinaryOp::Pow, I(2), I(3), Kind::Num, "8"},
        {"int sum", BinaryOp::Add, I(2), I(3), Kind::Int, "5"},
        {"whole num sum stays num", BinaryOp::Add, N(2.0), I(3), Kind::Num, "5"},
        {"int product", BinaryOp::Mul, I(-4), I(3), Kind::Int, "-12"},
        {"largest plus one saturates", BinaryOp::Add, I(kIntMax), I(1), Kind::Int, "9223372036854775807"},
        {"smallest minus one saturates", BinaryOp::Sub, I(kIntMin), I(1), Kind::Int, "-9223372036854775808"},
        {"smallest over minus one saturates", BinaryOp::Div, I(kIntMin), I(-1), Kind::Int, "9223372036854775807"},
        {"huge product saturates", BinaryOp::Mul, I(kIntMax), I(kIntMax), Kind::Int, "9223372036854775807"},
        {"int sums go through doubles", BinaryOp::Add, I((std::int64_t{1} << 53) + 1), I(0), Kind::Int,
         "9007199254740992"},
        {"bool is never int", BinaryOp::Add, Value::boolean(true), Value::boolean(true), Kind::Num, "2"},
        {"true plus one", BinaryOp::Add, Value::boolean(true), I(1), Kind::Num, "2"},
        {"time plus int is num", BinaryOp::Add, Value::time(1000), I(5), Kind::Num, "1005"},
        {"time minus time is num", BinaryOp::Sub, Value::time(1000), Value::time(400), Kind::Num, "600"},
        {"duration times int", BinaryOp::Mul, Value::duration(2.5), I(2), Kind::Num, "5"},
        {"text plus int", BinaryOp::Add, T("a"), I(1), Kind::Text, "a1"},
        {"int plus text", BinaryOp::Add, I(1), T("a"), Kind::Text, "1a"},
        {"text plus none", BinaryOp::Add, T("a"), Value(), Kind::Text, "anone"},
        {"text plus fraction", BinaryOp::Add, T("a"), N(1.5), Kind::Text, "a1.5"},
        {"text plus whole num", BinaryOp::Add, T("a"), N(2.0), Kind::Text, "a2"},
        {"text plus array", BinaryOp::Add, T("a"), Value::array({I(1), T("b")}), Kind::Text, "a[1, b]"},
        {"text plus record", BinaryOp::Add, T(""), point, Kind::Text, "P(a: 1)"},
        {"none equals none", BinaryOp::Eq, Value(), Value(), Kind::Bool, "true"},
        {"none is not 0", BinaryOp::Eq, Value(), I(0), Kind::Bool, "false"},
        {"1 equals 1.0", BinaryOp::Eq, I(1), N(1.0), Kind::Bool, "true"},
        {"text not equal int", BinaryOp::Ne, T("1"), I(1), Kind::Bool, "true"},
        {"NaN equal NaN", BinaryOp::Eq, N(kNaN), N(kNaN), Kind::Bool, "false"},
        {"NaN less than 1", BinaryOp::Lt, N(kNaN), I(1), Kind::Bool, "false"},
        {"NaN at least 1", BinaryOp::Ge, N(kNaN), I(1), Kind::Bool, "false"},
        {"less or equal", BinaryOp::Le, I(2), N(2.0), Kind::Bool, "true"},
        {"greater", BinaryOp::Gt, Value::time(5), Value::duration(4.5), Kind::Bool, "true"},
    };
    // ASSERT stops a row before value() is read from a failed Result, and streams the error so the
    // broken row explains itself.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<Value> result = binary(row.op, row.left, row.right);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result.value().kind(), row.kind);
        EXPECT_EQ(result.value().display(), row.display);
    }
}

// When neither operand is a series, a pair of operands that are not both numeric makes binary
// fail, except when Add has a text operand. The message names the left kind, then the right. Text
// minus text and text less-than text both fail, so texts can be joined but not ordered. A native
// value is reported as "function".
TEST(BinaryOperator, NonNumericOperandsCannotBeCombined)
{
    const struct {
        BinaryOp op;
        Value left;
        Value right;
        const char* message;
    } rows[] = {
        {BinaryOp::Sub, T("a"), T("b"), "Cannot combine text and text"},
        {BinaryOp::Lt, T("a"), T("b"), "Cannot combine text and text"},
        {BinaryOp::Add, Value(), I(1), "Cannot combine none and int"},
        {BinaryOp::Sub, T("a"), I(1), "Cannot combine text and int"},
        {BinaryOp::Mul, Value::color(1), N(2), "Cannot combine color and num"},
        {BinaryOp::Add, Value::native(0), Value::range(0, 1, false), "Cannot combine function and range"},
        {BinaryOp::Div, Value::status(true), Value::map(ValueMap{}), "Cannot combine status and map"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const Result<Value> result = binary(row.op, row.left, row.right);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), row.message);
    }
}

// The loop casts every integer from 0 through Ge to a BinaryOp, so it covers only the codes up to
// Ge. For each code, a series on the left and int 1 on the right must give a BinaryNode with that
// code.
TEST(BinaryOperator, SeriesOperandsBuildNodes)
{
    const Value close = Value::series(Series::source(SeriesKind::Close));
    for (std::uint8_t code = 0; code <= static_cast<std::uint8_t>(BinaryOp::Ge); ++code) {
        SCOPED_TRACE(int(code));
        const Result<Value> result = binary(static_cast<BinaryOp>(code), close, I(1));
        ASSERT_TRUE(result.ok());
        ASSERT_TRUE(result.value().isSeries());
        const auto* node = std::get_if<BinaryNode>(&result.value().seriesValue().node());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(static_cast<std::uint8_t>(node->op), code);
        EXPECT_EQ(node->left.get(), &close.seriesValue());  // shared, not copied
        // The int operand 1 becomes a ConstantNode holding 1.0 in the right slot.
        const auto* constant = std::get_if<ConstantNode>(&node->right->node());
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(constant->value, 1.0);
    }

    // Unlike text against a plain number, text against a series does not fail: it becomes a NaN
    // constant node.
    const Result<Value> withText = binary(BinaryOp::Add, close, T("x"));
    ASSERT_TRUE(withText.ok());
    const auto& node = std::get<BinaryNode>(withText.value().seriesValue().node());
    EXPECT_TRUE(std::isnan(std::get<ConstantNode>(node.right->node()).value));

    // With the plain value on the left, operand order is kept: true becomes constant 1.0 on the
    // left and the series stays on the right.
    const Result<Value> leftNumber = binary(BinaryOp::Sub, Value::boolean(true), close);
    ASSERT_TRUE(leftNumber.ok());
    const auto& leftNode = std::get<BinaryNode>(leftNumber.value().seriesValue().node());
    EXPECT_EQ(std::get<ConstantNode>(leftNode.left->node()).value, 1.0);
    EXPECT_EQ(leftNode.right.get(), &close.seriesValue());
}

// negate() never fails. An int is negated in place, and kIntMin wraps to itself rather than
// saturating as binary does. Booleans, durations and times come back as Num, and text or none give
// a Num that displays none.
TEST(UnaryOperators, NegateAndNot)
{
    const struct {
        const char* name;
        Value operand;
        Kind kind;
        const char* display;
    } negations[] = {
        {"int", I(5), Kind::Int, "-5"},
        {"smallest int wraps", I(kIntMin), Kind::Int, "-9223372036854775808"},
        {"true", Value::boolean(true), Kind::Num, "-1"},
        {"false", Value::boolean(false), Kind::Num, "0"},
        {"num", N(2.5), Kind::Num, "-2.5"},
        {"duration gives num", Value::duration(3), Kind::Num, "-3"},
        {"time gives num", Value::time(7), Kind::Num, "-7"},
        {"text", T("a"), Kind::Num, "none"},
        {"none", Value(), Kind::Num, "none"},
    };
    for (const auto& row : negations) {
        SCOPED_TRACE(row.name);
        const Value result = negate(row.operand);
        EXPECT_EQ(result.kind(), row.kind);
        EXPECT_EQ(result.display(), row.display);
    }
    // Negating false gives -0.0, which displays as "0", so the sign bit is checked directly.
    EXPECT_TRUE(std::signbit(negate(Value::boolean(false)).numValue()));

    // logical_not follows truthiness: empty text is falsy, time(0) is truthy although it is zero,
    // and a failed status is falsy.
    EXPECT_TRUE(logical_not(T("")).boolValue());
    EXPECT_FALSE(logical_not(Value::time(0)).boolValue());
    EXPECT_TRUE(logical_not(Value::status(false, "x")).boolValue());

    const Value close = Value::series(Series::source(SeriesKind::Close));
    // Both unary operators on a series return a UnaryNode whose operand is the very same series
    // object, with SeriesOp Neg or Not.
    for (const auto& [result, op] : {std::pair{negate(close), SeriesOp::Neg}, std::pair{logical_not(close), SeriesOp::Not}}) {
        ASSERT_TRUE(result.isSeries());
        const auto& node = std::get<UnaryNode>(result.seriesValue().node());
        EXPECT_EQ(node.op, op);
        EXPECT_EQ(node.operand.get(), &close.seriesValue());
    }
}

// integer() truncates toward zero (3.9 gives 3, -3.9 gives -3), reads NaN and text as 0, clamps
// 1e300 to kIntMax, reads true as 1 and gives 0 for an index past the end. number() gives NaN for
// text and for a missing index. text() renders any value, and gives "none" when the index is
// missing.
TEST(ArgumentReaders, ReadLeniently)
{
    const std::vector<Value> args = {N(3.9), N(-3.9), N(kNaN), N(1e300), T("5"), Value::boolean(true), Value::time(-2)};
    EXPECT_EQ(integer(args, 0), 3);
    EXPECT_EQ(integer(args, 1), -3);
    EXPECT_EQ(integer(args, 2), 0);
    EXPECT_EQ(integer(args, 3), kIntMax);
    EXPECT_EQ(integer(args, 4), 0);
    EXPECT_EQ(integer(args, 5), 1);
    EXPECT_EQ(integer(args, 99), 0);
    EXPECT_TRUE(std::isnan(number(args, 4)));
    EXPECT_TRUE(std::isnan(number(args, 99)));
    EXPECT_EQ(number(args, 6), -2.0);
    EXPECT_EQ(text(args, 4), "5");
    EXPECT_EQ(text(args, 0), "3.9");
    EXPECT_EQ(text(args, 99), "none");
    EXPECT_EQ(render(N(2.0)), "2");
    EXPECT_EQ(render(Value::array({T("a")})), "[a]");

    // numbers(args, 4) reads from index 4 to the end: "5", true and time(-2) give NaN, 1 and -2. A
    // start at or past the size gives an empty vector rather than failing.
    const std::vector<double> tail = numbers(args, 4);
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_TRUE(std::isnan(tail[0]));
    EXPECT_EQ(tail[1], 1.0);
    EXPECT_EQ(tail[2], -2.0);
    EXPECT_TRUE(numbers(args, 7).empty());
    EXPECT_TRUE(numbers(args, 100).empty());

    // as_series hands back an existing series object unchanged and wraps any other value as a
    // constant: duration 2.5 as 2.5, text as NaN.
    const Value series = Value::series(Series::constant(4.0));
    EXPECT_EQ(as_series(series).get(), &series.seriesValue());
    EXPECT_EQ(std::get<ConstantNode>(as_series(Value::duration(2.5))->node()).value, 2.5);
    EXPECT_TRUE(std::isnan(std::get<ConstantNode>(as_series(T("1"))->node()).value));
}

}  // namespace
}  // namespace vesk::vm
