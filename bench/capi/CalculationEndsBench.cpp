// How soon vesk_chart_calculate replies when its run ends: with a large heap still held,
// and with a large image to decode.

#include "runtime/capi/vesk.h"
#include "runtime/std/HostTable.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

namespace bw = velmo::bundlewriter;

// A script that holds 1.2 million one-letter texts in a global when its run ends: by
// finishing, or by its wall time of a second while it goes on with slow steps. What a
// caller waits for beyond the script's own work: "pastLimitMs" is how long after its wall
// time the second kind replied, 35 to 55 ms here while the texts were freed on the
// caller's thread.
bw::Bytes holdsTexts(bool untilWallTime)
{
    bw::BundleSpec spec;
    spec.manifest = untilWallTime ? R"({"kind":"indicator","name":"Texts","limits":{"heapMb":256,"wallMs":1000}})"
                                  : R"({"kind":"indicator","name":"Texts","limits":{"heapMb":256,"wallMs":60000}})";
    spec.schema = R"({"inputs":[]})";
    auto& image = spec.image;
    image.globals = 1;
    image.constants = {bw::ConstantSpec::Text("a,"), bw::ConstantSpec::Int(150'000), bw::ConstantSpec::Text(","),
                       bw::ConstantSpec::Int(1)};
    const auto& hosts = vesk::stdlib::hosts::table();
    const bw::OpSpec repeat = bw::op("CallHost", hosts.find("text#repeat")->index, 2);
    const bw::OpSpec split = bw::op("CallHost", hosts.find("text#split")->index, 2);
    std::vector<bw::OpSpec> code;
    constexpr std::uint32_t kSplits = 8;
    for (std::uint32_t i = 0; i < kSplits; ++i) {
        for (const bw::OpSpec& o : {bw::op("PushConst", 0), bw::op("PushConst", 1), repeat,
                                    bw::op("PushConst", 2), split})
            code.push_back(o);
    }
    for (const bw::OpSpec& o : {bw::op("MakeArray", kSplits), bw::op("StoreGlobal", 0), bw::op("Pop")})
        code.push_back(o);
    if (untilWallTime) {
        for (const bw::OpSpec& o : {bw::op("StoreLocal", 60'000), bw::op("MakeMap", 65'535), bw::op("Pop"),
                                    bw::op("Jump", static_cast<std::uint32_t>(-4))})
            code.push_back(o);
    }
    code.push_back(bw::op("ReturnNone"));
    image.functions.push_back({"onCalculate", 0, 0, 0, {}, code, {}});
    image.handlers.emplace_back("onCalculate", 0);
    image.functions.push_back({"plot0", 0, 0, 0, {}, {bw::op("PushConst", 3), bw::op("Return")}, {}});
    bw::PlotSpec plot;
    plot.title = "One";
    plot.function = 1;
    image.plots.push_back(plot);
    return bw::write(spec);
}

void CalculateEndingWithTextsAlive(benchmark::State& state)
{
    const bool untilWallTime = state.range(0) != 0;
    const bw::Bytes bytes = holdsTexts(untilWallTime);
    VeskChart* chart = vesk_chart_open(bytes.data(), bytes.size());
    const double close[] = {1, 2};
    double pastLimitMs = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        char* reply = vesk_chart_calculate(chart, nullptr, nullptr, nullptr, nullptr, close, nullptr, nullptr, 2,
                                           nullptr, nullptr);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        const bool ok = reply && reply[6] == 't';
        vesk_string_free(reply);
        if (ok == untilWallTime) {
            state.SkipWithError("the run did not end as it should");
            break;
        }
        pastLimitMs += std::chrono::duration<double, std::milli>(elapsed).count() - (untilWallTime ? 1000 : 0);
    }
    if (untilWallTime)
        state.counters["pastLimitMs"] = pastLimitMs / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    vesk_chart_close(chart);
}
BENCHMARK(CalculateEndingWithTextsAlive)->ArgName("untilWallTime")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A bundle of five million instructions that nothing calls, calculated while stopped or
// with a wall time of a millisecond: each replied only once the whole image was decoded.
void CalculateLargeImageStoppedOrOutOfTime(benchmark::State& state)
{
    const bool stopped = state.range(0) == 0;
    bw::BundleSpec spec;
    spec.manifest = stopped ? R"({"kind":"indicator","name":"Large"})"
                            : R"({"kind":"indicator","name":"Large","limits":{"wallMs":1}})";
    spec.schema = R"({"inputs":[]})";
    spec.image.constants = {bw::ConstantSpec::Int(1)};
    spec.image.functions.push_back({"plot0", 0, 0, 0, {}, {bw::op("PushConst", 0), bw::op("Return")}, {}});
    bw::FunctionSpec unused{"unused", 0, 0, 1, {}, {}, {}};
    for (int i = 0; i < 1000; ++i) {
        for (const bw::OpSpec& o : {bw::op("LoadLocal", 0), bw::op("LoadLocal", 0), bw::op("Add"),
                                    bw::op("StoreLocal", 0), bw::op("Pop")})
            unused.code.push_back(o);
    }
    unused.code.push_back(bw::op("ReturnNone"));
    spec.image.functions.insert(spec.image.functions.end(), 1000, unused);
    bw::PlotSpec plot;
    plot.title = "One";
    spec.image.plots.push_back(plot);
    const bw::Bytes bytes = bw::write(spec);
    VeskChart* chart = vesk_chart_open(bytes.data(), bytes.size());
    if (stopped)
        vesk_chart_stop(chart, 1);
    const double close[] = {1, 2};
    for (auto _ : state) {
        char* reply = vesk_chart_calculate(chart, nullptr, nullptr, nullptr, nullptr, close, nullptr, nullptr, 2,
                                           nullptr, nullptr);
        benchmark::DoNotOptimize(reply);
        vesk_string_free(reply);
    }
    vesk_chart_close(chart);
}
BENCHMARK(CalculateLargeImageStoppedOrOutOfTime)->ArgName("outOfTime")->Arg(0)->Arg(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
