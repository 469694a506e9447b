#pragma once

// Decodes an image's functions into the form the interpreter loop runs, checking every
// operand the loop would otherwise have to check on each execution.

#include "runtime/vm/Bytecode.h"
#include "runtime/vm/OperatorList.h"
#include "runtime/vm/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk::vm::interp {

// One pre-decoded instruction (8 bytes). Per operation:
//   PushConst, PushName, GetMember, SetMember  a: constant index, checked
//   LoadLocal … LoadUpvalue, MakeArray/Map/Record  u: the 16-bit operand
//   MakeClosure                                u: function index, checked
//   Call                                       n: argument count
//   CallHost                                   u: host index (checked when called), n: argument count
//   MakeRange                                  n: inclusive flag
//   the twelve operators                       n: the operator's own opcode, which stays
//                                                 when a fused handler replaces op
//   jumps, IterNext, TryBegin                  a: absolute target; past the code when the
//                                                 offset leaves the function (ends it)
//   the first of a fused run reading locals    a: where its own operation leaves a unused,
//   (LoadLocal2, LocalsBinaryStore,               the byte offset from the frame's first
//   LocalsConstBinaryStore, LocalConstBinary,     slot of the deepest slot the run needs
//   StoreLocalPop, BinaryStorePop)                below the stack's top
struct Instr {
    bytecode::Opcode op = bytecode::Opcode::PushNone;
    std::uint8_t n = 0;
    std::uint16_t u = 0;
    std::uint32_t a = 0;
};

static_assert(sizeof(Instr) == 8);

// Longer functions are refused: the value stack's headroom is sized from the longest.
inline constexpr std::size_t kMaxFunctionLength = std::size_t{1} << 20;

// Marks the end of every decoded function, one past its last instruction, so the loop
// needs no bounds check: running into it ends the call with none.
inline constexpr bytecode::Opcode kEndOfCode = static_cast<bytecode::Opcode>(bytecode::kOpcodeCount);

// Fused handlers: a run of instructions the compiler emits together, executed by one
// handler that still counts one step per instruction. Only the first instruction's
// operation is replaced; the rest stay in place for jumps that land inside the run. When
// the operands are not the handler's fast kinds, or the budget or the clock falls due
// inside the run, the first instruction runs alone as usual.
//   StoreLocal s; Pop                  every assignment statement
//   LoadLocal a; LoadLocal b           both operands of an expression
//   LoadLocal a; PushConst c; <operator>    a local against a constant, as in x + 1
//   IterNext; StoreLocal s; Pop        the head of a for loop
//   PushConst c; <operator>            an operand against a constant
//   <operator>; StoreLocal s; Pop      an assignment of a computed value
//   LoadLocal a; LoadLocal b; <operator>; StoreLocal s; Pop     s = a <operator> b
//   LoadLocal a; LoadLocal b; PushConst c; <op1>; <op2>; StoreLocal s; Pop
//                                      s = a <op2> (b <op1> c), as in s = s + x * k
//   Jump onto IterNext; StoreLocal s; Pop   a for loop's back jump: its head follows
//                                      without a dispatch of its own
#define VESK_FUSED_OPCODES(OP) \
    OP(StoreLocalPop)          \
    OP(LoadLocal2)             \
    OP(IterNextStore)          \
    OP(ConstBinary)            \
    OP(BinaryStorePop)         \
    OP(LocalsBinaryStore)      \
    OP(LocalsConstBinaryStore) \
    OP(LocalConstBinary)       \
    OP(JumpIterNextStore)

namespace detail {
enum FusedIndex : std::uint8_t {
#define VESK_FUSED_INDEX(name) name,
    VESK_FUSED_OPCODES(VESK_FUSED_INDEX)
#undef VESK_FUSED_INDEX
    kFusedCount
};
}  // namespace detail

// Fused operations are numbered after kEndOfCode: kStoreLocalPop, kLoadLocal2 and so on.
#define VESK_FUSED_CONSTANT(name)                  \
    inline constexpr bytecode::Opcode k##name = \
        static_cast<bytecode::Opcode>(bytecode::kOpcodeCount + 1 + detail::FusedIndex::name);
VESK_FUSED_OPCODES(VESK_FUSED_CONSTANT)
#undef VESK_FUSED_CONSTANT

// Every operation the loop dispatches on: the instruction set, kEndOfCode, the fused ones.
inline constexpr std::size_t kDispatchCount = bytecode::kOpcodeCount + 1 + detail::kFusedCount;
static_assert(kDispatchCount <= 256, "operations are numbered in one byte");

struct DecodedFunction {
    std::vector<Instr> code;  // the instructions, then kEndOfCode
    std::uint16_t slots = 0;
};

struct Program {
    std::vector<DecodedFunction> functions;
    std::vector<Value> constants;  // each pool entry as a value
    std::vector<Value> names;      // each pool entry's name text (constant_name)
};

// The decoded program, or the first malformed operand found: a constant index past the
// pool, a closure over a function that does not exist. Between pieces of the work (a few
// thousand instructions, constants or bytes of constant text) it asks `givesUp`, when
// given, whether to stop; once it says so, decoding ends there with `out` part-filled and
// no problem found, and the caller knows why.
std::optional<std::string> decode(const bytecode::Image& image, Program& out,
                                  const std::function<bool()>& givesUp = {});

// A constant-pool entry as a value, and as the name text member and name instructions use.
Value constant_value(const bytecode::Constant& constant);
std::string constant_name(const bytecode::Constant& constant);

}  // namespace vesk::vm::interp
