// vesk_chart_calculate through the shared library: five plots over 50,000 bars, the way
// the terminal recalculates a steady chart (same handle, same bar count).

#include "runtime/capi/vesk.h"
#include "runtime/std/HostTable.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace bw = velmo::bundlewriter;

bw::OpSpec callHost(std::string_view name, std::uint32_t argc)
{
    return bw::op("CallHost", vesk::stdlib::hosts::table().find(name)->index, argc);
}

// Five plots: close, sma(close, 20), ema(close, 50), a constant and a number.
bw::Bytes fivePlots()
{
    bw::BundleSpec spec;
    spec.manifest = R"({"kind":"indicator","name":"Bench"})";
    spec.schema = R"({"inputs":[]})";
    auto& image = spec.image;
    image.constants = {bw::ConstantSpec::Int(20), bw::ConstantSpec::Int(50), bw::ConstantSpec::Int(3),
                       bw::ConstantSpec::Num(1.5)};
    const std::vector<std::vector<bw::OpSpec>> bodies = {
        {callHost("close", 0)},
        {callHost("close", 0), bw::op("PushConst", 0), callHost("sma", 2)},
        {callHost("close", 0), bw::op("PushConst", 1), callHost("ema", 2)},
        {bw::op("PushConst", 2)},
        {bw::op("PushConst", 3)},
    };
    for (const auto& body : bodies) {
        bw::FunctionSpec f;
        f.name = "plot" + std::to_string(image.functions.size());
        f.code = body;
        f.code.push_back(bw::op("Return"));
        image.functions.push_back(f);
        bw::PlotSpec plot;
        plot.title = f.name;
        plot.function = static_cast<std::uint16_t>(image.functions.size() - 1);
        image.plots.push_back(plot);
    }
    return bw::write(spec);
}

// `count` minute bars of a slow wave.
struct History {
    explicit History(std::size_t count)
        : time(count), open(count), high(count), low(count), close(count), volume(count, 100), spread(count, 1)
    {
        for (std::size_t i = 0; i < count; ++i) {
            close[i] = 1.1 + 0.01 * std::sin(static_cast<double>(i) * 0.01);
            open[i] = close[i] - 0.0005;
            high[i] = close[i] + 0.001;
            low[i] = close[i] - 0.001;
            time[i] = 1'700'000'000'000 + static_cast<std::int64_t>(i) * 60'000;
        }
    }
    std::vector<std::int64_t> time;
    std::vector<double> open, high, low, close, volume, spread;

    // One run over every bar (spread left out unless asked); the plot values, or
    // null after telling the state why the run failed.
    const double* calculate(benchmark::State& state, VeskChart* chart, bool withSpread)
    {
        static const VeskSymbolSpec symbol{"EURUSD", 5, 0, 0, 0, 0, 0, 0, 0, 0};
        const double* out = nullptr;
        char* reply = vesk_chart_calculate(chart, time.data(), open.data(), high.data(), low.data(), close.data(),
                                           volume.data(), withSpread ? spread.data() : nullptr, close.size(), &symbol,
                                           &out);
        const bool ok = reply && reply[6] == 't';
        if (!ok)
            state.SkipWithError(reply ? reply : "no reply");
        vesk_string_free(reply);
        return ok ? out : nullptr;
    }
};

void CalculateFivePlots(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const bw::Bytes bytes = fivePlots();
    VeskChart* chart = vesk_chart_open(bytes.data(), bytes.size());
    History h(count);
    for (auto _ : state) {
        const double* out = h.calculate(state, chart, false);
        if (!out)
            break;
        benchmark::DoNotOptimize(out[count * 5 - 1]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    vesk_chart_close(chart);
}
BENCHMARK(CalculateFivePlots)->Arg(50'000)->Unit(benchmark::kMillisecond);

// A script that plots nothing but a constant, over a history whose forming bar
// moves between runs as live quotes move it: what a run costs beyond the script.
bw::Bytes doNothing()
{
    bw::BundleSpec spec;
    spec.manifest = R"({"kind":"indicator","name":"Idle"})";
    spec.schema = R"({"inputs":[]})";
    spec.image.constants = {bw::ConstantSpec::Int(1)};
    bw::FunctionSpec f;
    f.name = "plot0";
    f.code = {bw::op("PushConst", 0), bw::op("Return")};
    spec.image.functions.push_back(f);
    bw::PlotSpec plot;
    plot.title = "One";
    plot.function = 0;
    spec.image.plots.push_back(plot);
    return bw::write(spec);
}

void CalculateDoNothingFormingBar(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const bw::Bytes bytes = doNothing();
    VeskChart* chart = vesk_chart_open(bytes.data(), bytes.size());
    History h(count);
    std::size_t tick = 0;
    for (auto _ : state) {
        // A quote moves the forming bar, as between two live runs.
        h.close[count - 1] = 1.1 + 0.0001 * static_cast<double>(++tick % 7);
        h.high[count - 1] = std::max(h.high[count - 1], h.close[count - 1]);
        const double* out = h.calculate(state, chart, true);
        if (!out)
            break;
        benchmark::DoNotOptimize(out[count - 1]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    vesk_chart_close(chart);
}
BENCHMARK(CalculateDoNothingFormingBar)->Arg(200'000)->Unit(benchmark::kMillisecond);

// A script whose onCalculate runs `body` on each of `passes` passes with the pass's
// number in local 0 and `locals` locals in all, over `constants` after its own (0, passes).
bw::Bytes passes(const char* name, std::int64_t count, std::vector<bw::ConstantSpec> constants,
                 std::vector<bw::OpSpec> prologue, std::vector<bw::OpSpec> body, std::uint16_t locals)
{
    bw::BundleSpec spec;
    spec.manifest = std::string(R"({"kind":"indicator","name":")") + name + "\"}";
    spec.schema = R"({"inputs":[]})";
    auto& image = spec.image;
    image.constants = {bw::ConstantSpec::Int(0), bw::ConstantSpec::Int(count)};
    image.constants.insert(image.constants.end(), constants.begin(), constants.end());
    // for i in 0..count { body }
    std::vector<bw::OpSpec> code = std::move(prologue);
    code.insert(code.end(), {bw::op("PushConst", 0), bw::op("PushConst", 1), bw::op("MakeRange", 0),
                             bw::op("IterStart"), bw::op("Pop")});
    const auto head = static_cast<std::int64_t>(code.size());
    code.push_back(bw::op("IterNext", static_cast<std::uint32_t>(body.size() + 3)));
    code.push_back(bw::op("StoreLocal", 0));
    code.push_back(bw::op("Pop"));
    code.insert(code.end(), body.begin(), body.end());
    code.push_back(bw::op("Jump", static_cast<std::uint32_t>(head - static_cast<std::int64_t>(code.size()) - 1)));
    code.push_back(bw::op("ReturnNone"));
    image.functions.push_back({"onCalculate", 0, 0, locals, {}, code, {}});
    image.handlers.emplace_back("onCalculate", 0);
    image.functions.push_back({"plot0", 0, 0, 0, {}, {bw::op("PushConst", 0), bw::op("Return")}, {}});
    bw::PlotSpec plot;
    plot.title = "One";
    plot.function = 1;
    image.plots.push_back(plot);
    return bw::write(spec);
}

// A script that makes a small array and an empty map on each of 100,000 passes and lets
// them go: what a run's containers cost to make and free.
bw::Bytes makesContainers()
{
    // [i, i]; {}
    return passes("Containers", 100'000, {}, {},
                  {bw::op("LoadLocal", 0), bw::op("LoadLocal", 0), bw::op("MakeArray", 2), bw::op("Pop"),
                   bw::op("MakeMap", 0), bw::op("Pop")},
                  1);
}

void calculateRepeatedly(benchmark::State& state, const bw::Bytes& bytes)
{
    VeskChart* chart = vesk_chart_open(bytes.data(), bytes.size());
    History h(100);
    for (auto _ : state) {
        const double* out = h.calculate(state, chart, false);
        if (!out)
            break;
        benchmark::DoNotOptimize(out[0]);
    }
    vesk_chart_close(chart);
}

void CalculateMakingContainers(benchmark::State& state) { calculateRepeatedly(state, makesContainers()); }
BENCHMARK(CalculateMakingContainers)->Unit(benchmark::kMillisecond);

// m.name = i on 100,000 passes, into a field that exists, with a name past the 15 bytes a
// text holds without an allocation of its own: `m = {}; m.averageTrueRange = 0; ...`.
void CalculateSettingAField(benchmark::State& state)
{
    calculateRepeatedly(state, passes("Fields", 100'000, {bw::ConstantSpec::Name("averageTrueRange")},
                                      {bw::op("MakeMap", 0), bw::op("StoreLocal", 1), bw::op("Pop"),
                                       bw::op("LoadLocal", 1), bw::op("PushConst", 0), bw::op("SetMember", 2),
                                       bw::op("Pop")},
                                      {bw::op("LoadLocal", 1), bw::op("LoadLocal", 0), bw::op("SetMember", 2),
                                       bw::op("Pop")},
                                      2));
}
BENCHMARK(CalculateSettingAField)->Unit(benchmark::kMillisecond);

// Greek text of 256 KB, a capital sigma in most words, upper- and lower-cased 4 times.
void CalculateGreekCase(benchmark::State& state)
{
    std::string text;
    while (text.size() < 256 * 1024)
        text += "ΟΔΥΣΣΕΑΣ ΚΑΙ Η ΣΟΦΙΑ ΤΗΣ ΘΑΛΑΣΣΑΣ, σοφός λόγος. ";
    calculateRepeatedly(state, passes("Case", 4, {bw::ConstantSpec::Text(text)}, {},
                                      {bw::op("PushConst", 2), callHost("text#lower", 1), callHost("text#upper", 1),
                                       bw::op("Pop")},
                                      1));
}
BENCHMARK(CalculateGreekCase)->Unit(benchmark::kMillisecond);

}  // namespace
