// Pointer moves over a chart of 20,000 hourly bars showing 600 of them, with
// 200 drawings of every tool on the instrument: each move is what the
// gesture layer does for a hover (a fresh layout and the crosshair) plus the
// hit test a click at that point would run (a second layout and the walk
// over every drawing). Reports microseconds per move; the target is 500.
#include "chart/layout/ChartLayout.h"
#include "chart/layout/DrawingHitTest.h"
#include "chart/model/ChartViewModel.h"
#include "chart/ui/ChartInteraction.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"

#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using namespace velmo;
using namespace velmo::chart;

constexpr std::int64_t kHour = 3600000;
constexpr int kCandles = 20000;
constexpr int kDrawings = 200;

void BM_PointerMoveWithHitTest(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TerminalModel model(defaults);
    APIClient api(QUrl(QStringLiteral("http://127.0.0.1:9")));
    ChartViewModel vm(defaults);
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    std::vector<Candle> candles;
    for (int i = 0; i < kCandles; ++i) {
        const double c = 1.08 + 0.01 * std::sin(i * 0.013) + 0.002 * std::sin(i * 0.21);
        candles.push_back({.t = 1709424000000 + i * kHour, .o = c, .h = c + 0.0006, .l = c - 0.0006, .c = c, .v = 1});
    }
    vm.setCandles(candles);
    vm.setBarCount(600);

    // Drawings over the visible bars, cycling through the tools; none near the pointer's path.
    std::vector<Drawing> drawings;
    for (int i = 0; i < kDrawings; ++i) {
        Drawing d;
        d.id = QUuid::createUuid();
        d.tool = allDrawTools[std::size_t(1 + i % (int(allDrawTools.size()) - 1))];
        const int bar = kCandles - 600 + (i * 7) % 580;
        const double price = 1.06 + 0.0001 * (i % 50);
        d.points = {{double(candles[std::size_t(bar)].t), price},
                    {double(candles[std::size_t(bar + 10)].t), price + 0.0003},
                    {double(candles[std::size_t(bar + 15)].t), price - 0.0002}};
        d.text = QStringLiteral("Level");
        drawings.push_back(d);
    }
    vm.setDrawings(drawings);

    QWidget window;
    window.resize(1400, 800);
    ChartInteraction layer(model, vm, &window);
    layer.setGeometry(0, 0, 1400, 800);
    const QSizeF size(1400, 800);

    constexpr int kMoves = 1000;
    double seconds = 0;
    int batches = 0, hits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kMoves; ++i) {
            const QPointF at(20 + (i * 13) % 1300, 40 + (i * 7) % 700);
            layer.rubberBand(at, size);
            const ChartLayout layout = ChartLayout::make(size, vm);
            hits += hitTest(at, layout, vm.drawings(), minutes(vm.tf())).has_value();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++batches;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["us_per_move"] = seconds * 1e6 / (double(batches) * kMoves);
}
BENCHMARK(BM_PointerMoveWithHitTest)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
