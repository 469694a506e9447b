// What a bundle may declare and what its results may cost: the series a plot returns is
// evaluated within the run's limits, plots are bounded, and a run can be stopped from
// another thread.
#include "CapiTestSupport.h"

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace vesk::capi::test {
namespace {

// A plot whose series is close followed by `nodes` times "+ 1": one cheap node each, so the
// plot function itself runs within its budget whatever the count. With `indexed` the plot
// reads the series' value at the current bar inside the run instead of returning it.
Indicator deepSeries(std::size_t nodes, const char* manifest, bool indexed = false)
{
    Indicator indicator;
    indicator.spec.manifest = manifest;
    const auto one = indicator.integer(1);
    std::vector<bw::OpSpec> code{callHost("close", 0)};
    for (std::size_t i = 0; i < nodes; ++i) {
        code.push_back(op("PushConst", one));
        code.push_back(op("Add"));
    }
    if (indexed) {
        code.push_back(op("PushConst", indicator.integer(0)));
        code.push_back(op("GetIndex"));
    }
    indicator.plot("Deep", std::move(code));
    return indicator;
}

// Code that sets global 0 to `splits` arrays of 150,001 one-letter texts each: objects a
// run still holds when it ends.
std::vector<bw::OpSpec> holdTexts(Indicator& indicator, std::uint32_t splits)
{
    indicator.spec.image.globals = 1;
    const auto piece = indicator.text("a,");
    const auto times = indicator.integer(150'000);
    const auto comma = indicator.text(",");
    std::vector<bw::OpSpec> code;
    for (std::uint32_t i = 0; i < splits; ++i) {
        for (const bw::OpSpec& o : {op("PushConst", piece), op("PushConst", times), callHost("text#repeat", 2),
                                    op("PushConst", comma), callHost("text#split", 2)})
            code.push_back(o);
    }
    code.push_back(op("MakeArray", splits));
    code.push_back(op("StoreGlobal", 0));
    code.push_back(op("Pop"));
    return code;
}

// What the allocator may keep for itself of what a run held once it is given back.
constexpr std::int64_t kAllocatorSlack = std::int64_t{16} << 20;

std::vector<double> ramp(std::size_t count)
{
    std::vector<double> closes(count);
    for (std::size_t i = 0; i < count; ++i)
        closes[i] = 1.0 + 0.001 * static_cast<double>(i);
    return closes;
}

TEST(ChartLimits, APlotsSeriesIsEvaluatedWithinTheRunsLimits)
{
    constexpr const char* kPlain = R"({"kind":"indicator","name":"Demo"})";
    constexpr const char* kSmallHeap = R"({"kind":"indicator","name":"Demo","limits":{"heapMb":1}})";
    // The most wall time a bundle may ask for: under any load the memory limit strikes first.
    constexpr const char* kRoomyClock = R"({"kind":"indicator","name":"Demo","limits":{"wallMs":60000}})";
    const std::string steps = R"({"ok":false,"error":"This event used more steps than it is allowed"})";
    const std::string memory = R"({"ok":false,"error":"This script used more memory than it is allowed"})";
    struct Row {
        const char* name;
        std::size_t nodes;
        std::size_t bars;
        const char* manifest;
        bool indexed;
        std::string reply;  // empty: succeeds with close + nodes
    };
    // Each "+ 1" is two nodes (the constant and the sum), each caching a value per bar.
    const Row rows[] = {
        {"a few nodes keep their values", 10, 1'000, kPlain, false, ""},
        {"nodes x bars beyond the step budget", 500, 3'000, kPlain, false, steps},
        {"read inside the run, beyond the step budget", 500, 3'000, kPlain, true, steps},
        {"caches beyond the heap budget", 1'000, 1'000, kSmallHeap, false, memory},
        {"read inside the run, beyond the heap budget", 1'000, 1'000, kSmallHeap, true, memory},
        {"a hundred thousand nodes over a thousand bars", 100'000, 1'000, kRoomyClock, false, memory},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<double> closes = ramp(r.bars);
        ChartPtr chart = deepSeries(r.nodes, r.manifest, r.indexed).open();
        const double* out = nullptr;
        const std::string reply = Bars{closes}.calculate(chart.get(), &out);
        if (!r.reply.empty()) {
            EXPECT_EQ(reply, r.reply);
            continue;
        }
        ASSERT_EQ(reply.rfind(R"({"ok":true)", 0), 0u) << reply;
        ASSERT_NE(out, nullptr);
        for (std::size_t i = 0; i < closes.size(); ++i)
            ASSERT_DOUBLE_EQ(out[i], closes[i] + static_cast<double>(r.nodes)) << "bar " << i;
    }
}

TEST(ChartLimits, PlotsAreBoundedByCountAndByTheHeapBudget)
{
    const std::string tooMany =
        R"({"ok":false,"error":"This indicator declares more plots than a chart can draw (at most 256)."})";
    struct Row {
        const char* name;
        std::size_t plots;
        std::size_t bars;
        const char* manifest;
        std::string reply;  // empty: succeeds
    };
    const Row rows[] = {
        {"fifty plots", 50, 1'000, R"({"kind":"indicator","name":"Demo"})", ""},
        {"the most a chart draws", 256, 100, R"({"kind":"indicator","name":"Demo"})", ""},
        {"one more", 257, 100, R"({"kind":"indicator","name":"Demo"})", tooMany},
        {"rows beyond the heap budget", 200, 1'000, R"({"kind":"indicator","name":"Demo","limits":{"heapMb":1}})",
         R"({"ok":false,"error":"This script used more memory than it is allowed"})"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Indicator indicator;
        indicator.spec.manifest = r.manifest;
        for (std::size_t p = 0; p < r.plots; ++p)
            indicator.plot("P" + std::to_string(p), {callHost("close", 0)});
        ChartPtr chart = indicator.open();
        const std::string described = take(vesk_chart_describe(chart.get()));
        const double* out = nullptr;
        const std::string reply = Bars{ramp(r.bars)}.calculate(chart.get(), &out);
        if (r.reply == tooMany) {
            EXPECT_EQ(described, tooMany);
            EXPECT_EQ(reply, tooMany);
        } else if (!r.reply.empty()) {
            EXPECT_EQ(reply, r.reply);
        } else {
            EXPECT_EQ(described.rfind(R"({"ok":true)", 0), 0u);
            EXPECT_EQ(reply.rfind(R"({"ok":true)", 0), 0u) << reply.substr(0, 200);
            ASSERT_NE(out, nullptr);
            EXPECT_DOUBLE_EQ(out[(r.plots - 1) * r.bars + r.bars - 1], ramp(r.bars).back());
        }
    }
}

// A run that would go on for its whole minute ends soon after another thread stops it,
// and later runs go ahead once the handle is let go again.
TEST(ChartLimits, StoppingEndsARunningCalculationFromAnotherThread)
{
    Indicator indicator;
    indicator.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"wallMs":60000}})";
    indicator.handler("onCalculate", {op("StoreLocal", 60'000), op("MakeMap", 65'535), op("Pop"), op("Jump", -4)});
    indicator.plot("One", {op("PushConst", indicator.integer(1))});
    ChartPtr chart = indicator.open();

    auto running = std::async(std::launch::async, [&] { return Bars{{1, 2}}.calculate(chart.get()); });
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    vesk_chart_stop(chart.get(), 1);
    // Unstopped it would go on for a minute: ending well within half of it
    // shows the stop, however loaded the machine.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(running.get(), R"({"ok":false,"error":"This calculation was stopped"})");

    // Still stopped: a run started now ends at once.
    const Bars bars{{1, 2}};
    EXPECT_EQ(bars.calculate(chart.get()), R"({"ok":false,"error":"This calculation was stopped"})");
    vesk_chart_stop(chart.get(), 0);
    Indicator quick;
    quick.plot("One", {op("PushConst", quick.integer(1))});
    ChartPtr other = quick.open();
    vesk_chart_stop(other.get(), 1);
    vesk_chart_stop(other.get(), 0);
    EXPECT_EQ(bars.calculate(other.get()).rfind(R"({"ok":true)", 0), 0u);
    vesk_chart_stop(nullptr, 1);  // a handle that is not open: nothing happens
}

// The wall time bounds the whole calculation, not each of its runs: sixty plots, each
// well within the limit on its own and together far past it, end with the time limit's
// error. Each plot joins two 1 MB texts a thousand times, memory work of a tenth of a
// second or more even on a fast, idle machine, so the whole outlasts the limit however
// quick the machine; each plot alone stays within it unless the machine is very loaded.
// Timed per run, this replied ok after several times its limit.
TEST(ChartLimits, TheWallTimeBoundsTheWholeCalculation)
{
    constexpr std::int64_t kCopies = 1000;
    Indicator indicator;
    indicator.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"wallMs":2000}})";
    const auto one = indicator.integer(1);
    const auto copies = indicator.integer(kCopies);
    const auto word = indicator.text(std::string(1 << 20, 'x'));
    for (int p = 0; p < 60; ++p) {
        // for _ in 1..copies { word + word }; then 1
        indicator.plot("P" + std::to_string(p),
                       {op("PushConst", one), op("PushConst", copies), op("MakeRange"), op("IterStart"), op("Pop"),
                        op("IterNext", 6), op("Pop"), op("PushConst", word), op("PushConst", word), op("Add"),
                        op("Pop"), op("Jump", -7), op("PushConst", one)});
    }
    ChartPtr chart = indicator.open();
    const Bars bars{{1, 2}};
    EXPECT_EQ(bars.calculate(chart.get()), R"({"ok":false,"error":"This event took longer than it is allowed"})");
}

// A stopped run's objects are freed on another thread after its reply; they share
// nothing with the handle, whose text inputs every run converts afresh, so the next
// run, started at once, goes on beside that freeing with the same inputs intact.
TEST(ChartLimits, RunsAfterAStopGoOnWhileItsObjectsAreFreed)
{
    Indicator indicator;
    indicator.spec.schema =
        R"({"inputs":[{"name":"word","type":"text"},{"name":"spin","type":"bool"}]})";
    indicator.spec.image.globals = 3;
    indicator.spec.image.globalNames = {"word", "parts", "spin"};
    // onCalculate: parts = (word repeated 100,000 times) split into its characters, each
    // one sharing nothing but its origin with the input; then, with spin, loops for ever.
    // The plot is the word's length.
    indicator.handler("onCalculate",
                      {op("LoadGlobal", 0), op("PushConst", indicator.integer(100'000)), callHost("text#repeat", 2),
                       op("PushConst", indicator.text("")), callHost("text#split", 2), op("StoreGlobal", 1),
                       op("Pop"), op("LoadGlobal", 0), op("StoreGlobal", 1), op("Pop"), op("LoadGlobal", 2),
                       op("JumpIfFalse", 1), op("Jump", -1)});
    indicator.plot("Length", {op("LoadGlobal", 0), callHost("text#len", 1)});
    ChartPtr chart = indicator.open();
    const Bars bars{{1, 2}};
    const double* out = nullptr;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(take(vesk_chart_inputs(chart.get(), R"({"word":"ab","spin":true})")), R"({"ok":true})");
        vesk_chart_stop(chart.get(), 1);
        EXPECT_EQ(bars.calculate(chart.get()), R"({"ok":false,"error":"This calculation was stopped"})");
        vesk_chart_stop(chart.get(), 0);
        ASSERT_EQ(take(vesk_chart_inputs(chart.get(), R"({"word":"ab","spin":false})")), R"({"ok":true})");
        ASSERT_EQ(bars.calculate(chart.get(), &out).rfind(R"({"ok":true)", 0), 0u);
        EXPECT_EQ(row(out, 0, 2), (std::vector<double>{2, 2}));
    }
}

// However a run ends, what it still holds is freed on the runtime's own thread after the
// reply, as after a stop: a run that finished, failed or ran out of steps with 1.2 million
// texts alive freed them on the caller's thread first. Seen as the processor time the
// process spends on neither the calculation's thread nor this one until the texts are
// given back: the same amount of work on a busy machine as on a quiet one. Here that was
// 56 to 80 ms with the texts handed over, and at most 11 ms without.
TEST(ChartLimits, EveryEndingLeavesWhatTheRunHoldsToTheFreeingThread)
{
    constexpr auto kFreeingElsewhere = std::chrono::milliseconds(25);
    struct Row {
        const char* name;
        std::vector<bw::OpSpec> ending;
        std::string reply;  // its beginning
    };
    const Row rows[] = {
        {"finished", {}, R"({"ok":true,)"},
        {"a runtime error", {op("PushNone"), op("Call", 0)},
         R"({"ok":false,"error":"none is not something you can call"})"},
        {"out of steps", {op("Jump", -1)}, R"({"ok":false,"error":"This event used more steps than it is allowed"})"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Indicator indicator;
        indicator.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"heapMb":256,"wallMs":60000}})";
        std::vector<bw::OpSpec> code = holdTexts(indicator, 8);
        code.insert(code.end(), r.ending.begin(), r.ending.end());
        indicator.handler("onCalculate", std::move(code));
        indicator.plot("One", {op("PushConst", indicator.integer(1))});
        ChartPtr chart = indicator.open();

        const std::int64_t opened = bytesInUse();
        const auto processAtStart = processorTime(CLOCK_PROCESS_CPUTIME_ID);
        const auto ownAtStart = processorTime(CLOCK_THREAD_CPUTIME_ID);
        std::string reply;
        std::chrono::nanoseconds calculation{};
        {
            CalculationAside run(chart.get());
            ASSERT_EQ(run.replied().wait_for(std::chrono::seconds(60)), std::future_status::ready);
            reply = run.replied().get();
            calculation = run.processorAtEnd();
        }
        EXPECT_EQ(reply.rfind(r.reply, 0), 0u) << reply.substr(0, 200);
        ASSERT_TRUE(bytesComeBackTo(opened, kAllocatorSlack)) << "what the run held was never freed";
        const auto elsewhere = processorTime(CLOCK_PROCESS_CPUTIME_ID) - processAtStart - calculation
            - (processorTime(CLOCK_THREAD_CPUTIME_ID) - ownAtStart);
        EXPECT_GT(elsewhere, kFreeingElsewhere);
    }
}

// A run that ends by its wall time with 2.4 million texts alive replies as soon after its
// limit as a stopped one: it freed them on the caller's thread first, 130 ms and more past
// the limit. Before its limit the run cannot have had more processor time than the limit, so
// its processor time in all bounds what it spent after: on a busy machine it had less
// before, and the test passes more easily, never less.
TEST(ChartLimits, ARunEndedByItsWallTimeRepliesWithoutFreeingWhatItHolds)
{
    constexpr auto kWall = std::chrono::milliseconds(3000);
#if defined(VESK_TEST_UNDER_ASAN)
    constexpr auto kAfterLimit = std::chrono::milliseconds(400);
#else
    constexpr auto kAfterLimit = std::chrono::milliseconds(60);
#endif
    Indicator indicator;
    indicator.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"heapMb":256,"wallMs":3000}})";
    std::vector<bw::OpSpec> code = holdTexts(indicator, 16);
    // Then slow steps until the limit.
    for (const bw::OpSpec& o : {op("StoreLocal", 60'000), op("MakeMap", 65'535), op("Pop"), op("Jump", -4)})
        code.push_back(o);
    indicator.handler("onCalculate", std::move(code));
    indicator.plot("One", {op("PushConst", indicator.integer(1))});
    ChartPtr chart = indicator.open();

    const std::int64_t opened = bytesInUse();
    {
        CalculationAside run(chart.get());
        ASSERT_EQ(run.replied().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(run.replied().get(), R"({"ok":false,"error":"This event took longer than it is allowed"})");
        EXPECT_LT(run.processorAtEnd(), kWall + kAfterLimit);
    }
    EXPECT_TRUE(bytesComeBackTo(opened, kAllocatorSlack)) << "what the run held was never freed";
}

// Decoding the image is work of the calculation: a bundle of five million instructions
// that nothing calls was decoded whole before the clock started, and without a look at
// the stop flag, so a run stopped before it started, or one allowed a millisecond, went
// through all of it and replied ok. Against the processor time of a whole calculation of
// that bundle, both now end early.
TEST(ChartLimits, DecodingTheImageCountsAgainstTheWallTimeAndEndsOnAStop)
{
    Indicator indicator;
    indicator.plot("One", {op("PushConst", indicator.integer(1))});
    std::vector<bw::OpSpec> body;
    for (int i = 0; i < 1000; ++i) {
        for (const bw::OpSpec& o : {op("LoadLocal", 0), op("LoadLocal", 0), op("Add"), op("StoreLocal", 0), op("Pop")})
            body.push_back(o);
    }
    body.push_back(op("ReturnNone"));
    for (int f = 0; f < 1000; ++f)
        indicator.function(body, 1);
    const bw::Bytes image = bw::writeImage(indicator.spec.image);
    const auto opened = [&](const char* manifest) {
        bw::BundleSpec spec;
        spec.manifest = manifest;
        spec.schema = R"({"inputs":[]})";
        spec.imageBytes = image;
        const bw::Bytes bytes = bw::write(spec);
        return ChartPtr(vesk_chart_open(bytes.data(), bytes.size()));
    };
    ChartPtr roomy = opened(R"({"kind":"indicator","name":"Demo","limits":{"wallMs":60000}})");
    ChartPtr instant = opened(R"({"kind":"indicator","name":"Demo","limits":{"wallMs":1}})");
    ASSERT_NE(roomy, nullptr);
    ASSERT_NE(instant, nullptr);
    const auto calculated = [](VeskChart* chart) {
        CalculationAside run(chart);
        EXPECT_EQ(run.replied().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return std::pair(run.replied().get(), run.processorAtEnd());
    };

    // The least of two: the first run on a fresh thread also pays for the allocator's growth.
    std::chrono::nanoseconds decoding = std::chrono::nanoseconds::max();
    for (int round = 0; round < 2; ++round) {
        const auto [whole, processor] = calculated(roomy.get());
        ASSERT_EQ(whole.rfind(R"({"ok":true,)", 0), 0u) << whole;
        decoding = std::min(decoding, processor);
    }
    vesk_chart_stop(roomy.get(), 1);
    const auto [stopped, untilStopped] = calculated(roomy.get());
    EXPECT_EQ(stopped, R"({"ok":false,"error":"This calculation was stopped"})");
    EXPECT_LT(untilStopped, decoding / 4);
    const auto [late, untilLate] = calculated(instant.get());
    EXPECT_EQ(late, R"({"ok":false,"error":"This event took longer than it is allowed"})");
    EXPECT_LT(untilLate, decoding / 4);
}

}  // namespace
}  // namespace vesk::capi::test
