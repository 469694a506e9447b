#pragma once

#include <cstdint>
#include <string_view>

namespace vesk::format {

// How an instruction reads its two encoded u32 operands.
enum class Operand : uint8_t {
    None,      // no operand
    Const,     // A: constant index, 32 bits
    U16,       // A: slot, global, capture, function, host or count, low 16 bits
    U8,        // A: argument count, low 8 bits
    Offset,    // A: jump offset in instructions, signed 32 bits, after the jump
    Host,      // A: host-function index, low 16 bits; B: argument count, low 8 bits
    Flag,      // A: 1 when not 0
};

// The instruction set, in file order: file opcode N is row N (from 1), operation N - 1.
// Everything that lists opcodes (enum, names, the image reader's range check, and later
// the disassembler, verifier and dispatch table) expands from this one list.
#define VESK_OPCODES(OP)           \
    OP(PushConst, Const)           \
    OP(PushTrue, None)             \
    OP(PushFalse, None)            \
    OP(PushNone, None)             \
    OP(LoadLocal, U16)             \
    OP(StoreLocal, U16)            \
    OP(LoadGlobal, U16)            \
    OP(StoreGlobal, U16)           \
    OP(LoadUpvalue, U16)           \
    OP(GetMember, Const)           \
    OP(SetMember, Const)           \
    OP(GetIndex, None)             \
    OP(SetIndex, None)             \
    OP(Call, U8)                   \
    OP(CallHost, Host)             \
    OP(MakeClosure, U16)           \
    OP(Add, None)                  \
    OP(Sub, None)                  \
    OP(Mul, None)                  \
    OP(Div, None)                  \
    OP(Mod, None)                  \
    OP(Pow, None)                  \
    OP(Neg, None)                  \
    OP(Not, None)                  \
    OP(Eq, None)                   \
    OP(Ne, None)                   \
    OP(Lt, None)                   \
    OP(Le, None)                   \
    OP(Gt, None)                   \
    OP(Ge, None)                   \
    OP(Coalesce, None)             \
    OP(Jump, Offset)               \
    OP(JumpIfFalse, Offset)        \
    OP(JumpIfTrue, Offset)         \
    OP(JumpIfFalseKeep, Offset)    \
    OP(JumpIfTrueKeep, Offset)     \
    OP(Pop, None)                  \
    OP(Dup, None)                  \
    OP(MakeArray, U16)             \
    OP(MakeMap, U16)               \
    OP(MakeRecord, U16)            \
    OP(MakeRange, Flag)            \
    OP(IterStart, None)            \
    OP(IterNext, Offset)           \
    OP(PushName, Const)            \
    OP(Throw, None)                \
    OP(TryBegin, Offset)           \
    OP(TryEnd, None)               \
    OP(Return, None)               \
    OP(ReturnNone, None)           \
    OP(Halt, None)

// The operation number: the file opcode minus one.
enum class Opcode : uint8_t {
#define VESK_OPCODE_ENUM(name, operand) name,
    VESK_OPCODES(VESK_OPCODE_ENUM)
#undef VESK_OPCODE_ENUM
};

inline constexpr uint8_t kOpcodeCount = 0
#define VESK_OPCODE_COUNT(name, operand) +1
    VESK_OPCODES(VESK_OPCODE_COUNT)
#undef VESK_OPCODE_COUNT
    ;

static_assert(kOpcodeCount == 51, "file opcodes run from 1 to 51");

inline constexpr std::string_view kOpcodeNames[kOpcodeCount] = {
#define VESK_OPCODE_NAME(name, operand) #name,
    VESK_OPCODES(VESK_OPCODE_NAME)
#undef VESK_OPCODE_NAME
};

inline constexpr Operand kOpcodeOperands[kOpcodeCount] = {
#define VESK_OPCODE_OPERAND(name, operand) Operand::operand,
    VESK_OPCODES(VESK_OPCODE_OPERAND)
#undef VESK_OPCODE_OPERAND
};

inline constexpr std::string_view opcodeName(Opcode op) { return kOpcodeNames[static_cast<uint8_t>(op)]; }
inline constexpr Operand opcodeOperand(Opcode op) { return kOpcodeOperands[static_cast<uint8_t>(op)]; }

}  // namespace vesk::format
