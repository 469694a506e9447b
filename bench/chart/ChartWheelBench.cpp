// 1,000 wheel events over the chart pane's canvas, each through the event
// monitor and the chart model's zoom, with the pane shown offscreen. Reports
// microseconds per event and the paints that followed (update() coalesces:
// far fewer paints than events).
#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartPane.h"
#include "chart/ui/ChartCanvas.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using namespace velmo;
using namespace velmo::chart;

// Counts paint events delivered to whatever object it is installed on. Returning false lets each
// event continue to the canvas, so painting itself is not suppressed.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_WheelThroughMonitor(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TerminalModel model(defaults);
    APIClient api(QUrl(QStringLiteral("http://127.0.0.1:9")));
    ChartViewModel vm(defaults);
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    std::vector<Candle> candles;
    for (int i = 0; i < 2000; ++i) {
        const double c = 1.08 + 0.002 * std::sin(i * 0.05);
        candles.push_back({.t = 1709424000000 + i * 3600000LL, .o = c, .h = c + 0.0005, .l = c - 0.0005, .c = c, .v = 1});
    }
    vm.setCandles(candles);
    ChartPane pane(model, vm, [] {});
    // With this attribute, show() makes the pane visible to Qt without putting a window on screen,
    // so the canvas gets its real geometry and receives paint events.
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.resize(1200, 700);
    pane.show();
    // Flushes the paints from the initial show before the counter is installed, so they are not
    // counted.
    QCoreApplication::processEvents();
    PaintCounter counter;
    pane.canvas()->installEventFilter(&counter);

    constexpr int kEvents = 1000;
    const QPointF at(600, 300);
    double seconds = 0;
    int paints = 0, batches = 0;
    quint64 stamp = 0;
    for (auto _ : state) {
        // Paints are counted per batch and summed into paints below.
        counter.paints = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEvents; ++i) {
            // Angle delta is one standard notch (120), and its sign flips every 50 events. Events
            // 0–49 send -120, 50–99 send +120, and so on, so the zoom moves one way and then back.
            QWheelEvent e(at, pane.canvas()->mapToGlobal(at), {}, {0, (i / 50) % 2 ? 120 : -120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            e.setTimestamp(++stamp);
            // sendEvent dispatches synchronously, so the timed span covers the monitor and the
            // zoom but not painting.
            QApplication::sendEvent(pane.canvas(), &e);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Runs the paints that update() queued, after the clock has stopped. Their cost is
        // excluded from seconds, but they are still counted.
        QCoreApplication::processEvents();
        paints += counter.paints;
        ++batches;
    }
    state.counters["us_per_event"] = seconds * 1e6 / (double(batches) * kEvents);
    // Average paints per batch, where a batch is exactly kEvents (1000) wheel events.
    state.counters["paints_per_1000_events"] = double(paints) / batches;
}
BENCHMARK(BM_WheelThroughMonitor)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
