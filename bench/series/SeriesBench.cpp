// Five named indicators over 50,000 bars through the series evaluator, next to
// the same kernels called directly on the arrays, and a second evaluation at
// the same bar count that the cache serves.

#include "bench/support/RandomWalk.h"
#include "runtime/vm/ChartHost.h"
#include "runtime/vm/Kernels.h"
#include "runtime/vm/SeriesBuiltins.h"
#include "runtime/vm/SeriesEval.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vesk::vm;
namespace k = vesk::vm::kernels;

constexpr std::size_t kBars = 50'000;

const ChartHost& host()
{
    static const ChartHost chart = [] {
        ChartHost h;
        velmo::bench::randomWalk(kBars, [&h](std::size_t i, const velmo::bench::WalkBar& bar) {
            h.barData.time.push_back(static_cast<std::int64_t>(i) * 60'000);
            h.barData.open.push_back(bar.close);
            h.barData.close.push_back(bar.close);
            h.barData.high.push_back(bar.high);
            h.barData.low.push_back(bar.low);
            h.barData.volume.push_back(bar.volume);
            h.barData.spread.push_back(0.0);
        });
        return h;
    }();
    return chart;
}

// sma(close, 14), ema(close, 14), rsi(close, 14), atr(14), stoch(14, 3, 3).k, as
// a script would build them: one close series shared by the first three.
std::vector<Value> buildIndicators()
{
    const Value close = Value::series(Series::source(SeriesKind::Close));
    const Value n = Value::integer(14);
    std::vector<Value> out{
        *series_call("sma", std::vector<Value>{close, n}),
        *series_call("ema", std::vector<Value>{close, n}),
        *series_call("rsi", std::vector<Value>{close, n}),
        *series_call("atr", std::vector<Value>{n}),
    };
    const Value stoch = *series_call("stoch", std::vector<Value>{n, Value::integer(3), Value::integer(3)});
    out.push_back(stoch.mapValue().entries.at("k"));
    return out;
}

void perBar(benchmark::State& state)
{
    state.counters["per_bar"] = benchmark::Counter(static_cast<double>(kBars),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_RawKernels(benchmark::State& state)
{
    const BarData& b = host().bars();
    for (auto _ : state) {
        benchmark::DoNotOptimize(k::sma(b.close, 14));
        benchmark::DoNotOptimize(k::ema(b.close, 14));
        benchmark::DoNotOptimize(k::rsi(b.close, 14));
        benchmark::DoNotOptimize(k::atr(b.high, b.low, b.close, 14));
        benchmark::DoNotOptimize(k::stochastic(b.high, b.low, b.close, 14, 3, 3));
    }
    perBar(state);
}
BENCHMARK(BM_RawKernels)->Unit(benchmark::kMicrosecond);

// Fresh series every run, as in one chart calculation: nothing is cached yet.
void BM_NamedIndicators(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Value> indicators = buildIndicators();
        state.ResumeTiming();
        for (const Value& v : indicators) benchmark::DoNotOptimize(values_of(v.seriesValue(), host()));
    }
    perBar(state);
}
BENCHMARK(BM_NamedIndicators)->Unit(benchmark::kMicrosecond);

// The same series asked again at the same bar count: served from their caches.
void BM_NamedIndicatorsCached(benchmark::State& state)
{
    const std::vector<Value> indicators = buildIndicators();
    for (const Value& v : indicators) benchmark::DoNotOptimize(values_of(v.seriesValue(), host()));
    for (auto _ : state)
        for (const Value& v : indicators) benchmark::DoNotOptimize(values_of(v.seriesValue(), host()));
    perBar(state);
}
BENCHMARK(BM_NamedIndicatorsCached)->Unit(benchmark::kMicrosecond);

} // namespace
