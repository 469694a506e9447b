// The bots client's two hot paths: decoding the list replies a refresh and a
// detail load bring (100 bundles, 100 instances, a 200-line journal), and
// journal events from the bot stream through the line reader into the store,
// whose journal stays capped at 400 lines.
#include "bots/BotsStore.h"
#include "core/BotRecords.h"
#include "core/Envelope.h"
#include "core/StreamLineParser.h"


#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using namespace velmo;

// Wraps data in the {"ok": true, "data": ...} body with status 200 that mapTransportReply decodes.
HttpReply envelope(const json& data)
{
    return {200, QByteArray::fromStdString(json{{"ok", true}, {"data", data}}.dump())};
}

// Fields vary with i so the decoder sees both branches. For example, i = 3 gives kind "indicator",
// ai false and version "1.3.0", while i = 4 gives kind "bot" and ai true.
json bundle(int i)
{
    return {{"id", "bnd-" + std::to_string(i)},
            {"name", "Bundle number " + std::to_string(i)},
            {"kind", i % 3 ? "bot" : "indicator"},
            {"bundleId", "com.example.bundle" + std::to_string(i)},
            {"version", "1." + std::to_string(i % 10) + ".0"},
            {"author", "Velmo Labs"},
            {"description", "Trades the London open with a volatility filter and a trailing stop."},
            {"permissions", {{"network", {"api.example.net", "hooks.example.org"}}, {"ai", i % 2 == 0},
                             {"maxOrdersPerMinute", 6}}},
            {"timeframes", {"M5", "M15", "H1"}},
            {"events", {"bar", "tick", "order"}},
            {"signatureState", "verified"},
            {"size", 18432 + i},
            {"hasSource", false},
            {"uploadedAt", "2026-11-30T09:12:00Z"}};
}

// lastError is null except when i is a multiple of 5. The state is "stopped" and running is false
// when i is a multiple of 4.
json instance(int i)
{
    return {{"id", "inst-" + std::to_string(i)},
            {"botId", "bnd-" + std::to_string(i % 7)},
            {"name", "Instance " + std::to_string(i)},
            {"botName", "Trend Follower"},
            {"bundleId", "com.example.trend"},
            {"version", "1.2.0"},
            {"symbol", i % 2 ? "XAUUSD" : "EURUSD"},
            {"timeframe", "H1"},
            {"magic", 4200 + i},
            {"enabled", true},
            {"state", i % 4 ? "running" : "stopped"},
            {"running", i % 4 != 0},
            {"lastError", i % 5 ? json(nullptr) : json("Order rejected: not enough margin.")},
            {"strikes", i % 3},
            {"startedAt", "2026-12-01T08:00:00Z"},
            {"lastEventAt", "2026-12-01T09:00:00Z"},
            {"hasWebhook", i % 2 == 0}};
}

// line is null when i is a multiple of 3, so both the number and the null path are decoded.
json journalLine(int i)
{
    return {{"id", 100000 + i},
            {"at", "2026-12-01T09:00:00.250Z"},
            {"level", i % 4 ? "info" : "trade"},
            {"line", i % 3 ? json(120 + i) : json(nullptr)},
            {"message", "Bought 0.10 XAUUSD at 2650.45, stop 2640.00, target 2671.00"}};
}

struct Replies {
    HttpReply bundles;
    HttpReply instances;
    HttpReply journal;
};

// Built once on first use, so building the JSON is never timed.
const Replies& replies()
{
    static const Replies all = [] {
        json bundles = json::array();
        json instances = json::array();
        json lines = json::array();
        for (int i = 0; i < 100; ++i) {
            bundles.push_back(bundle(i));
            instances.push_back(instance(i));
        }
        for (int i = 0; i < 200; ++i)
            lines.push_back(journalLine(i));
        return Replies{envelope({{"items", bundles}, {"total", 100}}),
                       envelope({{"items", instances}, {"total", 100}}),
                       envelope({{"items", lines}, {"total", 200}, {"nextCursor", 57}})};
    }();
    return all;
}

// The three replies decoded whole, as the transport decodes them.
void BM_DecodeBundlesInstancesJournal(benchmark::State& state)
{
    const Replies& r = replies();
    // All three replies are decoded on each iteration; DoNotOptimize keeps the compiler from
    // discarding the results.
    for (auto _ : state) {
        BotBundleList bundles = mapTransportReply<BotBundleList>(r.bundles);
        BotInstanceList instances = mapTransportReply<BotInstanceList>(r.instances);
        BotJournal journal = mapTransportReply<BotJournal>(r.journal);
        benchmark::DoNotOptimize(bundles.items.data());
        benchmark::DoNotOptimize(instances.items.data());
        benchmark::DoNotOptimize(journal.items.data());
    }
    // The total body size of the three replies, set once rather than per iteration.
    state.counters["bytes"] =
        double(r.bundles.body.size() + r.instances.body.size() + r.journal.body.size());
}
BENCHMARK(BM_DecodeBundlesInstancesJournal)->Unit(benchmark::kMillisecond);

constexpr int kEvents = 10'000;

// Each event is an "event: journal" line, a "data:" line and a blank line. After events 0, 50, 100
// and so on, a ": keep-alive" comment line is added, which the reader has to skip. Built once.
const std::string& journalStream()
{
    static const std::string bytes = [] {
        std::string out;
        for (int i = 0; i < kEvents; ++i) {
            out += "event: journal\ndata: ";
            out += json{{"instanceId", "inst-1"},
                        {"at", "2026-12-01T09:00:00.250Z"},
                        {"level", i % 4 ? "info" : "trade"},
                        {"message", "Bought 0.10 XAUUSD at 2650.45 #" + std::to_string(i)}}
                       .dump();
            out += "\n\n";
            if (i % 50 == 0)
                out += ": keep-alive\n";
        }
        return out;
    }();
    return bytes;
}

// 10,000 journal events from stream bytes (in 4 KiB chunks) into the store's
// journal of the selected instance; the journal is at its 400-line cap for
// all but the first 400.
void BM_JournalEventsThroughReaderAndStore(benchmark::State& state)
{
    const std::string& bytes = journalStream();
    // The store and its selection live across iterations, so after the first 400 lines every event
    // lands in a journal that is already full.
    BotsStore store;
    store.select(QStringLiteral("inst-1"));
    std::vector<StreamEvent> events;
    for (auto _ : state) {
        // A fresh parser each iteration starts with no carried-over partial line. The 4096-byte
        // chunks cut records mid-line, so the parser has to join the pieces across feeds; substr
        // clamps the last chunk to the bytes that remain.
        StreamLineParser parser;
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            // Cleared before each feed, so only this chunk's events are handed to the store.
            events.clear();
            parser.feed(std::string_view(bytes).substr(at, 4096), events);
            for (const StreamEvent& event : events)
                store.handle(event.event, event.data);
        }
    }
    // Checked once after every iteration has run.
    if (store.journal().size() != BotsStore::kJournalCap)
        state.SkipWithError("the journal is not at its cap");
    // An iteration-invariant rate multiplies kEvents by the iteration count and divides by time;
    // kInvert flips this into time per event.
    state.counters["per_event"] =
        benchmark::Counter(kEvents, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JournalEventsThroughReaderAndStore)->Unit(benchmark::kMillisecond);

} // namespace
