/*
 * Decodes a bytecode image into the Program the interpreter loop runs. Each constant-pool entry
 * becomes both a value and a name text. Each function's operations become 8-byte Instr records,
 * with constant and closure operands checked and jump offsets turned into absolute targets. `fuse`
 * then marks the runs that fused handlers execute, and a kEndOfCode sentinel is appended. A Pace
 * counter asks the caller's `givesUp` between pieces of work, and giving up returns with `out`
 * only partly filled.
 */
#include "runtime/vm/Verifier.h"

#include "runtime/vm/Numbers.h"

#include <algorithm>

namespace vesk::vm::interp {

using bytecode::Constant;
using bytecode::Opcode;
using bytecode::Operand;

// Text and Name entries both become text values. The final return is reached only for a kind
// outside the switch, and yields an empty Value.
Value constant_value(const Constant& constant)
{
    switch (constant.kind) {
    case Constant::Kind::Int: return Value::integer(constant.integer);
    case Constant::Kind::Num: return Value::number(constant.number);
    case Constant::Kind::Text:
    case Constant::Kind::Name: return Value::text(constant.text);
    case Constant::Kind::Time: return Value::time(constant.integer);
    case Constant::Kind::Duration: return Value::duration(constant.number);
    case Constant::Kind::Color: return Value::color(constant.color);
    }
    return Value();
}

// Text and Name entries give their text unchanged. The other kinds are written as Kind(value), for
// example an Int constant 42 gives "Int(42)".
std::string constant_name(const Constant& constant)
{
    switch (constant.kind) {
    case Constant::Kind::Text:
    case Constant::Kind::Name: return constant.text;
    case Constant::Kind::Int: return "Int(" + std::to_string(constant.integer) + ")";
    case Constant::Kind::Time: return "Time(" + std::to_string(constant.integer) + ")";
    case Constant::Kind::Num: return "Num(" + format_number(constant.number) + ")";
    case Constant::Kind::Duration: return "Duration(" + format_number(constant.number) + ")";
    case Constant::Kind::Color: return "Color(" + std::to_string(constant.color) + ")";
    }
    return {};
}

namespace {

// Picks, for each instruction, the fused handler whose run starts there (see Verifier.h).
// Runs are matched on the original operations, so they may overlap.
void fuse(const std::vector<bytecode::Op>& original, std::vector<Instr>& code)
{
    const std::size_t size = original.size();
    // Reads past the end yield kEndOfCode, which matches none of the tested opcodes. A run cut
    // short by the function's end therefore simply does not fuse, and the lookahead never indexes
    // outside `original`.
    const auto at = [&](std::size_t i) { return i < size ? original[i].op : kEndOfCode; };
    for (std::size_t i = 0; i < size; ++i) {
        const Opcode op = at(i);
        const bool storePopNext = at(i + 1) == Opcode::StoreLocal && at(i + 2) == Opcode::Pop;
        // The first matching pattern wins, so longer runs are tested before their prefixes. For
        // example, LoadLocal; LoadLocal; Add; StoreLocal; Pop becomes kLocalsBinaryStore rather
        // than kLoadLocal2.
        if (op == Opcode::IterNext && storePopNext)
            code[i].op = kIterNextStore;
        else if (isBinaryOperator(op) && storePopNext)
            code[i].op = kBinaryStorePop;
        else if (op == Opcode::PushConst && isBinaryOperator(at(i + 1)))
            code[i].op = kConstBinary;
        else if (op == Opcode::LoadLocal && at(i + 1) == Opcode::LoadLocal && isBinaryOperator(at(i + 2))
                 && at(i + 3) == Opcode::StoreLocal && at(i + 4) == Opcode::Pop)
            code[i].op = kLocalsBinaryStore;
        else if (op == Opcode::LoadLocal && at(i + 1) == Opcode::LoadLocal && at(i + 2) == Opcode::PushConst
                 && isBinaryOperator(at(i + 3)) && isBinaryOperator(at(i + 4)) && at(i + 5) == Opcode::StoreLocal
                 && at(i + 6) == Opcode::Pop)
            code[i].op = kLocalsConstBinaryStore;
        else if (op == Opcode::LoadLocal && at(i + 1) == Opcode::LoadLocal)
            code[i].op = kLoadLocal2;
        else if (op == Opcode::LoadLocal && at(i + 1) == Opcode::PushConst && isBinaryOperator(at(i + 2)))
            code[i].op = kLocalConstBinary;
        else if (op == Opcode::StoreLocal && at(i + 1) == Opcode::Pop)
            code[i].op = kStoreLocalPop;
    }
    // After the loop heads above are in place: a jump onto one (its target already decoded).
    for (std::size_t i = 0; i < size; ++i) {
        // Runs as a separate pass because the loop heads must already be marked. Jump is never
        // fused by the first pass, so it is still recognisable here. The `a < size` test skips
        // targets clamped to the end sentinel, which has not been appended yet.
        if (code[i].op == Opcode::Jump && code[i].a < size && code[code[i].a].op == kIterNextStore)
            code[i].op = kJumpIterNextStore;
    }
    // The deepest slot each run touches, as the loop compares it against the stack's top.
    const auto reach = [](std::size_t slot) { return static_cast<std::uint32_t>(slot * sizeof(Value)); };
    // Indexing i+1 … i+5 is in range because each fused kind was assigned only when those
    // positions held real operations. As a worked number, LoadLocal 3; LoadLocal 5 stores
    // reach(5), which is 5 * sizeof(Value).
    for (std::size_t i = 0; i < size; ++i) {
        const Opcode op = code[i].op;
        if (op == kLoadLocal2)
            code[i].a = reach(std::max(code[i].u, code[i + 1].u));
        else if (op == kLocalsBinaryStore)
            code[i].a = reach(std::max({code[i].u, code[i + 1].u, code[i + 3].u}));
        else if (op == kLocalsConstBinaryStore)
            code[i].a = reach(std::max({code[i].u, code[i + 1].u, code[i + 5].u}));
        else if (op == kLocalConstBinary)
            code[i].a = reach(code[i].u);
        else if (op == kStoreLocalPop)
            code[i].a = reach(std::size_t{code[i].u} + 1);
        else if (op == kBinaryStorePop)
            code[i].a = reach(std::size_t{code[i + 1].u} + 2);
    }
}

// Counts decoding's work and asks whether to give up once per kPiece of it: often enough
// that a stop lands within a fraction of a millisecond, seldom enough that the clock costs
// nothing beside the work.
class Pace {
public:
    // Holds the caller's function by reference, so the function must outlive the Pace. In decode
    // it is the parameter itself.
    explicit Pace(const std::function<bool()>& givesUp) : m_givesUp(givesUp) {}

    // Whether to give up after `work` more: instructions, constants, bytes of text / 64.
    bool after(std::size_t work)
    {
        m_work += work;
        // Without a callback nothing is ever asked. The counter resets only when the callback is
        // actually consulted, for example on the 4096th call of after(1).
        if (m_work < kPiece || !m_givesUp)
            return false;
        m_work = 0;
        return m_givesUp();
    }

private:
    static constexpr std::size_t kPiece = 4096;
    // A reference, not a copy, so an empty function still reads as false here.
    const std::function<bool()>& m_givesUp;
    std::size_t m_work = 0;
};

}  // namespace

std::optional<std::string> decode(const bytecode::Image& image, Program& out, const std::function<bool()>& givesUp)
{
    Pace pace(givesUp);
    out.constants.clear();
    out.names.clear();
    out.functions.clear();
    out.constants.reserve(image.constants.size());
    out.names.reserve(image.constants.size());
    for (const Constant& constant : image.constants) {
        out.constants.push_back(constant_value(constant));
        out.names.push_back(Value::text(constant_name(constant)));
        // Each constant costs one unit plus one per 64 bytes of text, so a 640-byte text counts
        // 11.
        if (pace.after(1 + constant.text.size() / 64))
            return std::nullopt;
    }

    const std::size_t constantCount = image.constants.size();
    const std::size_t functionCount = image.functions.size();
    out.functions.reserve(functionCount);
    for (std::size_t f = 0; f < functionCount; ++f) {
        const bytecode::Function& function = image.functions[f];
        DecodedFunction decoded;
        decoded.slots = function.slots;
        // Checked before any instruction is decoded, so an oversized function fails without
        // costing pace work.
        if (function.code.size() > kMaxFunctionLength)
            return "function " + std::to_string(f) + " is too long";
        // Signed so that negative jump offsets can be added without wrapping.
        const std::int64_t size = static_cast<std::int64_t>(function.code.size());
        // One extra slot leaves room for the kEndOfCode sentinel appended after fusing.
        decoded.code.reserve(function.code.size() + 1);
        for (std::int64_t i = 0; i < size; ++i) {
            if (pace.after(1))
                return std::nullopt;
            const bytecode::Op& op = function.code[static_cast<std::size_t>(i)];
            Instr in;
            in.op = op.op;
            switch (bytecode::opcodeOperand(op.op)) {
            case Operand::None:
                // Operators keep their own opcode in n, so a fused handler that replaces op still
                // knows which operator to apply.
                if (isBinaryOperator(op.op))
                    in.n = static_cast<std::uint8_t>(op.op);
                break;
            case Operand::Const:
                if (op.a >= constantCount)
                    return "function " + std::to_string(f) + " instruction " + std::to_string(i)
                        + " names constant " + std::to_string(op.a) + ", past the pool";
                in.a = op.a;
                break;
            case Operand::U16:
                in.u = op.a16();
                // Compared against every function in the image, including those not yet decoded,
                // so closures over later functions are accepted.
                if (op.op == Opcode::MakeClosure && in.u >= functionCount)
                    return "function " + std::to_string(f) + " instruction " + std::to_string(i)
                        + " makes a closure over function " + std::to_string(in.u) + ", which does not exist";
                break;
            case Operand::U8:
            case Operand::Flag:
                in.n = op.a8();
                break;
            case Operand::Host:
                in.u = op.a16();
                in.n = op.a8();
                break;
            case Operand::Offset: {
                // Offsets are relative to the next instruction: at i = 10, an offset of -4 targets
                // 7. Any target outside 0…size becomes size, the index the end sentinel takes, so
                // such a jump ends the call.
                const std::int64_t target = i + 1 + static_cast<std::int64_t>(op.offset());
                in.a = static_cast<std::uint32_t>(target < 0 || target > size ? size : target);
                break;
            }
            }
            decoded.code.push_back(in);
        }
        // One more unit per function, so an image of many empty functions still reaches a check.
        if (pace.after(1))
            return std::nullopt;
        // Runs after the whole function is decoded because fusing reads later instructions'
        // operands and decoded jump targets.
        fuse(function.code, decoded.code);
        Instr end;
        end.op = kEndOfCode;
        decoded.code.push_back(end);
        out.functions.push_back(std::move(decoded));
    }
    // Success and giving up both return nullopt; the caller tells them apart by its own timeout
    // state.
    return std::nullopt;
}

}  // namespace vesk::vm::interp
