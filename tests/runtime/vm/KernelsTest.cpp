#include "runtime/vm/Kernels.h"

#include "runtime/vm/KernelsTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <vector>

namespace k = vesk::vm::kernels;
using vesk::vm::testing::Inf;
using vesk::vm::testing::describe;
using vesk::vm::testing::NaN;
using vesk::vm::testing::seriesMatch;
using Values = std::vector<double>;
using V = Values;

namespace {

struct OneInputRow {
    const char* name;
    std::function<Values(const Values&)> kernel;
    Values input;
    Values expected;
};

void runRows(const std::vector<OneInputRow>& rows)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(seriesMatch(row.kernel(row.input), row.expected));
    }
}

template <typename Kernel>
std::function<Values(const Values&)> withPeriod(Kernel kernel, std::uint64_t n)
{
    return [kernel, n](const Values& x) { return kernel(x, n); };
}

// A kernel's form that writes into the caller's output, as a function returning a new
// array like the others. The output starts out holding a number no bar gives, so a bar
// left unwritten shows.
template <typename Into>
Values intoOutput(Into kernel, const Values& x, std::uint64_t n, std::size_t length)
{
    Values out(length, 12345.0);
    kernel(x, n, out);
    return out;
}

bool sameBits(const Values& a, const Values& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Bars must keep their exact bit pattern, not just "some NaN".
bool isQuietNaN(double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 0x7ff8000000000000ULL;
}

// `count` values drawn evenly from [low, high) with a fixed seed.
Values randomSeries(unsigned seed, std::size_t count, double low, double high)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> draw(low, high);
    Values x(count);
    for (auto& v : x) v = draw(random);
    return x;
}

struct Walk {
    Values high, low, close, volume;
};

// A price walk from 1.0 with a high and a low around each close and a volume. Drawn
// from the generator's raw bits, not a library distribution, so the same seed gives
// the same bars with every standard library.
Walk randomWalk(std::uint64_t seed, std::size_t count)
{
    std::mt19937_64 random(seed);
    const auto unit = [&random] { return static_cast<double>(random() >> 11) * 0x1p-53; };
    Walk w;
    double price = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        price += (unit() - 0.5) * 0.02;
        w.close.push_back(price);
        w.high.push_back(price + unit() * 0.01);
        w.low.push_back(price - unit() * 0.01);
        w.volume.push_back(1.0 + unit() * 999.0);
    }
    return w;
}

} // namespace

TEST(KernelsTest, MovingAveragesAndSums)
{
    runRows({
        {"sma", withPeriod(k::sma, 2), {1, 2, 3, 4}, {NaN, 1.5, 2.5, 3.5}},
        {"sma period 1 copies", withPeriod(k::sma, 1), {1, NaN, 3}, {1, NaN, 3}},
        {"rolling_sum", withPeriod(k::rolling_sum, 2), {1, 2, 3, 4}, {NaN, 3, 5, 7}},
        {"ema seeds from the mean", withPeriod(k::ema, 3), {1, 2, 3, 4}, {NaN, NaN, 2, 3}},
        {"ema restarts after a NaN", withPeriod(k::ema, 2), {1, 2, NaN, 4, 6, 8}, {NaN, 1.5, NaN, NaN, 5, 7}},
        {"smma", withPeriod(k::smma, 3), {1, 2, 3, 4, 5}, {NaN, NaN, 2, 8.0 / 3, 31.0 / 9}},
        {"smma period 1 follows the input", withPeriod(k::smma, 1), {4, 2, 7}, {4, 2, 7}},
        {"lwma", withPeriod(k::lwma, 3), {1, 2, 3, 4}, {NaN, NaN, 14.0 / 6, 20.0 / 6}},
        {"lwma NaN only in its windows", withPeriod(k::lwma, 2), {1, NaN, 3, 4, 5}, {NaN, NaN, NaN, 11.0 / 3, 14.0 / 3}},
        {"dema of a line is the line from 2n-2", withPeriod(k::dema, 3), {1, 2, 3, 4, 5, 6},
         {NaN, NaN, NaN, NaN, 5, 6}},
        {"tema of a line is the line from 3n-3", withPeriod(k::tema, 2), {1, 2, 3, 4, 5}, {NaN, NaN, NaN, 4, 5}},
    });
}

TEST(KernelsTest, WindowSumRule)
{
    runRows({
        {"NaN affects only its windows", withPeriod(k::sma, 2), {1, NaN, 3, 4, 5}, {NaN, NaN, NaN, 3.5, 4.5}},
        {"leading NaN leaves no trace", withPeriod(k::rolling_sum, 2), {NaN, 1, 2, 3}, {NaN, NaN, 3, 5}},
        {"infinity while inside", withPeriod(k::rolling_sum, 2), {1, Inf, 3, 4}, {NaN, Inf, Inf, 7}},
        {"opposite infinities give NaN", withPeriod(k::rolling_sum, 2), {Inf, -Inf, 1, 2}, {NaN, NaN, -Inf, 3}},
        {"overflowing finite sum recovers", withPeriod(k::rolling_sum, 2), {1e308, 1e308, -1e308, 1},
         {NaN, Inf, 0, -1e308}},
        {"period 0 leaves every bar NaN", withPeriod(k::sma, 0), {1, 2, 3}, {NaN, NaN, NaN}},
        {"period longer than the input", withPeriod(k::ema, 4), {1, 2, 3}, {NaN, NaN, NaN}},
        {"empty input", withPeriod(k::sma, 3), {}, {}},
    });
}

// A window holding an infinity beside finite values whose own total overflows: the
// exact sum, and adding left to right, give that infinity. Adding the overflowed total
// to it gave NaN in every kernel that sums a window. NaN stays for a NaN and for
// infinities of both signs.
TEST(KernelsTest, AnInfinityInAWindowGivesThatInfinity)
{
    const Values up{Inf, -1e308, -1e308};
    const Values down{-Inf, 1e308, 1e308};
    const auto into = [](auto kernel) {
        return [kernel](const Values& x) { return intoOutput(kernel, x, 3, x.size()); };
    };
    // Negative flows of Inf, -1e308 and -1e308 on bars 1 to 3 (each typical price below
    // the last), no positive flow: N is +Inf at bars 2 and 3, so the index is
    // 100 - 100 / (0 + 1).
    const auto moneyFlow = [](const Values& volume) {
        const Values price{10, 5, 4, 2};
        return k::money_flow_index(price, price, price, volume, 3);
    };
    runRows({
        {"rolling_sum", withPeriod(k::rolling_sum, 3), up, {NaN, NaN, Inf}},
        {"rolling_sum, negative", withPeriod(k::rolling_sum, 3), down, {NaN, NaN, -Inf}},
        {"rolling_sum as the infinity leaves", withPeriod(k::rolling_sum, 3), {Inf, -1e308, -1e308, 1, 1},
         {NaN, NaN, Inf, -Inf, -1e308}},
        {"sma", withPeriod(k::sma, 3), up, {NaN, NaN, Inf}},
        {"sma, negative", withPeriod(k::sma, 3), down, {NaN, NaN, -Inf}},
        {"sma_into", into(k::sma_into), up, {NaN, NaN, Inf}},
        {"ema seeds from the window", withPeriod(k::ema, 3), up, {NaN, NaN, Inf}},
        {"ema_into", into(k::ema_into), down, {NaN, NaN, -Inf}},
        {"smma", withPeriod(k::smma, 3), up, {NaN, NaN, Inf}},
        {"lwma", withPeriod(k::lwma, 3), up, {NaN, NaN, Inf}},
        {"lwma, negative", withPeriod(k::lwma, 3), down, {NaN, NaN, -Inf}},
        {"money_flow_index", moneyFlow, {1, Inf, -2.5e307, -5e307}, {NaN, NaN, 0, 0}},
        {"a NaN still gives NaN", withPeriod(k::rolling_sum, 3), {Inf, NaN, -1e308}, {NaN, NaN, NaN}},
        {"both infinities still give NaN", withPeriod(k::lwma, 3), {Inf, 1, -Inf}, {NaN, NaN, NaN}},
    });
}

// A value that dominated a window's total (a bad tick, the largest double as a
// placeholder) took the other values' bits with it: once it left, the total was its
// rounding, and every later bar inherited it (sma read 0 where 1.2 is right). The total is
// summed afresh when it collapses, so each later bar is the sum of exactly its values.
TEST(KernelsTest, AValueThatDominatedAWindowLeavesNoTrace)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    const auto stdev3 = [](const Values& x) { return k::stdev(x, 3); };
    const auto into = [](const Values& x) { return intoOutput(k::sma_into, x, 3, x.size()); };
    const Values tick{1.2, 1.2, 1e17, 1.2, 1.2, 1.2, 1.2};
    runRows({
        {"sma after a bad tick", withPeriod(k::sma, 3), tick, {NaN, NaN, 1e17 / 3, 1e17 / 3, 1e17 / 3, 1.2, 1.2}},
        {"sma_into after a bad tick", into, tick, {NaN, NaN, 1e17 / 3, 1e17 / 3, 1e17 / 3, 1.2, 1.2}},
        {"stdev after a bad tick", stdev3, {1.1, 1.2, 1e17, 1.1, 1.2, 1.3, 1.1, 1.2, 1.3},
         {NaN, NaN, 4.714045207910317e16, 4.714045207910317e16, 4.714045207910317e16, 0.0816496580927726,
          0.0816496580927726, 0.0816496580927726, 0.0816496580927726}},
        {"the largest double as a placeholder", withPeriod(k::rolling_sum, 2), {kMax, 1, 2, 3},
         {NaN, kMax, 3, 5}},
        {"overflowing placeholders beside an infinity", withPeriod(k::rolling_sum, 3),
         {Inf, -1e308, -1e308, 1, 2, 3, 4}, {NaN, NaN, Inf, -Inf, -1e308, 6, 9}},
        {"a large negative value", withPeriod(k::sma, 2), {-1e308, 0.5, 0.25, 1}, {NaN, -5e307, 0.375, 0.625}},
        {"two bad ticks of opposite signs", withPeriod(k::rolling_sum, 2), {1e17, -1e17, 1, 2, 3},
         {NaN, 0, -1e17, 3, 5}},
    });
    // Far from the window: a tick in a long walk of prices moves no bar past its window.
    Values walk(3'000);
    for (std::size_t i = 0; i < walk.size(); ++i) walk[i] = 1.1 + 0.001 * static_cast<double>(i % 97);
    Values ticked = walk;
    ticked[1'000] = 1e17;
    for (const std::uint64_t n : {3, 14, 200}) {
        SCOPED_TRACE(n);
        const Values clean = k::sma(walk, n);
        const Values after = k::sma(ticked, n);
        const Values cleanDev = k::stdev(walk, n);
        const Values afterDev = k::stdev(ticked, n);
        for (std::size_t i = 1'000 + n; i < walk.size(); i += 37) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(after[i], clean[i], 1e-12);
            EXPECT_NEAR(afterDev[i], cleanDev[i], 1e-9);
        }
    }
}

TEST(KernelsTest, WindowSumMatchesRecomputedWindows)
{
    Values x = randomSeries(7, 500, -50.0, 50.0);
    x[40] = NaN;
    x[41] = Inf;
    x[300] = -Inf;
    const std::uint64_t n = 9;
    const Values sums = k::rolling_sum(x, n);
    for (std::size_t i = n - 1; i < x.size(); ++i) {
        double expected = 0.0;
        for (std::size_t j = i + 1 - n; j <= i; ++j) expected += x[j];
        SCOPED_TRACE(i);
        EXPECT_TRUE(seriesMatch({sums[i]}, {expected}, 1e-9));
    }
}

// The running window sum taken one bar at a time: finite values in one total (rebuilt
// when it overflows or collapses), non-finite ones counted. The kernels may take clean stretches in
// blocks; every bar must still come out with exactly these bits.
TEST(KernelsTest, WindowSumsAreBitForBitTheBarByBarRule)
{
    Values x = randomSeries(11, 1000, -50.0, 50.0);
    // Entering and leaving inside one block, at block edges, overflowing, and at the end.
    x[63] = NaN;
    x[64] = Inf;
    x[100] = -Inf;
    x[300] = 1e308;
    x[301] = 1e308;
    // Dominating values leaving inside a block, at a block's edge and one after another.
    x[500] = 1e17;
    x[639] = -1e17;
    x[700] = std::numeric_limits<double>::max();
    x[702] = 1e300;
    x[999] = NaN;
    for (const std::uint64_t n : {1, 9, 64, 65, 200}) {
        SCOPED_TRACE(n);
        const std::size_t period = static_cast<std::size_t>(n);
        Values expected(x.size(), NaN);
        double finite = 0.0;
        long nan = 0, pos = 0, neg = 0;
        const auto count = [&](double v, long d) {
            if (v != v) nan += d;
            else if (v > 0) pos += d;
            else neg += d;
        };
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double in = x[i];
            const double gone = i >= period ? x[i - period] : 0.0;
            const double next = (finite + in) - gone;
            // A total that falls 2^20 times in one bar is summed afresh, as is one that overflows.
            const auto collapsed = [](double before, double after) {
                return std::fabs(before) > 0x1p20 * std::fabs(after);
            };
            if (std::isfinite(next) && !collapsed(finite, next)) {
                finite = next;
            } else {
                const double before = finite;
                if (std::isfinite(in)) finite += in; else count(in, 1);
                if (std::isfinite(gone)) finite -= gone; else count(gone, -1);
                if (!std::isfinite(finite) || collapsed(before, finite)) {
                    finite = 0.0;
                    for (std::size_t j = i + 1 >= period ? i + 1 - period : 0; j <= i; ++j)
                        if (std::isfinite(x[j])) finite += x[j];
                }
            }
            if (i + 1 < period) continue;
            // An infinity outweighs the finite total; both signs, or a NaN, give NaN.
            double sum = finite;
            if (nan > 0 || (pos > 0 && neg > 0)) sum = NaN;
            else if (pos > 0) sum = Inf;
            else if (neg > 0) sum = -Inf;
            expected[i] = sum;
        }
        const Values sums = k::rolling_sum(x, n);
        const Values means = k::sma(x, n);
        const Values meansInto = intoOutput(k::sma_into, x, n, x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            SCOPED_TRACE(i);
            const double mean = expected[i] / static_cast<double>(n);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(sums[i]), std::bit_cast<std::uint64_t>(expected[i]));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(means[i]), std::bit_cast<std::uint64_t>(mean));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(meansInto[i]), std::bit_cast<std::uint64_t>(mean));
        }
    }
}

// ema one bar at a time: seeded from the window's mean (the quiet NaN when it gives
// none), then the recurrence until it gives NaN, then seeded again. The kernel may run
// the recurrence in blocks; every bar must still come out with exactly these bits.
TEST(KernelsTest, AveragesAreBitForBitTheBarByBarRecurrence)
{
    Values x = randomSeries(5, 1000, 1.0, 2.0);
    for (const std::size_t at : {63, 64, 200, 201, 205, 511, 999})
        x[at] = NaN;
    x[400] = Inf;
    x[700] = 1e308;
    x[701] = 1e308;
    for (const std::uint64_t n : {1, 9, 64, 70}) {
        SCOPED_TRACE(n);
        const Values seeds = k::sma(x, n);
        const double alpha = 2.0 / (1.0 + static_cast<double>(n));
        Values expected(x.size());
        double prev = NaN;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (prev == prev) {
                prev = (x[i] - prev) * alpha + prev;
            } else {
                prev = i + 1 < n || seeds[i] != seeds[i] ? NaN : seeds[i];
            }
            expected[i] = prev;
        }
        const Values got = k::ema(x, n);
        const Values gotInto = intoOutput(k::ema_into, x, n, x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(expected[i]));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(gotInto[i]), std::bit_cast<std::uint64_t>(expected[i]));
        }
    }
}

// The forms that write into the caller's output at the edges of the window rules: the
// same bits as the new array in every bar, including the warm-up bars and the periods
// that leave every bar NaN; an output of the wrong length gets NaN throughout.
TEST(KernelsTest, IntoAnOutputTheCallerOwns)
{
    const Values x{1, NaN, 3, 4, 5, 6};
    struct Row {
        const char* name;
        std::uint64_t n;
        std::size_t length;
    };
    const std::vector<Row> rows{
        {"period 1", 1, 6},
        {"period 2", 2, 6},
        {"whole input", 6, 6},
        {"period 0", 0, 6},
        {"longer than the input", 7, 6},
        {"shorter output", 2, 5},
        {"longer output", 2, 7},
        {"empty output", 2, 0},
    };
    struct Kernel {
        const char* name;
        Values (*fresh)(k::Input, std::uint64_t);
        void (*into)(k::Input, std::uint64_t, std::span<double>);
    };
    for (const Kernel& kernel : {Kernel{"sma", k::sma, k::sma_into}, Kernel{"ema", k::ema, k::ema_into},
                                 Kernel{"highest", k::highest, k::highest_into},
                                 Kernel{"lowest", k::lowest, k::lowest_into}}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << kernel.name << ", " << row.name);
            const Values got = intoOutput(kernel.into, x, row.n, row.length);
            ASSERT_EQ(got.size(), row.length);
            if (row.length == x.size()) {
                EXPECT_TRUE(sameBits(got, kernel.fresh(x, row.n))) << describe(got);
            } else {
                for (const double v : got) EXPECT_TRUE(isQuietNaN(v));
            }
        }
    }
    // An empty input into an empty output writes nothing.
    Values none;
    k::sma_into(Values{}, 3, none);
    k::ema_into(Values{}, 3, none);
    k::highest_into(Values{}, 3, none);
    k::lowest_into(Values{}, 3, none);
    EXPECT_TRUE(none.empty());
}

TEST(KernelsTest, WarmUpBarsHoldTheQuietNaN)
{
    const Values x{1, 2, 3, 4, 5, 6, 7};
    const std::vector<std::pair<const char*, Values>> outputs{
        {"sma", k::sma(x, 3)},     {"ema", k::ema(x, 3)},       {"lwma", k::lwma(x, 3)},
        {"stdev", k::stdev(x, 3)}, {"highest", k::highest(x, 3)}, {"rsi", k::rsi(x, 3)},
    };
    for (const auto& [name, values] : outputs) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isQuietNaN(values[0]));
        EXPECT_TRUE(std::isfinite(values.back()));
    }
}

TEST(KernelsTest, DispersionAndExtremes)
{
    runRows({
        {"stdev divides by n", withPeriod(k::stdev, 8), {2, 4, 4, 4, 5, 5, 7, 9}, {NaN, NaN, NaN, NaN, NaN, NaN, NaN, 2}},
        {"stdev of a pair", withPeriod(k::stdev, 2), {1, 3, 3}, {NaN, 1, 0}},
        {"highest skips NaN", withPeriod(k::highest, 2), {1, NaN, 3}, {NaN, 1, 3}},
        {"highest of an all-NaN window", withPeriod(k::highest, 2), {1, NaN, NaN, 2}, {NaN, 1, NaN, 2}},
        {"highest slides", withPeriod(k::highest, 3), {5, 1, 2, 0, -1, 7}, {NaN, NaN, 5, 2, 2, 7}},
        {"highest with infinities", withPeriod(k::highest, 2), {-Inf, Inf, 1}, {NaN, Inf, Inf}},
        {"lowest period 1 copies", withPeriod(k::lowest, 1), {1, NaN, 3}, {1, NaN, 3}},
        {"lowest slides", withPeriod(k::lowest, 3), {3, 1, 2, 5, 4}, {NaN, NaN, 1, 1, 2}},
    });
}

TEST(KernelsTest, ExtremesMatchAFoldOverEachWindow)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(0, 20);
    Values x(400);
    for (auto& v : x) v = level(random) == 0 ? NaN : level(random);
    for (std::uint64_t n : {1u, 2u, 5u, 17u}) {
        const Values hi = k::highest(x, n);
        const Values lo = k::lowest(x, n);
        for (std::size_t i = n - 1; i < x.size(); ++i) {
            double max = x[i];
            double min = x[i];
            for (std::size_t j = i + 1 - n; j < i; ++j) {
                max = k::nanMax(max, x[j]);
                min = k::nanMin(min, x[j]);
            }
            SCOPED_TRACE(testing::Message() << "n " << n << " bar " << i);
            EXPECT_TRUE(seriesMatch({hi[i], lo[i]}, {max, min}));
        }
    }
}

TEST(KernelsTest, CorrelationAndRegression)
{
    const Values line{5, 7, 9, 11, 13};
    const auto regression = k::linear_regression(line, 3);
    EXPECT_TRUE(seriesMatch(regression.value, {NaN, NaN, 9, 11, 13}));
    EXPECT_TRUE(seriesMatch(regression.slope, {NaN, NaN, 2, 2, 2}));
    const auto tooShort = k::linear_regression(line, 1);
    EXPECT_TRUE(seriesMatch(tooShort.value, Values(5, NaN)));
    EXPECT_TRUE(seriesMatch(tooShort.slope, Values(5, NaN)));

    const Values x{1, 2, 3, 3, 3};
    EXPECT_TRUE(seriesMatch(k::correlation(x, x, 2), {NaN, 1, 1, NaN, NaN}));
    EXPECT_TRUE(seriesMatch(k::correlation(x, V{-1, -2, -3, -4, -5}, 2), {NaN, -1, -1, NaN, NaN}));
    EXPECT_TRUE(seriesMatch(k::correlation(x, x, 1), Values(5, NaN)));
    EXPECT_TRUE(seriesMatch(k::correlation(x, V{1, 2}, 2), {NaN, 1, NaN, NaN, NaN})) << "short y reads as NaN";
}

TEST(KernelsTest, Oscillators)
{
    runRows({
        {"roc", withPeriod(k::rate_of_change, 1), {1, 0, 2, 3}, {NaN, -100, NaN, 50}},
        {"roc period 0 compares a value with itself", withPeriod(k::rate_of_change, 0), {2, 0}, {0, NaN}},
        {"rsi of a constant is 100", withPeriod(k::rsi, 2), {5, 5, 5, 5}, {NaN, NaN, 100, 100}},
        {"rsi with Wilder smoothing", withPeriod(k::rsi, 2), {1, 2, 3, 2, 1}, {NaN, NaN, 100, 50, 25}},
        {"rsi counts a NaN change as nothing", withPeriod(k::rsi, 2), {1, NaN, 3, 4}, {NaN, NaN, 100, 100}},
        {"rsi needs n+1 bars", withPeriod(k::rsi, 2), {1, 2}, {NaN, NaN}},
        {"rsi period 0", withPeriod(k::rsi, 0), {1, 2}, {NaN, NaN}},
    });
}

TEST(KernelsTest, PriceOscillators)
{
    const Values rising{1, 2, 3};
    EXPECT_TRUE(seriesMatch(k::cci(rising, rising, rising, 3), {NaN, NaN, 100}));
    EXPECT_TRUE(seriesMatch(k::cci(V{2, 2}, V{2, 2}, V{2, 2}, 2), {NaN, NaN})) << "zero mean deviation";

    EXPECT_TRUE(seriesMatch(k::williams_r(V{5, 6}, V{1, 2}, V{3, 5}, 2), {NaN, -20}));
    EXPECT_TRUE(seriesMatch(k::williams_r(V{2, 2}, V{2, 2}, V{2, 2}, 1), {NaN, NaN})) << "zero range";

    const Values high{5, 6, 7, 8};
    const Values low{1, 2, 3, 4};
    const Values close{3, 5, 7, 4};
    const auto raw = k::stochastic(high, low, close, 2, 1, 2);
    EXPECT_TRUE(seriesMatch(raw.k, {NaN, 80, 100, 20}));
    EXPECT_TRUE(seriesMatch(raw.d, {NaN, NaN, 90, 60}));
    const auto slowed = k::stochastic(high, low, close, 2, 2, 2);
    EXPECT_TRUE(seriesMatch(slowed.k, {NaN, NaN, 90, 60}));
    EXPECT_TRUE(seriesMatch(slowed.d, {NaN, NaN, NaN, 75}));
    const auto flat = k::stochastic(V{2, 2, 3, 4}, V{2, 2, 1, 2}, V{2, 2, 2, 3}, 1, 1, 2);
    EXPECT_TRUE(seriesMatch(flat.k, {NaN, NaN, 50, 50})) << "a flat bar is NaN only in its windows";
    EXPECT_TRUE(seriesMatch(flat.d, {NaN, NaN, NaN, 50}));

    const Values tp{1, 2, 1, 3};
    EXPECT_TRUE(seriesMatch(k::money_flow_index(tp, tp, tp, V{1, 1, 1, 1}, 2), {NaN, 100, 200.0 / 3, 75}));
    EXPECT_TRUE(seriesMatch(k::money_flow_index(tp, tp, tp, V{1, 1, NaN, 1}, 2), {NaN, 100, NaN, NaN}));
}

TEST(KernelsTest, RangeAndTrend)
{
    EXPECT_TRUE(seriesMatch(k::true_range(V{3, 5}, V{1, 4}, V{2, 4.5}), {2, 3}));
    EXPECT_TRUE(seriesMatch(k::true_range(V{3, NaN}, V{1, 4}, V{2, 4.5}), {2, 2})) << "NaN-ignoring maximum";
    EXPECT_TRUE(seriesMatch(k::true_range(V{}, V{}, V{}), {}));
    EXPECT_TRUE(seriesMatch(k::atr(V{3, 5, 5}, V{1, 2, 4}, V{2, 4, 4.5}, 2), {NaN, 2.5, 1.75}));

    const auto dmi = k::directional(V{10, 12, 11}, V{8, 9, 7}, V{9, 11, 8}, 2);
    EXPECT_TRUE(seriesMatch(dmi.plusDi, {NaN, 40, 0.5 / 3.25 * 100}));
    EXPECT_TRUE(seriesMatch(dmi.minusDi, {NaN, 0, 1 / 3.25 * 100}));
    EXPECT_TRUE(seriesMatch(dmi.adx, {NaN, NaN, (100 + 100.0 / 3) / 2}));
}

// The one-pass kernels give, bit for bit, what their parts give one after another:
// through reseeding after NaN and infinite bars, and with periods that do not fit.
TEST(KernelsTest, OnePassKernelsMatchTheirParts)
{
    auto [high, low, close, volume] = randomWalk(11, 300);
    close[60] = NaN;
    close[61] = Inf;
    close[150] = -Inf;
    close[151] = Inf;
    high[200] = NaN;
    low[201] = Inf;
    low[202] = Inf;
    const auto identical = [](const Values& a, const Values& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    for (const std::uint64_t n : {0u, 1u, 2u, 12u, 26u, 299u, 300u, 301u}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(identical(k::atr(high, low, close, n), k::smma(k::true_range(high, low, close), n)));
        for (const std::uint64_t slow : {0u, 1u, 26u, 301u}) {
            Values parts = k::ema(close, n);
            const Values slowLine = k::ema(close, slow);
            for (std::size_t i = 0; i < parts.size(); ++i) parts[i] -= slowLine[i];
            EXPECT_TRUE(identical(k::macd_line(close, n, slow), parts)) << "slow " << slow;
        }
    }
}

TEST(KernelsTest, ParabolicSar)
{
    EXPECT_TRUE(seriesMatch(k::parabolic_sar(V{10, 11}, V{9, 10}, 0.02, 0.2), {9, 9.02}));
    EXPECT_TRUE(seriesMatch(k::parabolic_sar(V{10, 11}, V{9, 9.01}, 0.02, 0.2), {9, 10})) << "reversal on bar 1";
    EXPECT_TRUE(seriesMatch(k::parabolic_sar(V{10, 11, 12, 11}, V{9, 10, 11, 8}, 0.1, 0.2), {9, 9.1, 9.48, 12}));
    EXPECT_TRUE(seriesMatch(k::parabolic_sar(V{10, 9, 8}, V{8, 7, 6}, 0.1, 0.2), {10, 9.8, 9.24}));
    EXPECT_TRUE(seriesMatch(k::parabolic_sar(V{10}, V{9}, 0.02, 0.2), {NaN}));
    EXPECT_TRUE(seriesMatch(k::parabolic_sar(V{}, V{}, 0.02, 0.2), {}));
}

TEST(KernelsTest, VolumeLines)
{
    EXPECT_TRUE(seriesMatch(k::on_balance_volume(V{1, 2, 2, 1, NaN, 3}, V{10, 20, 30, 40, 50, 60}),
                            {0, 20, 20, -20, -20, -20}));
    EXPECT_TRUE(seriesMatch(k::on_balance_volume(V{1, 2, 3}, V{1, NaN, 1}), {0, NaN, NaN}));
    EXPECT_TRUE(seriesMatch(k::accumulation_distribution(V{2, 2, 3}, V{0, 1, 3}, V{2, 1.5, 3}, V{10, 10, 5}), {10, 10, 10}))
        << "a zero-range bar adds nothing";
    EXPECT_TRUE(seriesMatch(k::accumulation_distribution(V{2, NaN, 3}, V{0, 1, 1}, V{2, 1, 3}, V{10, 1, 1}), {10, NaN, NaN}));
}

namespace {

// FNV-1a over the bit patterns of every value, zeros' signs included. Every NaN counts
// as the quiet NaN: when both operands of an operation are NaN, which one's sign comes
// out depends on the operand order the compiler picked, which differs between an
// optimised and a debug build.
std::uint64_t bitsHash(std::initializer_list<const Values*> outputs)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const Values* values : outputs)
        for (const double v : *values) {
            const auto bits = std::bit_cast<std::uint64_t>(v == v ? v : NaN);
            for (int byte = 0; byte < 8; ++byte) {
                hash ^= (bits >> (8 * byte)) & 0xff;
                hash *= 0x100000001b3ULL;
            }
        }
    return hash;
}

} // namespace

// Every kernel over a long walk, as a hash of its output bits taken from the plain
// bar-by-bar kernels: a kernel made faster must still give every bit. The walk carries
// non-finite bars, an overflowing pair and a NaN run longer than the longest period, so
// the rare paths between the clean stretches are covered too. The pair dominates every
// window it is in: the totals after it are summed afresh when it leaves.
TEST(KernelsTest, LongWalkGivesTheSameBits)
{
    // Named, not bound: the lambdas below capture them, which not every compiler allows
    // of structured bindings.
    Walk walk = randomWalk(2024, 100'000);
    Values& high = walk.high;
    Values& low = walk.low;
    Values& close = walk.close;
    Values& volume = walk.volume;
    close[1'000] = NaN;
    close[5'000] = Inf;
    close[5'001] = -Inf;
    close[20'000] = 1e308;
    close[20'001] = 1e308;
    std::fill(close.begin() + 70'000, close.begin() + 70'300, NaN);
    high[30'000] = NaN;
    low[40'000] = Inf;
    volume[60'000] = NaN;
    const auto one = [](const Values& v) { return bitsHash({&v}); };
    struct Row {
        const char* name;
        std::function<std::uint64_t(std::uint64_t)> hash;
        std::uint64_t expected[3];  // at periods 1, 14 and 200
    };
    const std::vector<Row> rows{
        {"sma", [&](auto n) { return one(k::sma(close, n)); },
         {0xd4a9a1846ced1ee5ULL, 0x8951a2cfbdb5cca4ULL, 0xb5f6c99a02813fc8ULL}},
        {"sma into the caller's output",
         [&](auto n) { return one(intoOutput(k::sma_into, close, n, close.size())); },
         {0xd4a9a1846ced1ee5ULL, 0x8951a2cfbdb5cca4ULL, 0xb5f6c99a02813fc8ULL}},
        {"rolling_sum", [&](auto n) { return one(k::rolling_sum(close, n)); },
         {0xd4a9a1846ced1ee5ULL, 0x8fa0c26440844874ULL, 0x616c1a22cee2b316ULL}},
        {"ema", [&](auto n) { return one(k::ema(close, n)); },
         {0xb0303465e8e0c6f3ULL, 0x09ef69c7c7c4cf60ULL, 0xeea90faf8a13c653ULL}},
        {"ema into the caller's output",
         [&](auto n) { return one(intoOutput(k::ema_into, close, n, close.size())); },
         {0xb0303465e8e0c6f3ULL, 0x09ef69c7c7c4cf60ULL, 0xeea90faf8a13c653ULL}},
        {"smma", [&](auto n) { return one(k::smma(close, n)); },
         {0x013bdcdd2a3d0f22ULL, 0x13ac0a90693ddba3ULL, 0x7e224c53925bbd26ULL}},
        {"lwma", [&](auto n) { return one(k::lwma(close, n)); },
         {0xedb43d354711173aULL, 0x82328af149319633ULL, 0xbfbf9a6226435a1fULL}},
        {"dema", [&](auto n) { return one(k::dema(close, n)); },
         {0x90822cfdca1b09dfULL, 0x58bba24c2c046ec0ULL, 0x083774cb89acc010ULL}},
        {"tema", [&](auto n) { return one(k::tema(close, n)); },
         {0xb6c2b3ac84e4fc8fULL, 0x145b0cc278671f76ULL, 0x77e463bcd7e8a1e3ULL}},
        {"macd_line", [&](auto n) { return one(k::macd_line(close, n, 2 * n + 12)); },
         {0x03db152d218f1c35ULL, 0x211dfc7fd3c6cb51ULL, 0x5430de7a919a03a7ULL}},
        {"stdev", [&](auto n) { return one(k::stdev(close, n)); },
         {0x2a62fcfab3d00c8fULL, 0xc5a850cdf875a66dULL, 0x341688b25a002621ULL}},
        {"highest", [&](auto n) { return one(k::highest(close, n)); },
         {0xedb43d354711173aULL, 0x75663d8fbbbcfc7bULL, 0xd1d42d69a9fe272bULL}},
        {"lowest", [&](auto n) { return one(k::lowest(close, n)); },
         {0xedb43d354711173aULL, 0x8233a2ea8b73f001ULL, 0x43fea36e14e17f63ULL}},
        {"highest clean", [&](auto n) { return one(k::highest(high, n)); },
         {0x050b106026a5182eULL, 0x52706876e83ffd32ULL, 0x2d1b96519965fc4cULL}},
        {"lowest clean", [&](auto n) { return one(k::lowest(volume, n)); },
         {0xf735391d8437eaebULL, 0xc80fcac62a30fe9bULL, 0xa96664b130cfddfcULL}},
        {"correlation", [&](auto n) { return one(k::correlation(close, high, n)); },
         {0x40a8e0e5644ea625ULL, 0x8cc16bb883ba6386ULL, 0xeb7e214c9d825116ULL}},
        {"linear_regression", [&](auto n) {
             const auto r = k::linear_regression(close, n);
             return bitsHash({&r.value, &r.slope});
         },
         {0x9da8369277f72925ULL, 0x9891b027cc3c3b59ULL, 0xf49cf2ffec4c8afcULL}},
        {"rate_of_change", [&](auto n) { return one(k::rate_of_change(close, n)); },
         {0xaae965a0c03e8155ULL, 0x65d0c3301747adebULL, 0xf8ff1360cdb93865ULL}},
        {"rsi", [&](auto n) { return one(k::rsi(close, n)); },
         {0xb89b1dc35d5a14b4ULL, 0x6564e9f80930cab2ULL, 0x3e2fa664b45a45c9ULL}},
        {"cci", [&](auto n) { return one(k::cci(high, low, close, n)); },
         {0x3c3bb1293a66e044ULL, 0xce33c7fd40a70eb9ULL, 0x3fbc55b26a3c0c29ULL}},
        {"williams_r", [&](auto n) { return one(k::williams_r(high, low, close, n)); },
         {0xbbdc70fbbf7d767aULL, 0x9815041334fb2f23ULL, 0xf2eca96d303a4e4bULL}},
        {"stochastic", [&](auto n) {
             const auto r = k::stochastic(high, low, close, n, 3, 3);
             return bitsHash({&r.k, &r.d});
         },
         {0x6b57519002fbbebbULL, 0xc3c1b22fc7ab79c6ULL, 0x322f0323c5213948ULL}},
        {"money_flow_index", [&](auto n) { return one(k::money_flow_index(high, low, close, volume, n)); },
         {0x25e90a16d04f43c5ULL, 0xe210633811c9000dULL, 0x87c89bc3b9fd5a02ULL}},
        {"true_range", [&](auto) { return one(k::true_range(high, low, close)); },
         {0x43d13b78299242ceULL, 0x43d13b78299242ceULL, 0x43d13b78299242ceULL}},
        {"atr", [&](auto n) { return one(k::atr(high, low, close, n)); },
         {0xd3f2213b90bd65c1ULL, 0x2adf2ef9800208f6ULL, 0x9d4b7dea9612fdc4ULL}},
        {"directional", [&](auto n) {
             const auto r = k::directional(high, low, close, n);
             return bitsHash({&r.adx, &r.plusDi, &r.minusDi});
         },
         {0x196c6059b72677f9ULL, 0x2b86fef40a430ec2ULL, 0x750431565ed30866ULL}},
        {"parabolic_sar", [&](auto n) { return one(k::parabolic_sar(high, low, 0.002 * n, 0.2)); },
         {0xc4c647733d8b0a25ULL, 0xcea443230fc291d5ULL, 0xad1c933f5f018ea2ULL}},
        {"on_balance_volume", [&](auto) { return one(k::on_balance_volume(close, volume)); },
         {0x4af29ec38e914b96ULL, 0x4af29ec38e914b96ULL, 0x4af29ec38e914b96ULL}},
        {"accumulation_distribution",
         [&](auto) { return one(k::accumulation_distribution(high, low, close, volume)); },
         {0x3dd981d95f7e60ffULL, 0x3dd981d95f7e60ffULL, 0x3dd981d95f7e60ffULL}},
    };
    const std::uint64_t periods[3] = {1, 14, 200};
    for (const Row& row : rows)
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(testing::Message() << row.name << " period " << periods[p]);
            EXPECT_EQ(row.hash(periods[p]), row.expected[p]);
        }
}

// Prices, their changes (which cross zero) and whole lots, with no value out of the
// ordinary: the bars as they came before totals that collapse were summed afresh and lwma
// took two bars at a time, to the bit (but for money_flow_index's shortest windows).
TEST(KernelsTest, OrdinaryBarsKeepTheirBits)
{
    const Walk walk = randomWalk(120, 20'000);
    const Values& high = walk.high;
    const Values& low = walk.low;
    const Values& close = walk.close;
    const Values& volume = walk.volume;
    Values change(close.size(), 0.0);
    for (std::size_t i = 1; i < close.size(); ++i) change[i] = close[i] - close[i - 1];
    Values lots(volume.size());
    for (std::size_t i = 0; i < volume.size(); ++i) lots[i] = std::round(volume[i]) - 500.0;
    const auto one = [](const Values& v) { return bitsHash({&v}); };
    struct Row {
        const char* name;
        std::function<std::uint64_t(std::uint64_t)> hash;
        std::uint64_t expected[5];  // at periods 1, 2, 3, 14 and 200
    };
    const std::vector<Row> rows{
        {"sma", [&](auto n) { return one(k::sma(close, n)); },
         {0x9f5e15c85acdbf37ULL, 0x75de488a558daaeeULL, 0xbf0d4671d207062dULL,
          0xe0e030aaaa7736bfULL, 0x6f464e8ad6d4093bULL}},
        {"sma_into", [&](auto n) { return one(intoOutput(k::sma_into, close, n, close.size())); },
         {0x9f5e15c85acdbf37ULL, 0x75de488a558daaeeULL, 0xbf0d4671d207062dULL,
          0xe0e030aaaa7736bfULL, 0x6f464e8ad6d4093bULL}},
        {"rolling_sum", [&](auto n) { return one(k::rolling_sum(close, n)); },
         {0x9f5e15c85acdbf37ULL, 0xdee8204815944dbaULL, 0x1c6ca3c472aa1d0aULL,
          0xce1cdfa33565248fULL, 0xfe191f62b3c16f6bULL}},
        {"rolling_sum of changes", [&](auto n) { return one(k::rolling_sum(change, n)); },
         {0xabc9de3aa8f351f0ULL, 0x2be9fd777d0741eaULL, 0x14bdd3c9cbc59ba9ULL,
          0xbf272b4981c06f14ULL, 0x5490bd6b681337c4ULL}},
        {"sma of changes", [&](auto n) { return one(k::sma(change, n)); },
         {0xabc9de3aa8f351f0ULL, 0x8f5442865e2fae11ULL, 0x646e601c851ba14dULL,
          0x2958538fd66eb679ULL, 0x5bb962d13db82820ULL}},
        {"rolling_sum of whole lots", [&](auto n) { return one(k::rolling_sum(lots, n)); },
         {0x99f1d2e6c5cf4df3ULL, 0x7ebd7ad24f273647ULL, 0x198e0cc3571ac857ULL,
          0x80c09feb0c6b11e5ULL, 0x5f4209ee9ac22ebbULL}},
        {"ema", [&](auto n) { return one(k::ema(close, n)); },
         {0xa363508ad581e83cULL, 0x03604e9302ade4e6ULL, 0x0d4aa252a3b3537bULL,
          0x0bb9fe64944c9cd1ULL, 0x21808f561852ef8cULL}},
        {"ema of changes", [&](auto n) { return one(k::ema(change, n)); },
         {0x90efee5d34b6eae2ULL, 0x61a9401d5208b457ULL, 0x1a82f2cf1d342725ULL,
          0xf91b4125d7c93cd7ULL, 0x3832f2150ecfa13bULL}},
        {"smma", [&](auto n) { return one(k::smma(close, n)); },
         {0xa363508ad581e83cULL, 0x7a6b23bd62a6d23aULL, 0xe79d06daa7dcce8bULL,
          0x826ac3896f2419eaULL, 0x7a04c63b587cd39fULL}},
        {"lwma", [&](auto n) { return one(k::lwma(close, n)); },
         {0xa363508ad581e83cULL, 0xaa2a09464e445f6bULL, 0xf39a10add6acaf3eULL,
          0x7349207c78e756ccULL, 0x5770530b897d55d9ULL}},
        {"lwma of changes", [&](auto n) { return one(k::lwma(change, n)); },
         {0x33bad38cd2bbab65ULL, 0x4f800b6b58d2a535ULL, 0xb664ffe062e4d779ULL,
          0x2a444c8b09be9a22ULL, 0xc3737cf91f60a4f5ULL}},
        {"stdev", [&](auto n) { return one(k::stdev(close, n)); },
         {0xc74c674414fb89adULL, 0x74ad735b531ffc62ULL, 0xf1edd41c5a1a8ab7ULL,
          0x2beefb2000a01b7cULL, 0x8526b2280e06293fULL}},
        {"cci", [&](auto n) { return one(k::cci(high, low, close, n)); },
         {0x2a3dcfc1e210a6d4ULL, 0xeb793e07e1128632ULL, 0x4ad8423afc5aea63ULL,
          0x39c3149892dfe78eULL, 0xafcda3f434e4e1eaULL}},
        // Windows of one to three bars often hold only flows of zero: their sums are now
        // zero, where the running total kept the residue of flows that had left (an index
        // of 100.00000000000003 or 2.8e-14), and the bars after differ from there on.
        {"money_flow_index", [&](auto n) { return one(k::money_flow_index(high, low, close, volume, n)); },
         {0xc227cd3de01e4fc4ULL, 0x6c0f0da710eaf7e6ULL, 0xe8575c835b3bf291ULL,
          0x367d1e5f8e38f9e7ULL, 0xa53597c91613ad1dULL}},
    };
    const std::uint64_t periods[5] = {1, 2, 3, 14, 200};
    for (const Row& row : rows)
        for (int p = 0; p < 5; ++p) {
            SCOPED_TRACE(testing::Message() << row.name << " period " << periods[p]);
            EXPECT_EQ(row.hash(periods[p]), row.expected[p]);
        }
}
