// Installing a large account state into the model, as every poll does: once
// with changed positions, money figures and quotes, once unchanged. The
// "signals" counter is the change notifications per installation; an
// unchanged state must give 0, so a quiet account redraws nothing.
#include "core/Defaults.h"
#include "tests/support/ModelState.h"
#include "core/TerminalModel.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace velmo;

// Callers that take i % 600 stay within SYM0 to SYM599, the 600 names given quotes and specs
// below, so positions, deals and cancelled orders all name listed symbols.
QString symbolName(int i) { return QStringLiteral("SYM%1").arg(i); }

// ~250 positions, 100 pending, 10,000 deals, 2,000 cash operations, 2,000
// cancelled orders, 600 symbols and quotes, 200 alerts. `variant` moves the
// figures that change from one poll to the next: profits, money and quotes.
AccountState largeState(int variant)
{
    AccountState s;
    s.account.login = QStringLiteral("1001");
    s.account.name = QStringLiteral("Ann Example");
    s.account.currency = QStringLiteral("USD");
    s.account.leverage = 100;
    s.account.balance = 125000.5;
    s.account.brokerName = QStringLiteral("Broker");
    s.account.serverName = QStringLiteral("Live-1");
    // Only the second, fourth and fifth figures take `variant`: between states 0 and 1 each moves
    // by exactly 1.0, while the other three stay fixed.
    s.snapshot = {125000.5, -312.25 + variant, 8000, 124688.25 + variant, 116688.25 + variant, 1558.6};
    for (int i = 0; i < 250; ++i) {
        Position p;
        p.id = 100000 + i;
        p.symbol = symbolName(i % 600);
        p.side = i % 2 ? QStringLiteral("buy") : QStringLiteral("sell");
        p.volume = 0.01 * (i + 1);
        p.openPrice = 1.08 + i * 1e-4;
        p.sl = 1.07;
        p.tps = std::vector<TpLevel>{{1.09, 0.01}};
        p.commission = -0.7;
        p.openedAt = 1700000000000LL + i;
        // Each position's profit differs between the two states by 0.01; position 0 has 12.5 in
        // state 0 and 12.51 in state 1.
        p.pnl = 12.5 - i + variant * 0.01;
        p.swap = -0.12;
        p.comment = QStringLiteral("entry");
        s.positions.push_back(std::move(p));
    }
    for (int i = 0; i < 100; ++i) {
        PendingOrder o;
        o.id = 200000 + i;
        o.symbol = symbolName(i);
        o.side = QStringLiteral("buy");
        o.kind = QStringLiteral("limit");
        o.volume = 0.1;
        o.price = 1.05 + i * 1e-4;
        o.sl = 1.04;
        o.tp = 1.1;
        s.pending.push_back(std::move(o));
    }
    // Deals do not use `variant`, so the 10,000 deals are identical in both states. The same holds
    // for pending orders, cash operations, cancelled orders, symbol specs and alerts.
    for (int i = 0; i < 10000; ++i) {
        Deal d;
        d.id = 300000 + i;
        d.symbol = symbolName(i % 600);
        d.side = i % 2 ? QStringLiteral("buy") : QStringLiteral("sell");
        d.volume = 0.05;
        d.openPrice = 1.0812;
        d.closePrice = 1.0834;
        d.commission = -0.35;
        d.pnl = 11.0 - (i % 23);
        d.reason = i % 5 ? QStringLiteral("manual") : QStringLiteral("tp");
        d.closedAt = 1690000000000LL + i * 60000LL;
        d.openedAt = 1689990000000LL + i * 60000LL;
        s.history.push_back(std::move(d));
    }
    for (int i = 0; i < 2000; ++i) {
        CashOp c;
        c.id = 400000 + i;
        c.type = i % 10 ? QStringLiteral("deposit") : QStringLiteral("correction");
        c.amount = i % 3 ? 500.0 : -200.0;
        c.note = QStringLiteral("wire");
        s.operations.push_back(std::move(c));
    }
    std::vector<CancelledOrder> cancelled;
    for (int i = 0; i < 2000; ++i) {
        CancelledOrder c;
        c.id = 500000 + i;
        c.symbol = symbolName(i % 600);
        c.side = QStringLiteral("sell");
        c.kind = QStringLiteral("stop");
        c.volume = 0.2;
        c.price = 1.07;
        c.reason = QStringLiteral("margin");
        cancelled.push_back(std::move(c));
    }
    s.orderHistory = std::move(cancelled);
    for (int i = 0; i < 600; ++i) {
        // Bid and ask both shift by 1e-5 per variant; symbol 0 quotes 1.08 in state 0 and 1.08001
        // in state 1, so all 600 quotes change between states.
        s.quotes.insert(symbolName(i), Quote{1.08 + i + variant * 1e-5, 1.0802 + i + variant * 1e-5, true});
        s.symbols.push_back(SymbolSpec{symbolName(i), QStringLiteral("Instrument %1").arg(i), 5,
                                       QStringLiteral("FX"), 100000, 0.01, 100, 0.01, true});
    }
    for (int i = 0; i < 200; ++i) {
        Alert a;
        a.id = 600000 + i;
        a.symbol = symbolName(i);
        a.op = i % 2 ? QStringLiteral("above") : QStringLiteral("below");
        a.price = 1.1;
        s.alerts.push_back(std::move(a));
    }
    // Every state carries the same server time, which the fixed clock below also returns
    // unchanged.
    s.serverTime = 1700000000123.0;
    return s;
}

// A model on a throw-away settings store, with a fixed clock so the server
// offset does not move between installations, and a count of its signals.
struct Bench {
    // Members are built in declaration order, so the directory exists before `defaults` takes a
    // path inside it. The directory and its contents are removed when the Bench is destroyed.
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    // Declared after `defaults`, so the model is destroyed before the settings store and the
    // directory it was built with.
    std::unique_ptr<TerminalModel> model;
    // One total shared by every connected signal, so the counter cannot tell which kinds fired.
    std::int64_t notifications = 0;

    Bench()
    {
        TerminalModelTiming timing;
        timing.clockMs = [] { return 1700000000000.0; };
        model = std::make_unique<TerminalModel>(defaults, timing);
        // Each connection uses the model as its context object, so Qt drops it when the model is
        // destroyed.
        const auto count = [this] { ++notifications; };
        TerminalModel* m = model.get();
        QObject::connect(m, &TerminalModel::phaseChanged, m, count);
        QObject::connect(m, &TerminalModel::sessionChanged, m, count);
        QObject::connect(m, &TerminalModel::accountChanged, m, count);
        QObject::connect(m, &TerminalModel::snapshotChanged, m, count);
        QObject::connect(m, &TerminalModel::positionsChanged, m, count);
        QObject::connect(m, &TerminalModel::pendingChanged, m, count);
        QObject::connect(m, &TerminalModel::historyChanged, m, count);
        QObject::connect(m, &TerminalModel::operationsChanged, m, count);
        QObject::connect(m, &TerminalModel::orderHistoryChanged, m, count);
        QObject::connect(m, &TerminalModel::symbolsChanged, m, count);
        QObject::connect(m, &TerminalModel::alertsChanged, m, count);
        QObject::connect(m, &TerminalModel::quotesWritten, m, count);
        QObject::connect(m, &TerminalModel::serverClockOffsetMsChanged, m, count);
        QObject::connect(m, &TerminalModel::watchlistWritten, m, count);
        QObject::connect(m, &TerminalModel::activeSymbolChanged, m, count);
    }
};

// Alternates two states that differ in profits, money figures and quotes.
void BM_ApplyChanged(benchmark::State& state)
{
    Bench bench;
    const AccountState states[2] = {largeState(0), largeState(1)};
    // Installing state 1 before timing means the first timed install (state 0) differs from what
    // the model holds. Clearing the count afterwards keeps setup signals out of the figure.
    velmo::test::install(*bench.model, states[1]);
    bench.notifications = 0;
    int next = 0;
    for (auto _ : state) {
        // Copying ten thousand deals is kept out of the timing; only the install of the moved copy
        // is measured.
        state.PauseTiming();
        AccountState copy = states[next];
        // Toggles 0 and 1, so each timed install differs from the one before it.
        next ^= 1;
        state.ResumeTiming();
        velmo::test::install(*bench.model, std::move(copy));
    }
    // kAvgIterations divides the total by the iteration count: 200 signals over 50 installs
    // reports 4.
    state.counters["signals"] = benchmark::Counter(double(bench.notifications), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ApplyChanged)->Unit(benchmark::kMillisecond);

void BM_ApplyIdentical(benchmark::State& state)
{
    Bench bench;
    const AccountState same = largeState(0);
    // After this, every timed install equals what the model already holds.
    velmo::test::install(*bench.model, same);
    bench.notifications = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AccountState copy = same;
        state.ResumeTiming();
        velmo::test::install(*bench.model, std::move(copy));
    }
    // Any value above 0 here means an unchanged state still emitted change notifications.
    state.counters["signals"] = benchmark::Counter(double(bench.notifications), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ApplyIdentical)->Unit(benchmark::kMillisecond);

} // namespace
