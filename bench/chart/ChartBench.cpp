// The chart engine's hot paths: folding the edge refresh into a long candle
// list (every 0.5 s while a chart shows), encoding and decoding every
// instrument's drawings (each save and each launch), and every indicator
// formula over long histories (every frame an indicator is on). The formula
// runs at 100,000 and 1,000,000 bars show the cost grows linearly with bars.
#include "chart/model/CandleMerge.h"
#include "chart/model/Drawing.h"
#include "chart/model/TA.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>

namespace {

using namespace velmo;
using namespace velmo::chart;

constexpr std::int64_t kMinute = 60000;

std::vector<Candle> history(std::int64_t count)
{
    std::vector<Candle> list;
    list.reserve(std::size_t(count) + 1);
    for (std::int64_t i = 0; i < count; ++i) {
        const double c = 1.1 + std::sin(double(i) * 0.01) * 0.05;
        list.push_back({.t = i * kMinute, .o = c, .h = c + 0.001, .l = c - 0.001, .c = c, .v = 100});
    }
    return list;
}

// Three fetched bars, as an edge refresh brings them: the second-to-last and
// last bars (the last one changed) and one new bar.
void BM_EdgeMerge(benchmark::State& state)
{
    std::vector<Candle> candles = history(state.range(0));
    const std::int64_t last = candles.back().t;
    std::vector<Candle> fetched{candles[candles.size() - 2], candles.back(), candles.back()};
    fetched[1].c += 0.0002;
    fetched[2].t = last + kMinute;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mergeCandles(candles, true, fetched));
        candles.pop_back(); // back to the same length for the next round
        candles.back().c -= 0.0002;
    }
}
BENCHMARK(BM_EdgeMerge)->Arg(20000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// The same merge into a list that may hold repeated times: the whole list is rebuilt.
void BM_EdgeMergeRebuild(benchmark::State& state)
{
    std::vector<Candle> candles = history(state.range(0));
    std::vector<Candle> fetched{candles[candles.size() - 2], candles.back()};
    fetched[1].c += 0.0002;
    for (auto _ : state) {
        std::vector<Candle> copy = candles;
        benchmark::DoNotOptimize(mergeCandles(copy, false, fetched));
    }
}
BENCHMARK(BM_EdgeMergeRebuild)->Arg(50000)->Unit(benchmark::kMicrosecond);

DrawingsBySymbol manyDrawings()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> price(1, 2);
    DrawingsBySymbol map;
    for (int s = 0; s < 50; ++s) {
        std::vector<Drawing> list;
        for (int d = 0; d < 100; ++d) {
            Drawing drawing{.id = QUuid::createUuid(),
                            .tool = allDrawTools[std::size_t(1 + d % 14)],
                            .points = {{double(d) * kMinute, price(random)}, {double(d + 5) * kMinute, price(random)}},
                            .style = {},
                            .text = d % 14 == 13 ? QStringLiteral("Support zone") : QString()};
            list.push_back(std::move(drawing));
        }
        map.insert(QStringLiteral("SYM%1").arg(s), std::move(list));
    }
    return map;
}

void BM_DrawingsEncode(benchmark::State& state)
{
    const DrawingsBySymbol map = manyDrawings();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeDrawings(map));
    state.counters["bytes"] = double(encodeDrawings(map)->size());
}
BENCHMARK(BM_DrawingsEncode)->Unit(benchmark::kMillisecond);

void BM_DrawingsDecode(benchmark::State& state)
{
    const QByteArray data = *encodeDrawings(manyDrawings());
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeDrawings(data));
}
BENCHMARK(BM_DrawingsDecode)->Unit(benchmark::kMillisecond);

struct Series3 {
    std::vector<double> highs, lows, closes;
};

const Series3& prices(std::int64_t count)
{
    static std::map<std::int64_t, Series3> cache;
    auto& s = cache[count];
    if (s.closes.empty()) {
        for (const Candle& c : history(count)) {
            s.highs.push_back(c.h);
            s.lows.push_back(c.l);
            s.closes.push_back(c.c);
        }
    }
    return s;
}

// Every formula with the default settings' periods.
#define VELMO_FORMULAS(X)                                   \
    X(sma, TA::sma(p.closes, 20))                           \
    X(ema, TA::ema(p.closes, 50))                           \
    X(bollinger, TA::bollinger(p.closes, 20, 2))            \
    X(rsi, TA::rsi(p.closes, 14))                           \
    X(macd, TA::macd(p.closes, 12, 26, 9))                  \
    X(stochastic, TA::stochastic(p.highs, p.lows, p.closes, 14, 3)) \
    X(atr, TA::atr(p.highs, p.lows, p.closes, 14))          \
    X(cci, TA::cci(p.highs, p.lows, p.closes, 20))          \
    X(roc, TA::roc(p.closes, 10))                           \
    X(williams, TA::williams(p.highs, p.lows, p.closes, 14)) \
    X(psar, TA::psar(p.highs, p.lows, 0.02, 0.2))           \
    X(donchian, TA::donchian(p.highs, p.lows, 20))          \
    X(envelopes, TA::envelopes(p.closes, 20, 1))            \
    X(keltner, TA::keltner(p.highs, p.lows, p.closes, 20, 10, 2)) \
    X(supertrend, TA::supertrend(p.highs, p.lows, p.closes, 10, 3)) \
    X(ichimoku, TA::ichimoku(p.highs, p.lows))

#define VELMO_FORMULA_BENCH(name, call)                                                      \
    void BM_TA_##name(benchmark::State& state)                                               \
    {                                                                                        \
        const Series3& p = prices(state.range(0));                                           \
        for (auto _ : state)                                                                 \
            benchmark::DoNotOptimize(call);                                                  \
        state.SetComplexityN(state.range(0));                                                \
    }                                                                                        \
    BENCHMARK(BM_TA_##name)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
VELMO_FORMULAS(VELMO_FORMULA_BENCH)

} // namespace

int main(int argc, char** argv)
{
    // Keep freed memory in the heap. A formula over a million bars returns
    // several 16 MB lists; by default the allocator hands them back to the
    // system after each call and the next call pays a page fault per 4 KB
    // (tens of microseconds each in a virtual machine), which then swamps the
    // formula itself. A long-running terminal's heap stays grown the same way.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    // Grown once up front, so no run pays for the first touch of its pages.
    {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 16; ++i) {
            blocks.push_back(std::make_unique<char[]>(16 * 1024 * 1024));
            std::memset(blocks.back().get(), 1, 16 * 1024 * 1024);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
