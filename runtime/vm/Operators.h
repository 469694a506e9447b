#pragma once

#include "runtime/json/Result.h"
#include "runtime/vm/OperatorList.h"
#include "runtime/vm/Value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::vm {

// The twelve two-operand operators, codes 0 to 11 in the order of their list. An
// operator with a series operand makes the series node of the same code (SeriesOp).
enum class BinaryOp : std::uint8_t {
#define VESK_BINARY_OP_ENUM(instruction, name) name,
    VESK_BINARY_OPERATORS(VESK_BINARY_OP_ENUM)
#undef VESK_BINARY_OP_ENUM
};

// The operator an operator instruction performs.
inline constexpr BinaryOp binaryOpOf(bytecode::Opcode op) { return static_cast<BinaryOp>(operatorCodeOf(op)); }

#define VESK_BINARY_OP_SAME_CODE(instruction, name)                                            \
    static_assert(static_cast<std::uint8_t>(BinaryOp::name) == static_cast<std::uint8_t>(SeriesOp::name) \
                  && binaryOpOf(bytecode::Opcode::instruction) == BinaryOp::name);
VESK_BINARY_OPERATORS(VESK_BINARY_OP_SAME_CODE)
#undef VESK_BINARY_OP_SAME_CODE

using Args = std::span<const Value>;
using json::Failure;
using json::Result;

// Fails only with "Cannot combine {} and {}" or "That operation does not work on a
// series"; the interpreter turns the text into a runtime error. Division and
// remainder by zero give none, not an error.
Result<Value> binary(BinaryOp op, const Value& left, const Value& right);
Value negate(const Value& value);
Value logical_not(const Value& value);

// The numeric view of one value: bool 1 or 0, int and time converted, num and
// duration as they are, every other kind NaN (number) or 0 (integer, saturating).
double number_of(const Value& value);
std::int64_t integer_of(const Value& value);

// Lenient positional argument readers of the built-ins; a missing argument reads as none.
const Value& argument(Args args, std::size_t index);
double number(Args args, std::size_t index);
std::int64_t integer(Args args, std::size_t index);
std::string text(Args args, std::size_t index);
// The same without copying a text value's bytes: a view of them, or of the display text
// built for any other value. Valid while the arguments are.
class TextArgument {
public:
    TextArgument(Args args, std::size_t index);
    std::string_view view() const { return m_text ? std::string_view(m_text->str()) : std::string_view(m_display); }
    operator std::string_view() const { return view(); }

private:
    const Text* m_text = nullptr;
    std::string m_display;
};
std::string render(const Value& value);
// Appends the items' texts (a text as it stands, anything else by its display) with the
// separator between them, within the run's text budget: false when cut short by it.
bool join_texts(std::string& out, Args items, std::string_view separator);
std::vector<double> numbers(Args args, std::size_t start);
// A series gives itself (shared); a numeric value a constant node; anything else a NaN constant.
Ref<Series> as_series(const Value& value);

}  // namespace vesk::vm
