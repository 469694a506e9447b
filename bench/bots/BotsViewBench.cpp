// The instance journal's frame cost: a 400-line journal (the store's cap)
// scrolled a step per frame, each frame painting the viewport offscreen the
// way a scroll repaints it. Only the lines in view are laid out and painted,
// so the figure stays flat as the journal grows.
#include "bots/ui/BotJournalView.h"

#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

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

} // namespace
