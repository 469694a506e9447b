// Streamed prices with the order sheets open: 300 instruments, one batch
// carrying a new quote for each, with a new-order ticket and a position
// editor shown. A batch is installed as a full account state (the heavier
// path a poll takes), then the event loop runs the repaints it caused. At 20 batches a second the main thread must stay far from busy:
// target under 2 ms per batch.
#include "core/AccountState.h"
#include "tests/support/ModelState.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "trading/OrderEditorSheets.h"
#include "trading/OrderTicket.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace velmo;

constexpr int kInstruments = 300;

QString code(int i) { return QStringLiteral("SYM%1").arg(i, 3, 10, QLatin1Char('0')); }

// `sheets` false measures the model's own part of a batch, for comparison.
void quoteBatches(benchmark::State& state, bool sheets)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TerminalModel model(defaults);
    std::vector<SymbolSpec> symbols;
    TerminalModel::QuoteMap quotes;
    for (int i = 0; i < kInstruments; ++i) {
        SymbolSpec s;
        s.sym = code(i);
        s.name = QStringLiteral("Instrument %1").arg(i);
        s.digits = 5;
        s.minLot = 0.01;
        s.maxLot = 100;
        s.lotStep = 0.01;
        s.open = true;
        symbols.push_back(s);
        quotes.insert(s.sym, Quote{1.0 + i * 0.001, 1.0002 + i * 0.001, true});
    }
    AccountState account;
    account.symbols = symbols;
    account.quotes = quotes;
    Position position;
    position.id = 1;
    position.symbol = code(7);
    position.side = QStringLiteral("buy");
    position.volume = 0.5;
    position.openPrice = 1.0;
    account.positions = {position};
    velmo::test::install(model, account);

    QWidget window;
    VLDesign::Env::palette.set(&window, VLDesign::Theme::dark());
    window.resize(1000, 800);
    if (sheets) {
        auto* ticket = new OrderTicket(model, code(7), std::nullopt, &window);
        auto* editor = new ModifySheet(model, position, &window);
        ticket->move(20, 20);
        editor->move(500, 20);
    }
    window.show();
    QApplication::processEvents();

    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (auto it = account.quotes.begin(); it != account.quotes.end(); ++it) {
            const double move = (tick % 2 ? 1 : -1) * 0.00001;
            it->bid += move;
            it->ask += move;
        }
        velmo::test::install(model, account);
        QApplication::processEvents();
    }
    state.counters["instruments"] = kInstruments;
}

} // namespace

BENCHMARK_CAPTURE(quoteBatches, ticketAndEditor, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(quoteBatches, modelOnly, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
