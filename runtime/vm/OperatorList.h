#pragma once

// The twelve two-operand operators, listed once. The operator enum (BinaryOp), the
// series node codes (SeriesOp), the interpreter's dispatch and the verifier's checks all
// expand from this list; the instruction set (Opcodes.h) fixes where each one's
// instruction sits in the file format.

#include "runtime/vm/Opcodes.h"

#include <array>
#include <cstdint>

// Instruction name, operator name; the operator codes follow this order from 0.
#define VESK_BINARY_OPERATORS(OP) \
    OP(Add, Add)                  \
    OP(Sub, Sub)                  \
    OP(Mul, Mul)                  \
    OP(Div, Div)                  \
    OP(Mod, Rem)                  \
    OP(Pow, Pow)                  \
    OP(Eq, Eq)                    \
    OP(Ne, Ne)                    \
    OP(Lt, Lt)                    \
    OP(Le, Le)                    \
    OP(Gt, Gt)                    \
    OP(Ge, Ge)

namespace vesk::vm {

inline constexpr std::uint8_t kBinaryOperatorCount = 0
#define VESK_OPERATOR_COUNT(instruction, name) +1
    VESK_BINARY_OPERATORS(VESK_OPERATOR_COUNT)
#undef VESK_OPERATOR_COUNT
    ;

namespace detail {

// For each operation, its operator's code, or kNotAnOperator.
inline constexpr std::uint8_t kNotAnOperator = 0xFF;
inline constexpr std::array<std::uint8_t, bytecode::kOpcodeCount> kOperatorOfOpcode = [] {
    std::array<std::uint8_t, bytecode::kOpcodeCount> table{};
    table.fill(kNotAnOperator);
    std::uint8_t code = 0;
#define VESK_OPERATOR_ROW(instruction, name) table[static_cast<std::uint8_t>(bytecode::Opcode::instruction)] = code++;
    VESK_BINARY_OPERATORS(VESK_OPERATOR_ROW)
#undef VESK_OPERATOR_ROW
    return table;
}();

}  // namespace detail

// Whether the operation is one of the twelve operators; any code past the instruction set
// (the interpreter's own fused and end markers) is not.
inline constexpr bool isBinaryOperator(bytecode::Opcode op)
{
    const auto code = static_cast<std::uint8_t>(op);
    return code < bytecode::kOpcodeCount && detail::kOperatorOfOpcode[code] != detail::kNotAnOperator;
}

// The operator code of an operator instruction (check with isBinaryOperator first).
inline constexpr std::uint8_t operatorCodeOf(bytecode::Opcode op)
{
    return detail::kOperatorOfOpcode[static_cast<std::uint8_t>(op)];
}

}  // namespace vesk::vm
