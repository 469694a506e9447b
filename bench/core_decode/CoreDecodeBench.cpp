// Decoding a large account state against nlohmann's bare parse of the same
// text (goal: decode within 2x of the parse), and the cost of the two number
// formatters every table row calls.
#include "core/AccountState.h"
#include "core/Fmt.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;

// With i % 600, every collection reuses the same 600 names, from SYM0 to SYM599.
std::string symbolName(int i) { return "SYM" + std::to_string(i); }

// ~250 positions, 100 pending, 10,000 deals, 2,000 cash operations, 2,000
// cancelled orders, 600 symbols and quotes, 200 alerts.
std::string largeAccountState()
{
    // Sizes match the comment above. Per-row values vary with i so the rows are not identical.
    json state;
    state["account"] = {{"login", "1001"}, {"name", "Ann Example"}, {"currency", "USD"}, {"leverage", 100},
                        {"balance", 125000.5}, {"brokerName", "Broker"}, {"serverName", "Live-1"},
                        {"serverType", "real"}, {"swapFree", false}};
    state["snapshot"] = {{"balance", 125000.5}, {"floating", -312.25}, {"usedMargin", 8000},
                         {"equity", 124688.25}, {"freeMargin", 116688.25}, {"level", 1558.6}};
    json positions = json::array();
    for (int i = 0; i < 250; ++i)
        positions.push_back({{"id", 100000 + i}, {"symbol", symbolName(i % 600)}, {"side", i % 2 ? "buy" : "sell"},
                             {"volume", 0.01 * (i + 1)}, {"openPrice", 1.08 + i * 1e-4}, {"sl", 1.07},
                             {"tp", nullptr}, {"tps", json::array({{{"price", 1.09}, {"volume", 0.01}}})},
                             {"commission", -0.7}, {"openedAt", 1700000000000LL + i}, {"pnl", 12.5 - i},
                             {"swap", -0.12}, {"stale", false}, {"moneyPerUnit", 1000.0}, {"magic", i % 3},
                             {"comment", "entry"}});
    state["positions"] = positions;
    json pending = json::array();
    for (int i = 0; i < 100; ++i)
        pending.push_back({{"id", 200000 + i}, {"symbol", symbolName(i)}, {"side", "buy"}, {"kind", "limit"},
                           {"volume", 0.1}, {"price", 1.05 + i * 1e-4}, {"sl", 1.04}, {"tp", 1.1}});
    state["pending"] = pending;
    json history = json::array();
    for (int i = 0; i < 10000; ++i)
        history.push_back({{"id", 300000 + i}, {"symbol", symbolName(i % 600)}, {"side", i % 2 ? "buy" : "sell"},
                           {"volume", 0.05}, {"openPrice", 1.0812}, {"closePrice", 1.0834}, {"commission", -0.35},
                           {"swap", 0}, {"pnl", 11.0 - (i % 23)}, {"reason", i % 5 ? "manual" : "tp"},
                           {"closedAt", 1690000000000LL + i * 60000LL}, {"openedAt", 1689990000000LL + i * 60000LL},
                           {"comment", nullptr}});
    state["history"] = history;
    json operations = json::array();
    for (int i = 0; i < 2000; ++i)
        operations.push_back({{"id", 400000 + i}, {"type", i % 10 ? "deposit" : "correction"},
                              {"amount", i % 3 ? 500.0 : -200.0}, {"note", "wire"},
                              {"at", i % 2 ? json("2023-11-14T22:13:20.250Z") : json(1700000000 + i)}});
    state["operations"] = operations;
    json cancelled = json::array();
    for (int i = 0; i < 2000; ++i)
        cancelled.push_back({{"id", 500000 + i}, {"symbol", symbolName(i % 600)}, {"side", "sell"},
                             {"kind", "stop"}, {"volume", 0.2}, {"price", 1.07}, {"reason", "margin"},
                             {"at", 1700000000000LL + i}});
    state["orderHistory"] = cancelled;
    json quotes = json::object();
    json symbols = json::array();
    for (int i = 0; i < 600; ++i) {
        quotes[symbolName(i)] = {{"bid", 1.08 + i}, {"ask", 1.0802 + i}, {"observed", true}};
        symbols.push_back({{"sym", symbolName(i)}, {"name", "Instrument " + std::to_string(i)}, {"digits", 5},
                           {"group", "FX"}, {"contract", 100000}, {"minLot", 0.01}, {"maxLot", 100},
                           {"lotStep", 0.01}, {"open", true}});
    }
    state["quotes"] = quotes;
    state["symbols"] = symbols;
    json alerts = json::array();
    for (int i = 0; i < 200; ++i)
        alerts.push_back({{"id", 600000 + i}, {"symbol", symbolName(i)}, {"op", i % 2 ? "above" : "below"},
                          {"price", 1.1}, {"note", ""}, {"createdAt", "2023-11-14T22:13:20Z"},
                          {"triggeredAt", nullptr}});
    state["alerts"] = alerts;
    // serverTime is stored as a floating-point number rather than an integer.
    state["serverTime"] = 1700000000123.0;
    // dump() with no indent gives compact text, which is the exact input every benchmark below
    // parses.
    return state.dump();
}

const std::string& text()
{
    // Built once on first use and shared by all benchmarks, so generating the document is never
    // inside a timed loop.
    static const std::string s = largeAccountState();
    return s;
}

void BM_BareParse(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(text()));
    // Reports throughput as iterations × text length, so this figure and BM_ParseAndDecode's can
    // be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

void BM_ParseAndDecode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(velmo::AccountState::fromJson(json::parse(text())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_ParseAndDecode)->Unit(benchmark::kMillisecond);

void BM_DecodeParsedDocument(benchmark::State& state)
{
    // Parsed once outside the loop, so only fromJson on an existing document is timed. No byte
    // count is reported here.
    const json document = json::parse(text());
    for (auto _ : state)
        benchmark::DoNotOptimize(velmo::AccountState::fromJson(document));
}
BENCHMARK(BM_DecodeParsedDocument)->Unit(benchmark::kMillisecond);

void BM_FmtPrice(benchmark::State& state)
{
    double price = 1.08123;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmo::Fmt::price(price, 5));
        // The price moves by one fifth-digit step each iteration (1.08123, 1.08124, …), so each
        // call formats a different value.
        price += 1e-5;
    }
}
BENCHMARK(BM_FmtPrice);

void BM_FmtGrouped(benchmark::State& state)
{
    double amount = 1234567.891;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmo::Fmt::grouped(amount));
        // Adding 0.37 each iteration changes both the fractional part and, over time, the grouped
        // integer digits.
        amount += 0.37;
    }
}
// No Unit is set, so these two formatter benchmarks report in the library's default nanoseconds.
BENCHMARK(BM_FmtGrouped);

} // namespace
