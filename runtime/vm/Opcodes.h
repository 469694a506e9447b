#pragma once

#include <cstdint>
#include <string_view>

namespace vesk::vm::bytecode {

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

// Stack effect of one instruction: values popped and pushed. kVar marks a count read
// from the operand (Call pops A + 1, CallHost pops B, MakeArray pops A, MakeMap and
// MakeRecord pop 2A).
inline constexpr int8_t kVar = -1;

// The instruction set, in file order: file opcode N is row N (from 1), operation N - 1.
// Everything that lists opcodes (enum, names, the image reader's range check, the
// verifier and the dispatch) expands from this one list: name, operand, pops, pushes.
#define VESK_OPCODES(OP)                       \
    OP(PushConst, Const, 0, 1)                 \
    OP(PushTrue, None, 0, 1)                   \
    OP(PushFalse, None, 0, 1)                  \
    OP(PushNone, None, 0, 1)                   \
    OP(LoadLocal, U16, 0, 1)                   \
    OP(StoreLocal, U16, 0, 0)                  \
    OP(LoadGlobal, U16, 0, 1)                  \
    OP(StoreGlobal, U16, 0, 0)                 \
    OP(LoadUpvalue, U16, 0, 1)                 \
    OP(GetMember, Const, 1, 1)                 \
    OP(SetMember, Const, 2, 1)                 \
    OP(GetIndex, None, 2, 1)                   \
    OP(SetIndex, None, 3, 1)                   \
    OP(Call, U8, kVar, 1)                      \
    OP(CallHost, Host, kVar, 1)                \
    OP(MakeClosure, U16, 0, 1)                 \
    OP(Add, None, 2, 1)                        \
    OP(Sub, None, 2, 1)                        \
    OP(Mul, None, 2, 1)                        \
    OP(Div, None, 2, 1)                        \
    OP(Mod, None, 2, 1)                        \
    OP(Pow, None, 2, 1)                        \
    OP(Neg, None, 1, 1)                        \
    OP(Not, None, 1, 1)                        \
    OP(Eq, None, 2, 1)                         \
    OP(Ne, None, 2, 1)                         \
    OP(Lt, None, 2, 1)                         \
    OP(Le, None, 2, 1)                         \
    OP(Gt, None, 2, 1)                         \
    OP(Ge, None, 2, 1)                         \
    OP(Coalesce, None, 2, 1)                   \
    OP(Jump, Offset, 0, 0)                     \
    OP(JumpIfFalse, Offset, 1, 0)              \
    OP(JumpIfTrue, Offset, 1, 0)               \
    OP(JumpIfFalseKeep, Offset, 0, 0)          \
    OP(JumpIfTrueKeep, Offset, 0, 0)           \
    OP(Pop, None, 1, 0)                        \
    OP(Dup, None, 0, 1)                        \
    OP(MakeArray, U16, kVar, 1)                \
    OP(MakeMap, U16, kVar, 1)                  \
    OP(MakeRecord, U16, kVar, 1)               \
    OP(MakeRange, Flag, 2, 1)                  \
    OP(IterStart, None, 1, 1)                  \
    OP(IterNext, Offset, 0, kVar)              \
    OP(PushName, Const, 0, 1)                  \
    OP(Throw, None, 1, 0)                      \
    OP(TryBegin, Offset, 0, 0)                 \
    OP(TryEnd, None, 0, 0)                     \
    OP(Return, None, 1, 0)                     \
    OP(ReturnNone, None, 0, 0)                 \
    OP(Halt, None, 0, 0)

// The operation number: the file opcode minus one.
enum class Opcode : uint8_t {
#define VESK_OPCODE_ENUM(name, operand, pops, pushes) name,
    VESK_OPCODES(VESK_OPCODE_ENUM)
#undef VESK_OPCODE_ENUM
};

inline constexpr uint8_t kOpcodeCount = 0
#define VESK_OPCODE_COUNT(name, operand, pops, pushes) +1
    VESK_OPCODES(VESK_OPCODE_COUNT)
#undef VESK_OPCODE_COUNT
    ;

static_assert(kOpcodeCount == 51, "file opcodes run from 1 to 51");

inline constexpr std::string_view kOpcodeNames[kOpcodeCount] = {
#define VESK_OPCODE_NAME(name, operand, pops, pushes) #name,
    VESK_OPCODES(VESK_OPCODE_NAME)
#undef VESK_OPCODE_NAME
};

inline constexpr Operand kOpcodeOperands[kOpcodeCount] = {
#define VESK_OPCODE_OPERAND(name, operand, pops, pushes) Operand::operand,
    VESK_OPCODES(VESK_OPCODE_OPERAND)
#undef VESK_OPCODE_OPERAND
};

struct StackEffect {
    int8_t pops;
    int8_t pushes;
};

inline constexpr StackEffect kOpcodeEffects[kOpcodeCount] = {
#define VESK_OPCODE_EFFECT(name, operand, pops, pushes) StackEffect{pops, pushes},
    VESK_OPCODES(VESK_OPCODE_EFFECT)
#undef VESK_OPCODE_EFFECT
};

inline constexpr std::string_view opcodeName(Opcode op) { return kOpcodeNames[static_cast<uint8_t>(op)]; }
inline constexpr Operand opcodeOperand(Opcode op) { return kOpcodeOperands[static_cast<uint8_t>(op)]; }
inline constexpr StackEffect opcodeEffect(Opcode op) { return kOpcodeEffects[static_cast<uint8_t>(op)]; }

}  // namespace vesk::vm::bytecode
