// The instruction loop. Hot state (code, ip, frame base) lives in locals and is written
// back to the frame only where something else may read it: calls, errors, unwinding.

#include "runtime/vm/Vm.h"

#include "runtime/vm/Numbers.h"

#include <cmath>

namespace vesk::vm::interp {
namespace {

using bytecode::Opcode;

constexpr BinaryOp kBinary[] = {
    BinaryOp::Add, BinaryOp::Sub, BinaryOp::Mul, BinaryOp::Div, BinaryOp::Rem, BinaryOp::Pow,
};
constexpr BinaryOp kCompare[] = {
    BinaryOp::Eq, BinaryOp::Ne, BinaryOp::Lt, BinaryOp::Le, BinaryOp::Gt, BinaryOp::Ge,
};

BinaryOp binaryOf(Opcode op)
{
    const auto code = static_cast<std::uint8_t>(op);
    if (code >= static_cast<std::uint8_t>(Opcode::Eq))
        return kCompare[code - static_cast<std::uint8_t>(Opcode::Eq)];
    return kBinary[code - static_cast<std::uint8_t>(Opcode::Add)];
}

// Whole results of two ints stay ints, as the operators define them.
inline Value intResult(double result)
{
    if (std::trunc(result) == result)
        return Value::integer(saturating_int(result));
    return Value::number(result);
}

// Number and int operands without a detour through the general operator: the common
// case of every loop. Returns false when the general operator must decide.
inline bool fastArithmetic(Opcode op, const Value& l, const Value& r, Value& out)
{
    const bool ln = l.isNum(), rn = r.isNum(), li = l.isInt(), ri = r.isInt();
    if (!((ln || li) && (rn || ri)))
        return false;
    const double a = ln ? l.numValue() : static_cast<double>(l.intValue());
    const double b = rn ? r.numValue() : static_cast<double>(r.intValue());
    const bool ints = li && ri;
    switch (op) {
    case Opcode::Add: out = ints ? intResult(a + b) : Value::number(a + b); return true;
    case Opcode::Sub: out = ints ? intResult(a - b) : Value::number(a - b); return true;
    case Opcode::Mul: out = ints ? intResult(a * b) : Value::number(a * b); return true;
    case Opcode::Lt: out = Value::boolean(a < b); return true;
    case Opcode::Le: out = Value::boolean(a <= b); return true;
    case Opcode::Gt: out = Value::boolean(a > b); return true;
    case Opcode::Ge: out = Value::boolean(a >= b); return true;
    case Opcode::Eq: out = Value::boolean(a == b); return true;
    case Opcode::Ne: out = Value::boolean(a != b); return true;
    default: return false;
    }
}

// Up to this many host-call arguments are moved into a native-stack buffer, so the
// value stack may grow under a call that calls back without invalidating them.
constexpr std::size_t kInlineArgs = 16;

}  // namespace

RuntimeResult<Value> Vm::execute(std::size_t level, Host& host)
{
    std::vector<Value>& stack = m_stack;
    const std::uint64_t budget = m_budget;

    Frame* frame = nullptr;
    const Instr* code = nullptr;
    std::uint32_t size = 0;
    std::uint32_t ip = 0;
    std::size_t base = 0;

#define VESK_LOAD_FRAME()          \
    do {                           \
        frame = &m_frames.back();  \
        code = frame->code;        \
        size = frame->size;        \
        ip = frame->ip;            \
        base = frame->base;        \
    } while (0)
#define VESK_SAVE_IP() (frame->ip = ip)
#define VESK_FAIL(message)            \
    do {                              \
        VESK_SAVE_IP();               \
        error = error_at(message);    \
        goto failed;                  \
    } while (0)

    RuntimeError error;
    VESK_LOAD_FRAME();
    for (;;) {
        if (++m_steps > budget) [[unlikely]] {
            VESK_SAVE_IP();
            return error_at(std::string(kBudgetMessage));
        }
        if (ip >= size) [[unlikely]] {
            // Running off the end returns none; the caller removes the frame.
            VESK_SAVE_IP();
            return Value();
        }
        const Instr in = code[ip++];
        switch (in.op) {
        case Opcode::PushConst:
            stack.push_back(m_program.constants[in.a]);
            break;
        case Opcode::PushTrue:
            stack.push_back(Value::boolean(true));
            break;
        case Opcode::PushFalse:
            stack.push_back(Value::boolean(false));
            break;
        case Opcode::PushNone:
            stack.emplace_back();
            break;
        case Opcode::LoadLocal: {
            const std::size_t slot = base + in.u;
            if (slot < stack.size()) {
                Value copy = stack[slot];
                stack.push_back(std::move(copy));
            } else {
                stack.emplace_back();
            }
            break;
        }
        case Opcode::StoreLocal: {
            const std::size_t slot = base + in.u;
            if (slot >= stack.size()) {
                if (slot >= kMaxStack)
                    VESK_FAIL("The script ran out of stack space");
                Value top = stack.empty() ? Value() : stack.back();
                stack.resize(slot + 1);
                stack[slot] = std::move(top);
            } else if (!stack.empty()) {
                stack[slot] = stack.back();
            }
            break;
        }
        case Opcode::LoadGlobal:
            stack.push_back(in.u < m_globals.size() ? m_globals[in.u] : Value());
            break;
        case Opcode::StoreGlobal:
            if (in.u < m_globals.size())
                m_globals[in.u] = stack.empty() ? Value() : stack.back();
            break;
        case Opcode::LoadUpvalue: {
            const Closure* closure = frame->closure.get();
            stack.push_back(closure && in.u < closure->captured.size() ? closure->captured[in.u] : Value());
            break;
        }
        case Opcode::GetMember: {
            Value object = pop();
            stack.push_back(member_of(object, m_program.names[in.a].textValue()));
            break;
        }
        case Opcode::SetMember: {
            Value value = pop();
            Value object = pop();
            if (object.isMap()) {
                Map& map = object.mapValue();
                const std::string& name = m_program.names[in.a].textValue();
                auto [it, inserted] = map.entries.insert_or_assign(name, value);
                if (inserted)
                    map.account(name.size() + 96);
            }
            stack.push_back(std::move(value));
            if (over_heap())
                VESK_FAIL(std::string(kMemoryMessage));
            break;
        }
        case Opcode::GetIndex: {
            Value index = pop();
            Value object = pop();
            VESK_SAVE_IP();
            stack.push_back(index_value(object, index, host));
            break;
        }
        case Opcode::SetIndex: {
            Value value = pop();
            Value index = pop();
            Value object = pop();
            if (object.isArray()) {
                auto position = index.as_int();
                if (position && *position >= 0) {
                    auto& items = object.arrayValue().items;
                    const auto at = static_cast<std::uint64_t>(*position);
                    if (at >= items.size()) {
                        VESK_SAVE_IP();
                        const std::uint64_t grow = at + 1 - items.size();
                        if (grow > kMaxAllocationBytes / sizeof(Value))
                            VESK_FAIL(std::string(kMemoryMessage));
                        if (auto problem = check_allocation(static_cast<std::size_t>(grow) * sizeof(Value))) {
                            error = std::move(*problem);
                            goto failed;
                        }
                        const std::size_t before = items.capacity();
                        items.resize(static_cast<std::size_t>(at) + 1);
                        if (items.capacity() > before)
                            object.arrayValue().account((items.capacity() - before) * sizeof(Value));
                    }
                    items[static_cast<std::size_t>(at)] = value;
                }
            } else if (object.isMap()) {
                Map& map = object.mapValue();
                std::string key = index.as_text();
                const std::size_t keySize = key.size();
                auto [it, inserted] = map.entries.insert_or_assign(std::move(key), value);
                if (inserted)
                    map.account(keySize + 96);
                if (over_heap())
                    VESK_FAIL(std::string(kMemoryMessage));
            }
            stack.push_back(std::move(value));
            break;
        }
        case Opcode::Call: {
            const std::size_t argc = std::min<std::size_t>(in.n, stack.size());
            const std::size_t args = stack.size() - argc;
            Value callee = args > 0 ? stack[args - 1] : Value();
            const std::size_t calleeAt = args > 0 ? args - 1 : 0;
            VESK_SAVE_IP();
            std::optional<RuntimeResult<Value>> result;
            if (callee.isClosure()) {
                // The arguments already lie where the callee's slots begin.
                result.emplace(call_closure_at(args, callee.closureValue(), host));
            } else {
                Value buffer[kInlineArgs];
                std::vector<Value> spill;
                std::span<const Value> view;
                if (argc <= kInlineArgs) {
                    for (std::size_t i = 0; i < argc; ++i)
                        buffer[i] = std::move(stack[args + i]);
                    view = std::span<const Value>(buffer, argc);
                } else {
                    spill.assign(std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(args)),
                                 std::make_move_iterator(stack.end()));
                    view = spill;
                }
                stack.resize(args);
                result.emplace(call_value(callee, view, host));
            }
            stack.resize(calleeAt);
            VESK_LOAD_FRAME();
            if (!*result) {
                error = result->error();
                goto failed;
            }
            stack.push_back(std::move(result->value()));
            if (over_heap())
                VESK_FAIL(std::string(kMemoryMessage));
            break;
        }
        case Opcode::CallHost: {
            const std::size_t argc = std::min<std::size_t>(in.n, stack.size());
            const std::size_t args = stack.size() - argc;
            Value buffer[kInlineArgs];
            std::vector<Value> spill;
            std::span<const Value> view;
            if (argc <= kInlineArgs) {
                for (std::size_t i = 0; i < argc; ++i)
                    buffer[i] = std::move(stack[args + i]);
                view = std::span<const Value>(buffer, argc);
            } else {
                spill.assign(std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(args)),
                             std::make_move_iterator(stack.end()));
                view = spill;
            }
            stack.resize(args);
            VESK_SAVE_IP();
            auto result = call_host(in.u, view, host);
            VESK_LOAD_FRAME();
            if (!result) {
                error = result.error();
                goto failed;
            }
            stack.push_back(std::move(result.value()));
            if (over_heap())
                VESK_FAIL(std::string(kMemoryMessage));
            break;
        }
        case Opcode::MakeClosure: {
            const bytecode::Function& function = m_image->functions[in.u];
            std::vector<Value> captured;
            captured.reserve(function.upvalues.size());
            std::vector<UpvalueDescriptor> descriptors;
            descriptors.reserve(function.upvalues.size());
            const Closure* current = frame->closure.get();
            for (const bytecode::Upvalue& upvalue : function.upvalues) {
                descriptors.push_back(UpvalueDescriptor{upvalue.index, upvalue.local});
                if (upvalue.local) {
                    const std::size_t slot = base + upvalue.index;
                    captured.push_back(slot < stack.size() ? stack[slot] : Value());
                } else {
                    captured.push_back(current && upvalue.index < current->captured.size()
                                           ? current->captured[upvalue.index] : Value());
                }
            }
            stack.push_back(Value::closure(makeRef<Closure>(std::move(captured), std::move(descriptors), in.u)));
            if (over_heap())
                VESK_FAIL(std::string(kMemoryMessage));
            break;
        }
        case Opcode::Add:
        case Opcode::Sub:
        case Opcode::Mul:
        case Opcode::Div:
        case Opcode::Mod:
        case Opcode::Pow:
        case Opcode::Eq:
        case Opcode::Ne:
        case Opcode::Lt:
        case Opcode::Le:
        case Opcode::Gt:
        case Opcode::Ge: {
            if (stack.size() >= 2) [[likely]] {
                Value& left = stack[stack.size() - 2];
                const Value& right = stack.back();
                Value out;
                if (fastArithmetic(in.op, left, right, out)) {
                    left = std::move(out);
                    stack.pop_back();
                    break;
                }
            }
            Value right = pop();
            Value left = pop();
            auto result = binary(binaryOf(in.op), left, right);
            if (!result)
                VESK_FAIL(result.error());
            stack.push_back(std::move(result.value()));
            if (left.isText() || right.isText()) {
                if (over_heap())
                    VESK_FAIL(std::string(kMemoryMessage));
            }
            break;
        }
        case Opcode::Neg: {
            Value value = pop();
            stack.push_back(negate(value));
            break;
        }
        case Opcode::Not: {
            Value value = pop();
            stack.push_back(logical_not(value));
            break;
        }
        case Opcode::Coalesce: {
            Value right = pop();
            Value left = pop();
            const bool missing = left.isNone() || (left.isNum() && std::isnan(left.numValue()));
            stack.push_back(missing ? std::move(right) : std::move(left));
            break;
        }
        case Opcode::Jump:
            ip = in.a;
            break;
        case Opcode::JumpIfFalse: {
            const bool truthy = !stack.empty() && stack.back().truthy();
            if (!stack.empty())
                stack.pop_back();
            if (!truthy)
                ip = in.a;
            break;
        }
        case Opcode::JumpIfTrue: {
            const bool truthy = !stack.empty() && stack.back().truthy();
            if (!stack.empty())
                stack.pop_back();
            if (truthy)
                ip = in.a;
            break;
        }
        case Opcode::JumpIfFalseKeep:
            if (stack.empty() || !stack.back().truthy())
                ip = in.a;
            break;
        case Opcode::JumpIfTrueKeep:
            if (!stack.empty() && stack.back().truthy())
                ip = in.a;
            break;
        case Opcode::Pop:
            if (!stack.empty())
                stack.pop_back();
            break;
        case Opcode::Dup:
            stack.push_back(peek());
            break;
        case Opcode::MakeArray: {
            const std::size_t count = std::min<std::size_t>(in.u, stack.size());
            const auto first = stack.end() - static_cast<std::ptrdiff_t>(count);
            std::vector<Value> items(std::make_move_iterator(first), std::make_move_iterator(stack.end()));
            stack.erase(first, stack.end());
            stack.push_back(Value::array(std::move(items)));
            if (over_heap())
                VESK_FAIL(std::string(kMemoryMessage));
            break;
        }
        case Opcode::MakeMap:
        case Opcode::MakeRecord: {
            const std::size_t count = std::min<std::size_t>(std::size_t{in.u} * 2, stack.size() & ~std::size_t{1});
            const std::size_t first = stack.size() - count;
            ValueMap fields;
            std::string typeName;
            std::size_t bytes = 0;
            for (std::size_t i = first; i < stack.size(); i += 2) {
                std::string key = stack[i].as_text();
                if (in.op == Opcode::MakeRecord && key == "__type") {
                    typeName = stack[i + 1].as_text();
                    continue;
                }
                bytes += key.size() + 96;
                fields.insert_or_assign(std::move(key), std::move(stack[i + 1]));
            }
            stack.resize(first);
            Value made;
            if (in.op == Opcode::MakeRecord && !typeName.empty()) {
                auto record = makeRef<Record>(std::move(typeName), std::move(fields));
                record->account(bytes);
                made = Value::record(std::move(record));
            } else {
                auto map = makeRef<Map>(std::move(fields));
                map->account(bytes);
                made = Value::map(std::move(map));
            }
            stack.push_back(std::move(made));
            if (over_heap())
                VESK_FAIL(std::string(kMemoryMessage));
            break;
        }
        case Opcode::MakeRange: {
            Value end = pop();
            Value start = pop();
            stack.push_back(Value::range(integer_of(start), integer_of(end), in.n != 0));
            break;
        }
        case Opcode::IterStart: {
            Value iterable = pop();
            VESK_SAVE_IP();
            if (auto problem = iter_start(std::move(iterable), ip - 1)) {
                error = std::move(*problem);
                goto failed;
            }
            stack.emplace_back();
            break;
        }
        case Opcode::IterNext:
            if (!iter_next(ip - 1))
                ip = in.a;
            break;
        case Opcode::PushName:
            stack.push_back(m_program.names[in.a]);
            break;
        case Opcode::Throw: {
            Value value = pop();
            VESK_FAIL(value.as_text());
        }
        case Opcode::TryBegin:
            if (frame->handlers.size() >= kMaxHandlers)
                VESK_FAIL("Too many try blocks are open at once");
            frame->handlers.push_back(TryHandler{in.a, stack.size(), m_iterations.size()});
            break;
        case Opcode::TryEnd:
            if (!frame->handlers.empty())
                frame->handlers.pop_back();
            break;
        case Opcode::Return: {
            Value value = pop();
            VESK_SAVE_IP();
            pop_frame();
            return value;
        }
        case Opcode::ReturnNone:
        case Opcode::Halt:
            VESK_SAVE_IP();
            pop_frame();
            return Value();
        }
        continue;

    failed:
        if (!unwind(error, level))
            return error;
        VESK_LOAD_FRAME();
    }
#undef VESK_LOAD_FRAME
#undef VESK_SAVE_IP
#undef VESK_FAIL
}

}  // namespace vesk::vm::interp
