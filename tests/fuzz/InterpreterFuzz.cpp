// Input: either 'R' followed by raw image bytes for the bundle reader, or a compact
// program description that FuzzedDataProvider turns into a valid image (so mutations
// reach deep into the interpreter instead of dying in the reader).

#include "runtime/format/Image.h"
#include "runtime/std/HostTable.h"
#include "runtime/vm/ChartHost.h"
#include "runtime/vm/Object.h"
#include "runtime/vm/Value.h"
#include "runtime/vm/Vm.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

namespace bw = velmo::bundlewriter;
using vesk::vm::ChartHost;
using vesk::vm::Value;
using vesk::vm::interp::Vm;

// Enough steps to nest calls to the frame limit and fill the heap; a run that goes on
// past that only repeats itself, at the cost of fewer programs tried.
constexpr std::uint64_t kFuzzBudget = 2000;
// Deep enough for every path of the depth checks (200 frames of 4 slots pass
// it), small enough that making a machine per input costs little.
constexpr std::size_t kFuzzStack = 1024;

ChartHost makeHost()
{
    ChartHost host;
    for (int i = 0; i < 8; ++i) {
        host.barData.time.push_back(1'700'000'000'000 + i * 60'000);
        host.barData.open.push_back(10 + i);
        host.barData.high.push_back(12 + i);
        host.barData.low.push_back(9 + i);
        host.barData.close.push_back(11 + (i % 3));
        host.barData.volume.push_back(100 + i);
        host.barData.spread.push_back(1);
    }
    return host;
}

bw::ConstantSpec constantFrom(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0: return bw::ConstantSpec::Int(in.ConsumeIntegralInRange<std::int64_t>(-5, 70));
    case 1: return bw::ConstantSpec::Num(in.ConsumeFloatingPoint<double>());
    case 2: return bw::ConstantSpec::Text(in.ConsumeRandomLengthString(16));
    case 3: return bw::ConstantSpec::Name(in.ConsumeBool() ? "len" : in.ConsumeRandomLengthString(8));
    case 4: return bw::ConstantSpec::Time(in.ConsumeIntegral<std::int64_t>());
    case 5: return bw::ConstantSpec::Duration(in.ConsumeFloatingPoint<double>());
    default: return bw::ConstantSpec::Color(in.ConsumeIntegral<std::uint32_t>());
    }
}

// Patterns random instructions almost never form. Each is built from plain parameters, so
// the seeds below and the generator make the same shapes; constants a pattern needs are
// added to the image's own.
struct Shape {
    std::vector<bw::ConstantSpec>& constants;
    std::vector<bw::OpSpec>& code;
    std::uint16_t& slots;

    std::uint32_t constant(bw::ConstantSpec value)
    {
        constants.push_back(std::move(value));
        return static_cast<std::uint32_t>(constants.size() - 1);
    }
    std::uint16_t slot(std::uint16_t index)
    {
        slots = std::max<std::uint16_t>(slots, static_cast<std::uint16_t>(index + 1));
        return index;
    }
    void push(std::string_view mnemonic, std::uint32_t a = 0, std::uint32_t b = 0) { code.push_back(bw::op(mnemonic, a, b)); }
};

// Offsets count from the instruction after the jump.
std::uint32_t offset(std::size_t from, std::size_t to)
{
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from + 1));
}

std::uint32_t hostRow(const char* name)
{
    return vesk::stdlib::hosts::table().find(name)->index;
}

// An array handed with a closure to a built-in that calls it back (map, filter, find, sortBy,
// reduce), inside a try when `guarded`, so that an error in the callback unwinds through the
// built-in to the caller's handler.
void callbackShape(Shape shape, std::size_t builtin, std::vector<std::uint32_t> items, std::uint32_t function, bool guarded)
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
        shape.push("PushConst", items.empty() ? shape.constant(bw::ConstantSpec::Int(0)) : items.front());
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
void loopShape(Shape shape, const std::function<void()>& iterable, std::vector<std::uint16_t> variables,
               const std::function<void()>& body)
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

// s = s + i * k over a counting loop: the fused counting handlers, start to end.
void countingShape(Shape shape, std::int64_t from, std::int64_t to, bool inclusive, int operators)
{
    static const char* const arithmetic[] = {"Add", "Sub", "Mul", "Mod", "Div", "Lt"};
    const char* first = arithmetic[operators % std::size(arithmetic)];
    const char* second = arithmetic[(operators / std::size(arithmetic)) % std::size(arithmetic)];
    const std::uint32_t k = shape.constant(bw::ConstantSpec::Int(operators % 7 - 1));
    shape.push("PushConst", shape.constant(bw::ConstantSpec::Int(0)));
    shape.push("StoreLocal", shape.slot(1));
    shape.push("Pop");
    loopShape(
        shape,
        [&] {
            shape.push("PushConst", shape.constant(bw::ConstantSpec::Int(from)));
            shape.push("PushConst", shape.constant(bw::ConstantSpec::Int(to)));
            shape.push("MakeRange", inclusive ? 1 : 0);
        },
        {0},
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
void walkShape(Shape shape, bool map, std::string text)
{
    shape.push("PushConst", shape.constant(bw::ConstantSpec::Text("")));
    shape.push("StoreLocal", shape.slot(2));
    shape.push("Pop");
    const std::vector<std::uint16_t> variables = map ? std::vector<std::uint16_t>{0, 1} : std::vector<std::uint16_t>{0};
    const auto iterable = [&] {
        if (!map) {
            shape.push("PushConst", shape.constant(bw::ConstantSpec::Text(text)));
            return;
        }
        const std::size_t entries = std::min<std::size_t>(text.size(), 4);
        for (std::size_t i = 0; i < entries; ++i) {
            shape.push("PushConst", shape.constant(bw::ConstantSpec::Text(text.substr(i, 1))));
            shape.push("PushConst", shape.constant(bw::ConstantSpec::Int(static_cast<std::int64_t>(i))));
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
void seriesShape(Shape shape, std::int64_t back, std::size_t builtin, std::int64_t length)
{
    static const char* const overSeries[] = {"sma", "ema", "highest", "series#sum", "series#offset"};
    shape.push("CallHost", hostRow("close"), 0);
    shape.push("PushConst", shape.constant(bw::ConstantSpec::Int(back)));
    shape.push("GetIndex");
    shape.push("Pop");
    shape.push("CallHost", hostRow("close"), 0);
    shape.push("PushConst", shape.constant(bw::ConstantSpec::Int(length)));
    shape.push("CallHost", hostRow(overSeries[builtin % std::size(overSeries)]), 2);
    shape.push("PushConst", shape.constant(bw::ConstantSpec::Int(back)));
    shape.push("GetIndex");
}

void appendShape(FuzzedDataProvider& in, Shape shape, int functions)
{
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: {
        std::vector<std::uint32_t> items(in.ConsumeIntegralInRange<std::size_t>(0, 4));
        for (std::uint32_t& item : items)
            item = shape.constant(bw::ConstantSpec::Int(in.ConsumeIntegralInRange<std::int64_t>(-3, 9)));
        callbackShape(shape, in.ConsumeIntegral<std::uint8_t>(), std::move(items),
                      in.ConsumeIntegralInRange<std::uint32_t>(0, std::uint32_t(functions - 1)), in.ConsumeBool());
        break;
    }
    case 1: {
        const auto from = in.ConsumeIntegralInRange<std::int64_t>(-3, 5);
        countingShape(shape, from, from + in.ConsumeIntegralInRange<std::int64_t>(-1, 40), in.ConsumeBool(),
                      in.ConsumeIntegral<std::uint8_t>());
        break;
    }
    case 2:
    case 3: walkShape(shape, in.ConsumeBool(), in.ConsumeRandomLengthString(6)); break;
    default:
        seriesShape(shape, in.ConsumeIntegralInRange<std::int64_t>(-1, 9), in.ConsumeIntegral<std::uint8_t>(),
                    in.ConsumeIntegralInRange<std::int64_t>(-1, 9));
        break;
    }
}

bw::ImageSpec programFrom(FuzzedDataProvider& in)
{
    bw::ImageSpec image;
    const std::size_t hostRows = vesk::stdlib::hosts::table().fns.size();
    image.globals = in.ConsumeIntegralInRange<std::uint16_t>(0, 6);
    for (int i = 0; i < image.globals; ++i)
        image.globalNames.push_back("g" + std::to_string(i));
    const int constants = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < constants; ++i)
        image.constants.push_back(constantFrom(in));
    const int functions = in.ConsumeIntegralInRange(1, 4);
    for (int f = 0; f < functions; ++f) {
        bw::FunctionSpec function;
        function.slots = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);
        const int captures = in.ConsumeIntegralInRange(0, 3);
        for (int c = 0; c < captures; ++c)
            function.captures.push_back({in.ConsumeIntegralInRange<std::uint16_t>(0, 5), in.ConsumeBool() ? std::uint8_t{1} : std::uint8_t{0}});
        const int length = in.ConsumeIntegralInRange(0, 48);
        for (int i = 0; i < length; ++i) {
            if (in.ConsumeIntegralInRange(0, 15) == 0) {
                appendShape(in, Shape{image.constants, function.code, function.slots}, functions);
                continue;
            }
            bw::OpSpec op;
            op.opcode = in.ConsumeIntegralInRange<std::uint8_t>(1, 51);
            if (op.opcode == 15) {  // CallHost: any row, or just past the table
                op.a = in.ConsumeIntegralInRange<std::uint32_t>(0, static_cast<std::uint32_t>(hostRows));
                op.b = in.ConsumeIntegralInRange<std::uint32_t>(0, 4);
            } else if (op.opcode == 1 || op.opcode == 10 || op.opcode == 11 || op.opcode == 45) {
                op.a = in.ConsumeIntegralInRange<std::uint32_t>(0, static_cast<std::uint32_t>(constants - 1));
            } else if (op.opcode == 16) {
                op.a = in.ConsumeIntegralInRange<std::uint32_t>(0, static_cast<std::uint32_t>(functions - 1));
            } else {
                op.a = static_cast<std::uint32_t>(in.ConsumeIntegralInRange<std::int32_t>(-6, 10));
            }
            function.code.push_back(op);
        }
        if (in.ConsumeBool())
            function.lines.push_back({0, in.ConsumeIntegralInRange<std::uint32_t>(0, 9), 0});
        image.functions.push_back(std::move(function));
    }
    if (in.ConsumeBool())
        image.init = in.ConsumeIntegralInRange<std::uint32_t>(0, static_cast<std::uint32_t>(functions));
    image.handlers.push_back({"onInit", in.ConsumeIntegralInRange<std::uint16_t>(0, static_cast<std::uint16_t>(functions - 1))});
    image.handlers.push_back({"onCalculate", in.ConsumeIntegralInRange<std::uint16_t>(0, static_cast<std::uint16_t>(functions - 1))});
    bw::PlotSpec plot;
    plot.title = "p";
    plot.function = in.ConsumeIntegralInRange<std::uint16_t>(0, static_cast<std::uint16_t>(functions));
    image.plots.push_back(plot);
    return image;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void runImage(vesk::vm::bytecode::Image image)
{
    Vm vm(std::make_shared<const vesk::vm::bytecode::Image>(std::move(image)), kFuzzStack);
    vm.set_budget(kFuzzBudget);
    // Small limits keep each input fast: a step may copy a text as large as the heap.
    vm.set_heap_limit(std::size_t{64} << 10);
    vm.set_time_limit(std::chrono::milliseconds(50));
    ChartHost host = makeHost();
    const std::pair<std::string, Value> inputs[] = {{"g0", Value::integer(3)}, {"g1", Value::text("x")}};
    (void)vm.load_with(host, inputs);
    (void)vm.call_event(vesk::vm::bytecode::EventKind::OnInit, {}, host);
    (void)vm.call_event(vesk::vm::bytecode::EventKind::OnCalculate, {}, host);
    // A plot's series is evaluated after its run, within that run's limits, as the chart
    // interface does.
    for (const auto& plot : vm.image().plots) {
        auto ran = vm.run(plot.function, {}, host);
        if (ran && ran.value().isSeries())
            (void)vm.series_values(ran.value().seriesValue(), host);
    }
    const Value args[] = {Value::integer(2), Value::array({Value::integer(1), Value::text("a")})};
    (void)vm.run(0, args, host);
    // Every run puts the interpreter back where it started.
    check(vm.stack_depth() == 0 && vm.frame_count() == 0);
}

// The objects a live object holds a counted reference to. Closures, records and statuses
// are fixed when made, and series hold only series, so every reference cycle runs through
// an array or a map; missing a reference here only keeps more objects for the leak checker.
template <class Visit>
void forEachHeld(vesk::vm::Object* object, Visit&& visit)
{
    using namespace vesk::vm;
    const auto value = [&](const Value& v) {
        if (v.isText())
            visit(v.textRef().get());
        else if (v.isSeries())
            visit(v.seriesRef().get());
        else if (v.isArray())
            visit(v.arrayRef().get());
        else if (v.isMap())
            visit(v.mapRef().get());
        else if (v.isRecord())
            visit(const_cast<Record*>(&v.recordValue()));
        else if (v.isClosure())
            visit(const_cast<Closure*>(&v.closureValue()));
    };
    if (const auto* array = dynamic_cast<const Array*>(object)) {
        for (const Value& item : array->items)
            value(item);
    } else if (const auto* map = dynamic_cast<const Map*>(object)) {
        for (const auto& [key, item] : map->entries)
            value(item);
    } else if (const auto* record = dynamic_cast<const Record*>(object)) {
        for (const auto& [key, item] : record->fields)
            value(item);
    } else if (const auto* closure = dynamic_cast<const Closure*>(object)) {
        for (const Value& item : closure->captured)
            value(item);
    }
}

// The language lets a map or an array hold itself (directly or through others), and such a
// structure keeps itself alive once the script lets go of it: the runtime allows that leak.
// Once the interpreter is gone, the objects still alive that nothing outside them refers to
// (every count is explained by references from other such objects) are that garbage, and
// are freed by emptying their containers. An object with a count from elsewhere, and all it
// holds, stays: a real leak is still the leak checker's to report.
void freeCycles()
{
    using namespace vesk::vm;
    const std::vector<Object*> live = heap::objects();
    if (live.empty())
        return;
    std::unordered_map<Object*, std::size_t> inner;
    for (Object* object : live)
        inner.emplace(object, 0);
    for (Object* object : live) {
        forEachHeld(object, [&](Object* held) {
            if (const auto it = inner.find(held); it != inner.end())
                ++it->second;
        });
    }
    std::unordered_set<Object*> kept;
    std::vector<Object*> pending;
    for (Object* object : live) {
        if (object->refCount() > inner[object] && kept.insert(object).second)
            pending.push_back(object);
    }
    while (!pending.empty()) {
        Object* object = pending.back();
        pending.pop_back();
        forEachHeld(object, [&](Object* held) {
            if (inner.contains(held) && kept.insert(held).second)
                pending.push_back(held);
        });
    }
    std::vector<Ref<Object>> garbage;
    for (Object* object : live) {
        if (!kept.contains(object))
            garbage.emplace_back(object);
    }
    for (const Ref<Object>& object : garbage) {
        if (auto* array = dynamic_cast<Array*>(object.get()))
            std::vector<Value>().swap(array->items);
        else if (auto* map = dynamic_cast<Map*>(object.get()))
            ValueMap().swap(map->entries);
    }
}

// Images that reach what random programs seldom do, written as 'R' inputs: the seed corpus
// holds them (VELMO_FUZZ_WRITE_SEEDS=<folder> writes them again).
void writeSeeds(const std::string& folder)
{
    const auto write = [&](const std::string& name, const std::function<void(Shape)>& build) {
        bw::ImageSpec image;
        bw::FunctionSpec main;
        build(Shape{image.constants, main.code, main.slots});
        image.functions.push_back(std::move(main));
        bw::FunctionSpec throws;  // a callback that throws its argument
        throws.slots = 1;
        throws.code = {bw::op("LoadLocal", 0), bw::op("Throw")};
        image.functions.push_back(std::move(throws));
        bw::FunctionSpec squares;  // a callback that answers
        squares.slots = 1;
        squares.code = {bw::op("LoadLocal", 0), bw::op("LoadLocal", 0), bw::op("Mul"), bw::op("Return")};
        image.functions.push_back(std::move(squares));
        image.handlers = {{"onInit", 0}, {"onCalculate", 0}};
        bw::PlotSpec plot;
        plot.title = "p";
        plot.function = 0;
        image.plots.push_back(plot);
        bw::Bytes bytes = bw::writeImage(image);
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.put('R');
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("callback-throws-under-try", [](Shape shape) { callbackShape(shape, 0, {shape.constant(bw::ConstantSpec::Int(2))}, 1, true); });
    write("callback-throws-unguarded", [](Shape shape) { callbackShape(shape, 4, {shape.constant(bw::ConstantSpec::Int(3))}, 1, false); });
    write("callback-sorts", [](Shape shape) {
        callbackShape(shape, 3, {shape.constant(bw::ConstantSpec::Int(3)), shape.constant(bw::ConstantSpec::Int(-1))}, 2, false);
    });
    write("counting-loop", [](Shape shape) { countingShape(shape, 0, 30, false, 6); });
    write("counting-loop-inclusive", [](Shape shape) { countingShape(shape, -2, 9, true, 13); });
    write("map-loop", [](Shape shape) { walkShape(shape, true, "abc"); });
    write("text-loop", [](Shape shape) { walkShape(shape, false, "h\xC3\xA9llo"); });
    write("series-reads", [](Shape shape) { seriesShape(shape, 1, 0, 3); });
    write("series-reads-past-the-start", [](Shape shape) { seriesShape(shape, 9, 2, 20); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("VELMO_FUZZ_WRITE_SEEDS"))
        writeSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] == 'R') {
        auto image = vesk::format::image::read(data + 1, size - 1);
        if (image.ok())
            runImage(std::move(image.value()));
        freeCycles();
        return 0;
    }
    FuzzedDataProvider in(data, size);
    const bw::Bytes bytes = bw::writeImage(programFrom(in));
    auto image = vesk::format::image::read(bytes.data(), bytes.size());
    if (image.ok())
        runImage(std::move(image.value()));
    freeCycles();
    return 0;
}
