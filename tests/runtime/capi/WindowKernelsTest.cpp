// Indicators whose work at a bar grows with their period (a window summed afresh) look at
// the stop flag and the clock as they go: over 200,000 bars with a period of 100,000 each
// takes seconds, and a stop or the bundle's wall limit ends the calculation amid it. A
// window sum whose total overflows follows it in constant time a bar instead of summing
// the window again at every bar.
#include "CapiTestSupport.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <future>
#include <thread>

namespace vesk::capi::test {
namespace {

using Code = std::vector<bw::OpSpec>;

constexpr std::size_t kBars = 200'000;
constexpr std::int64_t kPeriod = 100'000;

// Unstopped, each kernel below goes on for seconds (the broken ones for seconds more after
// a stop). It bounds the run's own processor time (CalculationAside), which a loaded
// machine does not stretch; under the sanitizers every kernel's work, and the
// broken ones' with it, takes many times longer.
#if defined(VESK_TEST_UNDER_ASAN)
constexpr auto kPromptly = std::chrono::milliseconds(5000);
#else
constexpr auto kPromptly = std::chrono::milliseconds(1000);
#endif
// The run's processor time before the stop: amid the kernel, which runs for seconds.
constexpr auto kWorkBeforeStop = std::chrono::milliseconds(300);
// Only ends a hang.
constexpr auto kHang = std::chrono::seconds(60);

// Prices near 1.1, as a currency pair's: times 1e308 each is finite, two of them are not.
Bars prices()
{
    Bars bars{std::vector<double>(kBars)};
    bars.open.resize(kBars);
    bars.high.resize(kBars);
    bars.low.resize(kBars);
    for (std::size_t i = 0; i < kBars; ++i) {
        bars.close[i] = 1.1 + 0.0001 * static_cast<double>(i % 97);
        bars.open[i] = 1.1 + 0.0001 * static_cast<double>(i % 89);
        bars.high[i] = bars.close[i] + 0.001;
        bars.low[i] = bars.close[i] - 0.001;
    }
    return bars;
}

struct Kernel {
    const char* name;
    // Leaves the series on the stack.
    Code (*series)(Indicator& s);
    // Whether every bar with a whole window is +infinity.
    bool infinite = false;
};

Code closeTimes(Indicator& s, double factor)
{
    return {callHost("close", 0), op("PushConst", s.num(factor)), op("Mul")};
}

const Kernel kRecomputing[] = {
    {"lwma", [](Indicator& s) { return Code{callHost("close", 0), op("PushConst", s.integer(kPeriod)), callHost("lwma", 2)}; }},
    {"stddev",
     [](Indicator& s) { return Code{callHost("close", 0), op("PushConst", s.integer(kPeriod)), callHost("stddev", 2)}; }},
    {"correlation",
     [](Indicator& s) {
         return Code{callHost("close", 0), callHost("open", 0), op("PushConst", s.integer(kPeriod)),
                     callHost("correlation", 3)};
     }},
    {"cci", [](Indicator& s) { return Code{callHost("close", 0), op("PushConst", s.integer(kPeriod)), callHost("cci", 2)}; }},
    {"linreg",
     [](Indicator& s) {
         return Code{callHost("close", 0), op("PushConst", s.integer(kPeriod)), callHost("linreg", 2),
                     op("GetMember", s.constant(bw::ConstantSpec::Name("value")))};
     }},
};

// Every window of these overflows: the broken sums added the window up again at each bar.
const Kernel kOverflowing[] = {
    {"sum",
     [](Indicator& s) {
         Code code = closeTimes(s, 1e308);
         code.insert(code.end(), {op("PushConst", s.integer(kPeriod)), callHost("sum", 2)});
         return code;
     },
     true},
    {"sma",
     [](Indicator& s) {
         Code code = closeTimes(s, 1e308);
         code.insert(code.end(), {op("PushConst", s.integer(kPeriod)), callHost("sma", 2)});
         return code;
     },
     true},
    {"ema, seeded again at every bar",
     [](Indicator& s) {
         Code code = closeTimes(s, 1e308);
         code.insert(code.end(), {op("PushConst", s.integer(kPeriod)), callHost("ema", 2)});
         return code;
     }},
};

ChartPtr plotting(const Kernel& k, std::string_view manifest)
{
    Indicator s;
    s.spec.manifest = std::string(manifest);
    s.plot(k.name, k.series(s));
    return s.open();
}

TEST(WindowKernels, AStopEndsTheCalculationInTheMiddleOfEach)
{
    for (const Kernel& k : kRecomputing) {
        SCOPED_TRACE(k.name);
        ChartPtr chart = plotting(k, R"({"kind":"indicator","name":"Demo","limits":{"wallMs":60000}})");
        CalculationAside run(chart.get(), prices());
        ASSERT_FALSE(run.endsWithin(kWorkBeforeStop)) << run.replied().get();
        const std::optional<std::chrono::nanoseconds> afterStop = run.stop(chart.get(), kHang);
        if (!afterStop) {
            ADD_FAILURE() << "still running long after the stop";
            (void)chart.release();
            continue;
        }
        EXPECT_LT(*afterStop, kPromptly);
        EXPECT_EQ(run.replied().get(), R"({"ok":false,"error":"This calculation was stopped"})");
    }
}

TEST(WindowKernels, TheWallLimitEndsTheCalculationInTheMiddleOfEach)
{
    constexpr auto kWall = std::chrono::milliseconds(200);
    for (const Kernel& k : kRecomputing) {
        SCOPED_TRACE(k.name);
        ChartPtr chart = plotting(k, R"({"kind":"indicator","name":"Demo","limits":{"wallMs":200}})");
        CalculationAside run(chart.get(), prices());
        if (run.replied().wait_for(kHang) != std::future_status::ready) {
            ADD_FAILURE() << "still running long after its wall limit";
            (void)chart.release();
            continue;
        }
        // Its processor time is at most the time on the wall it had.
        EXPECT_LT(run.processorAtEnd(), kWall + kPromptly);
        EXPECT_EQ(run.replied().get(), R"({"ok":false,"error":"This event took longer than it is allowed"})");
    }
}

// Linear in the bars whatever the period: well within a wall limit the broken sums passed
// some fifty times over.
TEST(WindowKernels, AWindowSumThatOverflowsTakesConstantTimeABar)
{
    for (const Kernel& k : kOverflowing) {
        SCOPED_TRACE(k.name);
        ChartPtr chart = plotting(k, R"({"kind":"indicator","name":"Demo","limits":{"wallMs":5000}})");
        const double* out = nullptr;
        const std::string reply = prices().calculate(chart.get(), &out);
        ASSERT_EQ(reply.rfind(R"({"ok":true)", 0), 0u) << reply;
        ASSERT_NE(out, nullptr);
        if (!k.infinite)
            continue;
        const std::vector<double> values = row(out, 0, kBars);
        EXPECT_TRUE(std::isnan(values[kPeriod - 2]));
        for (const std::size_t bar : {std::size_t(kPeriod - 1), std::size_t(kPeriod + 12'345), kBars - 1})
            EXPECT_EQ(values[bar], std::numeric_limits<double>::infinity()) << "bar " << bar;
    }
}

}  // namespace
}  // namespace vesk::capi::test
