// The terminal panel's costs: the history list filtered, merged, sorted and
// totalled from 20,000 deals, 2,000 operations and 2,000 cancelled orders
// (target: under 10 ms per rebuild); a frame of the trade table with 500
// positions (target: under 3 ms); and the one-second duration tick, which
// repaints the duration column only.
#include "core/AccountState.h"
#include "core/Clock.h"
#include "tests/support/ModelState.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/TextImages.h"
#include "design/Theme.h"
#include "trading/PanelKit.h"
#include "trading/TradeTable.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace velmo;

// The three inputs the history list merges into one sorted list of entries.
struct HistoryLists {
    std::vector<Deal> deals;
    std::vector<CashOp> operations;
    std::vector<CancelledOrder> cancelled;
};

const HistoryLists& lists()
{
    // Built once and shared by every range argument, so the ranges differ only in how much they
    // keep.
    static const HistoryLists l = [] {
        HistoryLists out;
        const double now = nowSeconds();
        // Spread over 60 days, so each range keeps a different share.
        for (int i = 0; i < 20000; ++i) {
            Deal d;
            d.id = i;
            d.symbol = QStringLiteral("EURUSD");
            d.side = i % 2 ? QStringLiteral("buy") : QStringLiteral("sell");
            d.pnl = (i % 17) - 8;
            // Deals are 259 s apart in milliseconds: deal 1000 closed 259,000 s, about three days,
            // ago, and deal 19,999 about 60 days ago.
            d.closedAt = std::int64_t((now - (i * 259.0)) * 1000);
            d.openedAt = d.closedAt - 60000;
            out.deals.push_back(d);
        }
        for (int i = 0; i < 2000; ++i) {
            CashOp op;
            op.id = i;
            op.type = QStringLiteral("deposit");
            // Two operations in three add 100 and every third takes 50, so the totals mix signs.
            op.amount = i % 3 ? 100 : -50;
            // Every tenth operation keeps no date, so the filter also meets undated entries.
            if (i % 10)
                op.at = FlexibleDate{now - i * 2591.0};
            out.operations.push_back(op);
            CancelledOrder o;
            o.id = i;
            o.symbol = QStringLiteral("EURUSD");
            o.side = QStringLiteral("buy");
            o.kind = QStringLiteral("limit");
            // Every seventh cancelled order keeps no date.
            if (i % 7)
                o.at = FlexibleDate{now - i * 2593.0};
            out.cancelled.push_back(o);
        }
        return out;
    }();
    return l;
}

void BM_HistoryRebuild(benchmark::State& state)
{
    const HistoryLists& l = lists();
    HistoryFilter filter;
    // The argument picks the range; the custom window runs from 20 to 10 days back.
    filter.range = HistoryRange(state.range(0));
    filter.now = nowSeconds();
    filter.from = filter.now - 20 * 86400;
    filter.to = filter.now - 10 * 86400;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto entries = historyEntries(l.deals, l.operations, l.cancelled, filter);
        const auto totals = historyTotals(entries, l.deals, l.operations);
        // The row count of the last rebuild goes into the label.
        shown = entries.size();
        benchmark::DoNotOptimize(totals);
    }
    state.SetLabel(historyRangeTitle(filter.range).toStdString() + ", " + std::to_string(shown) + " rows");
}
BENCHMARK(BM_HistoryRebuild)
    ->Arg(int(HistoryRange::all))
    ->Arg(int(HistoryRange::today))
    ->Arg(int(HistoryRange::week))
    ->Arg(int(HistoryRange::month))
    ->Arg(int(HistoryRange::custom))
    ->Unit(benchmark::kMillisecond);

// Positions cycle over two symbols, both sides and nine volumes; three in four carry a comment and
// one in five a magic number, so the columns take varied widths.
AccountState positionsState(int count)
{
    AccountState s;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        Position p;
        p.id = i + 1;
        p.symbol = i % 3 ? QStringLiteral("EURUSD") : QStringLiteral("XAUUSD");
        p.side = i % 2 ? QStringLiteral("buy") : QStringLiteral("sell");
        p.volume = 0.1 * (i % 9 + 1);
        p.openPrice = 1.08 + i * 1e-5;
        p.sl = 1.07;
        p.pnl = (i % 21) - 10;
        p.openedAt = now - i * 61000;
        p.comment = i % 4 ? std::optional<QString>(QStringLiteral("grid leg %1").arg(i)) : std::nullopt;
        if (i % 5 == 0)
            p.magic = 7;
        s.positions.push_back(p);
    }
    SymbolSpec eur;
    eur.sym = QStringLiteral("EURUSD");
    eur.digits = 5;
    eur.open = true;
    SymbolSpec xau = eur;
    xau.sym = QStringLiteral("XAUUSD");
    xau.digits = 2;
    // Both symbols get a spec, the gold one with 2 digits instead of 5.
    s.symbols = {eur, xau};
    return s;
}

struct TableFixture {
    QTemporaryDir dir;
    // Members initialise in declaration order: the folder must exist before defaults takes its
    // path, and defaults before the model that uses it.
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    TerminalModel model{defaults};
    std::unique_ptr<TradeTable> table;

    explicit TableFixture(int positions)
    {
        velmo::test::install(model, positionsState(positions));
        table = std::make_unique<TradeTable>(model, nullptr, nullptr, tradeColumns());
        VLDesign::Env::palette.set(table.get(), VLDesign::Theme::dark());
        table->resize(1440, 300);
        table->show();
        // Shown and laid out before timing, so the first timed frame holds no pending work.
        QApplication::processEvents();
    }
};

void BM_TradeTableFrame(benchmark::State& state)
{
    // VELMO_BENCH_DRAW_TEXTS=1: every cell text drawn, none copied (the cost before kept texts).
    VLDesign::TextImages::setCopying(!qEnvironmentVariableIsSet("VELMO_BENCH_DRAW_TEXTS"));
    TableFixture f(int(state.range(0)));
    QWidget* viewport = f.table->viewport();
    const int ratio = int(state.range(1));
    // At scale 2 the image has four times the pixels of the viewport, so the second argument
    // measures a high-density frame.
    QImage frame(viewport->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        viewport->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel("whole viewport, 1440x275 at scale " + std::to_string(ratio));
}
// Each pair is the position count and the scale.
BENCHMARK(BM_TradeTableFrame)->Args({500, 1})->Args({500, 2})->Args({5000, 2})->Unit(benchmark::kMillisecond);

void BM_DurationTick(benchmark::State& state)
{
    TableFixture f(500);
    QWidget* viewport = f.table->viewport();
    QImage frame(viewport->size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    double share = 0;
    for (auto _ : state) {
        f.table->tick();
        const QRegion region = f.table->takeRequestedRepaint();
        // Only the region the tick asked for is painted; if it were 100 px wide in a 1440 px
        // viewport, share would be about 0.07.
        viewport->render(&frame, QPoint(), region);
        share = double(region.boundingRect().width()) / viewport->width();
        benchmark::DoNotOptimize(frame.constBits());
    }
    // The share of the last tick; every tick asks for the same column.
    state.counters["repainted_width_share"] = share;
    state.SetLabel("the duration column only");
}
BENCHMARK(BM_DurationTick)->Unit(benchmark::kMillisecond);

} // namespace
