// The indicators whose kernels write into the storage a series node keeps, called as a
// script calls them (series_call, then the evaluator), against plain bar-by-bar
// references of the same arithmetic over edge inputs; fresh nodes, and nodes whose
// storage still holds the values of another bar count.

#include "runtime/vm/ChartHost.h"
#include "runtime/vm/Kernels.h"
#include "runtime/vm/Object.h"
#include "runtime/vm/SeriesBuiltins.h"
#include "runtime/vm/SeriesEval.h"
#include "runtime/vm/Value.h"

#include "runtime/vm/KernelsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace vesk::vm;
using vesk::vm::testing::Inf;
using vesk::vm::testing::NaN;
using vesk::vm::testing::seriesMatch;

namespace {

using Values = std::vector<double>;

// The window-sum rule one bar at a time: the finite values in one running total (rebuilt
// from the window should it overflow, or fall 2^20 times in one bar), the others only
// counted. NaN before the first
// full window, and everywhere when the window does not fit.
Values plainWindowSums(const Values& x, std::size_t n)
{
    // Bars without a full window, or every bar when the window cannot fit, stay NaN.
    Values out(x.size(), NaN);
    if (n == 0 || n > x.size()) return out;
    double total = 0.0;
    // Non-finite values in the window are counted here instead of being added, so they never
    // poison the running total.
    long nan = 0, posInf = 0, negInf = 0;
    // The v != v test is true only for NaN; any other non-finite value is classified by its sign.
    const auto count = [&](double v, long delta) {
        if (v != v) nan += delta;
        else if (v > 0) posInf += delta;
        else negInf += delta;
    };
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The total before this bar is kept to detect a collapse. In the overflow case with n 2,
        // bar 3 adds 2 to about 1e308 (no change) and then subtracts 1e308, giving 0. Since 1e308
        // exceeds 2^20 times 0, the total is rebuilt from 1 + 2 = 3.
        const double before = total;
        if (std::isfinite(x[i])) total += x[i];
        else count(x[i], 1);
        // From bar n on, the value that just left the window is removed from the total or from the
        // counts.
        if (i >= n) {
            if (std::isfinite(x[i - n])) total -= x[i - n];
            else count(x[i - n], -1);
        }
        if (!std::isfinite(total) || std::fabs(before) > 0x1p20 * std::fabs(total)) {
            total = 0.0;
            // The start index clamps at 0, so a rebuild before the first full window sums every
            // bar so far.
            for (std::size_t j = i + 1 - std::min(i + 1, n); j <= i; ++j)
                if (std::isfinite(x[j])) total += x[j];
        }
        if (i + 1 < n) continue;
        double sum = total;
        // NaN outranks the infinities; with both signs present, Inf - Inf also gives NaN.
        if (nan > 0) sum = NaN;
        else {
            if (posInf > 0) sum += Inf;
            if (negInf > 0) sum -= Inf;
        }
        out[i] = sum;
    }
    return out;
}

Values plainSma(const Values& x, std::size_t n)
{
    Values out = plainWindowSums(x, n);
    // NaN sums stay NaN after the division.
    for (double& v : out) v = v / static_cast<double>(n);
    return out;
}

// Seeded from the window's mean at the first bar that has one, then the recurrence; a
// NaN drops back to seeding at the next bar.
Values plainEma(const Values& x, std::size_t n)
{
    const Values means = plainSma(x, n);
    // For n 3, alpha is 2 / 4 = 0.5, so each step moves halfway from the previous value toward the
    // bar's value.
    const double alpha = 2.0 / (1.0 + static_cast<double>(n));
    Values out(x.size(), NaN);
    double prev = NaN;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // While prev is NaN the value is taken from the window mean, itself NaN before the first
        // full window. A NaN input makes prev NaN, so seeding starts again at the next bar's mean.
        prev = prev != prev ? means[i] : (x[i] - prev) * alpha + prev;
        out[i] = prev;
    }
    return out;
}

// The NaN-ignoring extreme of each full window, folded afresh.
template <double (*Pick)(double, double)>
Values plainExtreme(const Values& x, std::size_t n)
{
    Values out(x.size(), NaN);
    if (n == 0 || n > x.size()) return out;
    // The first full window ends at index n - 1, and each window is folded from NaN again without
    // reusing earlier bars.
    for (std::size_t i = n - 1; i < x.size(); ++i) {
        double extreme = NaN;
        for (std::size_t j = i + 1 - n; j <= i; ++j) extreme = Pick(extreme, x[j]);
        out[i] = extreme;
    }
    return out;
}

// Assumes b is at least as long as a.
Values minus(const Values& a, const Values& b)
{
    Values out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] - b[i];
    return out;
}

Values scaled(Values x, double factor)
{
    for (double& v : x) v = factor * v;
    return x;
}

// Every price field equals close, volume is 1 and spread 0, so an indicator reading any price
// source sees the same series.
ChartHost chartOf(const Values& close)
{
    ChartHost host;
    host.barData.time.assign(close.size(), 0);
    host.barData.open = close;
    host.barData.high = close;
    host.barData.low = close;
    host.barData.close = close;
    host.barData.volume.assign(close.size(), 1.0);
    host.barData.spread.assign(close.size(), 0.0);
    return host;
}

// A walk with a few gaps, longer than every case.
Values longWalk()
{
    // 300 bars, with NaN at each index where i % 41 is 17 (17, 58 and so on up to 263).
    Values x;
    double v = 100.0;
    for (int i = 0; i < 300; ++i) {
        v += std::sin(i * 0.7) * 2.0 + (i % 3 == 0 ? 0.5 : -0.25);
        x.push_back(i % 41 == 17 ? NaN : v);
    }
    return x;
}

// Pairs the way a script builds an indicator node with the plain reference that the node's values
// must equal.
struct Variant {
    const char* name;
    // The node, as a script's call makes it, for the period.
    std::function<Value(const Value& close, std::int64_t n)> node;
    std::function<Values(const Values& x, std::size_t n)> plain;
};

// Picks one named output from the map a multi-output indicator returns.
Value member(std::optional<Value> map, const char* name)
{
    return map->mapValue().entries.at(name);
}

std::vector<Variant> variants()
{
    const auto call = [](const char* name) {
        return [name](const Value& close, std::int64_t n) {
            // The call's result is dereferenced without a check, so these names are assumed to
            // succeed.
            return *series_call(name, std::vector<Value>{close, Value::integer(n)});
        };
    };
    // macd at periods n, 2n and n.
    const auto macd = [](const char* output) {
        return [output](const Value& close, std::int64_t n) {
            return member(series_call("macd", std::vector<Value>{close, Value::integer(n), Value::integer(2 * n),
                                                                  Value::integer(n)}),
                          output);
        };
    };
    // Reference macd line: the EMA at n minus the EMA at 2n, matching the periods the node is
    // given.
    const auto line = [](const Values& x, std::size_t n) { return minus(plainEma(x, n), plainEma(x, 2 * n)); };
    // The signal is the EMA of that line at period n, the third period passed to macd.
    const auto signal = [line](const Values& x, std::size_t n) { return plainEma(line(x, n), n); };
    // Envelopes are asked for a 2.5 percent deviation, so the references scale the SMA by 1.025
    // and 0.975.
    const auto envelope = [](const char* output) {
        return [output](const Value& close, std::int64_t n) {
            return member(
                series_call("envelopes", std::vector<Value>{close, Value::integer(n), Value::number(2.5)}), output);
        };
    };
    return {
        {"sma", call("sma"), plainSma},
        {"ma", call("ma"), plainSma},
        {"avg", call("avg"), plainSma},
        {"ema", call("ema"), plainEma},
        {"highest", call("highest"), plainExtreme<kernels::nanMax>},
        {"lowest", call("lowest"), plainExtreme<kernels::nanMin>},
        {"macd line", macd("line"), line},
        {"macd signal", macd("signal"), signal},
        {"macd histogram", macd("histogram"),
         [line, signal](const Values& x, std::size_t n) { return minus(line(x, n), signal(x, n)); }},
        {"osma",
         [](const Value& close, std::int64_t n) {
             return *series_call("osma", std::vector<Value>{close, Value::integer(n), Value::integer(2 * n),
                                                            Value::integer(n)});
         },
         [line, signal](const Values& x, std::size_t n) { return minus(line(x, n), signal(x, n)); }},
        {"bands basis",
         [](const Value& close, std::int64_t n) {
             return member(series_call("bands", std::vector<Value>{close, Value::integer(n), Value::number(2)}),
                           "basis");
         },
         plainSma},
        {"envelopes upper", envelope("upper"),
         [](const Values& x, std::size_t n) { return scaled(plainSma(x, n), 2.5 / 100.0 + 1.0); }},
        {"envelopes lower", envelope("lower"),
         [](const Values& x, std::size_t n) { return scaled(plainSma(x, n), 1.0 - 2.5 / 100.0); }},
    };
}

struct Case {
    const char* name;
    Values close;
    std::size_t period;
};

std::vector<Case> cases()
{
    // The cases cover the edges plainWindowSums handles: empty input, windows that do not fit,
    // period 1 with NaN and Inf, runs of NaN, both infinities in one window, and a sum that
    // overflows.
    return {
        {"no bars", {}, 3},
        {"fewer bars than the period", {1, 2, 3}, 5},
        {"as many bars as the period", {1, 2, 3, 4}, 4},
        {"period 1", {1, NaN, 3, Inf, 5, -2}, 1},
        {"a run of NaN in the middle", {1, 2, NaN, NaN, NaN, 6, 7, 8, 9, 10, 11, 12}, 3},
        {"NaN first", {NaN, NaN, 3, 4, 5, 6, 7, 8}, 2},
        {"NaN last", {1, 2, 3, 4, 5, NaN, NaN}, 2},
        {"NaN throughout", {NaN, NaN, NaN, NaN, NaN}, 2},
        {"both infinities in one window", {1, Inf, 2, 3, -Inf, 4, 5, 6, 7, 8}, 2},
        {"a total that overflows", {1e308, 1e308, 1, 2, 3, 4, 5}, 2},
        {"a long walk with gaps", longWalk(), 14},
    };
}

} // namespace

TEST(IndicatorStorageTest, WrittenIndicatorsMatchPlainReferences)
{
    const Values walk = longWalk();
    const ChartHost longer = chartOf(walk);
    for (const Variant& variant : variants()) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(::testing::Message() << variant.name << ", " << c.name);
            const ChartHost host = chartOf(c.close);
            const Values expected = variant.plain(c.close, c.period);
            const auto n = static_cast<std::int64_t>(c.period);

            // Each node call makes a new node, so this one has never been evaluated before.
            const Value fresh = variant.node(Value::series(Series::source(SeriesKind::Close)), n);
            EXPECT_TRUE(seriesMatch(values_of(fresh.seriesValue(), host), expected, 0)) << "fresh node";

            // The same node asked for a longer chart first: its storage then holds other
            // values in every bar, and each must be written again.
            const Value kept = variant.node(Value::series(Series::source(SeriesKind::Close)), n);
            // Evaluating against the 300-bar chart first leaves that many values in the node's
            // storage, and each must then be overwritten for the shorter case.
            ASSERT_EQ(values_of(kept.seriesValue(), longer).size(), walk.size());
            EXPECT_TRUE(seriesMatch(values_of(kept.seriesValue(), host), expected, 0)) << "storage kept";
            // Going back to the longer chart checks that the storage grows and is fully rewritten
            // again.
            EXPECT_TRUE(seriesMatch(values_of(kept.seriesValue(), longer), variant.plain(walk, c.period), 0))
                << "storage grown again";
        }
    }
}

TEST(IndicatorStorageTest, NodeKeepsItsStorageAcrossBarCountsAndOnTheHeapMeter)
{
    const Values walk = longWalk();
    const ChartHost full = chartOf(walk);
    const ChartHost shorter = chartOf(Values(walk.begin(), walk.end() - 1));
    const Value close = Value::series(Series::source(SeriesKind::Close));
    // Close is evaluated and cached before the heap reading, so its own storage is not counted in
    // the difference measured below.
    cached_values_of(close.seriesValue(), full);

    const std::int64_t before = heap::live();
    {
        const Value sma = *series_call("sma", std::vector<Value>{close, Value::integer(14)});
        const double* storage = cached_values_of(sma.seriesValue(), full).data();
        // The kept values must count against the meter at one double per bar, at least.
        EXPECT_GE(heap::live() - before, static_cast<std::int64_t>(walk.size() * sizeof(double)))
            << "the values a node keeps count against the script's heap";

        // The close source is re-cached at the shorter bar count before the sma node is asked
        // again.
        cached_values_of(close.seriesValue(), shorter);
        EXPECT_EQ(cached_values_of(sma.seriesValue(), shorter).data(), storage)
            << "a new bar count is written into the storage the node already has";
        EXPECT_TRUE(seriesMatch(values_of(sma.seriesValue(), shorter), plainSma(shorter.barData.close, 14), 0));
    }
    // Once the node goes out of scope, the live count returns to its earlier reading, so nothing
    // the node held is still counted.
    EXPECT_EQ(heap::live(), before) << "given back with the node";
}
