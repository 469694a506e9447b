// Five script indicators over 50,000 candles, recomputed on a new bar through the
// library (signature, column arrays, copies of the rows), against the runtime's own
// vesk_chart_calculate over the same five bundles and bars; and how many results of a
// script slower than the quotes reach the chart.
#include "runtime/capi/vesk.h"
#include "runtime/std/HostTable.h"
#include "tools/bundle-writer/BundleWriter.h"

#include "core/APIClient.h"
#include "core/Transport.h"
#include "scripting/VeskLibrary.h"
#include "tools/sim-platform/SimPlatform.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

namespace bw = velmo::bundlewriter;
using velmo::Candle;

constexpr int kBars = 50'000;
constexpr int kIndicators = 5;

bw::OpSpec callHost(std::string_view name, std::uint32_t argc)
{
    return bw::op("CallHost", vesk::stdlib::hosts::table().find(name)->index, argc);
}

// Indicator n: sma(close, 10 + n) over the price and ema(close, 20 + n) - close in a pane.
bw::Bytes indicator(int n)
{
    bw::BundleSpec spec;
    spec.manifest = R"({"kind":"indicator","name":"Bench"})";
    spec.schema = R"({"inputs":[]})";
    auto& image = spec.image;
    image.constants = {bw::ConstantSpec::Int(10 + n), bw::ConstantSpec::Int(20 + n)};
    const std::vector<std::vector<bw::OpSpec>> bodies = {
        {callHost("close", 0), bw::op("PushConst", 0), callHost("sma", 2)},
        {callHost("close", 0), bw::op("PushConst", 1), callHost("ema", 2), callHost("close", 0), bw::op("Sub")},
    };
    for (size_t i = 0; i < bodies.size(); ++i) {
        bw::FunctionSpec f;
        f.name = "plot" + std::to_string(i);
        f.code = bodies[i];
        f.code.push_back(bw::op("Return"));
        image.functions.push_back(f);
        bw::PlotSpec plot;
        plot.title = f.name;
        plot.function = static_cast<std::uint16_t>(image.functions.size() - 1);
        plot.panel = i == 1 ? "Osc" : "";
        image.plots.push_back(plot);
    }
    return bw::write(spec);
}

// Runs the event loop until `done` holds or `ms` pass (the timer wakes a wait that
// nothing else would); whether it holds.
template <typename Done>
bool waitUntil(Done done, int ms)
{
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(ms);
    while (!done() && limit.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

std::vector<Candle> makeCandles(int bars)
{
    std::vector<Candle> candles(static_cast<std::size_t>(bars));
    for (int i = 0; i < bars; ++i) {
        const double c = 1.1 + 0.01 * std::sin(i * 0.01);
        candles[std::size_t(i)] = Candle{1'700'000'000'000 + i * 60'000LL, c - 0.0005, c + 0.001, c - 0.001, c, 100.0};
    }
    return candles;
}

// The library of an account whose bundles are `bytes` (ids "ind-0", "ind-1", ...),
// every one switched on and opened; the simulator serves them.
struct OpenLibrary {
    velmo::sim::SimPlatform sim;
    QTemporaryDir folder;
    std::unique_ptr<velmo::Defaults> defaults;
    std::unique_ptr<velmo::APIClient> api;
    std::unique_ptr<velmo::Transport> transport;
    std::unique_ptr<velmo::VeskLibrary> library;

    // Empty when it opened; else why not.
    std::string open(const std::vector<bw::Bytes>& bytes)
    {
        if (sim.start() <= 0)
            return "no simulator";
        sim.addToken("tok");
        nlohmann::json bundles = nlohmann::json::array();
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const std::string id = "ind-" + std::to_string(n);
            bundles.push_back({{"id", id}, {"name", id}, {"kind", "indicator"}, {"bundleId", id}, {"version", "1"},
                               {"author", ""}, {"description", ""}, {"permissions", nlohmann::json::object()},
                               {"timeframes", nlohmann::json::array()}, {"events", nlohmann::json::array()},
                               {"signatureState", "unsigned"}, {"size", 1}, {"hasSource", false},
                               {"uploadedAt", "2026-12-12T12:00:00Z"}});
            sim.setBundleBytes(id, std::string(bytes[n].begin(), bytes[n].end()));
        }
        sim.setBots({{"bundles", bundles}, {"instances", nlohmann::json::array()}});
        defaults = std::make_unique<velmo::Defaults>(folder.filePath(QStringLiteral("defaults.json")));
        api = std::make_unique<velmo::APIClient>(QUrl(QString::fromStdString(sim.baseUrl())), QStringLiteral("tok"));
        transport = std::make_unique<velmo::Transport>(*api);
        library = std::make_unique<velmo::VeskLibrary>(*defaults);
        library->setTransport(transport.get());
        for (std::size_t n = 0; n < bytes.size(); ++n)
            library->setOn(QStringLiteral("ind-") + QString::number(n), true);
        QCoro::waitFor(library->refresh());
        if (!waitUntil([&] { return library->loading().isEmpty(); }, 5000) || !library->failures().isEmpty())
            return "indicators did not open";
        return {};
    }
};

void LibraryComputeOnNewBar(benchmark::State& state)
{
    std::vector<bw::Bytes> bytes;
    for (int n = 0; n < kIndicators; ++n)
        bytes.push_back(indicator(n));
    OpenLibrary open;
    if (const std::string problem = open.open(bytes); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    velmo::VeskLibrary& library = *open.library;

    // The calculations run on threads of their own; one compute() is timed until its
    // plots are in.
    std::vector<Candle> candles = makeCandles(kBars);
    const auto computed = [&] {
        library.compute(candles, QStringLiteral("EURUSD"), QStringLiteral("M1"), 5);
        return waitUntil([&] { return !library.calculating(); }, 30'000);
    };
    if (!computed() || library.plots().size() != kIndicators) {
        state.SkipWithError("indicators did not compute");
        return;
    }
    const double close = candles.back().c;
    bool flip = false;
    for (auto _ : state) {
        // A new tick on the last bar: every indicator's signature changes.
        flip = !flip;
        candles.back().c = close + (flip ? 0.0001 : 0.0);
        if (!computed()) {
            state.SkipWithError("a calculation did not end");
            return;
        }
    }
    if (!library.failures().isEmpty() || library.plots().size() != kIndicators)
        state.SkipWithError("an indicator failed");
}
// The work runs on the library's threads: the wall clock is the figure.
BENCHMARK(LibraryComputeOnNewBar)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plot of stddev(close, period): its work grows with the period at every bar.
bw::Bytes slowIndicator(std::int64_t period)
{
    bw::BundleSpec spec;
    spec.manifest = R"({"kind":"indicator","name":"Slow"})";
    spec.schema = R"({"inputs":[]})";
    auto& image = spec.image;
    image.constants = {bw::ConstantSpec::Int(period)};
    bw::FunctionSpec f;
    f.name = "deviation";
    f.code = {callHost("close", 0), bw::op("PushConst", 0), callHost("stddev", 2), bw::op("Return")};
    image.functions.push_back(f);
    bw::PlotSpec plot;
    plot.title = f.name;
    plot.function = 0;
    image.plots.push_back(plot);
    return bw::write(spec);
}

// A script slower than the quotes over 200,000 bars (argument: the deviation's period),
// its forming bar moved twice a second for 30 s as live quotes move it: how many
// results reach the chart in a minute, and how long one calculation takes alone.
void SlowScriptUnderTicks(benchmark::State& state)
{
    OpenLibrary open;
    if (const std::string problem = open.open({slowIndicator(state.range(0))}); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    velmo::VeskLibrary& library = *open.library;
    std::vector<Candle> candles = makeCandles(200'000);
    const auto compute = [&] { library.compute(candles, QStringLiteral("EURUSD"), QStringLiteral("M1"), 5); };
    const auto alone = std::chrono::steady_clock::now();
    compute();
    if (!waitUntil([&] { return !library.calculating(); }, 60'000) || library.plots().size() != 1) {
        state.SkipWithError("the calculation did not end with its plot");
        return;
    }
    const double runMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - alone).count();
    int results = 0;
    QObject::connect(&library, &velmo::VeskLibrary::plotsChanged, [&] { ++results; });
    const double close = candles.back().c;
    int tick = 0;
    for (auto _ : state) {
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            candles.back().c = close + 0.0001 * (++tick % 7);
            compute();
        });
        ticks.start(500);
        waitUntil([] { return false; }, 30'000);
    }
    state.counters["results_per_min"] = results * 2.0;
    state.counters["ticks"] = tick;
    state.counters["run_ms"] = runMs;
    if (!library.failures().isEmpty())
        state.SkipWithError(("the indicator failed: " + library.failures().begin().value().toStdString()).c_str());
}
BENCHMARK(SlowScriptUnderTicks)->Arg(8000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void RuntimeCalculateAlone(benchmark::State& state)
{
    std::vector<VeskChart*> charts;
    for (int n = 0; n < kIndicators; ++n) {
        const bw::Bytes bytes = indicator(n);
        charts.push_back(vesk_chart_open(bytes.data(), bytes.size()));
    }
    const std::vector<Candle> candles = makeCandles(kBars);
    std::vector<std::int64_t> time(kBars);
    std::vector<double> open(kBars), high(kBars), low(kBars), close(kBars), volume(kBars), spread(kBars, 1e-5);
    for (int i = 0; i < kBars; ++i) {
        time[i] = candles[i].t;
        open[i] = candles[i].o;
        high[i] = candles[i].h;
        low[i] = candles[i].l;
        close[i] = candles[i].c;
        volume[i] = *candles[i].v;
    }
    const VeskSymbolSpec symbol{"EURUSD", 5, 0, 0, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        for (VeskChart* chart : charts) {
            const double* out = nullptr;
            char* reply = vesk_chart_calculate(chart, time.data(), open.data(), high.data(), low.data(), close.data(),
                                               volume.data(), spread.data(), kBars, &symbol, &out);
            benchmark::DoNotOptimize(out);
            vesk_string_free(reply);
        }
    }
    for (VeskChart* chart : charts)
        vesk_chart_close(chart);
}
BENCHMARK(RuntimeCalculateAlone)->Unit(benchmark::kMillisecond);

} // namespace
