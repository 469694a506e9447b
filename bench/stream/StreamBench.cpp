// The event-stream line parser over 50 MB of quote events fed in random chunk
// sizes, next to memchr counting the line feeds of the same bytes (the floor
// for any line splitter).
#include "core/StreamLineParser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Shifting 50 by 20 gives 52,428,800 bytes, the floor the generated stream must reach.
constexpr std::size_t kStreamBytes = 50u << 20;

const std::string& streamBytes()
{
    // Built once on first use from the fixed seed 7, so every run and both benchmarks read the
    // same bytes; whole events are appended until the size reaches kStreamBytes, so it ends a
    // little past it, and one event with its keep-alive is well under the 512 spare bytes
    // reserved.
    static const std::string bytes = [] {
        std::mt19937 random(7);
        std::string out;
        out.reserve(kStreamBytes + 512);
        while (out.size() < kStreamBytes) {
            out += "event: quotes\ndata: {\"EURUSD\":{\"bid\":1.0";
            out += std::to_string(random() % 100000);
            out += ",\"ask\":1.0";
            out += std::to_string(random() % 100000);
            out += ",\"observed\":true},\"XAUUSD\":{\"bid\":2650.";
            out += std::to_string(random() % 100);
            out += ",\"ask\":2650.";
            out += std::to_string(random() % 100);
            out += ",\"observed\":true}}\n\n";
            // About one event in sixteen is followed by a comment line, so the parser also meets
            // lines that carry no field.
            if (random() % 16 == 0)
                out += ": keep-alive\n";
        }
        return out;
    }();
    return bytes;
}

// Chunk sizes as a socket delivers them: anywhere from a few bytes to 64 KiB.
const std::vector<std::size_t>& chunkSizes()
{
    // Seed 11 keeps the split the same on every run; random() % 65536 + 1 spans 1 to 65,536 bytes,
    // and the loop stops once the sizes sum to at least kStreamBytes.
    static const std::vector<std::size_t> sizes = [] {
        std::mt19937 random(11);
        std::vector<std::size_t> out;
        std::size_t total = 0;
        while (total < kStreamBytes) {
            out.push_back(1 + random() % 65536);
            total += out.back();
        }
        return out;
    }();
    return sizes;
}

void ParserRandomChunks(benchmark::State& state)
{
    const std::string& bytes = streamBytes();
    const auto& sizes = chunkSizes();
    std::vector<velmo::StreamEvent> events;
    for (auto _ : state) {
        // A new parser per iteration, so no partial line is carried over from the previous pass.
        velmo::StreamLineParser parser;
        std::size_t offset = 0;
        std::size_t count = 0;
        for (std::size_t size : sizes) {
            // The last size may run past the end; substr clamps it to the bytes that remain.
            if (offset >= bytes.size())
                break;
            // Cleared before each feed so count adds only the events of this chunk.
            events.clear();
            parser.feed(std::string_view(bytes).substr(offset, size), events);
            count += events.size();
            offset += size;
        }
        parser.finish(events);
        benchmark::DoNotOptimize(count);
    }
    // Each iteration counts the whole stream, so the report gives a throughput comparable with
    // MemchrLineFeeds.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(ParserRandomChunks)->Unit(benchmark::kMillisecond);

void MemchrLineFeeds(benchmark::State& state)
{
    const std::string& bytes = streamBytes();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        // Each hit moves p one past the feed; memchr returns null once no feed remains, which ends
        // the loop.
        while (const void* hit = std::memchr(p, '\n', std::size_t(end - p))) {
            ++lines;
            p = static_cast<const char*>(hit) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(MemchrLineFeeds)->Unit(benchmark::kMillisecond);

} // namespace
