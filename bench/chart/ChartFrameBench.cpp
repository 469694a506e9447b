// One chart frame as the canvas paints it: 1600 × 900 offscreen, 20,000
// candles with 600 visible, the nine overlays, a quote, 5 positions with
// 4-level ladders, 10 pending orders and 10 alerts. Each figure is reported
// as mean and p95 milliseconds per frame, and as a ratio to the floor: a bare
// QPainter loop drawing the same 600 candles onto the same image.
//
// Steady frames move the crosshair (no candle change: nothing is computed);
// merge frames follow a one-bar change of the candle list (every overlay is
// continued from the changed bar). 200,000 loaded candles must cost what
// 20,000 cost.
//
// BM_CanvasFrame arguments: loaded candles, overlay mask (bit i: sma, ema,
// bb, psar, donchian, keltner, env, super, ichimoku), trade lines on, the
// RSI, MACD and Volume panes on, drawings (spread over the fourteen tools
// that draw, inside the visible bars and prices, one of them selected).
#include "chart/layout/ChartLayout.h"
#include "chart/pane/ChartPane.h"
#include "chart/render/DrawingsPainter.h"
#include "chart/render/LabelCache.h"
#include "chart/render/PaintOnPool.h"
#include "chart/ui/ChartCanvas.h"
#include "chart/ui/ChartInteraction.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/Envelope.h"
#include "core/TerminalModel.h"
#include "core/detail/CandleReply.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>

namespace {

using namespace velmo;
using namespace velmo::chart;
using Clock = std::chrono::steady_clock;

constexpr QSize kSize(1600, 900);
constexpr int kVisible = 600;
double g_floorMeanMs = 0;
double g_steadyMeanMs = 0; // the first BM_CanvasFrame row: 20,000 bars, nine overlays

// A wave with noise, the same newest bars whatever the count, so that every
// loaded size shows the same picture.
std::vector<Candle> walk(int count)
{
    std::vector<Candle> list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int fromEnd = count - 1 - i;
        auto price = [](int k) {
            const std::uint32_t h = std::uint32_t(k) * 2654435761u;
            return 1.08 + 0.01 * std::sin(k * 0.013) + 0.002 * std::sin(k * 0.11) + double(h % 1000) * 1e-6;
        };
        const double open = price(fromEnd + 1), close = price(fromEnd);
        list.push_back({.t = std::int64_t(i) * 60000, .o = open, .h = std::max(open, close) + 0.0003,
                        .l = std::min(open, close) - 0.0003, .c = close, .v = 100});
    }
    return list;
}

// Frame times in milliseconds, reported as counters.
void report(benchmark::State& state, std::vector<double>& ms, bool isFloor = false)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    const double mean = sum / double(ms.size());
    state.counters["mean_ms"] = mean;
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.95))];
    if (isFloor)
        g_floorMeanMs = mean;
    else if (g_floorMeanMs > 0)
        state.counters["x_floor"] = mean / g_floorMeanMs;
    if (g_steadyMeanMs > 0)
        state.counters["x_steady"] = mean / g_steadyMeanMs;
}

struct Scene {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    APIClient api{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    ChartViewModel vm{defaults};
    ChartCanvas canvas{vm};

    explicit Scene(int loaded, int overlays = 0x1FF, bool levels = true, bool panes = false, int drawings = 0)
    {
        vm.configure(QStringLiteral("EURUSD"), Timeframe::m1, api);
        vm.setCandles(walk(loaded));
        vm.setBarCount(kVisible);
        IndicatorSettings s;
        bool* switches[] = {&s.smaOn, &s.emaOn, &s.bbOn, &s.psarOn, &s.donchianOn,
                            &s.keltnerOn, &s.envOn, &s.superOn, &s.ichimokuOn};
        for (int i = 0; i < 9; ++i)
            *switches[i] = overlays & (1 << i);
        s.rsiOn = s.macdOn = s.volOn = panes;
        vm.setIndicators(s);
        const double last = vm.candles().back().c;
        vm.onTick(last, last + 0.0001);
        ChartCanvas::Inputs in;
        in.digits = 5;
        in.quote = Quote{.bid = last, .ask = last + 0.0001, .observed = true};
        in.marketOpen = true;
        for (int i = 0; i < 5; ++i) {
            Position p;
            p.id = i;
            p.side = i % 2 ? "sell" : "buy";
            p.volume = 1;
            p.openPrice = last + 0.001 * (i - 2);
            p.sl = p.openPrice - 0.003;
            p.moneyPerUnit = 100000;
            p.tps = std::vector<TpLevel>{};
            for (int k = 1; k <= 4; ++k)
                p.tps->push_back({.price = p.openPrice + 0.001 * k, .volume = 0.25});
            in.positions.push_back(p);
        }
        for (int i = 0; i < 10; ++i) {
            PendingOrder o;
            o.id = 100 + i;
            o.side = "buy";
            o.kind = "limit";
            o.volume = 0.1;
            o.price = last - 0.0005 * (i + 1);
            o.sl = o.price - 0.002;
            o.tp = o.price + 0.002;
            in.pending.push_back(o);
            Alert a;
            a.id = 200 + i;
            a.op = "above";
            a.price = last + 0.0007 * (i + 1);
            in.alerts.push_back(a);
        }
        if (!levels) {
            in.positions.clear();
            in.pending.clear();
            in.alerts.clear();
        }
        canvas.setInputs(std::move(in));
        canvas.setClock([] { return 1.7e12; });
        addDrawings(drawings);
    }

    void addDrawings(int count, std::optional<DrawTool> only = std::nullopt)
    {
        if (count == 0)
            return;
        const std::vector<Candle>& candles = vm.candles();
        const std::size_t first = candles.size() - kVisible;
        // Sized as drawn by hand: anchors within 60 bars and a fifth of the
        // visible prices of the first one.
        std::mt19937 random(28);
        std::uniform_int_distribution<std::size_t> bar(first, candles.size() - 61);
        std::uniform_int_distribution<std::size_t> bars(1, 60);
        std::uniform_real_distribution<double> price(1.072, 1.092);
        std::uniform_real_distribution<double> move(-0.002, 0.002);
        std::vector<Drawing> list;
        for (int i = 0; i < count; ++i) {
            const DrawTool tool = only ? *only : allDrawTools[1 + std::size_t(i) % (allDrawTools.size() - 1)];
            Drawing d{.id = QUuid::createUuid(), .tool = tool, .points = {}, .style = vm.styleFor(tool), .text = {}};
            const std::size_t anchor = bar(random);
            const double level = price(random);
            d.points.push_back({double(candles[anchor].t), level});
            for (int k = 0; k < 2; ++k)
                d.points.push_back({double(candles[anchor + bars(random)].t), level + move(random)});
            if (tool == DrawTool::text)
                d.text = QStringLiteral("Note %1").arg(i);
            list.push_back(std::move(d));
        }
        vm.setSelectedDrawingID(list[1].id);
        vm.setDrawings(std::move(list));
    }
};

void BM_BareCandleFloor(benchmark::State& state)
{
    const std::vector<Candle> candles = walk(kVisible);
    double lo = 1e9, hi = -1e9;
    for (const Candle& c : candles) {
        lo = std::min(lo, c.l);
        hi = std::max(hi, c.h);
    }
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    const double slot = (kSize.width() - 58.0 - 18) / kVisible, plotH = kSize.height() - 20.0;
    auto y = [&](double p) { return plotH - plotH * (p - lo) / (hi - lo); };
    std::vector<double> ms;
    for (auto _ : state) {
        const auto begin = Clock::now();
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < kVisible; ++i) {
            const Candle& c = candles[std::size_t(i)];
            const QColor color = c.c >= c.o ? QColor(0x16B877) : QColor(0xF0475A);
            const double x = (i + 0.5) * slot;
            painter.setPen(QPen(color, 1));
            painter.drawLine(QPointF(x, y(c.h)), QPointF(x, y(c.l)));
            painter.fillRect(QRectF(x - slot * 0.33, std::min(y(c.o), y(c.c)), slot * 0.66,
                                    std::max(std::abs(y(c.o) - y(c.c)), 1.0)),
                             color);
        }
        painter.end();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    report(state, ms, true);
}
BENCHMARK(BM_BareCandleFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A steady frame: the crosshair moves, the candles stay.
void BM_CanvasFrame(benchmark::State& state)
{
    Scene scene(int(state.range(0)), int(state.range(1)), state.range(2) != 0, state.range(3) != 0,
                int(state.range(4)));
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    const int count = int(scene.vm.candles().size());
    std::vector<double> ms;
    int step = 0;
    {
        // The first frame computes the overlays: not a steady frame.
        QPainter warmUp(&image);
        scene.canvas.paintFrame(warmUp, kSize);
    }
    for (auto _ : state) {
        const int index = count - 1 - (step++ % 500);
        scene.vm.setCrosshair(CrosshairInfo{.index = index, .price = scene.vm.candles()[std::size_t(index)].c});
        const auto begin = Clock::now();
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.canvas.paintFrame(painter, kSize);
        painter.end();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    state.counters["computed"] = scene.canvas.seriesCache().computations();
    if (state.range(0) == 20000 && state.range(1) == 0x1FF && state.range(3) == 0 && state.range(4) == 0 &&
        !ms.empty())
        g_steadyMeanMs = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    report(state, ms);
}
BENCHMARK(BM_CanvasFrame)
    ->Args({20000, 0x1FF, 1, 0, 0})
    ->Args({200000, 0x1FF, 1, 0, 0})
    ->Args({20000, 0x1FF, 1, 1, 0})
    ->Args({20000, 0x1FF, 1, 1, 200})
    ->Args({20000, 0, 1, 0, 0})
    ->Args({20000, 0, 0, 0, 0})->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The frame after a one-bar merge: a new candle list, every overlay continued
// from the changed bar. Goal: at most twice the steady frame.
void BM_CanvasFrameAfterMerge(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<Candle> candles = scene.vm.candles();
    {
        // The first frame paints every layer: not a frame after a merge.
        QPainter warmUp(&image);
        scene.canvas.paintFrame(warmUp, kSize);
    }
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        candles.back().c += (step++ % 2 ? -1 : 1) * 0.0001;
        scene.vm.setCandles(candles); // outside the timed part: the model's own copy
        const auto begin = Clock::now();
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.canvas.paintFrame(painter, kSize);
        painter.end();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    report(state, ms);
}
BENCHMARK(BM_CanvasFrameAfterMerge)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A frame while a drawing is dragged (3 lower panes, 200 drawings): the
// dragged drawing is painted every frame between the kept layers of the
// drawings below and above it. Goal: at most 1.5 times the steady frame
// with the same drawings (BM_CanvasFrame/20000/511/1/1/200).
void BM_CanvasFrameDraggingDrawing(benchmark::State& state)
{
    Scene scene(20000, 0x1FF, true, true, 200);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<Drawing> drawings = scene.vm.drawings();
    {
        QPainter warmUp(&image);
        scene.canvas.paintFrame(warmUp, kSize);
    }
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        for (DataPoint& p : drawings[1].points)
            p.price += (step++ % 2 ? -1 : 1) * 0.0001;
        scene.vm.setDrawings(drawings); // outside the timed part: the model's own copy
        const auto begin = Clock::now();
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.canvas.paintFrame(painter, kSize);
        painter.end();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    report(state, ms);
}
BENCHMARK(BM_CanvasFrameDraggingDrawing)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The drawings layer alone painted afresh, as a zoom or a new bar has it
// painted: 200 drawings of one tool (argument: the tool's index; 0: every
// tool in turn, text and Fibonacci labels included). The same
// picture each time, so that labels come from the label cache after the
// first; with `newLabels` the cache is emptied first (untimed), as when a
// zoom moves every label by a fraction of a pixel.
void drawingsLayer(benchmark::State& state, bool newLabels)
{
    Scene scene(20000, 0, false, false);
    const std::size_t tool = std::size_t(state.range(0));
    scene.addDrawings(200, tool == 0 ? std::nullopt : std::optional(allDrawTools[tool]));
    const ChartLayout layout = ChartLayout::make(kSize, scene.vm);
    QImage image(int(std::ceil(layout.mainRect.width())), int(std::ceil(layout.mainRect.height())),
                 QImage::Format_ARGB32_Premultiplied);
    DrawingsFrame frame;
    frame.drawings = &scene.vm.drawings();
    frame.selectedID = scene.vm.selectedDrawingID();
    frame.tf = scene.vm.tf();
    const ChartColors colors = ChartColors::dark();
    std::vector<double> ms;
    for (auto _ : state) {
        if (newLabels)
            labelCache::clear();
        const auto begin = Clock::now();
        labelCache::nextFrame();
        PoolWork work;
        addDrawingsLayer(work, image, layout, frame, colors);
        work.wait();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    state.SetLabel(tool == 0 ? "mixed" : rawValue(allDrawTools[tool]).toStdString());
    report(state, ms);
}
void BM_DrawingsLayer(benchmark::State& state) { drawingsLayer(state, false); }
BENCHMARK(BM_DrawingsLayer)->DenseRange(1, 14)->Unit(benchmark::kMillisecond);

void BM_DrawingsLayerMixed(benchmark::State& state) { drawingsLayer(state, false); }
BENCHMARK(BM_DrawingsLayerMixed)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DrawingsLayerNewLabels(benchmark::State& state) { drawingsLayer(state, true); }
BENCHMARK(BM_DrawingsLayerNewLabels)->Arg(1)->Unit(benchmark::kMillisecond);

// One step of a drag that pans the chart, as the window does it: a pointer
// move through the gesture layer of a shown chart pane (1600 × 900), then
// the paints it asked for. Arguments: visible bars, overlay mask (as in
// BM_CanvasFrame), drawings over the visible bars. 20,000 bars loaded.
void BM_PanStep(benchmark::State& state)
{
    const int visible = int(state.range(0));
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TerminalModel model(defaults);
    APIClient api(QUrl(QStringLiteral("http://127.0.0.1:9")));
    ChartViewModel vm(defaults);
    vm.configure(QStringLiteral("EURUSD"), Timeframe::m1, api);
    const std::vector<Candle> candles = walk(20000);
    vm.setCandles(candles);
    vm.setBarCount(visible);
    IndicatorSettings s;
    bool* switches[] = {&s.smaOn, &s.emaOn, &s.bbOn, &s.psarOn, &s.donchianOn,
                        &s.keltnerOn, &s.envOn, &s.superOn, &s.ichimokuOn};
    for (int i = 0; i < 9; ++i)
        *switches[i] = state.range(1) & (1 << i);
    vm.setIndicators(s);
    // Drawings over the bars shown while panning, in the lower two thirds of
    // the prices: the press lands above them, on the chart itself.
    std::mt19937 random(28);
    const std::size_t first = candles.size() - std::size_t(visible) - 40;
    std::uniform_int_distribution<std::size_t> bar(first, candles.size() - 61);
    std::uniform_int_distribution<std::size_t> bars(1, 60);
    std::uniform_real_distribution<double> price(1.070, 1.080);
    std::vector<Drawing> drawings;
    for (int i = 0; i < int(state.range(2)); ++i) {
        const DrawTool tool = allDrawTools[1 + std::size_t(i) % (allDrawTools.size() - 1)];
        Drawing d{.id = QUuid::createUuid(), .tool = tool, .points = {}, .style = vm.styleFor(tool), .text = {}};
        const std::size_t anchor = bar(random);
        const double level = price(random);
        d.points = {{double(candles[anchor].t), level}, {double(candles[anchor + bars(random)].t), level + 0.001}};
        if (tool == DrawTool::text)
            d.text = QStringLiteral("Note %1").arg(i);
        drawings.push_back(std::move(d));
    }
    vm.setDrawings(std::move(drawings));

    ChartPane pane(model, vm, [] {});
    pane.setRefresher([](bool) -> QCoro::Task<> { co_return; });
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.resize(kSize);
    pane.show();
    QCoreApplication::processEvents();
    QWidget* layer = pane.interaction();
    // Pressed high on the plot, left of the middle; moved right and back
    // 8 points a step (about three bars at 600 visible).
    const QPointF press(600, 30);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, layer->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(layer, &e);
    };
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    const double before = vm.offset();
    send(QEvent::MouseMove, press + QPointF(24, 0), Qt::LeftButton);
    QCoreApplication::processEvents();
    if (vm.offset() == before) {
        state.SkipWithError("the press did not start a pan");
        return;
    }
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        const int k = step++ % 120;
        const double dx = 8.0 * (k < 60 ? k : 120 - k);
        const auto begin = Clock::now();
        send(QEvent::MouseMove, press + QPointF(dx, 0), Qt::LeftButton);
        QCoreApplication::processEvents();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    send(QEvent::MouseButtonRelease, press, Qt::NoButton);
    report(state, ms);
}
BENCHMARK(BM_PanStep)
    ->Args({600, 0, 0})
    ->Args({90, 0x1FF, 0})
    ->Args({600, 0x1FF, 0})
    ->Args({600, 0, 500})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The reply text of a load of `count` bars, as the platform writes it.
QByteArray candleReply(int count)
{
    QByteArray body = "{\"ok\":true,\"data\":[";
    for (const Candle& c : walk(count)) {
        body += QStringLiteral("{\"t\":%1,\"o\":%2,\"h\":%3,\"l\":%4,\"c\":%5,\"v\":%6},")
                    .arg(c.t + 1700000000000)
                    .arg(c.o, 0, 'g', 17)
                    .arg(c.h, 0, 'g', 17)
                    .arg(c.l, 0, 'g', 17)
                    .arg(c.c, 0, 'g', 17)
                    .arg(c.v.value_or(0), 0, 'g', 17)
                    .toLatin1();
    }
    body.chop(1);
    body += "]}";
    return body;
}

// A full load of 200,000 M15 bars in two parts. Decoding the 15 MB reply
// (what a thread of the pool does while the window goes on); argument 2:
// 1 reads it as the terminal does (straight into the bars), 0 through a
// parsed tree as every other reply is read, for comparison.
void BM_CandleDecode(benchmark::State& state)
{
    const QByteArray body = candleReply(int(state.range(0)));
    const HttpReply reply{200, body};
    std::vector<double> ms;
    for (auto _ : state) {
        const auto begin = Clock::now();
        if (state.range(1))
            benchmark::DoNotOptimize(velmo::detail::mapCandleReply(reply));
        else
            benchmark::DoNotOptimize(mapClientReply<std::vector<Candle>>(reply));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    state.counters["reply_mb"] = double(body.size()) / 1e6;
    report(state, ms);
}
BENCHMARK(BM_CandleDecode)->Args({200000, 1})->Args({200000, 0})->Unit(benchmark::kMillisecond);

// ... and installing the decoded bars on the window's thread, with the
// frame that follows, in a shown chart pane with the nine overlays, as a load
// does: the sorting and, for another history, the overlays are prepared on a
// thread of the pool first (pool_ms, untimed); the window's thread swaps them
// in and paints. Arguments: bars, what the reply holds (0: the history
// shown, unchanged; 1: the same with the newest bar moved; 2: another history).
// A chart pane shown offscreen (1600 × 900) on an M15 chart with the nine overlays.
struct ShownChart {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    TerminalModel model{defaults};
    APIClient api{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    ChartViewModel vm{defaults};
    std::unique_ptr<ChartPane> pane;

    // `nineOverlays` false keeps a new chart's settings (no overlay on).
    explicit ShownChart(std::vector<Candle> candles, bool nineOverlays = true)
    {
        vm.configure(QStringLiteral("EURUSD"), Timeframe::m15, api);
        vm.setCandles(std::move(candles));
        vm.setBarCount(90);
        IndicatorSettings s;
        s.smaOn = s.emaOn = s.bbOn = s.psarOn = s.donchianOn = s.keltnerOn = s.envOn = s.superOn = s.ichimokuOn =
            nineOverlays;
        vm.setIndicators(s);
        pane = std::make_unique<ChartPane>(model, vm, [] {});
        pane->setRefresher([](bool) -> QCoro::Task<> { co_return; });
        pane->setAttribute(Qt::WA_DontShowOnScreen);
        pane->resize(kSize);
        pane->show();
        QCoreApplication::processEvents();
    }
};

void BM_CandleInstall(benchmark::State& state)
{
    const std::vector<Candle> shown = walk(int(state.range(0)));
    ShownChart chart(shown);
    ChartViewModel& vm = chart.vm;
    std::vector<Candle> other = shown;
    for (Candle& c : other) {
        c.o += 0.01;
        c.h += 0.01;
        c.l += 0.01;
        c.c += 0.01;
    }
    std::vector<double> ms, preparing;
    int step = 0;
    for (auto _ : state) {
        std::vector<Candle> reply = state.range(1) == 2 ? (step % 2 ? shown : other) : shown;
        if (state.range(1) == 1)
            reply.back().c += (step % 2 ? -1 : 1) * 0.0001;
        ++step;
        // What a thread of the pool does after the decode, untimed here: the window goes on meanwhile.
        const auto prepareBegin = Clock::now();
        ChartViewModel::LoadedCandles loaded =
            ChartViewModel::prepareLoaded(std::move(reply), vm.sharedCandles(), vm.drawnIndicators());
        preparing.push_back(std::chrono::duration<double, std::milli>(Clock::now() - prepareBegin).count());
        const auto begin = Clock::now();
        vm.installLoaded(std::move(loaded));
        QCoreApplication::processEvents();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    report(state, ms);
    state.counters["pool_ms"] = std::accumulate(preparing.begin(), preparing.end(), 0.0) / double(preparing.size());
}
BENCHMARK(BM_CandleInstall)
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->Args({200000, 2})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The memory a loaded history holds: the reply of 200,000 M15 bars decoded
// (argument 2: 1 as the terminal reads it, 0 through a parsed tree), the bars
// installed in a shown chart and painted (argument 3: 1 with the nine
// overlays, 0 with a new chart's settings). Counters:
// heap bytes held per bar (live allocations after the load, against the shown
// empty chart before it) and resident-set growth per bar. Goal: at most 400
// bytes per bar held.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

void BM_CandleResident(benchmark::State& state)
{
    const int count = int(state.range(0));
    const HttpReply reply{200, candleReply(count)};
    for (auto _ : state) {
        ShownChart chart({}, state.range(2) != 0);
        const std::size_t heapBefore = heapInUse(), residentBefore = residentBytes();
        chart.vm.setCandles(state.range(1) ? velmo::detail::mapCandleReply(reply)
                                           : mapClientReply<std::vector<Candle>>(reply));
        QCoreApplication::processEvents();
        const double heldPerBar = (double(heapInUse()) - double(heapBefore)) / count;
        const double residentPerBar = (double(residentBytes()) - double(residentBefore)) / count;
        state.counters["held_bytes_per_bar"] = heldPerBar;
        state.counters["rss_bytes_per_bar"] = residentPerBar;
    }
}
BENCHMARK(BM_CandleResident)
    ->Args({200000, 1, 1})
    ->Args({200000, 0, 1})
    ->Args({200000, 1, 0})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OneOverlay(benchmark::State& state) { BM_CanvasFrame(state); }
BENCHMARK(BM_OneOverlay)->ArgsProduct({{20000}, {1, 2, 4, 8, 16, 32, 64, 128, 256}, {0}, {0}, {0}})->Unit(benchmark::kMillisecond);

} // namespace
