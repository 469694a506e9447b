// The instance journal's frame cost: a 400-line journal (the store's cap)
// scrolled a step per frame, each frame painting the viewport offscreen the
// way a scroll repaints it. Only the lines in view are laid out and painted,
// so the figure stays flat as the journal grows.
//
// And the journal on screen while the bot writes: lines arriving from the bot
// stream at a steady rate into a full journal, shown by the instance view, for
// a second of wall time; CPU time over wall time is the share of a core.
#include "bots/BotsStore.h"
#include "bots/ui/BotJournalView.h"
#include "bots/ui/InstanceDetail.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"

#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace velmo;

std::vector<BotJournalLine> journal(int count)
{
    const char* levels[] = {"info", "trade", "warn", "error", "ai"};
    std::vector<BotJournalLine> lines;
    for (int i = count; i >= 1; --i) {
        const std::string n = std::to_string(i);
        lines.push_back({.id = i,
                         .at = QString::fromStdString("2026-12-01T10:" + std::string(i % 60 < 10 ? "0" : "") +
                                                    std::to_string(i % 60) + ":00Z"),
                         .level = levels[i % 5],
                         .line = i % 3 ? std::optional<std::int64_t>(100 + i) : std::nullopt,
                         .message = i % 4 ? QString::fromStdString("Bought 0.10 XAUUSD at 2,341.20, ticket " + n)
                                          : QString::fromStdString("Skipped the entry: spread above the limit set "
                                                                   "for this bot, so no order was sent on bar " +
                                                                   n + ".")});
    }
    return lines;
}

void BM_JournalScrollFrame(benchmark::State& state)
{
    BotJournalView view;
    VLDesign::Env::palette.set(&view, VLDesign::Theme::dark());
    view.resize(720, 420);
    view.setLines(journal(int(state.range(0))));
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    const qreal ratio = 2;
    QImage frame(view.viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    int value = 0;
    for (auto _ : state) {
        value += 37; // a wheel notch and a bit: each frame shows new lines
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        frame.fill(Qt::transparent);
        view.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel("per frame, 720x420 at scale 2");
}
BENCHMARK(BM_JournalScrollFrame)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond);

// This thread's CPU time in seconds.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string journalEvent(int n)
{
    return R"({"instanceId":"inst-1","at":"2026-12-13T14:29:51.942Z","level":")" +
           std::string(n % 7 ? "trade" : "error") + R"(","message":"Bought 0.10 XAUUSD at 2,341.20, ticket )" +
           std::to_string(n) + R"("})";
}

void BM_JournalAtLineRate(benchmark::State& state)
{
    const int linesPerSecond = int(state.range(0));
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    TerminalModel model(defaults);
    // No transport: the selection loads nothing; the journal comes from events.
    BotsStore store;
    store.select(QStringLiteral("inst-1"));
    int written = 0;
    while (store.journal().size() < BotsStore::kJournalCap)
        store.handle("journal", journalEvent(++written));
    BotInstanceDetail detail;
    detail.id = QStringLiteral("inst-1");
    detail.name = QStringLiteral("Trend on gold");
    InstanceDetail view(model, store, detail, [] {});
    VLDesign::Env::palette.set(&view, VLDesign::Theme::dark());
    view.resize(720, 520);
    view.show();
    QApplication::processEvents();

    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(1000 / linesPerSecond);
    QObject::connect(&feed, &QTimer::timeout, &store, [&] { store.handle("journal", journalEvent(++written)); });
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuSeconds();
        feed.start();
        loop.exec();
        feed.stop();
        cpu += threadCpuSeconds() - cpuBefore;
        wall += double(clock.nsecsElapsed()) / 1e9;
    }
    state.counters["core_pct"] = wall > 0 ? 100 * cpu / wall : 0;
    state.SetLabel("instance view on screen, 400-line journal, 720x520");
}
BENCHMARK(BM_JournalAtLineRate)->Arg(100)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
