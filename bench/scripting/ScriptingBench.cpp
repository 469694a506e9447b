// Five script indicators over 50,000 candles, recomputed on a new bar through the
// library (signature, column arrays, copies of the rows), against the runtime's own
// vesk_chart_calculate over the same five bundles and bars.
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

std::vector<Candle> makeCandles()
{
    std::vector<Candle> candles(kBars);
    for (int i = 0; i < kBars; ++i) {
        const double c = 1.1 + 0.01 * std::sin(i * 0.01);
        candles[i] = Candle{1'700'000'000'000 + i * 60'000LL, c - 0.0005, c + 0.001, c - 0.001, c, 100.0};
    }
    return candles;
}

void LibraryComputeOnNewBar(benchmark::State& state)
{
    velmo::sim::SimPlatform sim;
    if (sim.start() <= 0) {
        state.SkipWithError("no simulator");
        return;
    }
    sim.addToken("tok");
    nlohmann::json bundles = nlohmann::json::array();
    for (int n = 0; n < kIndicators; ++n) {
        const std::string id = "ind-" + std::to_string(n);
        bundles.push_back({{"id", id}, {"name", id}, {"kind", "indicator"}, {"bundleId", id}, {"version", "1"},
                           {"author", ""}, {"description", ""}, {"permissions", nlohmann::json::object()},
                           {"timeframes", nlohmann::json::array()}, {"events", nlohmann::json::array()},
                           {"signatureState", "unsigned"}, {"size", 1}, {"hasSource", false},
                           {"uploadedAt", "2026-12-12T12:00:00Z"}});
        const bw::Bytes bytes = indicator(n);
        sim.setBundleBytes(id, std::string(bytes.begin(), bytes.end()));
    }
    sim.setBots({{"bundles", bundles}, {"instances", nlohmann::json::array()}});
    QTemporaryDir folder;
    velmo::Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    velmo::APIClient api(QUrl(QString::fromStdString(sim.baseUrl())), QStringLiteral("tok"));
    velmo::Transport transport(api);
    velmo::VeskLibrary library(defaults);
    library.setTransport(&transport);
    for (int n = 0; n < kIndicators; ++n)
        library.setOn(QStringLiteral("ind-") + QString::number(n), true);
    QCoro::waitFor(library.refresh());
    if (!waitUntil([&] { return library.loading().isEmpty(); }, 5000) || !library.failures().isEmpty()) {
        state.SkipWithError("indicators did not open");
        return;
    }

    // The calculations run on threads of their own; one compute() is timed until its
    // plots are in.
    std::vector<Candle> candles = makeCandles();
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

void RuntimeCalculateAlone(benchmark::State& state)
{
    std::vector<VeskChart*> charts;
    for (int n = 0; n < kIndicators; ++n) {
        const bw::Bytes bytes = indicator(n);
        charts.push_back(vesk_chart_open(bytes.data(), bytes.size()));
    }
    const std::vector<Candle> candles = makeCandles();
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
