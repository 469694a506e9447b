// The instrument chooser regroups the whole instrument list on every
// keystroke: 5,000 instruments in 40 groups, for an empty query, one letter,
// a currency and a query that matches nothing. Each must stay far below a
// frame (target: under 2 ms).
#include "trading/InstrumentGroups.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using namespace velmo;

// Six-letter symbols from currency codes and a serial, names in words, group
// names as a broker writes them (mixed case, one empty group).
const std::vector<SymbolSpec>& instruments()
{
    static const std::vector<SymbolSpec> list = [] {
        static constexpr std::array<const char*, 12> codes{"EUR", "USD", "GBP", "JPY", "CHF", "AUD",
                                                           "CAD", "NZD", "SEK", "NOK", "XAU", "BTC"};
        std::vector<SymbolSpec> out;
        out.reserve(5000);
        for (int i = 0; i < 5000; ++i) {
            SymbolSpec s;
            const int a = (i * 7) % 12;
            const int b = (i * 5 + 3) % 12;
            s.sym = QString::fromLatin1(codes[a]) + QString::fromLatin1(codes[b]) + QString::number(i % 97);
            s.name = QStringLiteral("Contract %1 of series %2").arg(i).arg(i % 13);
            const int g = (i * 31) % 40;
            s.group = g == 0 ? QString() : (g % 3 ? QStringLiteral("Group %1") : QStringLiteral("group %1")).arg(g);
            s.digits = 5;
            s.open = true;
            out.push_back(std::move(s));
        }
        return out;
    }();
    return list;
}

void groupPerKeystroke(benchmark::State& state, const QString& query)
{
    const std::vector<SymbolSpec>& symbols = instruments();
    std::size_t kept = 0;
    for (auto _ : state) {
        const std::vector<InstrumentGroup> groups = groupInstruments(symbols, query);
        benchmark::DoNotOptimize(groups.data());
        kept = 0;
        for (const InstrumentGroup& group : groups)
            kept += group.specs.size();
    }
    state.counters["instruments"] = static_cast<double>(kept);
}

} // namespace

BENCHMARK_CAPTURE(groupPerKeystroke, empty, QString())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(groupPerKeystroke, e, QStringLiteral("e"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(groupPerKeystroke, eur, QStringLiteral("eur"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(groupPerKeystroke, zzz, QStringLiteral("zzz"))->Unit(benchmark::kMillisecond);
