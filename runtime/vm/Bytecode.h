#pragma once

#include "runtime/vm/Opcodes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The loaded bytecode program: what the bundle reader produces and the interpreter runs.
namespace vesk::vm::bytecode {

// One entry of the constant pool. Only the payload field of its kind is meaningful.
struct Constant {
    enum class Kind : uint8_t { Int = 1, Num, Text, Time, Duration, Color, Name };
    Kind kind = Kind::Int;
    int64_t integer = 0;  // Int; Time in milliseconds
    double number = 0;    // Num; Duration in milliseconds
    uint32_t color = 0;   // Color, 0xRRGGBBAA
    std::string text;     // Text, Name

    friend bool operator==(const Constant&, const Constant&) = default;
};

// A decoded instruction: the operation and its two raw operands.
struct Op {
    Opcode op = Opcode::PushNone;
    uint32_t a = 0;
    uint32_t b = 0;

    uint16_t a16() const { return static_cast<uint16_t>(a); }
    int32_t offset() const { return static_cast<int32_t>(a); }
    // The 8-bit operand: Call's argument count, CallHost's argument count (from B),
    // MakeRange's inclusive flag; 0 for every other operation.
    uint8_t a8() const;

    friend bool operator==(const Op&, const Op&) = default;
};

struct Upvalue {
    uint16_t index = 0;
    bool local = false;  // copy the making frame's slot, else the making closure's capture
    friend bool operator==(const Upvalue&, const Upvalue&) = default;
};

struct LineEntry {
    uint32_t op = 0;  // first instruction of the source line
    uint32_t line = 0;
    uint32_t extra = 0;
    friend bool operator==(const LineEntry&, const LineEntry&) = default;
};

struct Function {
    std::string name;
    std::vector<Upvalue> upvalues;
    std::vector<Op> code;
    std::vector<LineEntry> lines;
    uint16_t slots = 0;
    uint8_t byte0 = 0;
    uint8_t byte1 = 0;

    // Source line of instruction `index`: the line of the last entry, scanning from the
    // first, whose op is not above index; 0 when there is none.
    uint32_t line_at(size_t index) const;
};

// The kind of an event handler, from its exact, case-sensitive name.
class EventKind {
public:
    enum Value : uint8_t {
        OnInit, OnDeinit, OnTick, OnBar, OnTimer, OnTrade,
        OnFilled, OnClosed, OnWebhook, OnCalculate, OnChartEvent, OnStart,
    };
    static constexpr size_t kCount = 12;

    constexpr EventKind(Value value) : m_value(value) {}
    static std::optional<EventKind> from_handler(std::string_view name);

    constexpr Value value() const { return m_value; }
    std::string_view handler_name() const;
    friend constexpr bool operator==(EventKind, EventKind) = default;

private:
    Value m_value;
};

struct Handler {
    EventKind kind;
    uint16_t function;
};

struct PlotDef {
    std::string title;
    std::string style;
    std::string panel;
    double width = 0;
    uint32_t color = 0;
    uint16_t function = 0;
};

struct AuxEntry {
    std::string name;
    uint16_t index = 0;
};

// A loaded program. Only handler and entry indices are checked against the function table
// when reading; the interpreter verifies every other index when it loads the image.
struct Image {
    std::string name;
    std::vector<Constant> constants;
    std::vector<Function> functions;
    uint16_t globals = 0;
    std::vector<std::string> names;
    std::optional<uint16_t> entry;
    std::optional<uint16_t> init;
    std::vector<Handler> handlers;
    std::vector<PlotDef> plots;
    std::vector<std::string> aux_names;
    std::vector<AuxEntry> aux_index;
};

}  // namespace vesk::vm::bytecode
