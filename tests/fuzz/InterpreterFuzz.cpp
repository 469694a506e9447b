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

#include <chrono>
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

constexpr std::uint64_t kFuzzBudget = 20'000;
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

// Patterns random instructions almost never form, appended to `code`: an array
// handed with a closure to a built-in that calls it back (map, filter, find,
// sortBy, reduce), sometimes inside a try so that an error in the callback
// unwinds through the built-in to the caller's handler.
void appendCallbackPattern(FuzzedDataProvider& in, std::vector<bw::OpSpec>& code, int constants, int functions)
{
    static const struct {
        const char* name;
        std::uint32_t argc;
    } higher[] = {{"array#map", 2}, {"array#filter", 2}, {"array#find", 2}, {"array#sortBy", 2}, {"array#reduce", 3}};
    const auto& pick = higher[in.ConsumeIntegralInRange<std::size_t>(0, std::size(higher) - 1)];
    const std::uint32_t row = vesk::stdlib::hosts::table().find(pick.name)->index;
    std::vector<bw::OpSpec> call;
    const std::uint32_t items = in.ConsumeIntegralInRange<std::uint32_t>(0, 4);
    for (std::uint32_t i = 0; i < items; ++i)
        call.push_back(bw::op("PushConst", in.ConsumeIntegralInRange<std::uint32_t>(0, std::uint32_t(constants - 1))));
    call.push_back(bw::op("MakeArray", items));
    call.push_back(bw::op("MakeClosure", in.ConsumeIntegralInRange<std::uint32_t>(0, std::uint32_t(functions - 1))));
    if (pick.argc == 3)
        call.push_back(bw::op("PushConst", in.ConsumeIntegralInRange<std::uint32_t>(0, std::uint32_t(constants - 1))));
    call.push_back(bw::op("CallHost", row, pick.argc));
    if (!in.ConsumeBool()) {
        code.insert(code.end(), call.begin(), call.end());
        return;
    }
    // try { call } catch: the handler is the instruction after TryEnd (offsets count from the next instruction).
    code.push_back(bw::op("TryBegin", static_cast<std::uint32_t>(call.size() + 1)));
    code.insert(code.end(), call.begin(), call.end());
    code.push_back(bw::op("TryEnd"));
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
                appendCallbackPattern(in, function.code, constants, functions);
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

}  // namespace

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
