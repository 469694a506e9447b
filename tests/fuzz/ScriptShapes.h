#pragma once
// Script patterns random instructions almost never form, for the fuzz targets that run
// scripts: the interpreter's generator appends them to its programs, and both targets'
// seeds are written from them. Each is built from plain parameters, so a seed and a
// generated program make the same shapes; constants a pattern needs are added to the
// image's own.

#include "runtime/std/HostTable.h"
#include "runtime/vm/SeriesBuiltins.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmo::fuzz {

namespace bw = velmo::bundlewriter;

// Names looked up once each: a generated program makes hundreds of instructions, and each
// lookup compared names, which also filled the fuzzer's table of compared bytes with
// mnemonics and host names.
template <class T>
class NameCache {
public:
    template <class Lookup>
    T get(std::string_view name, Lookup&& lookup)
    {
        auto found = m_known.find(name);
        if (found == m_known.end())
            found = m_known.emplace(std::string(name), lookup(name)).first;
        return found->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, T, Hash, std::equal_to<>> m_known;
};

inline std::uint8_t opcodeOf(std::string_view mnemonic)
{
    static NameCache<std::uint8_t> known;
    return known.get(mnemonic, [](std::string_view name) { return bw::opcodeNamed(name); });
}

inline std::uint32_t hostRow(std::string_view name)
{
    static NameCache<std::uint32_t> known;
    return known.get(name, [](std::string_view row) { return vesk::stdlib::hosts::table().find(row)->index; });
}

// An int constant, made once for each value: the writer grows a payload a byte at a time.
inline const bw::ConstantSpec& intConstant(std::int64_t value)
{
    static std::unordered_map<std::int64_t, bw::ConstantSpec> made;
    auto found = made.find(value);
    if (found == made.end())
        found = made.emplace(value, bw::ConstantSpec::Int(value)).first;
    return found->second;
}

// Compared byte by byte: a library compare would hand these bytes to the fuzzer's table of
// compared values, to be spliced into inputs where they mean nothing.
inline bool sameConstant(const bw::ConstantSpec& first, const bw::ConstantSpec& second)
{
    if (first.tag != second.tag || first.payload.size() != second.payload.size())
        return false;
    for (std::size_t i = 0; i < first.payload.size(); ++i) {
        if (first.payload[i] != second.payload[i])
            return false;
    }
    return true;
}

struct Shape {
    std::vector<bw::ConstantSpec>& constants;
    std::vector<bw::OpSpec>& code;
    std::uint16_t& slots;

    // A value the pool holds already is used again: shapes ask for the same few numbers over
    // and over, and each entry is made, written, read and decoded for every input.
    std::uint32_t constant(const bw::ConstantSpec& value)
    {
        for (std::size_t i = 0; i < constants.size(); ++i) {
            if (sameConstant(constants[i], value))
                return static_cast<std::uint32_t>(i);
        }
        constants.push_back(value);
        return static_cast<std::uint32_t>(constants.size() - 1);
    }
    std::uint32_t integer(std::int64_t value) { return constant(intConstant(value)); }
    std::uint32_t number(double value) { return constant(bw::ConstantSpec::Num(value)); }
    std::uint32_t text(std::string_view value) { return constant(bw::ConstantSpec::Text(value)); }
    std::uint16_t slot(std::uint16_t index)
    {
        slots = std::max<std::uint16_t>(slots, static_cast<std::uint16_t>(index + 1));
        return index;
    }
    void push(std::string_view mnemonic, std::uint32_t a = 0, std::uint32_t b = 0)
    {
        code.push_back(bw::OpSpec{opcodeOf(mnemonic), a, b});
    }
};

// Offsets count from the instruction after the jump.
inline std::uint32_t offset(std::size_t from, std::size_t to)
{
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from + 1));
}

// An array handed with a closure to a built-in that calls it back (map, filter, find, sortBy,
// reduce), inside a try when `guarded`, so that an error in the callback unwinds through the
// built-in to the caller's handler.
inline void callbackShape(Shape shape, std::size_t builtin, std::span<const std::uint32_t> items, std::uint32_t function,
                          bool guarded)
{
    static const struct {
        const char* name;
        std::uint32_t argc;
    } higher[] = {{"array#map", 2}, {"array#filter", 2}, {"array#find", 2}, {"array#sortBy", 2}, {"array#reduce", 3}};
    const auto& pick = higher[builtin % std::size(higher)];
    const std::size_t tryAt = shape.code.size();
    if (guarded)
        shape.push("TryBegin");
    for (const std::uint32_t item : items)
        shape.push("PushConst", item);
    shape.push("MakeArray", static_cast<std::uint32_t>(items.size()));
    shape.push("MakeClosure", function);
    if (pick.argc == 3)
        shape.push("PushConst", items.empty() ? shape.integer(0) : items.front());
    shape.push("CallHost", hostRow(pick.name), pick.argc);
    if (guarded) {
        // The handler is the instruction after TryEnd.
        shape.code[tryAt].a = offset(tryAt, shape.code.size() + 1);
        shape.push("TryEnd");
    }
}

// A for loop: `iterable` leaves the value walked, each step stores its variables (a map
// gives the key, then the value) and runs `body`; the back jump lands on the head, as the
// compiler emits it, so the fused loop handlers run.
template <class Iterable, class Body>
void loopShape(Shape shape, Iterable&& iterable, std::span<const std::uint16_t> variables, Body&& body)
{
    iterable();
    shape.push("IterStart");
    const std::size_t head = shape.code.size();
    shape.push("IterNext");
    for (const std::uint16_t variable : variables) {
        shape.push("StoreLocal", shape.slot(variable));
        shape.push("Pop");
    }
    body();
    shape.push("Jump", offset(shape.code.size(), head));
    shape.code[head].a = offset(head, shape.code.size());
    shape.push("Pop");  // the loop's own place on the stack
}

// A loop over the ints from `from` up to `to` (excluded), its variable in `variable`.
template <class Body>
void repeatShape(Shape shape, std::int64_t from, std::int64_t to, std::uint16_t variable, Body&& body)
{
    loopShape(
        shape,
        [&] {
            shape.push("PushConst", shape.integer(from));
            shape.push("PushConst", shape.integer(to));
            shape.push("MakeRange", 0);
        },
        std::span(&variable, 1), body);
}

// s = s + i * k over a counting loop: the fused counting handlers, start to end.
inline void countingShape(Shape shape, std::int64_t from, std::int64_t to, bool inclusive, int operators)
{
    static const char* const arithmetic[] = {"Add", "Sub", "Mul", "Mod", "Div", "Lt"};
    const char* first = arithmetic[operators % std::size(arithmetic)];
    const char* second = arithmetic[(operators / std::size(arithmetic)) % std::size(arithmetic)];
    const std::uint32_t k = shape.integer(operators % 7 - 1);
    const std::uint16_t counter = 0;
    shape.push("PushConst", shape.integer(0));
    shape.push("StoreLocal", shape.slot(1));
    shape.push("Pop");
    loopShape(
        shape,
        [&] {
            shape.push("PushConst", shape.integer(from));
            shape.push("PushConst", shape.integer(to));
            shape.push("MakeRange", inclusive ? 1 : 0);
        },
        std::span(&counter, 1),
        [&] {
            shape.push("LoadLocal", 1);
            shape.push("LoadLocal", 0);
            shape.push("PushConst", k);
            shape.push(first);
            shape.push(second);
            shape.push("StoreLocal", 1);
            shape.push("Pop");
        });
}

// Joins a map's keys and values, or a text's characters, into a text in slot 2.
inline void walkShape(Shape shape, bool map, std::string text)
{
    shape.push("PushConst", shape.text(""));
    shape.push("StoreLocal", shape.slot(2));
    shape.push("Pop");
    static constexpr std::uint16_t keyAndValue[] = {0, 1};
    const std::span<const std::uint16_t> variables(keyAndValue, map ? 2 : 1);
    const auto iterable = [&] {
        if (!map) {
            shape.push("PushConst", shape.text(text));
            return;
        }
        const std::size_t entries = std::min<std::size_t>(text.size(), 4);
        for (std::size_t i = 0; i < entries; ++i) {
            shape.push("PushConst", shape.text(text.substr(i, 1)));
            shape.push("PushConst", shape.integer(static_cast<std::int64_t>(i)));
        }
        shape.push("MakeMap", static_cast<std::uint32_t>(entries));
    };
    // The text so far, then each variable of the step added to it.
    loopShape(shape, iterable, variables, [&] {
        shape.push("LoadLocal", 2);
        for (const std::uint16_t variable : variables) {
            shape.push("LoadLocal", variable);
            shape.push("Add");
        }
        shape.push("StoreLocal", 2);
        shape.push("Pop");
    });
}

// Reads of the chart's series: close[back], and a built-in over a series and a length.
inline void seriesShape(Shape shape, std::int64_t back, std::size_t builtin, std::int64_t length)
{
    static const char* const overSeries[] = {"sma", "ema", "highest", "series#sum", "series#offset"};
    shape.push("CallHost", hostRow("close"), 0);
    shape.push("PushConst", shape.integer(back));
    shape.push("GetIndex");
    shape.push("Pop");
    shape.push("CallHost", hostRow("close"), 0);
    shape.push("PushConst", shape.integer(length));
    shape.push("CallHost", hostRow(overSeries[builtin % std::size(overSeries)]), 2);
    shape.push("PushConst", shape.integer(back));
    shape.push("GetIndex");
}

// Every series built-in and series method over one source at one length, added up: a plot
// of the sum evaluates each of them. The source, in slot 3, is the closes, or the closes
// moved `shift` bars back (every value missing once `shift` reaches the bar count), times
// `scale` (near the largest double, every window's total overflows). With a `pole`, the
// closes become scale / (close - pole)^2 - 1.5e308 instead: +Inf near the pole beside
// large negative values, whose total overflows the other way.
inline void seriesEdgeShape(Shape shape, std::int64_t length, std::int64_t shift, double scale = 1.0,
                            double pole = 0.0)
{
    const std::uint32_t lengthAt = shape.integer(length);
    if (pole != 0.0) {
        shape.push("PushConst", shape.number(scale));
        shape.push("CallHost", hostRow("close"), 0);
        shape.push("PushConst", shape.number(pole));
        shape.push("Sub");
        shape.push("Dup");
        shape.push("Mul");
        shape.push("Div");
        shape.push("PushConst", shape.number(1.5e308));
        shape.push("Sub");
    } else {
        shape.push("CallHost", hostRow("close"), 0);
        if (scale != 1.0) {
            shape.push("PushConst", shape.number(scale));
            shape.push("Mul");
        }
    }
    if (shift != 0) {
        shape.push("PushConst", shape.integer(shift));
        shape.push("CallHost", hostRow("series#offset"), 2);
    }
    shape.push("StoreLocal", shape.slot(3));
    shape.push("Pop");
    bool first = true;
    const auto call = [&](std::string_view name, std::size_t series, std::size_t parameters,
                          std::string_view output = {}) {
        for (std::size_t i = 0; i < series; ++i)
            shape.push("LoadLocal", 3);
        for (std::size_t i = 0; i < parameters; ++i)
            shape.push("PushConst", lengthAt);
        shape.push("CallHost", hostRow(name), static_cast<std::uint32_t>(series + parameters));
        if (!output.empty()) {
            shape.push("PushConst", shape.text(output));
            shape.push("GetIndex");
        }
        if (!first)
            shape.push("Add");
        first = false;
    };
    for (const vesk::vm::SeriesBuiltin& builtin : vesk::vm::series_builtins())
        call(builtin.name, builtin.seriesArguments, builtin.numericParameters);
    for (const vesk::vm::MultiOutputBuiltin& builtin : vesk::vm::multi_output_builtins()) {
        for (std::size_t i = 0; i < builtin.outputCount; ++i)
            call(builtin.name, builtin.seriesArguments, builtin.numericParameters, builtin.outputs[i]);
    }
    for (const char* method : {"series#highest", "series#lowest", "series#avg", "series#sum", "series#offset"})
        call(method, 1, 1);
    call("series#changed", 1, 0);
}

// Two rings of arrays, each array holding the next, of `first` and of `second` arrays,
// compared with ==: a deep comparison of cyclic values, and reference cycles left behind.
// Slots 3 to 8.
inline void ringsShape(Shape shape, std::int64_t first, std::int64_t second)
{
    const auto ring = [&](std::uint16_t at, std::int64_t length) {
        // The ring's first array in `at`, its newest in `at + 1`.
        shape.push("PushNone");
        shape.push("MakeArray", 1);
        shape.push("StoreLocal", shape.slot(at));
        shape.push("StoreLocal", shape.slot(static_cast<std::uint16_t>(at + 1)));
        shape.push("Pop");
        repeatShape(shape, 1, length, static_cast<std::uint16_t>(at + 2), [&] {
            shape.push("LoadLocal", at + 1);
            shape.push("MakeArray", 1);
            shape.push("StoreLocal", at + 1);
            shape.push("Pop");
        });
        // The first array holds the newest: the ring closes.
        shape.push("LoadLocal", at);
        shape.push("PushConst", shape.integer(0));
        shape.push("LoadLocal", at + 1);
        shape.push("SetIndex");
        shape.push("Pop");
    };
    ring(3, first);
    ring(6, second);
    shape.push("LoadLocal", 3);
    shape.push("LoadLocal", 6);
    shape.push("Eq");
    shape.push("Pop");
}

// The text methods that search: a text of `length` a's searched `times` times for a needle
// of `needle` - 1 a's and a b (each place of the text matches but for the needle's last
// character). Slots 3 to 5.
inline void searchShape(Shape shape, std::size_t method, std::int64_t length, std::int64_t needle, std::int64_t times)
{
    static const struct {
        const char* name;
        bool replacement;
    } searches[] = {{"text#contains", false}, {"text#find", false},   {"text#split", false},
                    {"text#replace", true},   {"text#replaceAll", true}};
    const auto& pick = searches[method % std::size(searches)];
    const std::uint32_t a = shape.text("a");
    shape.push("PushConst", a);
    shape.push("PushConst", shape.integer(length));
    shape.push("CallHost", hostRow("text#repeat"), 2);
    shape.push("StoreLocal", shape.slot(3));
    shape.push("Pop");
    shape.push("PushConst", a);
    shape.push("PushConst", shape.integer(needle - 1));
    shape.push("CallHost", hostRow("text#repeat"), 2);
    shape.push("PushConst", shape.text("b"));
    shape.push("Add");
    shape.push("StoreLocal", shape.slot(4));
    shape.push("Pop");
    repeatShape(shape, 0, times, 5, [&] {
        shape.push("LoadLocal", 3);
        shape.push("LoadLocal", 4);
        if (pick.replacement)
            shape.push("PushConst", shape.text("c"));
        shape.push("CallHost", hostRow(pick.name), pick.replacement ? 3 : 2);
        shape.push("Pop");
    });
}

// Slot `slot` = `unit` repeated `times` times.
inline void repeatedTextShape(Shape shape, std::uint16_t slot, std::string_view unit, std::int64_t times)
{
    shape.push("PushConst", shape.text(unit));
    shape.push("PushConst", shape.integer(times));
    shape.push("CallHost", hostRow("text#repeat"), 2);
    shape.push("StoreLocal", shape.slot(slot));
    shape.push("Pop");
}

// A text of `length` copies of `character` logged `lines` times. Slots 3 and 4.
inline void logShape(Shape shape, std::string_view character, std::int64_t length, std::int64_t lines)
{
    repeatedTextShape(shape, 3, character, length);
    repeatShape(shape, 0, lines, 4, [&] {
        shape.push("LoadLocal", 3);
        shape.push("CallHost", hostRow("log.info"), 1);
        shape.push("Pop");
    });
}

// `refs` references to one text of `length` x's, mapped with the built-in `callback`, which
// copies each: the copies are the heap's as they are made. Slots 3 to 5.
inline void builtInCallbackShape(Shape shape, std::string_view callback, std::int64_t length, std::int64_t refs)
{
    repeatedTextShape(shape, 3, "x", length);
    shape.push("MakeArray", 0);
    shape.push("StoreLocal", shape.slot(4));
    shape.push("Pop");
    shape.push("LoadLocal", 4);
    shape.push("PushConst", shape.integer(refs));
    shape.push("CallHost", hostRow("array#resize"), 2);
    shape.push("Pop");
    shape.push("LoadLocal", 4);
    shape.push("LoadLocal", 3);
    shape.push("CallHost", hostRow("array#fill"), 2);
    shape.push("Pop");
    shape.push("LoadLocal", 4);
    shape.push("PushConst", shape.integer(hostRow(callback)));
    shape.push("CallHost", hostRow("array#map"), 2);
    shape.push("StoreLocal", shape.slot(5));
    shape.push("Pop");
}

// `unit` repeated `times` times, its case changed by `method`: pieces of it, never the
// whole, go to ICU. Slot 3.
inline void caseShape(Shape shape, std::string_view method, std::string_view unit, std::int64_t times)
{
    repeatedTextShape(shape, 3, unit, times);
    shape.push("LoadLocal", 3);
    shape.push("CallHost", hostRow(method), 1);
    shape.push("Pop");
}

// One key of `length` k's set and deleted (or the map cleared) `times` times: the map gives
// back what each entry was charged. Slots 3 to 5.
inline void mapChurnShape(Shape shape, std::int64_t length, std::int64_t times, bool clear)
{
    repeatedTextShape(shape, 4, "k", length);
    shape.push("MakeMap", 0);
    shape.push("StoreLocal", shape.slot(3));
    shape.push("Pop");
    repeatShape(shape, 0, times, 5, [&] {
        shape.push("LoadLocal", 3);
        shape.push("LoadLocal", 4);
        shape.push("PushConst", shape.integer(1));
        shape.push("CallHost", hostRow("map#set"), 3);
        shape.push("Pop");
        shape.push("LoadLocal", 3);
        if (clear) {
            shape.push("CallHost", hostRow("map#clear"), 1);
        } else {
            shape.push("LoadLocal", 4);
            shape.push("CallHost", hostRow("map#delete"), 2);
        }
        shape.push("Pop");
    });
}

// An array or a map that holds itself, dropped when the function ends. Slot 3.
inline void holdsItselfShape(Shape shape, bool map)
{
    shape.push(map ? "MakeMap" : "MakeArray", 0);
    shape.push("StoreLocal", shape.slot(3));
    shape.push("Pop");
    shape.push("LoadLocal", 3);
    shape.push("PushConst", map ? shape.text("self") : shape.integer(0));
    shape.push("LoadLocal", 3);
    shape.push("SetIndex");
    shape.push("Pop");
}

// Calls that make the runtime build its tables and open its text services, which it does
// once, on first use: a target makes them before it watches a run.
inline void firstUseShape(Shape shape)
{
    shape.push("PushConst", shape.text("a"));
    shape.push("CallHost", hostRow("text#upper"), 1);
    shape.push("Pop");
    seriesShape(shape, 0, 0, 2);
    shape.push("Pop");
}

// An image whose function 0 is built by `build` and runs for both events and the one plot;
// function 1 throws its argument and function 2 returns its square, for callbacks.
inline bw::ImageSpec imageOf(const std::function<void(Shape)>& build)
{
    bw::ImageSpec image;
    bw::FunctionSpec main;
    build(Shape{image.constants, main.code, main.slots});
    image.functions.push_back(std::move(main));
    bw::FunctionSpec throws;
    throws.slots = 1;
    throws.code = {bw::op("LoadLocal", 0), bw::op("Throw")};
    image.functions.push_back(std::move(throws));
    bw::FunctionSpec squares;
    squares.slots = 1;
    squares.code = {bw::op("LoadLocal", 0), bw::op("LoadLocal", 0), bw::op("Mul"), bw::op("Return")};
    image.functions.push_back(std::move(squares));
    image.handlers = {{"onInit", 0}, {"onCalculate", 0}};
    bw::PlotSpec plot;
    plot.title = "p";
    plot.function = 0;
    image.plots.push_back(plot);
    return image;
}

}  // namespace velmo::fuzz
