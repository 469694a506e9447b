// The instruction loop. Hot state (code, ip, frame base) lives in locals and is written
// back to the frame only where something else may read it: calls, errors, unwinding.

#include "runtime/vm/Vm.h"

#include "runtime/vm/Numbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

namespace vesk::vm::interp {
namespace {

using bytecode::Opcode;

// Whole results of two ints stay ints, as the operators define them.
inline Value intResult(double result)
{
    if (std::trunc(result) == result)
        return Value::integer(saturating_int(result));
    return Value::number(result);
}

// A number or int result kept in registers, as the left operand of a second operator:
// only its kind and payload, nothing to construct or destroy.
struct Scalar {
    Kind k = Kind::None;
    std::int64_t i = 0;
    double d = 0.0;

    Kind kind() const { return k; }
    std::int64_t intValue() const { return i; }
    double numValue() const { return d; }
};

// None, bool, int or num: nothing to release, so a result may be built over it in place.
// One comparison; the kinds beyond num that hold nothing shared take the general path.
inline bool plainScalar(const Value& v)
{
    return v.kind() <= Kind::Num;
}

// Where fastArithmetic's result goes: a value slot that holds nothing shared, or a Scalar.
inline void put(Value* out, Value v)
{
    new (out) Value(std::move(v));
}

inline void put(Scalar* out, const Value& v)
{
    out->k = v.kind();
    if (v.isNum())
        out->d = v.numValue();
    else if (v.isInt())
        out->i = v.intValue();
}

// The operator on two operands already read as doubles; `ints` when both were ints.
// Tests for the arithmetic operators come first and one at a time: a jump table would
// cost an indirect jump per operation.
template <typename Out>
inline bool numberResult(Opcode op, double a, double b, bool ints, Out* out)
{
    if (op == Opcode::Add) {
        put(out, ints ? intResult(a + b) : Value::number(a + b));
        return true;
    }
    if (op == Opcode::Mul) {
        put(out, ints ? intResult(a * b) : Value::number(a * b));
        return true;
    }
    if (op == Opcode::Sub) {
        put(out, ints ? intResult(a - b) : Value::number(a - b));
        return true;
    }
    switch (op) {
    case Opcode::Lt: put(out, Value::boolean(a < b)); return true;
    case Opcode::Le: put(out, Value::boolean(a <= b)); return true;
    case Opcode::Gt: put(out, Value::boolean(a > b)); return true;
    case Opcode::Ge: put(out, Value::boolean(a >= b)); return true;
    case Opcode::Eq: put(out, Value::boolean(a == b)); return true;
    case Opcode::Ne: put(out, Value::boolean(a != b)); return true;
    default: return false;
    }
}

// Number and int operands without a detour through the general operator: the common
// case of every loop. Returns false when the general operator must decide. The result is
// constructed at `out`, which may be the left operand and must hold nothing shared.
// Each pair of kinds is told apart once, numbers first (what indicator code computes with).
template <typename L, typename R, typename Out>
inline bool fastArithmetic(Opcode op, const L& l, const R& r, Out* out)
{
    const Kind lk = l.kind();
    const Kind rk = r.kind();
    if (lk == Kind::Num) {
        if (rk == Kind::Num)
            return numberResult(op, l.numValue(), r.numValue(), false, out);
        if (rk == Kind::Int)
            return numberResult(op, l.numValue(), static_cast<double>(r.intValue()), false, out);
        return false;
    }
    if (lk != Kind::Int)
        return false;
    if (rk == Kind::Num)
        return numberResult(op, static_cast<double>(l.intValue()), r.numValue(), false, out);
    if (rk != Kind::Int)
        return false;
    // Ints within 2^52 add, subtract and (within 2^53) multiply exactly as doubles, so
    // the integer result is the one the double arithmetic below would give.
    constexpr std::int64_t kExact = std::int64_t{1} << 52;
    const std::int64_t a = l.intValue(), b = r.intValue();
    std::int64_t product = 0;
    if (a >= -kExact && a <= kExact && b >= -kExact && b <= kExact) {
        if (op == Opcode::Add) {
            put(out, Value::integer(a + b));
            return true;
        }
        if (op == Opcode::Sub) {
            put(out, Value::integer(a - b));
            return true;
        }
        if (op == Opcode::Mul && !__builtin_mul_overflow(a, b, &product) && product >= -2 * kExact
            && product <= 2 * kExact) {
            put(out, Value::integer(product));
            return true;
        }
    }
    return numberResult(op, static_cast<double>(a), static_cast<double>(b), true, out);
}

// The loop's copy of the value stack's top. A local the compiler keeps in a register:
// value stores through the real stack object would force it back to memory each time.
struct LocalStack {
    Value* sp;
    Value* bottom;

    std::size_t size() const { return static_cast<std::size_t>(sp - bottom); }
    // Whether slot i lies below the top. Compared in bytes: counting values would
    // divide by the value's size on every local access.
    bool holds(std::size_t i) const
    {
        return i * sizeof(Value) < static_cast<std::size_t>(reinterpret_cast<const char*>(sp)
                                                            - reinterpret_cast<const char*>(bottom));
    }
    // Whether slot i of the frame whose slots begin at `locals` lies below the top; false
    // too when the top has fallen below the frame's first slot.
    bool holdsAt(const Value* locals, std::size_t i) const
    {
        return static_cast<std::ptrdiff_t>(i * sizeof(Value))
            < reinterpret_cast<const char*>(sp) - reinterpret_cast<const char*>(locals);
    }
    // Whether the slot `bytes` past the frame's first slot lies below the top (a fused
    // run's precomputed reach, see Instr).
    bool reaches(const Value* locals, std::uint32_t bytes) const
    {
        return static_cast<std::ptrdiff_t>(bytes) < reinterpret_cast<const char*>(sp) - reinterpret_cast<const char*>(locals);
    }
    // Whether at least n values are on the stack.
    bool atLeast(std::size_t n) const { return holds(n - 1); }
    bool empty() const { return sp == bottom; }
    Value& back() { return sp[-1]; }
    Value& operator[](std::size_t i) { return bottom[i]; }
    Value* begin() { return bottom; }
    Value* end() { return sp; }
    void push_back(const Value& value) { new (sp++) Value(value); }
    void push_back(Value&& value) { new (sp++) Value(std::move(value)); }
    void emplace_back() { new (sp++) Value(); }
    void pop_back() { (--sp)->~Value(); }
    void resize(std::size_t n)
    {
        Value* target = bottom + n;
        while (sp > target)
            (--sp)->~Value();
        while (sp < target)
            new (sp++) Value();
    }
    void erase(Value* first, Value*) { resize(static_cast<std::size_t>(first - bottom)); }
};

}  // namespace

// Flattened so value copies, pushes and pops inline into the handlers: the function is
// too large for the compiler to inline them on its own.
#if defined(__GNUC__)
[[gnu::flatten]]
#endif
RuntimeResult<Value> Vm::execute(std::size_t level, Host& host)
{
    LocalStack stack{m_stack.top(), m_stack.base()};
    Value* const stackLimit = m_stack.base() + m_maxStack;
    // One test per instruction covers both the step budget and the occasional look at
    // the clock: the checkpoint is the nearer of the two, and the loop counts down the
    // steps left before it (negative once it is passed). The step count is the
    // checkpoint minus that; nested calls see it through m_steps.
    std::uint64_t checkpoint = 0;
    std::int64_t fuel = 0;
#define VESK_STEPS() (checkpoint - static_cast<std::uint64_t>(fuel))
#define VESK_ARM(count)                                                                              \
    do {                                                                                             \
        const std::uint64_t counted = (count);                                                       \
        checkpoint = std::min<std::uint64_t>(next_checkpoint(counted), counted + INT64_MAX);         \
        fuel = static_cast<std::int64_t>(checkpoint - counted);                                      \
    } while (0)
    VESK_ARM(m_steps);
    const auto popValue = [&stack]() -> Value {
        if (stack.empty()) [[unlikely]]
            return Value();
        Value top = std::move(stack.back());
        stack.pop_back();
        return top;
    };

    Frame* frame = nullptr;
    const Instr* code = nullptr;
    const Instr* pc = nullptr;
    Value* locals = nullptr;  // the frame's first slot: stack.bottom + frame->base
    std::size_t depth = 0;  // m_frames.size(), which would divide by the frame's size

#define VESK_LOAD_FRAME()                    \
    do {                                     \
        frame = &m_frames.back();            \
        code = frame->code;                  \
        pc = code + frame->ip;               \
        locals = stack.bottom + frame->base; \
        depth = m_frames.size();             \
        stack.sp = m_stack.top();            \
    } while (0)
// Before anything outside the loop may look at the frame, the steps or the stack.
#define VESK_SAVE_IP() (frame->ip = static_cast<std::uint32_t>(pc - code), m_steps = VESK_STEPS(), m_stack.set_top(stack.sp))
#define VESK_IP() static_cast<std::uint32_t>(pc - code)
// After a call or a series read, whose steps m_steps now counts: the checkpoint stays
// where it was unless the budget or the clock falls due sooner, so that a loop of calls
// cannot keep moving the next look at the clock away. Past it, the next instruction looks.
#define VESK_RELOAD_STEPS()                                                                       \
    do {                                                                                          \
        const std::uint64_t counted = m_steps;                                                    \
        checkpoint = std::min({checkpoint, next_checkpoint(counted), counted + INT64_MAX});       \
        fuel = static_cast<std::int64_t>(checkpoint - counted);                                   \
    } while (0)
// Every handler's label is a target for fused handlers that fall back to their first
// instruction; the switch build jumps to only some of them.
#if defined(__GNUC__)
#define VESK_LABEL_UNUSED __attribute__((unused))
#else
#define VESK_LABEL_UNUSED
#endif
// A fused handler about to run `extra` steps beyond its first (already counted) one, and
// the instruction after them; when the budget or the clock falls due among them, the
// first instruction runs alone. VESK_FUSED_NEXT then needs no look at the checkpoint.
#define VESK_FUSED_STEPS(extra, first)                 \
    do {                                               \
        if (fuel <= (extra)) [[unlikely]]              \
            goto op_##first;                           \
    } while (0)
// Threaded dispatch where the compiler has labels as values: every handler ends in its own
// indirect jump, which predicts far better than one shared switch jump.
#if defined(__GNUC__) && !defined(VESK_NO_COMPUTED_GOTO)
#define VESK_COMPUTED_GOTO 1
#define VESK_CASE(name) case static_cast<std::uint8_t>(Opcode::name): op_##name: VESK_LABEL_UNUSED;
// Only where no object with a destructor is in scope: a computed goto runs none.
#define VESK_FAST_NEXT                              \
    do {                                            \
        if (--fuel < 0) [[unlikely]]                \
            goto checkpointReached;                 \
        ins = pc++;                                 \
        goto* kLabels[static_cast<std::uint8_t>(ins->op)]; \
    } while (0)
#else
#define VESK_COMPUTED_GOTO 0
#define VESK_CASE(name) case static_cast<std::uint8_t>(Opcode::name): op_##name: VESK_LABEL_UNUSED;
#define VESK_FAST_NEXT continue
#endif
#if VESK_COMPUTED_GOTO
#define VESK_FUSED_NEXT(extra)                             \
    do {                                                   \
        fuel -= (extra) + 1;                               \
        ins = pc++;                                        \
        goto* kLabels[static_cast<std::uint8_t>(ins->op)]; \
    } while (0)
#else
#define VESK_FUSED_NEXT(extra) \
    fuel -= (extra);           \
    continue
#endif
// The end of an assignment, which a for loop's back jump often follows: straight into it.
#define VESK_FUSED_NEXT_STATEMENT(extra)           \
    if (pc->op == kJumpIterNextStore) {            \
        fuel -= (extra) + 1;                       \
        ins = pc++;                                \
        goto op_JumpIterNextStore;                 \
    }                                              \
    VESK_FUSED_NEXT(extra)
#define VESK_FUSED_CASE(name) case static_cast<std::uint8_t>(k##name): op_##name: VESK_LABEL_UNUSED;
// Every loop passes a jump: checking there bounds the stack, since straight-line code
// pushes at most two values per instruction (the stack has room for that beyond its limit).
#define VESK_CHECK_STACK()                                           \
    do {                                                             \
        if (stack.sp > stackLimit) [[unlikely]]                      \
            VESK_FAIL("The script ran out of stack space");          \
    } while (0)
// Leaves the handler's scope normally (destructors run), then dispatches from the loop head.
#define VESK_NEXT continue
// After a call returned: reload the hot state, drop the call's operands (the
// stack keeps `base` values), then push the result or fail with its error.
#define VESK_FINISH_CALL(result, base)                  \
    do {                                                \
        VESK_LOAD_FRAME();                              \
        VESK_RELOAD_STEPS();                            \
        stack.resize(base);                             \
        if (!(result)) {                                \
            error = (result).error();                   \
            goto failed;                                \
        }                                               \
        stack.push_back(std::move((result).value()));   \
        if (over_heap())                                \
            VESK_FAIL(std::string(kMemoryMessage));     \
    } while (0)
// A handler the loop seldom runs, called outside it with everything saved; it works
// on m_stack and returns the error that stops the instruction, if any.
#define VESK_COLD(call)                        \
    do {                                       \
        VESK_SAVE_IP();                        \
        auto problem = (call);                 \
        stack.sp = m_stack.top();              \
        if (problem) [[unlikely]] {            \
            error = std::move(*problem);       \
            goto failed;                       \
        }                                      \
    } while (0)
#define VESK_FAIL(message)            \
    do {                              \
        VESK_SAVE_IP();               \
        error = error_at(message);    \
        goto failed;                  \
    } while (0)

    RuntimeError error;
    const Instr* ins = nullptr;
    VESK_LOAD_FRAME();
#if VESK_COMPUTED_GOTO
    static const void* const kLabels[] = {
#define VESK_LABEL_ADDRESS(name, operand, pops, pushes) &&op_##name,
        VESK_OPCODES(VESK_LABEL_ADDRESS)
#undef VESK_LABEL_ADDRESS
        &&op_EndOfCode,
#define VESK_FUSED_LABEL_ADDRESS(name) &&op_##name,
        VESK_FUSED_OPCODES(VESK_FUSED_LABEL_ADDRESS)
#undef VESK_FUSED_LABEL_ADDRESS
    };
    static_assert(std::size(kLabels) == kDispatchCount);
#endif
    for (;;) {
        if (--fuel < 0) [[unlikely]]
            goto checkpointReached;
    resume:
        ins = pc++;
#if VESK_COMPUTED_GOTO
        goto* kLabels[static_cast<std::uint8_t>(ins->op)];
#endif
        switch (static_cast<std::uint8_t>(ins->op)) {
        VESK_CASE(PushConst)
            stack.push_back(m_program.constants[ins->a]);
            VESK_FAST_NEXT;
        VESK_CASE(PushTrue)
            stack.push_back(Value::boolean(true));
            VESK_FAST_NEXT;
        VESK_CASE(PushFalse)
            stack.push_back(Value::boolean(false));
            VESK_FAST_NEXT;
        VESK_CASE(PushNone)
            stack.emplace_back();
            VESK_FAST_NEXT;
        VESK_CASE(LoadLocal) {
            const std::size_t slot = ins->u;
            if (stack.holdsAt(locals, slot)) {
                stack.push_back(locals[slot]);
            } else {
                stack.emplace_back();
            }
            VESK_FAST_NEXT;
        }
        VESK_FUSED_CASE(LoadLocal2) {
            // Both slots lie below the top, so neither read sees the first push.
            VESK_FUSED_STEPS(1, LoadLocal);
            if (!stack.reaches(locals, ins->a))
                goto op_LoadLocal;
            stack.push_back(locals[ins->u]);
            stack.push_back(locals[pc->u]);
            ++pc;
            VESK_FUSED_NEXT(1);
        }
        VESK_FUSED_CASE(ConstBinary) {
            VESK_FUSED_STEPS(1, PushConst);
            if (stack.empty() || !fastArithmetic(static_cast<Opcode>(pc->n), stack.sp[-1], m_program.constants[ins->a],
                                                   &stack.sp[-1]))
                goto op_PushConst;
            ++pc;
            VESK_FUSED_NEXT(1);
        }
        VESK_FUSED_CASE(BinaryStorePop) {
            // The slot lies below both operands and holds nothing shared, so the result is
            // written straight into it and the operands are dropped.
            const std::size_t slot = pc->u;
            VESK_FUSED_STEPS(2, Add);
            if (!stack.reaches(locals, ins->a) || !plainScalar(locals[slot])
                || !fastArithmetic(static_cast<Opcode>(ins->n), stack.sp[-2], stack.sp[-1], &locals[slot]))
                goto op_Add;
            stack.sp -= 2;
            pc += 2;
            VESK_FUSED_NEXT_STATEMENT(2);
        }
        VESK_FUSED_CASE(LocalsBinaryStore) {
            // s = a <operator> b on plain numbers never touches the stack's top. All three
            // slots lie below the top, and s holds nothing shared (it may be a or b).
            const std::size_t left = ins->u;
            const std::size_t right = pc[0].u;
            const std::size_t slot = pc[2].u;
            VESK_FUSED_STEPS(4, LoadLocal);
            if (!stack.reaches(locals, ins->a) || !plainScalar(locals[slot])
                || !fastArithmetic(static_cast<Opcode>(pc[1].n), locals[left], locals[right], &locals[slot]))
                goto op_LoadLocal;
            pc += 4;
            VESK_FUSED_NEXT_STATEMENT(4);
        }
        VESK_FUSED_CASE(LocalsConstBinaryStore) {
            // s = a <op2> (b <op1> c) on plain numbers, without the stack: b <op1> c goes to
            // a local value, the result straight into s. Both slots lie below the top, and s
            // holds nothing shared (it may be a or b).
            const std::size_t left = ins->u;
            const std::size_t right = pc[0].u;
            const std::size_t slot = pc[4].u;
            VESK_FUSED_STEPS(6, LoadLocal);
            bool done = false;
            if (stack.reaches(locals, ins->a) && plainScalar(locals[slot])) {
                Scalar product;  // a plain number when the first operator succeeds
                done = fastArithmetic(static_cast<Opcode>(pc[2].n), locals[right], m_program.constants[pc[1].a],
                                      &product)
                    && fastArithmetic(static_cast<Opcode>(pc[3].n), locals[left], product, &locals[slot]);
            }
            if (!done)
                goto op_LoadLocal;
            pc += 6;
            VESK_FUSED_NEXT_STATEMENT(6);
        }
        VESK_FUSED_CASE(LocalConstBinary) {
            // a <operator> c on plain numbers, pushed: the result is built in the free
            // value above the top, with the slot lying below it.
            VESK_FUSED_STEPS(2, LoadLocal);
            if (!stack.reaches(locals, ins->a)
                || !fastArithmetic(static_cast<Opcode>(pc[1].n), locals[ins->u], m_program.constants[pc->a], stack.sp))
                goto op_LoadLocal;
            ++stack.sp;
            pc += 2;
            VESK_FUSED_NEXT(2);
        }
        VESK_FUSED_CASE(StoreLocalPop) {
            // s = <top>; Pop, for a slot below the top: the top moves into it and leaves
            // nothing to destroy. Otherwise, or when the budget or the clock falls due at
            // the Pop, the general store below.
            const std::size_t slot = ins->u;
            VESK_FUSED_STEPS(1, StoreLocal);
            if (!stack.reaches(locals, ins->a))
                goto op_StoreLocal;
            if (plainScalar(locals[slot]))
                new (&locals[slot]) Value(std::move(stack.sp[-1]));
            else  // releases what the slot held; the slot lies below the top, so not itself
                locals[slot] = std::move(stack.sp[-1]);
            --stack.sp;
            ++pc;
            VESK_FUSED_NEXT_STATEMENT(1);
        }
        VESK_CASE(StoreLocal) {
            const std::size_t slot = frame->base + ins->u;
            if (!stack.holds(slot)) {
                if (slot >= m_maxStack)
                    VESK_FAIL("The script ran out of stack space");
                if (slot - stack.size() >= kWorkPerClockLook && out_of_time()) {
                    VESK_SAVE_IP();
                    error = *time_error();
                    goto failed;
                }
                Value top = stack.empty() ? Value() : stack.back();
                stack.resize(slot + 1);
                stack[slot] = std::move(top);
            } else if (!stack.empty()) {
                stack[slot] = stack.back();
            }
            if (ins->op == kStoreLocalPop) {
                // The Pop is a step of its own: when the budget or the clock is due, it
                // runs from the loop head instead.
                if (--fuel < 0) [[unlikely]]
                    goto checkpointReached;
                ++pc;
                if (!stack.empty())
                    stack.pop_back();
            }
            VESK_FAST_NEXT;
        }
        VESK_CASE(LoadGlobal)
            stack.push_back(ins->u < m_globals.size() ? m_globals[ins->u] : Value());
            VESK_FAST_NEXT;
        VESK_CASE(StoreGlobal)
            if (ins->u < m_globals.size())
                m_globals[ins->u] = stack.empty() ? Value() : stack.back();
            VESK_FAST_NEXT;
        VESK_CASE(LoadUpvalue) {
            const Closure* closure = frame->closure.get();
            stack.push_back(closure && ins->u < closure->captured.size() ? closure->captured[ins->u] : Value());
            VESK_FAST_NEXT;
        }
        VESK_CASE(GetMember)
            VESK_COLD(op_get_member(*ins));
            VESK_NEXT;
        VESK_CASE(SetMember)
            VESK_COLD(op_set_member(*ins));
            VESK_NEXT;
        VESK_CASE(GetIndex)
            VESK_COLD(op_get_index(host));
            VESK_RELOAD_STEPS();  // a series read counts its evaluation's steps
            VESK_NEXT;
        VESK_CASE(SetIndex) {
            // An array element by an int index, replaced or appended within the buffer's
            // capacity, is done in place; the value then takes the array's place on top.
            if (stack.atLeast(3) && stack.sp[-3].isArray() && stack.sp[-2].isInt() && stack.sp[-2].intValue() >= 0) {
                auto& items = stack.sp[-3].arrayValue().items;
                const auto at = static_cast<std::uint64_t>(stack.sp[-2].intValue());
                const bool append = at == items.size() && items.size() < items.capacity();
                if (at < items.size() || (append && !check_allocation(sizeof(Value)))) {
                    if (append)
                        items.push_back(stack.sp[-1]);
                    else
                        items[static_cast<std::size_t>(at)] = stack.sp[-1];
                    stack.sp[-3] = std::move(stack.sp[-1]);
                    stack.sp -= 2;  // an int and a moved-from value: nothing to destroy
                    VESK_FAST_NEXT;
                }
            }
            VESK_COLD(op_set_index());
            VESK_NEXT;
        }
        VESK_CASE(Call) {
            // A script function runs in this same loop: its arguments already lie where its
            // slots begin, and its Return hands the value back to this frame. The callee
            // lies below its n arguments, so at least n + 1 values are on the stack.
            if (const std::size_t n = ins->n; stack.holds(n) && stack.sp[-static_cast<std::ptrdiff_t>(n) - 1].isClosure()) {
                Value* const first = stack.sp - n;
                const Closure& closure = first[-1].closureValue();
                if (closure.function >= m_program.functions.size())
                    VESK_FAIL("The script has no function " + std::to_string(closure.function));
                const DecodedFunction& callee = m_program.functions[closure.function];
                // Measured in bytes: counting values would divide by the value's size.
                const auto firstAt = static_cast<std::size_t>(reinterpret_cast<const char*>(first)
                                                              - reinterpret_cast<const char*>(stack.bottom));
                if (depth >= kMaxFrames || firstAt + std::size_t{callee.slots} * sizeof(Value) > m_maxStack * sizeof(Value))
                    [[unlikely]] {
                    VESK_SAVE_IP();
                    error = frame_refused();
                    goto failed;
                }
                // Exactly the callee's slots: arguments beyond them are released here, on
                // this loop's own top, and missing ones are none.
                Value* const slotsEnd = first + callee.slots;
                while (stack.sp > slotsEnd)
                    stack.pop_back();
                while (stack.sp < slotsEnd)
                    stack.emplace_back();
                // The callee runs on this loop's step count and stack top: only the caller's
                // return point must be where the unwinder and error lines look.
                frame->ip = VESK_IP();
                Frame& entered = m_frames.emplace_back();
                entered.code = callee.code.data();
                entered.base = firstAt / sizeof(Value);
                entered.function = closure.function;
                entered.closure = Ref<Closure>(const_cast<Closure*>(&closure));
                entered.iterations = m_iterations.size();
                frame = &entered;
                code = entered.code;
                pc = code;
                locals = first;
                ++depth;
                VESK_FAST_NEXT;
            }
            const std::size_t argc = std::min<std::size_t>(ins->n, stack.size());
            const std::size_t args = stack.size() - argc;
            Value callee = args > 0 ? stack[args - 1] : Value();
            const std::size_t calleeAt = args > 0 ? args - 1 : 0;
            VESK_SAVE_IP();
            // The stack never moves, and calls made from here only push above its top,
            // so the arguments are passed where they lie.
            auto result = call_value(callee, std::span<const Value>(stack.bottom + args, argc), host);
            VESK_FINISH_CALL(result, calleeAt);
            VESK_NEXT;
        }
        VESK_CASE(CallHost) {
            const std::size_t argc = std::min<std::size_t>(ins->n, stack.size());
            const std::size_t args = stack.size() - argc;
            VESK_SAVE_IP();
            auto result = call_host(ins->u, std::span<const Value>(stack.bottom + args, argc), host);
            VESK_FINISH_CALL(result, args);
            VESK_NEXT;
        }
        VESK_CASE(MakeClosure)
            VESK_COLD(op_make_closure(*ins, *frame));
            VESK_NEXT;
#define VESK_OPERATOR_CASE(instruction, name) VESK_CASE(instruction)
        VESK_BINARY_OPERATORS(VESK_OPERATOR_CASE)
#undef VESK_OPERATOR_CASE
        {
            if (stack.atLeast(2)) [[likely]] {
                // Both operands are unboxed numbers when this succeeds: the result is
                // written over the left one and the right one needs no destructor.
                if (fastArithmetic(static_cast<Opcode>(ins->n), stack.sp[-2], stack.sp[-1], &stack.sp[-2])) {
                    --stack.sp;
                    VESK_FAST_NEXT;
                }
            }
            VESK_COLD(op_binary(static_cast<Opcode>(ins->n)));
            VESK_NEXT;
        }
        VESK_CASE(Neg)
        VESK_CASE(Not)
        VESK_CASE(Coalesce)
            VESK_COLD(op_unary(ins->op));
            VESK_NEXT;
        VESK_CASE(Jump)
            pc = code + ins->a;
            VESK_CHECK_STACK();
            VESK_FAST_NEXT;
        VESK_FUSED_CASE(JumpIterNextStore) {
            // A counting loop's back jump and its next round at once: the Jump, then
            // IterNext, StoreLocal s and Pop at the head, four steps. The head's owner is
            // its own index, the jump's target.
            if (fuel > 3 && stack.sp <= stackLimit && !m_iterations.empty()) [[likely]] {
                Iteration& entry = m_iterations.back();
                const Instr* const head = code + ins->a;
                const std::size_t slot = head[1].u;
                if (entry.source == Iteration::Source::Range && entry.remaining > 0 && entry.owner == ins->a
                    && entry.level == depth && stack.holdsAt(locals, slot) && plainScalar(locals[slot])) {
                    --entry.remaining;
                    new (&locals[slot]) Value(Value::integer(entry.next));
                    entry.next = static_cast<std::int64_t>(static_cast<std::uint64_t>(entry.next) + 1);
                    pc = head + 3;
                    VESK_FUSED_NEXT(3);
                }
            }
            // Otherwise the loop head's handler straight after the jump, as the next dispatch would.
            pc = code + ins->a;
            VESK_CHECK_STACK();
            if (--fuel < 0) [[unlikely]]
                goto checkpointReached;
            ins = pc++;
            goto op_IterNextStore;
        }
        VESK_CASE(JumpIfFalse) {
            const bool truthy = !stack.empty() && stack.back().truthy();
            if (!stack.empty())
                stack.pop_back();
            if (!truthy)
                pc = code + ins->a;
            VESK_CHECK_STACK();
            VESK_FAST_NEXT;
        }
        VESK_CASE(JumpIfTrue) {
            const bool truthy = !stack.empty() && stack.back().truthy();
            if (!stack.empty())
                stack.pop_back();
            if (truthy)
                pc = code + ins->a;
            VESK_CHECK_STACK();
            VESK_FAST_NEXT;
        }
        VESK_CASE(JumpIfFalseKeep)
            if (stack.empty() || !stack.back().truthy())
                pc = code + ins->a;
            VESK_CHECK_STACK();
            VESK_FAST_NEXT;
        VESK_CASE(JumpIfTrueKeep)
            if (!stack.empty() && stack.back().truthy())
                pc = code + ins->a;
            VESK_CHECK_STACK();
            VESK_FAST_NEXT;
        VESK_CASE(Pop)
            if (!stack.empty())
                stack.pop_back();
            VESK_FAST_NEXT;
        VESK_CASE(Dup)
            if (stack.empty())
                stack.emplace_back();
            else
                stack.push_back(stack.back());
            VESK_FAST_NEXT;
        VESK_CASE(MakeArray)
        VESK_CASE(MakeMap)
        VESK_CASE(MakeRecord)
        VESK_CASE(MakeRange)
            VESK_COLD(op_make(*ins));
            VESK_NEXT;
        VESK_CASE(IterStart) {
            Value iterable = popValue();
            VESK_SAVE_IP();
            if (auto problem = iter_start(std::move(iterable), VESK_IP() - 1)) {
                error = std::move(*problem);
                goto failed;
            }
            stack.emplace_back();
            VESK_NEXT;
        }
        VESK_FUSED_CASE(IterNextStore) {
            // The next int of a counting loop, or the next plain item of a list, goes
            // straight into the loop variable's slot.
            const std::size_t slot = pc->u;
            VESK_FUSED_STEPS(2, IterNext);
            if (m_iterations.empty() || !stack.holdsAt(locals, slot))
                goto op_IterNext;
            Iteration& entry = m_iterations.back();
            if (entry.owner != VESK_IP() - 1 || entry.level != depth)
                goto op_IterNext;
            if (entry.source == Iteration::Source::Range && entry.remaining > 0) {
                --entry.remaining;
                Value& variable = locals[slot];
                if (plainScalar(variable))  // nothing to release: built over in place
                    new (&variable) Value(Value::integer(entry.next));
                else
                    variable = Value::integer(entry.next);
                entry.next = static_cast<std::int64_t>(static_cast<std::uint64_t>(entry.next) + 1);
            } else if (entry.source == Iteration::Source::Items && entry.position < entry.items->items.size()
                       && !entry.items->items[entry.position].isArray()) {
                locals[slot] = entry.items->items[entry.position++];
            } else {
                goto op_IterNext;
            }
            pc += 2;
            VESK_FUSED_NEXT(2);
        }
        VESK_CASE(IterNext) {
            // Counting loops take the short way; everything else goes through iter_next.
            if (!m_iterations.empty()) {
                Iteration& entry = m_iterations.back();
                if (entry.source == Iteration::Source::Range && entry.owner == VESK_IP() - 1 && entry.remaining > 0
                    && entry.level == depth) {
                    --entry.remaining;
                    stack.push_back(Value::integer(entry.next));
                    entry.next = static_cast<std::int64_t>(static_cast<std::uint64_t>(entry.next) + 1);
                    VESK_FAST_NEXT;
                }
            }
            VESK_SAVE_IP();
            const bool more = iter_next(VESK_IP() - 1);
            stack.sp = m_stack.top();
            if (!more)
                pc = code + ins->a;
            VESK_CHECK_STACK();
            VESK_FAST_NEXT;
        }
        VESK_CASE(PushName)
            stack.push_back(m_program.names[ins->a]);
            VESK_FAST_NEXT;
        VESK_CASE(Throw) {
            Value value = popValue();
            std::string message = value.as_text();
            VESK_SAVE_IP();
            error = text_overrun().value_or(error_at(std::move(message)));
            goto failed;
        }
        VESK_CASE(TryBegin)
            if (frame->handlers.size() >= kMaxHandlers)
                VESK_FAIL("Too many try blocks are open at once");
            frame->handlers.push_back(TryHandler{ins->a, stack.size(), m_iterations.size()});
            VESK_FAST_NEXT;
        VESK_CASE(TryEnd)
            if (!frame->handlers.empty())
                frame->handlers.pop_back();
            VESK_FAST_NEXT;
        case static_cast<std::uint8_t>(kEndOfCode):
#if VESK_COMPUTED_GOTO
        op_EndOfCode:
#endif
            // Running off the end returns none.
            if (m_frames.size() > level) {
                stack.push_back(Value());
                goto returnToCaller;
            }
            --pc;
            VESK_SAVE_IP();
            return Value();
        VESK_CASE(Return) {
            if (depth > level)
                goto returnToCaller;
            Value value = popValue();
            VESK_SAVE_IP();
            pop_frame();
            return value;
        }
        VESK_CASE(ReturnNone)
        VESK_CASE(Halt)
            // Halt ends only the call it is in, as a frame of its own would.
            if (m_frames.size() > level) {
                stack.push_back(Value());
                goto returnToCaller;
            }
            VESK_SAVE_IP();
            pop_frame();
            return Value();
        }
        continue;

    returnToCaller:
        // A frame this loop entered returns: the value on top replaces the callee and
        // its arguments, and the caller goes on.
        if (Value* const callee = locals - 1; stack.sp - 1 > callee) [[likely]] {
            // The value moves straight into the callee's slot; what lies above it goes.
            *callee = std::move(stack.sp[-1]);
            --stack.sp;  // moved from: nothing to destroy
            pop_frame();
            while (stack.sp > callee + 1)
                stack.pop_back();
        } else {
            // The top has fallen to the callee or below it.
            Value value = popValue();
            const std::size_t calleeAt = frame->base - 1;
            pop_frame();
            stack.resize(calleeAt);
            stack.push_back(std::move(value));
        }
        frame = &m_frames.back();
        code = frame->code;
        pc = code + frame->ip;
        locals = stack.bottom + frame->base;
        --depth;
        VESK_FAST_NEXT;

    failed:
        m_steps = VESK_STEPS();
        m_stack.set_top(stack.sp);
        // Like the budget, the time limit is not offered to handlers.
        if (m_timedOut || !unwind(error, level))
            return error;
        VESK_LOAD_FRAME();
        // A handler that leads back into its own try grows the stack by the error it
        // pushes without passing a jump: the stack is bounded here too.
        VESK_CHECK_STACK();
    }

checkpointReached:
    if (VESK_STEPS() > m_budget) {
        VESK_SAVE_IP();
        return error_at(std::string(kBudgetMessage));
    }
    if (out_of_time()) {
        VESK_SAVE_IP();
        return *time_error();
    }
    if (over_heap()) {
        VESK_SAVE_IP();
        return error_at(std::string(kMemoryMessage));
    }
    VESK_ARM(VESK_STEPS());
    goto resume;
#undef VESK_LOAD_FRAME
#undef VESK_SAVE_IP
#undef VESK_CHECK_STACK
#undef VESK_IP
#undef VESK_RELOAD_STEPS
#undef VESK_CASE
#undef VESK_FUSED_CASE
#undef VESK_NEXT
#undef VESK_FINISH_CALL
#undef VESK_FAST_NEXT
#undef VESK_COMPUTED_GOTO
#undef VESK_FAIL
#undef VESK_COLD
#undef VESK_FUSED_STEPS
#undef VESK_FUSED_NEXT
#undef VESK_FUSED_NEXT_STATEMENT
#undef VESK_STEPS
#undef VESK_ARM
#undef VESK_LABEL_UNUSED
}

// The handlers below run outside the loop (see VESK_COLD), on m_stack.

std::optional<RuntimeError> Vm::op_get_member(const Instr& ins)
{
    Value object = pop();
    m_stack.push_back(member_of(object, m_program.names[ins.a].textValue()));
    // A text's length is counted, and charged to the clock.
    if (object.isText())
        return text_overrun();
    return std::nullopt;
}

std::optional<RuntimeError> Vm::op_set_member(const Instr& ins)
{
    Value value = pop();
    Value object = pop();
    if (object.isMap()) {
        Map& map = object.mapValue();
        const std::string& name = m_program.names[ins.a].textValue();
        map.set(name, value);
    }
    m_stack.push_back(std::move(value));
    if (over_heap())
        return error_at(std::string(kMemoryMessage));
    return std::nullopt;
}

std::optional<RuntimeError> Vm::op_get_index(Host& host)
{
    Value index = pop();
    Value object = pop();
    auto value = index_value(object, index, host);
    if (!value)
        return value.error();
    m_stack.push_back(std::move(value).value());
    return std::nullopt;
}

// Everything but an int-indexed array element within the buffer's capacity.
std::optional<RuntimeError> Vm::op_set_index()
{
    Value value = pop();
    Value index = pop();
    Value object = pop();
    if (object.isArray()) {
        auto position = index.as_int();
        if (position && *position >= 0) {
            auto& items = object.arrayValue().items;
            const auto at = static_cast<std::uint64_t>(*position);
            if (at >= items.size()) {
                const std::uint64_t grow = at + 1 - items.size();
                if (grow > kMaxAllocationBytes / sizeof(Value))
                    return error_at(std::string(kMemoryMessage));
                if (auto problem = check_allocation(static_cast<std::size_t>(grow) * sizeof(Value)))
                    return problem;
                if (!charge_work(static_cast<std::size_t>(grow)))
                    return text_overrun();
                const std::size_t before = items.capacity();
                items.resize(static_cast<std::size_t>(at) + 1);
                if (items.capacity() > before)
                    object.arrayValue().account((items.capacity() - before) * sizeof(Value));
            }
            items[static_cast<std::size_t>(at)] = value;
        }
    } else if (object.isMap()) {
        Map& map = object.mapValue();
        std::string key;
        if (!index.appendDisplay(key))
            return text_overrun();
        const std::size_t bytes = key.size() + kMapEntryBytes;
        if (auto problem = check_allocation(bytes))
            return problem;
        map.set(std::move(key), value);
    }
    m_stack.push_back(std::move(value));
    return std::nullopt;
}

std::optional<RuntimeError> Vm::op_make_closure(const Instr& ins, const Frame& frame)
{
    const bytecode::Function& function = m_image->functions[ins.u];
    // A function may capture thousands of values: each closure made copies them all.
    const std::size_t count = function.upvalues.size();
    if (auto problem = check_allocation(count * (sizeof(Value) + sizeof(UpvalueDescriptor))))
        return problem;
    if (!charge_work(count))
        return overrun_error();
    std::vector<Value> captured;
    captured.reserve(function.upvalues.size());
    std::vector<UpvalueDescriptor> descriptors;
    descriptors.reserve(function.upvalues.size());
    const Closure* current = frame.closure.get();
    for (const bytecode::Upvalue& upvalue : function.upvalues) {
        descriptors.push_back(UpvalueDescriptor{upvalue.index, upvalue.local});
        if (upvalue.local) {
            const std::size_t slot = frame.base + upvalue.index;
            captured.push_back(slot < m_stack.size() ? m_stack[slot] : Value());
        } else {
            captured.push_back(current && upvalue.index < current->captured.size() ? current->captured[upvalue.index]
                                                                                   : Value());
        }
    }
    m_stack.push_back(Value::closure(makeRef<Closure>(std::move(captured), std::move(descriptors), ins.u)));
    if (over_heap())
        return error_at(std::string(kMemoryMessage));
    return std::nullopt;
}

// An operator whose operands are not both plain numbers.
std::optional<RuntimeError> Vm::op_binary(Opcode op)
{
    Value right = pop();
    Value left = pop();
    auto result = binary(binaryOpOf(op), left, right);
    if (!result)
        return error_at(result.error());
    // Joining a text with anything is built within the run's text budget.
    if (auto overrun = text_overrun())
        return overrun;
    m_stack.push_back(std::move(result.value()));
    if (left.isText() || right.isText()) {
        if (over_heap())
            return error_at(std::string(kMemoryMessage));
    }
    return std::nullopt;
}

std::optional<RuntimeError> Vm::op_unary(Opcode op)
{
    if (op == Opcode::Coalesce) {
        Value right = pop();
        Value left = pop();
        const bool missing = left.isNone() || (left.isNum() && std::isnan(left.numValue()));
        m_stack.push_back(missing ? std::move(right) : std::move(left));
        return std::nullopt;
    }
    Value value = pop();
    m_stack.push_back(op == Opcode::Neg ? negate(value) : logical_not(value));
    return std::nullopt;
}

std::optional<RuntimeError> Vm::op_make(const Instr& ins)
{
    if (ins.op == Opcode::MakeRange) {
        Value end = pop();
        Value start = pop();
        m_stack.push_back(Value::range(integer_of(start), integer_of(end), ins.n != 0));
        return std::nullopt;
    }
    if (ins.op == Opcode::MakeArray) {
        const std::size_t count = std::min<std::size_t>(ins.u, m_stack.size());
        const auto first = m_stack.end() - static_cast<std::ptrdiff_t>(count);
        std::vector<Value> items(std::make_move_iterator(first), std::make_move_iterator(m_stack.end()));
        m_stack.resize(m_stack.size() - count);
        m_stack.push_back(Value::array(std::move(items)));
        if (over_heap())
            return error_at(std::string(kMemoryMessage));
        return std::nullopt;
    }
    // MakeMap and MakeRecord.
    const std::size_t count = std::min<std::size_t>(std::size_t{ins.u} * 2, m_stack.size() & ~std::size_t{1});
    const std::size_t first = m_stack.size() - count;
    ValueMap fields;
    std::string typeName;
    std::size_t bytes = 0;
    for (std::size_t i = first; i < m_stack.size(); i += 2) {
        if ((i - first) % (2 * kWorkPerClockLook) == 2 * kWorkPerClockLook - 2 && out_of_time()) {
            m_stack.resize(first);
            return time_error();
        }
        // Each key is weighed before the next is made: one instruction may make 65,535.
        std::string key;
        if (!m_stack[i].appendDisplay(key)) {
            m_stack.resize(first);
            return text_overrun();
        }
        if (ins.op == Opcode::MakeRecord && key == "__type") {
            typeName.clear();
            if (!m_stack[i + 1].appendDisplay(typeName)) {
                m_stack.resize(first);
                return text_overrun();
            }
            continue;
        }
        bytes += key.size() + kMapEntryBytes;
        if (auto problem = check_allocation(bytes)) {
            m_stack.resize(first);
            return problem;
        }
        fields.insert_or_assign(std::move(key), std::move(m_stack[i + 1]));
    }
    m_stack.resize(first);
    Value made;
    if (ins.op == Opcode::MakeRecord && !typeName.empty()) {
        made = Value::record(makeRef<Record>(std::move(typeName), std::move(fields)));
    } else {
        made = Value::map(std::move(fields));
    }
    m_stack.push_back(std::move(made));
    if (over_heap())
        return error_at(std::string(kMemoryMessage));
    return std::nullopt;
}

}  // namespace vesk::vm::interp
