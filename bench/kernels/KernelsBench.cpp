// Each indicator kernel over 1,000,000 bars at periods 14 and 200, reported as
// time per bar next to copying the same bytes and next to the bare arithmetic of
// its recurrence. The counter "per_bar" is the figure to compare.

#include "bench/support/RecurrenceArithmetic.h"
#include "bench/support/RandomWalk.h"
#include "runtime/vm/Kernels.h"

#include <benchmark/benchmark.h>


#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

namespace k = vesk::vm::kernels;
using Values = std::vector<double>;

constexpr std::size_t kBars = 1'000'000;

struct Chart {
    Values high, low, close, volume;
};

// A random walk with a spread of highs and lows around it, fixed seed.
const Chart& chart()
{
    static const Chart data = [] {
        Chart c;
        velmo::bench::randomWalk(kBars, [&c](std::size_t, const velmo::bench::WalkBar& bar) {
            c.close.push_back(bar.close);
            c.high.push_back(bar.high);
            c.low.push_back(bar.low);
            c.volume.push_back(bar.volume);
        });
        return c;
    }();
    return data;
}

void perBar(benchmark::State& state)
{
    state.counters["per_bar"] = benchmark::Counter(static_cast<double>(kBars),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// The floor: copying the input into a buffer that already exists.
void BM_Memcpy(benchmark::State& state)
{
    const Values& x = chart().close;
    Values out(x.size());
    for (auto _ : state) {
        std::memcpy(out.data(), x.data(), x.size() * sizeof(double));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perBar(state);
}
BENCHMARK(BM_Memcpy);

// What every kernel pays at least: a fresh output array filled once.
void BM_CopyToNewArray(benchmark::State& state)
{
    const Values& x = chart().close;
    for (auto _ : state) {
        Values out(x.begin(), x.end());
        benchmark::DoNotOptimize(out.data());
    }
    perBar(state);
}
BENCHMARK(BM_CopyToNewArray);

// The arithmetic alone: each kernel's recurrence in the same order over clean bars,
// with no NaN rules, no warm-up bars and no allocation, into an output that already
// exists. No code doing the same arithmetic gets below it on this machine; a kernel's
// distance from it is what the kernel adds.
template <typename Body>
void arithmeticOnly(benchmark::State& state, Body body)
{
    const Chart& c = chart();
    Values out(kBars);
    for (auto _ : state) {
        body(c, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perBar(state);
}

constexpr std::size_t kPeriod = 14;

void BM_arithmetic_sma(benchmark::State& state)
{
    arithmeticOnly(state, [](const Chart& c, double* o) {
        velmo::bench::smaArithmetic(c.close.data(), kBars, kPeriod, o);
    });
}
BENCHMARK(BM_arithmetic_sma);

void BM_arithmetic_ema(benchmark::State& state)
{
    arithmeticOnly(state, [](const Chart& c, double* o) {
        velmo::bench::emaArithmetic(c.close.data(), kBars, kPeriod, o);
    });
}
BENCHMARK(BM_arithmetic_ema);

void BM_arithmetic_macd_line(benchmark::State& state)
{
    arithmeticOnly(state, [](const Chart& c, double* o) {
        const double* x = c.close.data();
        const double a = 2.0 / 13.0;
        const double b = 2.0 / 27.0;
        double f = x[0];
        double s = x[0];
        for (std::size_t i = 1; i < kBars; ++i) {
            f = (x[i] - f) * a + f;
            s = (x[i] - s) * b + s;
            o[i] = f - s;
        }
    });
}
BENCHMARK(BM_arithmetic_macd_line);

void BM_arithmetic_rsi(benchmark::State& state)
{
    arithmeticOnly(state, [](const Chart& c, double* o) {
        const double* x = c.close.data();
        const double dn = static_cast<double>(kPeriod);
        const double keep = dn - 1.0;
        double gain = 0.0;
        double loss = 0.0;
        for (std::size_t i = 1; i < kBars; ++i) {
            const double change = x[i] - x[i - 1];
            gain = (gain * keep + (change > 0.0 ? change : 0.0)) / dn;
            loss = (loss * keep + (change < 0.0 ? -change : 0.0)) / dn;
            o[i] = loss == 0.0 ? 100.0 : 100.0 - 100.0 / (gain / loss + 1.0);
        }
    });
}
BENCHMARK(BM_arithmetic_rsi);

void BM_arithmetic_atr(benchmark::State& state)
{
    arithmeticOnly(state, [](const Chart& c, double* o) {
        velmo::bench::atrArithmetic(c.high.data(), c.low.data(), c.close.data(), kBars, kPeriod, o);
    });
}
BENCHMARK(BM_arithmetic_atr);

using Kernel = std::function<void(const Chart&, std::uint64_t)>;

template <typename Result>
void keep(const Result& r)
{
    benchmark::DoNotOptimize(&r);
}

void registerKernel(const std::string& name, Kernel kernel, bool periodic = true)
{
    auto* b = benchmark::RegisterBenchmark(("BM_" + name).c_str(), [kernel](benchmark::State& state) {
        const Chart& c = chart();
        const auto n = static_cast<std::uint64_t>(state.range(0));
        for (auto _ : state) kernel(c, n);
        perBar(state);
    });
    b->Unit(benchmark::kMillisecond);
    if (periodic) b->Arg(14)->Arg(200);
    else b->Arg(0);
}

// A form that writes into the caller's output, into one made once outside the timing
// (as the reference library is called): the kernel without the new array's allocation.
void registerInto(const std::string& name, void (*kernel)(k::Input, std::uint64_t, std::span<double>))
{
    auto* b = benchmark::RegisterBenchmark(("BM_" + name).c_str(), [kernel](benchmark::State& state) {
        const Chart& c = chart();
        const auto n = static_cast<std::uint64_t>(state.range(0));
        Values out(kBars);
        for (auto _ : state) {
            kernel(c.close, n, out);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        perBar(state);
    });
    b->Unit(benchmark::kMillisecond)->Arg(14)->Arg(200);
}

const bool registered = [] {
    registerKernel("sma", [](const Chart& c, auto n) { keep(k::sma(c.close, n)); });
    registerKernel("rolling_sum", [](const Chart& c, auto n) { keep(k::rolling_sum(c.close, n)); });
    registerKernel("ema", [](const Chart& c, auto n) { keep(k::ema(c.close, n)); });
    registerInto("sma_into", k::sma_into);
    registerInto("ema_into", k::ema_into);
    registerInto("highest_into", k::highest_into);
    registerInto("lowest_into", k::lowest_into);
    registerKernel("smma", [](const Chart& c, auto n) { keep(k::smma(c.close, n)); });
    registerKernel("lwma", [](const Chart& c, auto n) { keep(k::lwma(c.close, n)); });
    registerKernel("dema", [](const Chart& c, auto n) { keep(k::dema(c.close, n)); });
    registerKernel("tema", [](const Chart& c, auto n) { keep(k::tema(c.close, n)); });
    // The MACD line at its usual periods: ema(12) - ema(26) of the close.
    registerKernel("macd_line", [](const Chart& c, auto) { keep(k::macd_line(c.close, 12, 26)); }, false);
    registerKernel("stdev", [](const Chart& c, auto n) { keep(k::stdev(c.close, n)); });
    registerKernel("highest", [](const Chart& c, auto n) { keep(k::highest(c.close, n)); });
    registerKernel("lowest", [](const Chart& c, auto n) { keep(k::lowest(c.close, n)); });
    registerKernel("correlation", [](const Chart& c, auto n) { keep(k::correlation(c.close, c.high, n)); });
    registerKernel("linear_regression", [](const Chart& c, auto n) { keep(k::linear_regression(c.close, n)); });
    registerKernel("rate_of_change", [](const Chart& c, auto n) { keep(k::rate_of_change(c.close, n)); });
    registerKernel("rsi", [](const Chart& c, auto n) { keep(k::rsi(c.close, n)); });
    registerKernel("cci", [](const Chart& c, auto n) { keep(k::cci(c.high, c.low, c.close, n)); });
    registerKernel("williams_r", [](const Chart& c, auto n) { keep(k::williams_r(c.high, c.low, c.close, n)); });
    registerKernel("stochastic", [](const Chart& c, auto n) { keep(k::stochastic(c.high, c.low, c.close, n, 3, 3)); });
    registerKernel("money_flow_index",
                   [](const Chart& c, auto n) { keep(k::money_flow_index(c.high, c.low, c.close, c.volume, n)); });
    registerKernel("true_range", [](const Chart& c, auto) { keep(k::true_range(c.high, c.low, c.close)); }, false);
    registerKernel("atr", [](const Chart& c, auto n) { keep(k::atr(c.high, c.low, c.close, n)); });
    registerKernel("directional", [](const Chart& c, auto n) { keep(k::directional(c.high, c.low, c.close, n)); });
    registerKernel("parabolic_sar", [](const Chart& c, auto) { keep(k::parabolic_sar(c.high, c.low, 0.02, 0.2)); },
                   false);
    registerKernel("on_balance_volume", [](const Chart& c, auto) { keep(k::on_balance_volume(c.close, c.volume)); },
                   false);
    registerKernel("accumulation_distribution",
                   [](const Chart& c, auto) { keep(k::accumulation_distribution(c.high, c.low, c.close, c.volume)); },
                   false);
    return true;
}();

} // namespace
