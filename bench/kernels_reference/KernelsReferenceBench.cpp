// The runtime's indicators and a reference C indicator library on the same 1,000,000-bar
// walk in one process. Each round times every row back to back (the runtime, the bare
// kernel, then the reference), so all see the same load on a shared machine; the table
// gives the medians over the rounds of the time per bar and of each round's ratio to the
// reference (below 1: ours is faster).
//
// The runtime's path is the one a script runs: the name routed as the interpreter routes
// a call (series_call), then the node evaluated as the interpreter evaluates it
// (metered_values_of), into the node's cache. Each call builds a fresh node, as every
// calculation does, over a close series evaluated once (a calculation shares it between
// its indicators). The reference writes into buffers made once outside the timing, as its
// interface has it; the runtime's figure includes whatever its node costs beyond that.
// The bare kernel beside it: sma and ema in the form that writes into an array made once
// (both sides then do the same work), the others in the form that returns a new array.
// The reference's macd also computes its signal and histogram lines: the runtime's macd
// histogram is timed beside its line.
//
//   kernels_reference_bench [rounds]   (pin it: taskset -c N kernels_reference_bench 21)

#include "bench/support/RecurrenceArithmetic.h"
#include "bench/support/RandomWalk.h"
#include "runtime/vm/ChartHost.h"
#include "runtime/vm/Kernels.h"
#include "runtime/vm/SeriesBuiltins.h"
#include "runtime/vm/SeriesEval.h"
#include "runtime/vm/Value.h"

#include <indicators.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

namespace vm = vesk::vm;
namespace k = vesk::vm::kernels;
using Values = std::vector<double>;

constexpr std::size_t kBars = 1'000'000;

struct Chart {
    Values high, low, close;
};

// The same walk as the kernels benchmark: a fixed seed, highs and lows around the close.
Chart makeChart()
{
    Chart c;
    velmo::bench::randomWalk(kBars, [&c](std::size_t, const velmo::bench::WalkBar& bar) {
        c.close.push_back(bar.close);
        c.high.push_back(bar.high);
        c.low.push_back(bar.low);
    });
    return c;
}

// The chart a calculation's host holds: the same bars.
vm::ChartHost makeHost(const Chart& c)
{
    vm::ChartHost host;
    host.barData.time.assign(kBars, 0);
    host.barData.open = c.close;
    host.barData.high = c.high;
    host.barData.low = c.low;
    host.barData.close = c.close;
    host.barData.volume.assign(kBars, 1.0);
    host.barData.spread.assign(kBars, 0.0);
    return host;
}

// Lets every node through, as a run with budget to spare does.
class Unmetered final : public vm::SeriesMeter {
public:
    bool charge(std::uint64_t, std::size_t) override { return true; }
};

// Keeps a result alive past the timing so the call is not optimised away.
volatile double g_sink = 0.0;

struct Pair {
    std::string name;
    // The runtime's own path, as a script's call takes it.
    std::function<void()> runtime;
    // The bare kernel.
    std::function<void()> ours;
    std::function<void()> reference;
    // Our arithmetic alone where it sets the pace: atr's, which costs more than the
    // reference's; sma's and ema's, the same chain of dependent operations both sides run.
    std::function<void()> bound;
};

// Runs the reference indicator `info` over `inputs` into buffers made once.
std::function<void()> referenceCall(const char* name, std::vector<const double*> inputs, std::vector<double> options)
{
    const ti_indicator_info* info = ti_find_indicator(name);
    if (!info) {
        std::fprintf(stderr, "the reference has no indicator %s\n", name);
        std::exit(1);
    }
    auto buffers = std::make_shared<std::vector<Values>>(static_cast<std::size_t>(info->outputs), Values(kBars));
    auto outputs = std::make_shared<std::vector<double*>>();
    for (Values& b : *buffers)
        outputs->push_back(b.data());
    return [info, inputs, options, buffers, outputs] {
        if (info->indicator(static_cast<int>(kBars), inputs.data(), options.data(), outputs->data()) != TI_OKAY) {
            std::fprintf(stderr, "the reference refused %s\n", info->name);
            std::exit(1);
        }
        g_sink = (*buffers)[0][kBars / 2];
    };
}

template <typename Kernel>
std::function<void()> oursCall(Kernel kernel)
{
    return [kernel] {
        const Values out = kernel();
        g_sink = out[kBars / 2];
    };
}

// `fill` writes into an output made once outside the timing, as `referenceCall` does:
// our sma and ema in their writing form, or a recurrence alone (a bound).
template <typename Fill>
std::function<void()> intoOutputMadeOnce(Fill fill)
{
    auto out = std::make_shared<Values>(kBars);
    return [fill, out] {
        fill(std::span<double>(*out));
        g_sink = (*out)[kBars / 2];
    };
}

// `name` called as a script calls it with `args` (output `member` of a map-valued one),
// evaluated into a fresh node's cache.
std::function<void()> runtimeCall(const vm::ChartHost& host, const char* name, std::vector<vm::Value> args,
                                  const char* member = nullptr)
{
    return [&host, name, args, member] {
        const std::optional<vm::Value> called = vm::series_call(name, args);
        if (!called) {
            std::fprintf(stderr, "the runtime has no series function %s\n", name);
            std::exit(1);
        }
        const vm::Value node = member ? called->mapValue().entries.at(member) : *called;
        Unmetered meter;
        const auto values = vm::metered_values_of(node.seriesValue(), host, meter);
        if (!values || values->size() != kBars) {
            std::fprintf(stderr, "the runtime gave no values for %s\n", name);
            std::exit(1);
        }
        g_sink = (*values)[kBars / 2];
    };
}

std::string nameOf(const char* kernel, std::uint64_t period)
{
    std::string name = kernel;
    name += '/';
    name += std::to_string(period);
    return name;
}

// This thread's own processor time: on a loaded machine the wall clock also counts the
// slices other processes run in, which swamp a difference of a few percent.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds(const std::function<void()>& call)
{
    const double start = threadSeconds();
    call();
    return threadSeconds() - start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 21;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), rounds);
    rounds = std::max(rounds, 1);
    // Our outputs stay on the heap between calls, as in a process that calculates
    // repeatedly, so the figures are not the kernel's page faults (see HeapResidentMain).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    const Chart c = makeChart();
    const vm::ChartHost host = makeHost(c);
    // One close series for every call, evaluated once, as a calculation shares it.
    const vm::Value closeSeries = vm::Value::series(vm::Series::source(vm::SeriesKind::Close));
    vm::cached_values_of(closeSeries.seriesValue(), host);
    const double* close = c.close.data();
    const double* hlc[] = {c.high.data(), c.low.data(), c.close.data()};
    std::vector<Pair> pairs;
    for (const std::uint64_t n : {14, 200}) {
        const double period = static_cast<double>(n);
        const vm::Value length = vm::Value::integer(static_cast<std::int64_t>(n));
        // The writing forms, and each recurrence alone, into outputs made once.
        const auto sma = [&c, n](std::span<double> out) { k::sma_into(c.close, n, out); };
        const auto ema = [&c, n](std::span<double> out) { k::ema_into(c.close, n, out); };
        const auto smaAlone = [&c, n](std::span<double> out) {
            velmo::bench::smaArithmetic(c.close.data(), kBars, n, out.data());
        };
        const auto emaAlone = [&c, n](std::span<double> out) {
            velmo::bench::emaArithmetic(c.close.data(), kBars, n, out.data());
        };
        const auto atrAlone = [&c, n](std::span<double> out) {
            velmo::bench::atrArithmetic(c.high.data(), c.low.data(), c.close.data(), kBars, n, out.data());
        };
        pairs.push_back({nameOf("sma", n), runtimeCall(host, "sma", {closeSeries, length}), intoOutputMadeOnce(sma),
                         referenceCall("sma", {close}, {period}), intoOutputMadeOnce(smaAlone)});
        pairs.push_back({nameOf("ema", n), runtimeCall(host, "ema", {closeSeries, length}), intoOutputMadeOnce(ema),
                         referenceCall("ema", {close}, {period}), intoOutputMadeOnce(emaAlone)});
        pairs.push_back({nameOf("rsi", n), runtimeCall(host, "rsi", {closeSeries, length}),
                         oursCall([&c, n] { return k::rsi(c.close, n); }), referenceCall("rsi", {close}, {period}), {}});
        pairs.push_back({nameOf("atr", n), runtimeCall(host, "atr", {length}),
                         oursCall([&c, n] { return k::atr(c.high, c.low, c.close, n); }),
                         referenceCall("atr", {hlc[0], hlc[1], hlc[2]}, {period}), intoOutputMadeOnce(atrAlone)});
        pairs.push_back({nameOf("max", n), runtimeCall(host, "highest", {closeSeries, length}),
                         oursCall([&c, n] { return k::highest(c.close, n); }), referenceCall("max", {close}, {period}),
                         {}});
        pairs.push_back({nameOf("min", n), runtimeCall(host, "lowest", {closeSeries, length}),
                         oursCall([&c, n] { return k::lowest(c.close, n); }), referenceCall("min", {close}, {period}),
                         {}});
    }
    // The reference's macd gives all three lines. The runtime's line gives the line alone,
    // and ours beside it is the line; its histogram is made of all three, like with like.
    const std::vector<vm::Value> macdArgs{closeSeries, vm::Value::integer(12), vm::Value::integer(26),
                                          vm::Value::integer(9)};
    pairs.push_back({"macd/12,26", runtimeCall(host, "macd", macdArgs, "line"),
                     oursCall([&c] { return k::macd_line(c.close, 12, 26); }),
                     referenceCall("macd", {close}, {12, 26, 9}), {}});
    pairs.push_back({"macd hist", runtimeCall(host, "macd", macdArgs, "histogram"),
                     oursCall([&c] { return k::macd_line(c.close, 12, 26); }),
                     referenceCall("macd", {close}, {12, 26, 9}), {}});

    std::vector<std::vector<double>> runtime(pairs.size()), ours(pairs.size()), reference(pairs.size()),
        bound(pairs.size());
    for (const Pair& pair : pairs) {  // warm-up: page in the inputs, the outputs and the code
        pair.runtime();
        pair.ours();
        pair.reference();
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            runtime[i].push_back(seconds(pairs[i].runtime));
            ours[i].push_back(seconds(pairs[i].ours));
            reference[i].push_back(seconds(pairs[i].reference));
            if (pairs[i].bound)
                bound[i].push_back(seconds(pairs[i].bound));
        }
    }

    // The ratios are medians of each round's own ratio: the calls of a round ran back to
    // back under the same load, which the medians of the times alone lose.
    const auto ratio = [](const std::vector<double>& top, const std::vector<double>& bottom) {
        std::vector<double> each;
        for (std::size_t round = 0; round < top.size(); ++round) each.push_back(top[round] / bottom[round]);
        return median(each);
    };
    std::printf("%-12s %15s %14s %12s %18s %17s %16s\n", "kernel", "runtime ns/bar", "kernel ns/bar", "ref ns/bar",
                "runtime/reference", "kernel/reference", "bound/reference");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::printf("%-12s %15.3f %14.3f %12.3f %18.2f %17.2f", pairs[i].name.c_str(), median(runtime[i]) / kBars * 1e9,
                    median(ours[i]) / kBars * 1e9, median(reference[i]) / kBars * 1e9,
                    ratio(runtime[i], reference[i]), ratio(ours[i], reference[i]));
        if (!bound[i].empty())
            std::printf(" %16.2f", ratio(bound[i], reference[i]));
        std::printf("\n");
    }
    std::printf("runtime: the call as a script makes it, into a fresh node's cache; kernel: sma and ema\n"
                "into an output made once, the others returning a new array; bound: the recurrence alone\n");
    // What an output array sized up front costs before any arithmetic: its zero fill, a
    // pass of its own over the output's memory. The runtime's nodes keep storage that is
    // not filled first; the bare max and min (a new array) still pay it.
    std::vector<double> fresh;
    for (int round = 0; round < rounds; ++round)
        fresh.push_back(seconds([] {
            Values out(kBars);
            // Its zero fill is read as far as the compiler knows, so it is not left out.
            asm volatile("" : : "r"(out.data()) : "memory");
        }));
    std::printf("a zero-filled new output array alone: %.3f ns/bar\n", median(fresh) / kBars * 1e9);
    std::printf("medians of %d rounds, %zu bars\n", rounds, kBars);
    return 0;
}
