/*
 * Maps event handler names to EventKind values and back through one name table. It also finds an
 * instruction's source line and extracts the 8-bit operand of the operations that have one.
 */
#include "runtime/vm/Bytecode.h"

#include <array>

namespace vesk::vm::bytecode {
namespace {

// Indexed by EventKind::Value, so the names must stay in the enumerators' order.
constexpr std::array<std::string_view, EventKind::kCount> kHandlerNames = {
    "onInit", "onDeinit", "onTick", "onBar", "onTimer", "onTrade",
    "onFilled", "onClosed", "onWebhook", "onCalculate", "onChartEvent", "onStart",
};

}  // namespace

uint8_t Op::a8() const
{
    switch (op) {
    case Opcode::Call: return static_cast<uint8_t>(a);
    case Opcode::CallHost: return static_cast<uint8_t>(b);
    case Opcode::MakeRange: return a != 0 ? 1 : 0;
    default: return 0;
    }
}

uint32_t Function::line_at(size_t index) const
{
    uint32_t line = 0;
    for (const LineEntry& entry : lines) {
        if (entry.op > index)
            break;
        line = entry.line;
    }
    return line;
}

std::optional<EventKind> EventKind::from_handler(std::string_view name)
{
    for (size_t i = 0; i < kHandlerNames.size(); ++i) {
        if (kHandlerNames[i] == name)
            return EventKind(static_cast<Value>(i));
    }
    return std::nullopt;
}

std::string_view EventKind::handler_name() const
{
    return kHandlerNames[m_value];
}

}  // namespace vesk::vm::bytecode
