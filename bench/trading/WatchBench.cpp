// The market watch under a busy quote stream: 200 watched symbols, each
// frame a batch that moves all 200 quotes (the stream sends about 10 a
// second). One iteration is the view's share of a batch: the per-frame
// update of the rows and the repaint of the rows in view offscreen (a pane
// 640 points high shows about 28 rows), at pixel ratio 1 and 2. Target:
// under 1 ms per batch, with one fade timer in all and no object per row.
// The batches alternate between two sets of prices, so the rows show texts
// they drew before; watchNewPrices moves every price to one not shown in the
// last 63 batches, so no text is ever drawn from kept pixels.
#include "core/AccountState.h"
#include "tests/support/ModelState.h"
#include "core/Defaults.h"
#include "core/FrameTimer.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/TextImages.h"
#include "design/Theme.h"
#include "trading/MarketWatch.h"
#include "trading/WatchList.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

using namespace velmo;

constexpr int kSymbols = 200;

struct HandFrames {
    std::function<void()> pending;
};

class HandFrameTimer final : public FrameTimer {
public:
    explicit HandFrameTimer(std::shared_ptr<HandFrames> frames) : m_frames(std::move(frames)) {}
    void arm(std::function<void()> fire) override
    {
        if (!m_frames->pending)
            m_frames->pending = std::move(fire);
    }
    bool armed() const override { return bool(m_frames->pending); }

private:
    std::shared_ptr<HandFrames> m_frames;
};

AccountState stateAt(int step, bool fresh = false)
{
    AccountState state;
    state.symbols.reserve(kSymbols);
    for (int i = 0; i < kSymbols; ++i) {
        SymbolSpec s;
        s.sym = QStringLiteral("SYM%1").arg(i, 3, 10, QLatin1Char('0'));
        s.name = s.sym;
        s.group = QStringLiteral("Forex");
        s.digits = 5;
        s.open = true;
        state.symbols.push_back(s);
        // Up and down in turn, so every row flashes.
        const double bid = 1.0 + i * 0.01 + (fresh ? step * 0.00001 : ((step + i) % 2 ? 0.0001 : 0));
        state.quotes.insert(s.sym, Quote{bid, bid + 0.00012, true});
    }
    return state;
}

void runBatches(benchmark::State& state, bool fresh)
{
    // VELMO_BENCH_DRAW_TEXTS=1: every cell text drawn, none copied (the cost before kept texts).
    VLDesign::TextImages::setCopying(!qEnvironmentVariableIsSet("VELMO_BENCH_DRAW_TEXTS"));
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    auto frames = std::make_shared<HandFrames>();
    TerminalModelTiming timing;
    timing.frameTimer = [frames] { return std::make_unique<HandFrameTimer>(frames); };
    TerminalModel model(defaults, timing);
    velmo::test::install(model, stateAt(0));
    for (int i = 0; i < kSymbols; ++i)
        model.addToWatchlist(QStringLiteral("SYM%1").arg(i, 3, 10, QLatin1Char('0')));
    if (auto fire = std::exchange(frames->pending, nullptr))
        fire();

    MarketWatch watch(model, defaults);
    VLDesign::Env::palette.set(&watch, VLDesign::Theme::dark());
    watch.resize(260, 640);
    watch.show();
    QApplication::processEvents();
    const qreal scale = qreal(state.range(0)); // device pixel ratio
    WatchList& list = *watch.list();
    // The rows in view: what a frame repaints when every visible quote moved.
    const QRegion visible = list.visibleRegion();
    QImage image(visible.boundingRect().size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);

    // Prepared outside the timing: the model's own install of each batch.
    std::vector<AccountState> batches;
    const int kinds = fresh ? 64 : 2;
    for (int step = 1; step <= kinds; ++step)
        batches.push_back(stateAt(step, fresh));
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        velmo::test::install(model, batches[size_t(step++ % kinds)]);
        state.ResumeTiming();
        if (auto fire = std::exchange(frames->pending, nullptr))
            fire(); // quotesFrame: the rows see their bids
        list.render(&image, QPoint(), visible, QWidget::RenderFlags());
    }
    state.counters["rows"] = watch.list()->rowCount();
    state.counters["objects"] = double(watch.findChildren<QObject*>().size());
    // Timers in the pane: the list's fade timer (a member) and any child timer.
    state.counters["timers"] = double(1 + watch.findChildren<QTimer*>().size());
    state.counters["fading"] = watch.list()->fadeTimer().isActive() ? 1 : 0;
}

void watchBatch(benchmark::State& state) { runBatches(state, false); }
void watchNewPrices(benchmark::State& state) { runBatches(state, true); }

} // namespace

BENCHMARK(watchBatch)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(watchNewPrices)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
