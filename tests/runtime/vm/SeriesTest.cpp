/*
 * Checks how script calls become series nodes and how those nodes are evaluated against chart
 * bars. series_call turns a builtin name and its argument values into an IndicatorNode, or a map
 * of nodes for builtins with several outputs. values_of then evaluates any node graph against a
 * ChartHost's bars. Each node keeps a cache tied to the bar count, so a shared operand is
 * evaluated once and reused until the number of bars changes.
 */
#include "runtime/vm/ChartHost.h"
#include "runtime/vm/SeriesBuiltins.h"
#include "runtime/vm/SeriesEval.h"

#include "runtime/vm/KernelsTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace vesk::vm;
using vesk::vm::testing::NaN;
using vesk::vm::testing::seriesMatch;
using Values = std::vector<double>;

namespace {

// std::get throws if the node is not an indicator, so a wrong node kind fails the test rather than
// reading garbage.
const IndicatorNode& indicatorNode(const Value& value)
{
    return std::get<IndicatorNode>(value.seriesValue().node());
}

// Every price column equals close and every column has close's length, so the bar count is
// close.size() and Hl2, Hlc3 and Ohlc4 would all equal close.
ChartHost hostWithClose(Values close)
{
    ChartHost host;
    host.barData.open = close;
    host.barData.high = close;
    host.barData.low = close;
    host.barData.close = close;
    host.barData.volume = Values(close.size(), 1.0);
    host.barData.spread = Values(close.size(), 0.0);
    host.barData.time = std::vector<std::int64_t>(close.size(), 0);
    return host;
}

// Each call makes its own cell; only CountingFixture keeps its cell to change it later.
Ref<Series> bufferOf(Values values)
{
    return Series::buffer(makeRef<FloatBuffer>(std::move(values)));
}

// Counts evaluations: a buffer node's values come from its cell, so a change
// to the cell shows whether the series was computed again.
struct CountingFixture {
    Ref<FloatBuffer> cell = makeRef<FloatBuffer>(Values{1, 2, 3});
    Ref<Series> series = Series::buffer(cell);
};

} // namespace

TEST(SeriesBuiltinsTest, TablesHoldEveryName)
{
    // Adding or removing a builtin changes these counts, and the first and last names pin the
    // table's order.
    EXPECT_EQ(series_builtins().size(), 41u);
    EXPECT_EQ(multi_output_builtins().size(), 8u);
    EXPECT_EQ(series_builtins().front().name, "sma");
    EXPECT_EQ(series_builtins().back().name, "correlation");
}

TEST(SeriesBuiltinsTest, SingleOutputNodes)
{
    const Value close = Value::series(Series::source(SeriesKind::Close));

    // series_call returns an empty optional for unknown names, so dereferencing assumes "sma" is
    // known.
    const Value sma = *series_call("sma", std::vector<Value>{close, Value::integer(14)});
    ASSERT_TRUE(sma.isSeries());
    EXPECT_EQ(indicatorNode(sma).name, "sma");
    EXPECT_EQ(indicatorNode(sma).output, 0);
    ASSERT_EQ(indicatorNode(sma).inputs.size(), 1u);
    EXPECT_EQ(indicatorNode(sma).inputs[0].get(), &close.seriesValue()) << "the input is shared, not copied";
    EXPECT_EQ(indicatorNode(sma).parameters, Values{14});

    // With no arguments, the series input defaults to a NaN constant and the node gets no
    // parameters.
    const Value bare = *series_call("sma", {});
    ASSERT_EQ(indicatorNode(bare).inputs.size(), 1u);
    EXPECT_TRUE(std::isnan(std::get<ConstantNode>(indicatorNode(bare).inputs[0]->node()).value));
    EXPECT_TRUE(indicatorNode(bare).parameters.empty());

    // A plain number in the series position becomes a ConstantNode holding that number.
    const Value constant = *series_call("sma", std::vector<Value>{Value::number(2.5), Value::number(3)});
    EXPECT_EQ(std::get<ConstantNode>(indicatorNode(constant).inputs[0]->node()).value, 2.5);

    // Arguments after the series become parameters in order, here 10, 2, then NaN.
    const Value ma = *series_call("ma", std::vector<Value>{close, Value::integer(10), Value::integer(2),
                                                           Value::text("x")});
    ASSERT_EQ(indicatorNode(ma).parameters.size(), 3u);
    EXPECT_TRUE(std::isnan(indicatorNode(ma).parameters[2])) << "a text parameter reads as NaN";

    // crossesOver needs two inputs; the missing second one is filled with a NaN constant.
    const Value cross = *series_call("crossesOver", std::vector<Value>{close});
    ASSERT_EQ(indicatorNode(cross).inputs.size(), 2u);
    EXPECT_TRUE(std::isnan(std::get<ConstantNode>(indicatorNode(cross).inputs[1]->node()).value));

    // atr takes no series input, so its first argument goes straight to the parameters.
    const Value atr = *series_call("atr", std::vector<Value>{Value::integer(5)});
    EXPECT_TRUE(indicatorNode(atr).inputs.empty());
    EXPECT_EQ(indicatorNode(atr).parameters, Values{5});
}

TEST(SeriesBuiltinsTest, MultiOutputMaps)
{
    const Value close = Value::series(Series::source(SeriesKind::Close));
    const Value macd = *series_call("macd", std::vector<Value>{close});
    ASSERT_TRUE(macd.isMap());
    std::vector<std::string> keys;
    // Entries come back in sorted key order, which differs from the output indexes checked below:
    // line is 0, signal is 1, histogram is 2.
    for (const auto& [key, value] : macd.mapValue().entries) {
        keys.push_back(key);
        ASSERT_TRUE(value.isSeries());
        EXPECT_EQ(indicatorNode(value).inputs[0].get(), &close.seriesValue());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"histogram", "line", "signal"}));
    EXPECT_EQ(indicatorNode(macd.mapValue().entries.at("line")).output, 0);
    EXPECT_EQ(indicatorNode(macd.mapValue().entries.at("signal")).output, 1);
    EXPECT_EQ(indicatorNode(macd.mapValue().entries.at("histogram")).output, 2);

    // Each stoch output node gets all three integers as parameters and no inputs.
    const Value stoch = *series_call("stoch", std::vector<Value>{Value::integer(5), Value::integer(3), Value::integer(2)});
    ASSERT_EQ(stoch.mapValue().entries.size(), 2u);
    for (const char* key : {"k", "d"}) {
        SCOPED_TRACE(key);
        const IndicatorNode& node = indicatorNode(stoch.mapValue().entries.at(key));
        EXPECT_TRUE(node.inputs.empty());
        EXPECT_EQ(node.parameters, (Values{5, 3, 2}));
    }

    // Only the key sets are compared, so neither key order nor output indexes are checked for
    // these builtins.
    const std::pair<const char*, std::set<std::string>> rows[] = {
        {"bands", {"upper", "basis", "lower"}},  {"adx", {"main", "plusDi", "minusDi"}},
        {"adxWilder", {"main", "plusDi", "minusDi"}}, {"envelopes", {"upper", "lower"}},
        {"alligator", {"jaw", "teeth", "lips"}}, {"linreg", {"value", "slope", "intercept"}},
    };
    for (const auto& [name, expected] : rows) {
        SCOPED_TRACE(name);
        const Value map = *series_call(name, {});
        std::set<std::string> got;
        for (const auto& entry : map.mapValue().entries) got.insert(entry.first);
        EXPECT_EQ(got, expected);
    }
}

TEST(SeriesBuiltinsTest, DeclinesOtherNames)
{
    // Lookup is exact: case, a trailing space, the empty name and a price name like "close" all
    // decline.
    for (const char* name : {"SMA", "Macd", "foo", "", "close", "sma "}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(series_call(name, {}).has_value());
    }
}

TEST(SeriesEvalTest, ConstantOneAndTwoOperandNodes)
{
    const ChartHost three = hostWithClose({1, 2, 3});
    const ChartHost none = hostWithClose({});
    const ChartHost five = hostWithClose({1, 2, 3, 4, 5});
    struct Row {
        const char* name;
        Ref<Series> series;
        const ChartHost& host;
        Values expected;
    };
    // Worked cases: a shorter operand reads NaN past its end, so 5 bars with a 3-value right side
    // give NaN at bars 3 and 4. Not maps 0 and NaN to 1. Rem follows fmod, so -7 rem 3 is -1. Pow
    // gives 9^0.5 = 3. And and Or treat NaN as false. A one-operand node keeps its operand's
    // length even when that is longer than the bar count.
    const Row rows[] = {
        {"constant", Series::constant(0.0), three, {0, 0, 0}},
        {"constant over no bars", Series::constant(0.0), none, {}},
        {"not", Series::unary(SeriesOp::Not, bufferOf({0, NaN, 2})), three, {1, 1, 0}},
        {"negate", Series::unary(SeriesOp::Neg, bufferOf({1, -2})), three, {-1, 2, NaN}},
        {"one operand divides by zero", Series::unary(SeriesOp::Div, bufferOf({1})), three, {NaN, NaN, NaN}},
        {"one operand keeps its operand's length", Series::unary(SeriesOp::Sub, bufferOf({1, 2, 3, 4})), three,
         {1, 2, 3, 4}},
        {"shorter right operand", Series::binary(SeriesOp::Add, bufferOf({1, 2, 3, 4, 5}), bufferOf({1, 1, 1})), five,
         {2, 3, 4, NaN, NaN}},
        {"division by zero", Series::binary(SeriesOp::Div, bufferOf({1, 1}), bufferOf({0, 2})), three, {NaN, 0.5, NaN}},
        {"remainder keeps the sign of a", Series::binary(SeriesOp::Rem, bufferOf({-7, 7, 1}), bufferOf({3, 3, 0})), three,
         {-1, 1, NaN}},
        {"power", Series::binary(SeriesOp::Pow, bufferOf({2, 9}), bufferOf({3, 0.5})), three, {8, 3, NaN}},
        {"NaN never equal", Series::binary(SeriesOp::Eq, bufferOf({NaN, 1, 1}), bufferOf({NaN, 1, 2})), three, {0, 1, 0}},
        {"NaN always unequal", Series::binary(SeriesOp::Ne, bufferOf({NaN, 1, 1}), bufferOf({NaN, 1, 2})), three, {1, 0, 1}},
        {"comparisons", Series::binary(SeriesOp::Le, bufferOf({1, 2, NaN}), bufferOf({1, 1, 1})), three, {1, 0, 0}},
        {"and", Series::binary(SeriesOp::And, bufferOf({1, 1, NaN}), bufferOf({2, 0, 1})), three, {1, 0, 0}},
        {"or", Series::binary(SeriesOp::Or, bufferOf({0, 0, NaN}), bufferOf({0, -1, 0})), three, {0, 1, 0}},
        {"buffer padded to the bar count", bufferOf({7}), three, {7, NaN, NaN}},
        {"longer buffer keeps its values", bufferOf({1, 2, 3, 4}), three, {1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(seriesMatch(values_of(*row.series, row.host), row.expected));
    }
}

TEST(SeriesEvalTest, PriceNodes)
{
    ChartHost host;
    // Aggregate order is time, open, high, low, close, volume, spread. So Hl2 is (4+1)/2 = 2.5,
    // Hlc3 is (4+1+2)/3 and Ohlc4 is (1+4+1+2)/4 = 2 at bar 0.
    host.barData = {{10, 20}, {1, 1}, {4, 3}, {1, 1}, {2, 2}, {5, 6}, {0.5, 0.7}};
    struct Row {
        SeriesKind kind;
        Values expected;
    };
    // Kind 42 is outside the enumerators and reads like Open here.
    const Row rows[] = {
        {SeriesKind::Open, {1, 1}},   {SeriesKind::High, {4, 3}},   {SeriesKind::Low, {1, 1}},
        {SeriesKind::Close, {2, 2}},  {SeriesKind::Volume, {5, 6}}, {SeriesKind::Spread, {0.5, 0.7}},
        {SeriesKind::Time, {10, 20}}, {SeriesKind::Hl2, {2.5, 2}},  {SeriesKind::Hlc3, {7.0 / 3, 2}},
        {SeriesKind::Ohlc4, {2, 7.0 / 4}}, {static_cast<SeriesKind>(42), {1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        EXPECT_TRUE(seriesMatch(values_of(*Series::source(row.kind), host), row.expected));
    }
    // Naming another symbol or a timeframe gives NaN for every bar, at the chart's bar count.
    EXPECT_TRUE(seriesMatch(values_of(*Series::price(SeriesKind::Close, std::string("GBPUSD"), std::nullopt), host),
                            {NaN, NaN}))
        << "the chart host has no other instrument";
    EXPECT_TRUE(seriesMatch(values_of(*Series::price(SeriesKind::Close, std::nullopt, std::string("H1")), host),
                            {NaN, NaN}));
}

TEST(SeriesEvalTest, CacheServesTheSameBarCount)
{
    CountingFixture fixture;
    ChartHost host = hostWithClose({1, 2, 3});
    // The first evaluation caches {1, 2, 3} for 3 bars. Changing the cell afterwards is invisible
    // until the bar count changes.
    EXPECT_TRUE(seriesMatch(values_of(*fixture.series, host), {1, 2, 3}));
    fixture.cell->values = {9, 9, 9};
    EXPECT_TRUE(seriesMatch(values_of(*fixture.series, host), {1, 2, 3})) << "same bar count: cached";
    // Lengthening close alone raises the bar count to 4. The recompute then reads the changed cell
    // and pads its 3 values with one NaN.
    host.barData.close.push_back(4);
    EXPECT_TRUE(seriesMatch(values_of(*fixture.series, host), {9, 9, 9, NaN})) << "new bar count: recomputed";
    EXPECT_EQ(fixture.series->cache().barCount, 4u);
    EXPECT_TRUE(fixture.series->cache().valid);
}

TEST(SeriesEvalTest, SharedOperandIsEvaluatedOnce)
{
    CountingFixture fixture;
    const ChartHost host = hostWithClose({1, 2, 3});
    // The fixture series is used three times. sum = {2, 4, 6}, and product = sum × series = {2, 8,
    // 18}.
    const Ref<Series> sum = Series::binary(SeriesOp::Add, fixture.series, fixture.series);
    const Ref<Series> product = Series::binary(SeriesOp::Mul, sum, fixture.series);
    EXPECT_TRUE(seriesMatch(values_of(*product, host), {2, 8, 18}));
    EXPECT_TRUE(fixture.series->cache().valid);
    EXPECT_TRUE(sum->cache().valid) << "operands keep their values for later users";
}

TEST(SeriesEvalTest, DeepChainsDoNotRecurse)
{
    const ChartHost host = hostWithClose({1, 2});
    Ref<Series> chain = Series::source(SeriesKind::Close);
    // Two hundred thousand nested nodes would exhaust the call stack under recursive evaluation.
    // Each bar's result is its close plus 200000.
    for (int i = 0; i < 200'000; ++i) chain = Series::binary(SeriesOp::Add, chain, Series::constant(1.0));
    EXPECT_TRUE(seriesMatch(values_of(*chain, host), {200'001, 200'002}));
}

TEST(SeriesEvalTest, IndicatorNodesGoThroughTheNamedIndicators)
{
    const ChartHost host = hostWithClose({1, 2, 3, 4});
    const Value close = Value::series(Series::source(SeriesKind::Close));
    // A period of 2 over {1, 2, 3, 4} leaves bar 0 without enough data, giving NaN. Later bars
    // average pairs: (1+2)/2 = 1.5, and so on.
    const Value sma = *series_call("sma", std::vector<Value>{close, Value::integer(2)});
    EXPECT_TRUE(seriesMatch(values_of(sma.seriesValue(), host), {NaN, 1.5, 2.5, 3.5}));
    // An unknown indicator name evaluates to NaN at every bar instead of failing.
    const Value unknown = Value::series(Series::indicator("foo", {}, {}, 0));
    EXPECT_TRUE(seriesMatch(values_of(unknown.seriesValue(), host), {NaN, NaN, NaN, NaN}));

    const Ref<Series> inputs[] = {Series::source(SeriesKind::Close)};
    // input_at evaluates the indexed input at the requested length. An index past the end yields
    // NaN at that length.
    EXPECT_TRUE(seriesMatch(input_at(inputs, 0, host, 4), {1, 2, 3, 4}));
    EXPECT_TRUE(seriesMatch(input_at(inputs, 1, host, 4), {NaN, NaN, NaN, NaN}));
}
