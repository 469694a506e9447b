// Input: 'R' and an image's bytes, run over eight bars; 'B', a bar count (its byte modulo
// 17) and an image's bytes; or a compact program description that FuzzedDataProvider
// turns into a valid image (so mutations reach deep into the interpreter instead of dying
// in the reader), its last byte choosing how long the program may run. An image runs as a
// calculation runs it, each run held to its limits as the process sees them (RunWatch.h),
// and no script object outlives the calculation.

#include "ScriptShapes.h"
#include "RunWatch.h"
#include "runtime/format/Image.h"
#include "runtime/std/HostTable.h"
#include "runtime/vm/ChartHost.h"
#include "runtime/vm/Object.h"
#include "runtime/vm/Value.h"
#include "runtime/vm/Vm.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace velmo::fuzz;
using vesk::vm::BarData;
using vesk::vm::ChartHost;
using vesk::vm::Value;
using vesk::vm::interp::Vm;

// Steps for all the runs of an image given as bytes (the seeds and what grows from them), or
// of a generated program that asks for the long run: enough to nest calls to the frame
// limit, through callbacks too, and fill the heap in one run. A run after that still gets
// kLeastSteps, so an image whose first handler loops still has its plots run; repeating the
// loop in every run would only halve the programs tried.
constexpr std::uint64_t kFuzzSteps = 1200;
constexpr std::uint64_t kLeastSteps = 50;
// The steps of every other generated program. Nearly every program that ends does so within
// them; most of those that do not, a third of all, loop or recurse until the steps run out,
// and run to kFuzzSteps they took most of the time. A program asks for the long run with its
// input's last byte, kLongRun modulo 8: one that reaches more with it (calls nested through
// callbacks to the frame limit) is kept, and its mutants seldom change that byte. Not 0 or 7,
// the low bits of the 0x00 and 0xFF bytes that mutations favour.
constexpr std::uint64_t kShortSteps = 400;
constexpr std::uint8_t kLongRun = 5;
// Deep enough for every path of the depth checks (200 frames of 4 slots pass it), small
// enough that making a machine per input costs little.
constexpr std::size_t kFuzzStack = 1024;
// Small limits keep each input fast: a step may copy a text as large as the heap.
constexpr std::size_t kFuzzHeap = std::size_t{64} << 10;
constexpr std::chrono::milliseconds kFuzzTime{50};
// What a run keeps outside the heap count by design: frames and their try handlers, the
// iteration stack, a built-in's working copies.
constexpr std::size_t kMachineryBytes = std::size_t{256} << 10;
constexpr std::size_t kRawBars = 8;
constexpr std::size_t kBarCounts = 17;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The bars of each count, made once; a run borrows them.
BarData& barsOf(std::size_t count)
{
    static std::array<BarData, kBarCounts> made = [] {
        std::array<BarData, kBarCounts> all;
        for (std::size_t n = 0; n < kBarCounts; ++n) {
            for (std::size_t i = 0; i < n; ++i) {
                const auto k = static_cast<std::int64_t>(i);
                all[n].time.push_back(1'700'000'000'000 + k * 60'000);
                all[n].open.push_back(static_cast<double>(10 + k));
                all[n].high.push_back(static_cast<double>(12 + k));
                all[n].low.push_back(static_cast<double>(9 + k));
                all[n].close.push_back(static_cast<double>(11 + k % 3));
                all[n].volume.push_back(static_cast<double>(100 + k));
                all[n].spread.push_back(1);
            }
        }
        return all;
    }();
    return made[count % kBarCounts];
}

bw::ConstantSpec constantFrom(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0: return intConstant(in.ConsumeIntegralInRange<std::int64_t>(-5, 70));
    case 1: return bw::ConstantSpec::Num(in.ConsumeFloatingPoint<double>());
    case 2: return bw::ConstantSpec::Text(in.ConsumeRandomLengthString(16));
    case 3: return bw::ConstantSpec::Name(in.ConsumeBool() ? "len" : in.ConsumeRandomLengthString(8));
    case 4: return bw::ConstantSpec::Time(in.ConsumeIntegral<std::int64_t>());
    case 5: return bw::ConstantSpec::Duration(in.ConsumeFloatingPoint<double>());
    default: return bw::ConstantSpec::Color(in.ConsumeIntegral<std::uint32_t>());
    }
}

void appendShape(FuzzedDataProvider& in, Shape shape, int functions)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: {
        std::array<std::uint32_t, 4> items{};
        const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, items.size());
        for (std::size_t i = 0; i < count; ++i)
            items[i] = shape.integer(in.ConsumeIntegralInRange<std::int64_t>(-3, 9));
        callbackShape(shape, in.ConsumeIntegral<std::uint8_t>(), std::span(items.data(), count),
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
    case 4:
        seriesShape(shape, in.ConsumeIntegralInRange<std::int64_t>(-1, 9), in.ConsumeIntegral<std::uint8_t>(),
                    in.ConsumeIntegralInRange<std::int64_t>(-1, 9));
        break;
    // The sizes that show a fault take seconds a run, comparing two rings takes thousands
    // of steps' work whatever their size, and every series built-in at once is slow to
    // make and to run; the seeds hold those. Here the shapes stay small, to mix with the
    // rest.
    case 5: {
        const std::size_t method = in.ConsumeIntegral<std::uint8_t>();
        const auto length = in.ConsumeIntegralInRange<std::int64_t>(0, 256);
        searchShape(shape, method, length, in.ConsumeIntegralInRange<std::int64_t>(0, length + 1),
                    in.ConsumeIntegralInRange<std::int64_t>(0, 8));
        break;
    }
    case 6: {
        const bool control = in.ConsumeBool();
        logShape(shape, control ? "\x01" : "x", in.ConsumeIntegralInRange<std::int64_t>(0, 256),
                 in.ConsumeIntegralInRange<std::int64_t>(0, 210));
        break;
    }
    default: holdsItselfShape(shape, in.ConsumeBool()); break;
    }
}

bw::ImageSpec programFrom(FuzzedDataProvider& in)
{
    bw::ImageSpec image;
    const std::size_t hostRows = vesk::stdlib::hosts::table().fns.size();
    image.globals = in.ConsumeIntegralInRange<std::uint16_t>(0, 6);
    image.globalNames.reserve(image.globals);
    for (int i = 0; i < image.globals; ++i)
        image.globalNames.push_back("g" + std::to_string(i));
    const int constants = in.ConsumeIntegralInRange(1, 8);
    // Room for the shapes' constants and instructions too: each growth is an allocation.
    image.constants.reserve(32);
    for (int i = 0; i < constants; ++i)
        image.constants.push_back(constantFrom(in));
    const int functions = in.ConsumeIntegralInRange(1, 4);
    image.functions.reserve(static_cast<std::size_t>(functions));
    for (int f = 0; f < functions; ++f) {
        bw::FunctionSpec function;
        function.slots = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);
        const int captures = in.ConsumeIntegralInRange(0, 3);
        function.captures.reserve(static_cast<std::size_t>(captures));
        for (int c = 0; c < captures; ++c)
            function.captures.push_back({in.ConsumeIntegralInRange<std::uint16_t>(0, 5), in.ConsumeBool() ? std::uint8_t{1} : std::uint8_t{0}});
        const int length = in.ConsumeIntegralInRange(0, 48);
        function.code.reserve(64);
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
    image.handlers.reserve(2);
    image.handlers.push_back({"onInit", in.ConsumeIntegralInRange<std::uint16_t>(0, static_cast<std::uint16_t>(functions - 1))});
    image.handlers.push_back({"onCalculate", in.ConsumeIntegralInRange<std::uint16_t>(0, static_cast<std::uint16_t>(functions - 1))});
    bw::PlotSpec plot;
    plot.title = "p";
    plot.function = in.ConsumeIntegralInRange<std::uint16_t>(0, static_cast<std::uint16_t>(functions));
    image.plots.push_back(plot);
    return image;
}

// As a calculation runs a script: the load, both events, each plot with its series, then a
// call with arguments, all in one region, so what reference cycles hold is freed when it
// ends.
void runImage(vesk::vm::bytecode::Image image, BarData& bars, std::uint64_t steps)
{
    const vesk::vm::heap::Region region;
    Vm vm(std::make_shared<const vesk::vm::bytecode::Image>(std::move(image)), kFuzzStack);
    vm.set_heap_limit(kFuzzHeap);
    vm.set_time_limit(kFuzzTime);
    ChartHost host;
    host.barData = std::move(bars);
    std::uint64_t left = steps;
    const auto watched = [&](const char* what, std::size_t runs, auto&& run) {
        vm.set_budget(std::max(left, kLeastSteps));
        {
            const RunWatch watch(what, {kFuzzHeap, kFuzzTime, runs, kMachineryBytes});
            run();
        }
        left -= std::min(left, vm.steps());
        // Every run puts the interpreter back where it started.
        check(vm.stack_depth() == 0 && vm.frame_count() == 0);
    };
    const std::pair<std::string, Value> inputs[] = {{"g0", Value::integer(3)}, {"g1", Value::text("x")}};
    watched("The load", 2, [&] { (void)vm.load_with(host, inputs); });
    watched("onInit", 1, [&] { (void)vm.call_event(vesk::vm::bytecode::EventKind::OnInit, {}, host); });
    watched("onCalculate", 1, [&] { (void)vm.call_event(vesk::vm::bytecode::EventKind::OnCalculate, {}, host); });
    // A plot's series is evaluated after its run, within that run's limits, as the chart
    // interface does.
    for (const auto& plot : vm.image().plots) {
        watched("A plot", 1, [&] {
            auto ran = vm.run(plot.function, {}, host);
            if (ran && ran.value().isSeries())
                (void)vm.series_values(ran.value().seriesValue(), host);
        });
    }
    const Value args[] = {Value::integer(2), Value::array({Value::integer(1), Value::text("a")})};
    watched("A call", 1, [&] { (void)vm.run(0, args, host); });
    bars = std::move(host.barData);
}

// Images that reach what random programs seldom do, written as 'R' inputs (or 'B' with a bar
// count): the seed corpus holds them (VELMO_FUZZ_WRITE_SEEDS=<folder> writes them again).
void writeSeeds(const std::string& folder)
{
    const auto write = [&](const std::string& name, const std::function<void(Shape)>& build,
                           std::size_t bars = kRawBars) {
        const bw::Bytes bytes = bw::writeImage(imageOf(build));
        std::ofstream out(folder + "/" + name, std::ios::binary);
        if (bars == kRawBars) {
            out.put('R');
        } else {
            out.put('B');
            out.put(static_cast<char>(bars));
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("callback-throws-under-try", [](Shape shape) { callbackShape(shape, 0, std::array{shape.integer(2)}, 1, true); });
    write("callback-throws-unguarded", [](Shape shape) { callbackShape(shape, 4, std::array{shape.integer(3)}, 1, false); });
    write("callback-sorts", [](Shape shape) { callbackShape(shape, 3, std::array{shape.integer(3), shape.integer(-1)}, 2, false); });
    // A callback that maps with itself, until the frame limit refuses the next call: a
    // generated program runs that long only when its input asks for the long run.
    write("callbacks-nested-to-the-frame-limit",
          [](Shape shape) { callbackShape(shape, 0, std::array{shape.integer(1)}, 0, false); });
    write("counting-loop", [](Shape shape) { countingShape(shape, 0, 30, false, 6); });
    write("counting-loop-inclusive", [](Shape shape) { countingShape(shape, -2, 9, true, 13); });
    write("map-loop", [](Shape shape) { walkShape(shape, true, "abc"); });
    write("text-loop", [](Shape shape) { walkShape(shape, false, "h\xC3\xA9llo"); });
    write("series-reads", [](Shape shape) { seriesShape(shape, 1, 0, 3); });
    write("series-reads-past-the-start", [](Shape shape) { seriesShape(shape, 9, 2, 20); });
    // Every series built-in at the lengths where windows begin and end: none, one bar, all
    // the bars and one more; over no bars, and over values all missing.
    const auto edges = [](std::int64_t length, std::int64_t shift) {
        return [=](Shape shape) {
            seriesEdgeShape(shape, length, shift);
            shape.push("Return");
        };
    };
    const auto bars = static_cast<std::int64_t>(kRawBars);
    write("series-length-0", edges(0, 0));
    write("series-length-1", edges(1, 0));
    write("series-length-of-the-bars", edges(bars, 0));
    write("series-length-past-the-bars", edges(bars + 1, 0));
    write("series-over-no-bars", edges(1, 0), 0);
    write("series-all-missing", edges(bars, bars));
    // Closes of 11, 12, 13 made -1.5e308, +Inf, -1.5e308: every window of three holds the
    // infinity beside a total that overflows the other way.
    write("series-infinity-beside-overflow", [](Shape shape) {
        seriesEdgeShape(shape, 3, 0, 1e303, 12.0);
        shape.push("Return");
    });
    // Within the heap and the steps: two rings compared, a search that matches everywhere
    // but the needle's end, the journal filled with long lines (past the heap unless the
    // runtime counts it). The sizes at which a quadratic comparison or search shows are the
    // chart_calculate target's seeds, which run as long as a calculation may.
    write("rings-compared", [](Shape shape) { ringsShape(shape, 50, 53); });
    write("contains-long-needle", [](Shape shape) { searchShape(shape, 0, 2 << 10, 1 << 10, 16); });
    write("log-long-text", [](Shape shape) { logShape(shape, "x", 4 << 10, 300); });
    write("log-control-characters", [](Shape shape) { logShape(shape, "\x01", 4 << 10, 300); });
    // Past the 64 KiB heap unless each copy, piece and entry is charged where it is made and
    // given back where it is freed.
    for (const char* callback :
         {"text#trim", "text#trimLeft", "text#trimRight", "text#slice", "text#reverse", "text.trim", "status.failed"}) {
        std::string name = std::string("map-with-") + callback;
        std::replace(name.begin(), name.end(), '#', '-');
        write(name, [=](Shape shape) { builtInCallbackShape(shape, callback, 8 << 10, 40); });
    }
    write("upper-of-case-ignorables", [](Shape shape) { caseShape(shape, "text#upper", "a'", 16 << 10); });
    write("lower-of-sigmas-apart", [](Shape shape) { caseShape(shape, "text#lower", "\xCE\x91'''\xCE\xA3'''", 4 << 10); });
    write("upper-of-iota-with-tonos", [](Shape shape) { caseShape(shape, "text.upper", "\xCE\x90'", 8 << 10); });
    write("map-set-and-delete", [](Shape shape) { mapChurnShape(shape, 500, 120, false); });
    write("map-set-and-clear", [](Shape shape) { mapChurnShape(shape, 500, 120, true); });
}

// What the runtime builds once, on first use, built before any run is watched.
void buildTablesBeforeWatching()
{
    const bw::Bytes bytes = bw::writeImage(imageOf(firstUseShape));
    auto image = vesk::format::image::read(bytes.data(), bytes.size());
    check(image.ok());
    Vm vm(std::make_shared<const vesk::vm::bytecode::Image>(std::move(image.value())), kFuzzStack);
    ChartHost host;
    host.barData = barsOf(kRawBars);
    check(vm.run(0, {}, host).ok());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("VELMO_FUZZ_WRITE_SEEDS"))
        writeSeeds(folder);
    buildTablesBeforeWatching();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::int64_t liveBefore = vesk::vm::heap::live();
    const auto runBytes = [](const std::uint8_t* bytes, std::size_t length, std::size_t bars, std::uint64_t steps) {
        auto image = vesk::format::image::read(bytes, length);
        if (image.ok())
            runImage(std::move(image.value()), barsOf(bars), steps);
    };
    if (size > 0 && data[0] == 'R') {
        runBytes(data + 1, size - 1, kRawBars, kFuzzSteps);
    } else if (size > 1 && data[0] == 'B') {
        runBytes(data + 2, size - 2, data[1], kFuzzSteps);
    } else {
        FuzzedDataProvider in(data, size);
        const std::uint64_t steps = in.ConsumeIntegral<std::uint8_t>() % 8 == kLongRun ? kFuzzSteps : kShortSteps;
        const bw::Bytes bytes = bw::writeImage(programFrom(in));
        runBytes(bytes.data(), bytes.size(), kRawBars, steps);
    }
    checkNothingOutlived(liveBefore, "their calculation");
    return 0;
}
