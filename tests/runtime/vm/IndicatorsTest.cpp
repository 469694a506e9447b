/*
 * Checks the indicator dispatcher, which takes a name, input series, numeric parameters, an output
 * index, a host and a bar count. The tests cover the list of names, where each indicator's first
 * number lands under its defaults, how odd parameters are coerced, small hand-worked cases,
 * agreement with the kernels functions on a large random chart, and surviving bad parameters and
 * uneven inputs. chartHost and flatBars build the chart arrays, run passes the host's own bar
 * count, and firstNumber locates the first non-NaN value so that warm-up lengths can be compared.
 */
#include "runtime/vm/ChartHost.h"
#include "runtime/vm/Indicators.h"
#include "runtime/vm/Kernels.h"
#include "runtime/vm/SeriesBuiltins.h"
#include "runtime/vm/SeriesEval.h"

#include "runtime/vm/KernelsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace vesk::vm;
namespace k = vesk::vm::kernels;
using vesk::vm::testing::NaN;
using vesk::vm::testing::seriesMatch;
using Values = std::vector<double>;

namespace {

ChartHost chartHost(Values high, Values low, Values close, Values volume)
{
    ChartHost host;
    // Open is copied from close before close is moved out below; reversing the order would leave
    // open empty.
    host.barData.open = close;
    host.barData.high = std::move(high);
    host.barData.low = std::move(low);
    host.barData.close = std::move(close);
    host.barData.volume = std::move(volume);
    // Spread and time are sized from close, so arrays shorter or longer than close stay uneven on
    // purpose.
    host.barData.spread = Values(host.barData.close.size(), 0.0);
    host.barData.time = std::vector<std::int64_t>(host.barData.close.size(), 0);
    return host;
}

ChartHost flatBars(Values close)
{
    return chartHost(close, close, close, Values(close.size(), 1.0));
}

Ref<Series> buffer(Values values)
{
    return Series::buffer(makeRef<FloatBuffer>(std::move(values)));
}

// The output index selects one series of a multi-output indicator, for example 0, 1 and 2 for
// macd's line, signal and histogram in the tests below.
Values run(const ChartHost& host, std::string_view name, std::vector<Ref<Series>> inputs, Values parameters = {},
           std::uint8_t output = 0)
{
    return indicator(name, inputs, parameters, output, host, host.bars().barCount());
}

Ref<Series> close()
{
    return Series::source(SeriesKind::Close);
}

// Returns the length when every value is NaN, so an indicator that never produces a number gives
// 80 in the defaults test.
std::size_t firstNumber(const Values& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!std::isnan(values[i])) return i;
    return values.size();
}

// A random walk with wicks and volumes, fixed seed, large enough for every default.
const ChartHost& largeHost()
{
    // Built once and shared. Seed 5 makes the 3000 bars the same on every run, with wicks up to 2
    // on each side and volumes between 1 and 100.
    static const ChartHost host = [] {
        std::mt19937 random(5);
        std::normal_distribution<double> step(0.0, 1.0);
        std::uniform_real_distribution<double> wick(0.0, 2.0);
        std::uniform_real_distribution<double> lots(1.0, 100.0);
        Values high, low, close, volume;
        double price = 100.0;
        for (int i = 0; i < 3000; ++i) {
            price += step(random);
            close.push_back(price);
            high.push_back(price + wick(random));
            low.push_back(price - wick(random));
            volume.push_back(lots(random));
        }
        return chartHost(high, low, close, volume);
    }();
    return host;
}

} // namespace

TEST(IndicatorsTest, KnowsTheFortyNineNames)
{
    // Counted through a set, so the 49 must be distinct names, and every single-output and
    // multi-output builtin must be among them.
    std::set<std::string_view> names(indicator_names().begin(), indicator_names().end());
    EXPECT_EQ(names.size(), 49u);
    for (const SeriesBuiltin& builtin : series_builtins()) EXPECT_TRUE(names.count(builtin.name)) << builtin.name;
    for (const MultiOutputBuiltin& builtin : multi_output_builtins()) EXPECT_TRUE(names.count(builtin.name)) << builtin.name;
}

TEST(IndicatorsTest, DefaultsDecideTheFirstValue)
{
    // Closes 1 to 80 are finite everywhere, so any NaN at the start is warm-up alone. sma's
    // default of 14 (confirmed in ParameterRules) puts its first value at index 13, and avg's
    // default of 20 puts it at 19. dema and tema start at two and three times 13.
    Values line(80);
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<double>(i + 1);
    const ChartHost host = flatBars(line);
    struct Row {
        const char* name;
        std::uint8_t output;
        std::size_t first;
    };
    const Row rows[] = {
        {"sma", 0, 13},        {"ma", 0, 13},          {"avg", 0, 19},       {"ema", 0, 13},
        {"smma", 0, 13},       {"lwma", 0, 13},        {"dema", 0, 26},      {"tema", 0, 39},
        {"rsi", 0, 14},        {"stddev", 0, 19},      {"highest", 0, 19},   {"lowest", 0, 19},
        {"sum", 0, 19},        {"roc", 0, 10},         {"momentum", 0, 10},  {"highestBar", 0, 19},
        {"lowestBar", 0, 19},  {"linreg", 0, 19},      {"linreg", 1, 19},    {"macd", 0, 25},
        {"macd", 1, 33},       {"macd", 2, 33},        {"osma", 0, 33},      {"bands", 0, 19},
        {"bands", 1, 19},      {"bands", 2, 19},       {"envelopes", 0, 19}, {"envelopes", 1, 19},
        {"correlation", 0, 19}, {"atr", 0, 13},        {"cci", 0, 19},       {"williamsR", 0, 13},
        {"mfi", 0, 13},        {"stoch", 0, 15},       {"stoch", 1, 17},     {"adx", 0, 26},
        {"adx", 1, 13},        {"adx", 2, 13},         {"adxWilder", 0, 26}, {"ao", 0, 33},
        {"ac", 0, 37},         {"bullsPower", 0, 12},  {"bearsPower", 0, 12}, {"alligator", 0, 12},
        {"alligator", 1, 7},   {"alligator", 2, 4},    {"sar", 0, 0},        {"trueRange", 0, 0},
        {"obv", 0, 0},         {"ad", 0, 0},           {"volumes", 0, 0},    {"cum", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.name << " output " << int(row.output));
        // Every name is given two close inputs; names that read the chart's own arrays or take one
        // input ignore the extras.
        const Values values = run(host, row.name, {close(), close()}, {}, row.output);
        EXPECT_EQ(values.size(), line.size());
        EXPECT_EQ(firstNumber(values), row.first);
    }
}

TEST(IndicatorsTest, ParameterRules)
{
    Values line(20);
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<double>(i + 1);
    const ChartHost host = flatBars(line);
    const auto sma = [&](std::size_t n) { return k::sma(line, n); };
    struct Row {
        const char* name;
        Values parameters;
        Values expected;
    };
    // A fractional period is truncated, and one that truncates below 1 (0.5) falls back to the
    // default of 14, as NaN and infinity do. 1e30 is clamped to a period longer than the 20 bars,
    // so no window is ever full.
    const Row rows[] = {
        {"period 3.9 truncates to 3", {3.9}, sma(3)},
        {"period 0.5 takes the default", {0.5}, sma(14)},
        {"NaN period takes the default", {NaN}, sma(14)},
        {"infinite period takes the default", {INFINITY}, sma(14)},
        {"huge period saturates", {1e30}, Values(20, NaN)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(seriesMatch(run(host, "sma", {close()}, row.parameters), row.expected));
    }
    EXPECT_TRUE(seriesMatch(run(host, "ma", {close()}, {10, 2}), sma(10))) << "the second parameter changes nothing";
    // With no parameters, avg's default window of 20 covers all 20 bars, so only the last value is
    // a number.
    EXPECT_TRUE(seriesMatch(run(host, "avg", {close()}), sma(20)));
}

TEST(IndicatorsTest, HandComputedSmallCases)
{
    const ChartHost four = flatBars({1, 2, 3, 4});
    const ChartHost three = flatBars({1, 2, 3});
    const ChartHost five = flatBars({1, 2, 3, 4, 5});
    struct Row {
        const char* name;
        const ChartHost& host;
        std::string_view indicator;
        std::vector<Ref<Series>> inputs;
        Values parameters;
        std::uint8_t output;
        Values expected;
    };
    // Offset 2 shifts values two bars later and -1 one bar earlier, truncates 1.9 to 1, treats NaN
    // as 0 and blanks everything for a huge shift. In highestBar over {9, 1, 2, 3} with period 3,
    // the window at bar 2 peaks at 9 two bars back and the window at bar 3 peaks at 3 on the bar
    // itself. In momentum with period 2, 4 - 1 = 3 and 7 - 2 = 5. Rising with period 2 needs two
    // strict steps up, so the flat 3 to 3 gives 0. The default for falling acts as period 1, and a
    // NaN value counts as changed.
    const Row rows[] = {
        {"offset forward", four, "offset", {close()}, {2}, 0, {NaN, NaN, 1, 2}},
        {"offset backward", four, "offset", {close()}, {-1}, 0, {2, 3, 4, NaN}},
        {"offset truncates", four, "offset", {close()}, {1.9}, 0, {NaN, 1, 2, 3}},
        {"offset extreme shift", four, "offset", {close()}, {-1e300}, 0, {NaN, NaN, NaN, NaN}},
        {"offset NaN shift", four, "offset", {close()}, {NaN}, 0, {1, 2, 3, 4}},
        {"cum skips non-finite", three, "cum", {buffer({1, NaN, 2})}, {}, 0, {1, 1, 3}},
        {"nz", three, "nz", {buffer({1, NaN, INFINITY})}, {5}, 0, {1, 5, 5}},
        {"nz default 0", three, "nz", {buffer({NaN, 1, 2})}, {}, 0, {0, 1, 2}},
        {"barsSince", five, "barsSince", {buffer({0, 1, 0, 0, 1})}, {}, 0, {NaN, 0, 1, 2, 0}},
        {"barsSince ignores NaN and infinity", three, "barsSince", {buffer({1, NaN, INFINITY})}, {}, 0, {0, 1, 2}},
        {"highestBar keeps the nearest tie", three, "highestBar", {buffer({5, 7, 7})}, {3}, 0, {NaN, NaN, 0}},
        {"highestBar looks back", four, "highestBar", {buffer({9, 1, 2, 3})}, {3}, 0, {NaN, NaN, 2, 0}},
        {"highestBar period 1", three, "highestBar", {buffer({5, NaN, 7})}, {1}, 0, {0, 0, 0}},
        {"lowestBar never picks NaN", four, "lowestBar", {buffer({1, 5, NaN, 6})}, {3}, 0, {NaN, NaN, 0, 2}},
        {"rising", four, "rising", {buffer({1, 2, 3, 3})}, {2}, 0, {0, 0, 1, 0}},
        {"falling default period", four, "falling", {buffer({3, 2, 2, 1})}, {}, 0, {0, 1, 0, 1}},
        {"rising needs finite steps", four, "rising", {buffer({1, NaN, 3, 4})}, {1}, 0, {0, 0, 0, 1}},
        {"changed", four, "changed", {buffer({1, 1, 2, NaN})}, {}, 0, {0, 0, 1, 1}},
        {"momentum", four, "momentum", {buffer({1, 2, 4, 7})}, {2}, 0, {NaN, NaN, 3, 5}},
        {"crossesOver from a touch", three, "crossesOver", {buffer({1, 2, 3}), buffer({2, 2, 2})}, {}, 0, {0, 0, 1}},
        {"crossesUnder", three, "crossesUnder", {buffer({3, 2, 1}), buffer({2, 2, 2})}, {}, 0, {0, 0, 1}},
        {"crossesOver with a missing input", three, "crossesOver", {close()}, {}, 0, {0, 0, 0}},
        {"envelopes", three, "envelopes", {close()}, {2, 2.5}, 0, {NaN, 1.5 * 1.025, 2.5 * 1.025}},
        {"envelopes lower", three, "envelopes", {close()}, {2, 2.5}, 1, {NaN, 1.5 * 0.975, 2.5 * 0.975}},
        {"envelopes default deviation", three, "envelopes", {close()}, {2}, 0, {NaN, 1.5 * 1.001, 2.5 * 1.001}},
        {"bands upper", three, "bands", {close()}, {2}, 0, {NaN, 2.5, 3.5}},
        {"bands lower", three, "bands", {close()}, {2}, 2, {NaN, 0.5, 1.5}},
        {"bands basis", three, "bands", {close()}, {2}, 1, {NaN, 1.5, 2.5}},
        {"bands with multiplier 0", three, "bands", {close()}, {2, 0}, 0, {NaN, 1.5, 2.5}},
        {"volumes", three, "volumes", {}, {}, 0, {1, 1, 1}},
        {"unknown name", three, "foo", {close()}, {}, 0, {NaN, NaN, NaN}},
        {"case matters", three, "SMA", {close()}, {2}, 0, {NaN, NaN, NaN}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(seriesMatch(run(row.host, row.indicator, row.inputs, row.parameters, row.output), row.expected));
    }
}

TEST(IndicatorsTest, MatchTheKernelsOnALargeChart)
{
    const ChartHost& host = largeHost();
    const BarData& b = host.bars();
    const Values& c = b.close;
    Values median(c.size());
    // The median price feeds ao (SMA 5 minus SMA 34) and the alligator references, and ac
    // subtracts a 5-bar SMA of ao from ao.
    for (std::size_t i = 0; i < c.size(); ++i) median[i] = (b.high[i] + b.low[i]) * 0.5;
    Values ao = k::sma(median, 5);
    const Values slow = k::sma(median, 34);
    for (std::size_t i = 0; i < ao.size(); ++i) ao[i] -= slow[i];
    Values ac = ao;
    const Values aoSmooth = k::sma(ao, 5);
    for (std::size_t i = 0; i < ac.size(); ++i) ac[i] -= aoSmooth[i];
    const Values fast = k::ema(c, 5);
    const Values slowEma = k::ema(c, 13);
    Values line(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) line[i] = fast[i] - slowEma[i];
    const Values signal = k::ema(line, 4);
    Values histogram(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) histogram[i] = line[i] - signal[i];
    // The bulls and bears power references are the bar's high and low minus a 13-bar EMA of close.
    const Values ema13 = k::ema(c, 13);
    Values bulls(c.size()), bears(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        bulls[i] = b.high[i] - ema13[i];
        bears[i] = b.low[i] - ema13[i];
    }

    struct Row {
        const char* name;
        Values parameters;
        std::uint8_t output;
        Values expected;
    };
    // Parameters are mapped to kernel arguments as these rows show. Stoch's {9, 4, 2} reaches
    // stochastic as 9, 2, 4. In sar, -1 is passed through while NaN becomes 0.02, and a missing
    // maximum becomes 0.2. Linreg output 2 repeats output 0's value.
    const Row rows[] = {
        {"sma", {9}, 0, k::sma(c, 9)},
        {"ema", {9}, 0, k::ema(c, 9)},
        {"smma", {9}, 0, k::smma(c, 9)},
        {"lwma", {9}, 0, k::lwma(c, 9)},
        {"dema", {9}, 0, k::dema(c, 9)},
        {"tema", {9}, 0, k::tema(c, 9)},
        {"rsi", {9}, 0, k::rsi(c, 9)},
        {"stddev", {9}, 0, k::stdev(c, 9)},
        {"highest", {9}, 0, k::highest(c, 9)},
        {"lowest", {9}, 0, k::lowest(c, 9)},
        {"sum", {9}, 0, k::rolling_sum(c, 9)},
        {"roc", {9}, 0, k::rate_of_change(c, 9)},
        {"linreg", {9}, 0, k::linear_regression(c, 9).value},
        {"linreg", {9}, 1, k::linear_regression(c, 9).slope},
        {"linreg", {9}, 2, k::linear_regression(c, 9).value},
        {"correlation", {9}, 0, k::correlation(c, c, 9)},
        {"macd", {5, 13, 4}, 0, line},
        {"macd", {5, 13, 4}, 1, signal},
        {"macd", {5, 13, 4}, 2, histogram},
        {"osma", {5, 13, 4}, 0, histogram},
        {"atr", {9}, 0, k::atr(b.high, b.low, c, 9)},
        {"trueRange", {}, 0, k::true_range(b.high, b.low, c)},
        {"cci", {9}, 0, k::cci(b.high, b.low, c, 9)},
        {"williamsR", {9}, 0, k::williams_r(b.high, b.low, c, 9)},
        {"mfi", {9}, 0, k::money_flow_index(b.high, b.low, c, b.volume, 9)},
        {"obv", {}, 0, k::on_balance_volume(c, b.volume)},
        {"ad", {}, 0, k::accumulation_distribution(b.high, b.low, c, b.volume)},
        {"sar", {0.03, 0.3}, 0, k::parabolic_sar(b.high, b.low, 0.03, 0.3)},
        {"sar", {-1}, 0, k::parabolic_sar(b.high, b.low, -1, 0.2)},
        {"sar", {NaN}, 0, k::parabolic_sar(b.high, b.low, 0.02, 0.2)},
        {"stoch", {9, 4, 2}, 0, k::stochastic(b.high, b.low, c, 9, 2, 4).k},
        {"stoch", {9, 4, 2}, 1, k::stochastic(b.high, b.low, c, 9, 2, 4).d},
        {"adx", {9}, 0, k::directional(b.high, b.low, c, 9).adx},
        {"adx", {9}, 1, k::directional(b.high, b.low, c, 9).plusDi},
        {"adxWilder", {9}, 2, k::directional(b.high, b.low, c, 9).minusDi},
        {"ao", {}, 0, ao},
        {"ac", {}, 0, ac},
        {"bullsPower", {}, 0, bulls},
        {"bearsPower", {}, 0, bears},
        {"alligator", {}, 0, k::smma(median, 13)},
        {"alligator", {21, 13, 8}, 1, k::smma(median, 13)},
        {"alligator", {21, 13, 8}, 2, k::smma(median, 8)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.name << " output " << int(row.output));
        // The 0 tolerance asks for the same numbers the kernels produce, not approximately equal
        // ones.
        EXPECT_TRUE(seriesMatch(run(host, row.name, {close(), close()}, row.parameters, row.output), row.expected, 0));
    }
    // cci reads the chart's high, low and close, so it gives the same answer with no input as with
    // a constant series.
    EXPECT_TRUE(seriesMatch(run(host, "cci", {}, {9}), run(host, "cci", {Series::constant(1)}, {9}), 0))
        << "a series argument is not read";
}

TEST(IndicatorsTest, EveryNameSurvivesUnusableParametersAndUnevenInputs)
{
    // Uneven chart arrays and an input longer than the bar count: nothing may
    // read past an end, whatever the parameters.
    ChartHost host = chartHost({3, NAN, 5, 4, INFINITY, 2, 6}, {1, 1, NAN, 2, 1}, {2, 3, 4, NAN, 3, -INFINITY, 5, 4},
                               {1, NAN, 3});
    const std::size_t bars = host.bars().barCount();
    const std::vector<Values> parameterSets = {
        {},         {0},         {-1},        {0.5},      {1},           {2, 2, 2},         {7, 1, 1},
        {8, 8, 8},  {1e300},     {-1e300, 1}, {NAN, NAN}, {INFINITY, 3}, {-INFINITY, -2, 0}, {2.9, 0.1, 1e19},
    };
    const std::vector<std::vector<Ref<Series>>> inputSets = {
        {},
        {close()},
        {buffer({1, NAN, 2, 2, 5, 4, 3, 1, 0, 9, 8}), buffer({0, 1})},
        {Series::constant(NAN), Series::unary(SeriesOp::Neg, buffer({}))},
    };
    for (std::string_view name : indicator_names()) {
        for (const Values& parameters : parameterSets) {
            for (const auto& inputs : inputSets) {
                // With no inputs the only length to match is the bar count; otherwise the first
                // input's evaluated length is also accepted.
                const std::size_t inputLength = inputs.empty() ? bars : values_of(*inputs[0], host).size();
                // Output 3 is tried for every name, one past the highest output index used in the
                // other tests.
                for (std::uint8_t output = 0; output < 4; ++output) {
                    SCOPED_TRACE(::testing::Message() << name << " output " << int(output) << " with "
                                                      << parameters.size() << " parameters");
                    const Values values = indicator(name, inputs, parameters, output, host, bars);
                    EXPECT_TRUE(values.size() == bars || values.size() == inputLength) << values.size();
                }
            }
        }
    }
}
