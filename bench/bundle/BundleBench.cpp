// Reading a bundle at the 4 MiB resource limit (hashing dominates), and parsing and
// encoding a 1 MB JSON document.
#include "runtime/format/Bundle.h"
#include "runtime/json/Json.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace bw = velmo::bundlewriter;

bw::Bytes largeBundle()
{
    bw::BundleSpec spec;
    spec.manifest = R"({"kind":"indicator","name":"Large"})";
    spec.schema = R"({"inputs":[{"name":"len","type":"int","default":14}]})";
    spec.image.name = "large";
    spec.image.functions.push_back({"main", 0, 0, 0, {}, {bw::op("ReturnNone")}, {}});
    // The 25 bytes counted here are subtracted from the data, so the data plus these 25 bytes
    // comes to exactly kMaxResourceBytes; 5 matches the length of the name "atlas" and 0 that of
    // the empty second string.
    const size_t table = 4 + (4 + 5) + (4 + 0) + 4 + 4;
    bw::Bytes data(vesk::format::kMaxResourceBytes - table);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    spec.resources.push_back({"atlas", "", std::move(data), {}, {}});
    return bw::write(spec);
}

void BM_ReadBundleWith4MiBResources(benchmark::State& state)
{
    const bw::Bytes bytes = largeBundle();
    for (auto _ : state) {
        auto bundle = vesk::format::read(bytes.data(), bytes.size());
        // SkipWithError does not leave the loop, so a failed read still goes on to DoNotOptimize.
        if (!bundle.ok())
            state.SkipWithError(bundle.error().c_str());
        benchmark::DoNotOptimize(bundle);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBundleWith4MiBResources)->Unit(benchmark::kMillisecond);

// About 1 MB of mixed JSON: objects of numbers, strings with escapes and non-ASCII, arrays.
std::string megabyteDocument()
{
    std::string text = "[";
    // The test runs before each element is added, so the text ends a little past 1,000,000 bytes,
    // once the element that crosses the mark is appended.
    for (int i = 0; text.size() < 1'000'000; ++i) {
        if (i > 0)
            text += ',';
        text += R"({"id":)" + std::to_string(i) + R"(,"price":)" + std::to_string(i * 0.37) +
                R"(,"name":"bar \")" + std::to_string(i) + R"(\" caf\u00e9 é","tags":["a","b",null,true],"v":-1.5e-3})";
    }
    return text + "]";
}

void BM_JsonParse1MB(benchmark::State& state)
{
    const std::string text = megabyteDocument();
    for (auto _ : state) {
        auto json = vesk::json::parse(text);
        if (!json.ok())
            state.SkipWithError(json.error().c_str());
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonParse1MB)->Unit(benchmark::kMillisecond);

void BM_JsonEncode1MB(benchmark::State& state)
{
    const std::string text = megabyteDocument();
    // The document is parsed once, outside the loop, so only encode is timed.
    auto json = vesk::json::parse(text);
    if (!json.ok()) {
        state.SkipWithError(json.error().c_str());
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        std::string encoded = json.value().encode();
        // Every pass encodes the same tree, so the last size stands for every pass. If the loop
        // never runs, bytes stays 0.
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JsonEncode1MB)->Unit(benchmark::kMillisecond);

}  // namespace
