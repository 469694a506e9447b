/*
 * Implements the interpreter's value operators and the lenient argument readers that the built-ins
 * share. binary tries its cases in a fixed order. Any series operand builds a series node. Add
 * with a text joins display texts. Eq and Ne use value equality for any kinds. Only after those
 * does it require two numerics and compute with doubles. number_of is the one numeric view behind
 * arithmetic, the argument readers and as_series, and argument gives a shared none for positions
 * past the end, so the readers never fail.
 */
#include "runtime/vm/Operators.h"

#include "runtime/vm/Numbers.h"

#include <array>
#include <cmath>
#include <limits>

namespace vesk::vm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The message is "Cannot combine " followed by the left kind name, " and " and the right kind
// name.
std::string cannotCombine(const Value& left, const Value& right)
{
    std::string message = "Cannot combine ";
    message += left.kindName();
    message += " and ";
    message += right.kindName();
    return message;
}

// Whole results of two int operands stay ints (saturating); everything else is a num.
Value arithmeticResult(double result, bool bothInts)
{
    // An int comes back only when both operands were ints and the double result is whole: 7 - 2
    // gives int 5, while 7 - 2.0 gives num 5.
    if (bothInts && std::trunc(result) == result)
        return Value::integer(saturating_int(result));
    return Value::number(result);
}

Value numeric(BinaryOp op, double a, double b, bool bothInts)
{
    switch (op) {
    case BinaryOp::Add:
        return arithmeticResult(a + b, bothInts);
    case BinaryOp::Sub:
        return arithmeticResult(a - b, bothInts);
    case BinaryOp::Mul:
        return arithmeticResult(a * b, bothInts);
    case BinaryOp::Div:
        // -0.0 equals 0.0, so a negative zero divisor also takes this branch.
        if (b == 0.0)
            return Value();
        // Two ints truncate toward zero: 7 / 2 gives 3 and -7 / 2 gives -3.
        if (bothInts)
            return Value::integer(saturating_int(std::trunc(a / b)));
        return Value::number(a / b);
    case BinaryOp::Rem:
        if (b == 0.0)
            return Value();
        // fmod keeps the dividend's sign: -7 % 2 gives int -1, and 7.5 % 2 gives num 1.5.
        return arithmeticResult(std::fmod(a, b), bothInts);
    case BinaryOp::Pow:
        // The result is always a num, even for two ints: 2 to the power 3 gives num 8.
        return Value::number(std::pow(a, b));
    case BinaryOp::Lt:
        return Value::boolean(a < b);
    case BinaryOp::Le:
        return Value::boolean(a <= b);
    case BinaryOp::Gt:
        return Value::boolean(a > b);
    case BinaryOp::Ge:
        return Value::boolean(a >= b);
    case BinaryOp::Eq:
    case BinaryOp::Ne:
        break;  // decided by value equality before numbers are looked at
    }
    return Value();
}

// A BinaryOp made from a raw code past the twelve listed operators fails here, so it never reaches
// the switch in numeric.
bool isKnown(BinaryOp op)
{
    return static_cast<std::uint8_t>(op) < kBinaryOperatorCount;
}

}  // namespace

Result<Value> binary(BinaryOp op, const Value& left, const Value& right)
{
    // The series check comes first, so even Eq and Ne on a series build a node instead of
    // comparing values.
    if (left.isSeries() || right.isSeries()) {
        if (!isKnown(op))
            return Failure{"That operation does not work on a series"};
        // The cast relies on BinaryOp and SeriesOp sharing codes, which the header asserts;
        // as_series turns the plain side into a constant node.
        return Value::series(
            Series::binary(static_cast<SeriesOp>(op), as_series(left), as_series(right)));
    }
    // Only Add concatenates. Sub with a text operand falls through to the numeric check and fails.
    if (op == BinaryOp::Add && (left.isText() || right.isText())) {
        std::string joined;
        join_texts(joined, std::array{left, right}, "");  // an overrun ends the run
        return Value::text(std::move(joined));
    }
    // Eq and Ne come before the numeric check, so values of any two kinds can be compared without
    // failing.
    if (op == BinaryOp::Eq)
        return Value::boolean(left.equals(right));
    if (op == BinaryOp::Ne)
        return Value::boolean(!left.equals(right));
    if (!left.isNumeric() || !right.isNumeric() || !isKnown(op))
        return Failure{cannotCombine(left, right)};
    return numeric(op, number_of(left), number_of(right), left.isInt() && right.isInt());
}

Value negate(const Value& value)
{
    switch (value.kind()) {
    case Kind::Int:
        // Two's-complement wrap: the smallest int negates to itself.
        return Value::integer(static_cast<std::int64_t>(0u - static_cast<std::uint64_t>(value.intValue())));
    case Kind::Bool:
        // Bools negate as nums: true gives -1.0 and false gives -0.0.
        return Value::number(value.boolValue() ? -1.0 : -0.0);
    case Kind::Num:
    case Kind::Duration:
        return Value::number(-value.numValue());
    case Kind::Time:
        // A time negates its integer count but comes back as a num.
        return Value::number(-static_cast<double>(value.intValue()));
    case Kind::Series:
        return Value::series(Series::unary(SeriesOp::Neg, value.seriesRef()));
    default:
        return Value::number(kNaN);
    }
}

Value logical_not(const Value& value)
{
    if (value.isSeries())
        return Value::series(Series::unary(SeriesOp::Not, value.seriesRef()));
    return Value::boolean(!value.truthy());
}

double number_of(const Value& value)
{
    switch (value.kind()) {
    case Kind::Bool:
        return value.boolValue() ? 1.0 : 0.0;
    case Kind::Int:
    case Kind::Time:
        return static_cast<double>(value.intValue());
    case Kind::Num:
    case Kind::Duration:
        return value.numValue();
    default:
        return kNaN;
    }
}

std::int64_t integer_of(const Value& value)
{
    return value.as_int().value_or(0);
}

const Value& argument(Args args, std::size_t index)
{
    static const Value* const missing = new Value();  // outlives every run, as the tables do
    // An index past the end reads the shared none; for example, number(args, 2) with two arguments
    // gives NaN.
    return index < args.size() ? args[index] : *missing;
}

double number(Args args, std::size_t index)
{
    return number_of(argument(args, index));
}

std::int64_t integer(Args args, std::size_t index)
{
    return integer_of(argument(args, index));
}

std::string text(Args args, std::size_t index)
{
    return argument(args, index).as_text();
}

TextArgument::TextArgument(Args args, std::size_t index)
{
    const Value& value = argument(args, index);
    // A text keeps only a pointer to its stored object, so view() copies nothing; any other kind
    // renders its display once into m_display.
    if (value.isText())
        m_text = &value.textObject();
    else
        m_display = value.display();
}

std::string render(const Value& value)
{
    // A num's display text is its number text, so one rule covers every kind.
    return value.as_text();
}

bool join_texts(std::string& out, Args items, std::string_view separator)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes only before items after the first. On the first failed append the
        // function returns false, and out keeps whatever was written up to that point.
        if (i > 0 && !append_charged(out, separator))
            return false;
        if (!items[i].appendDisplay(out))
            return false;
    }
    return true;
}

std::vector<double> numbers(Args args, std::size_t start)
{
    std::vector<double> result;
    for (std::size_t i = start; i < args.size(); ++i)
        result.push_back(number_of(args[i]));
    return result;
}

Ref<Series> as_series(const Value& value)
{
    if (value.isSeries())
        return value.seriesRef();
    return Series::constant(number_of(value));
}

}  // namespace vesk::vm
