/*
 * Checks the TA indicator formulas. Each takes price vectors and a period and returns a Series of
 * Readings as long as its closes, with none on warm-up bars. Small hand-worked cases fix exact
 * values, and a seeded random walk fixes the bar where each series first has a value. Reference
 * loops check four oscillators to the bit. EditedHistory drives Resumable through random edits;
 * after each edit, a recompute from the first changed bar must match a fresh full compute exactly.
 */
#include "chart/model/TA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace velmo::chart {

namespace TA {
// Failed comparisons print the value, or "none".
void PrintTo(Reading r, std::ostream* os)
{
    // gtest finds PrintTo by argument-dependent lookup, so it must sit in namespace TA beside
    // Reading.
    if (r)
        *os << *r;
    else
        *os << "none";
}
} // namespace TA

namespace {

using TA::Series;
// Shorthand for an empty reading in Series literals.
constexpr auto none = std::nullopt;

// Index of the first value, or -1.
int firstValue(const Series& s)
{
    // Gives the first bar with a value, or -1 for a series that has none at all.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i])
            return int(i);
    }
    return -1;
}

// Gives count values rising by one from from; for example ramp(3) is 1, 2, 3, a series with gains
// and no losses.
std::vector<double> ramp(int count, double from = 1)
{
    std::vector<double> v;
    for (int i = 0; i < count; ++i)
        v.push_back(from + i);
    return v;
}

// A deterministic walk with highs above and lows below the closes.
struct Bars {
    std::vector<double> highs, lows, closes;
};
// The seed is fixed so the warm-up expectations stay valid. Each high sits 0.1 to 0.9 above its
// close and each low the same distance below.
Bars walk(int count, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> move(-1, 1);
    Bars bars;
    double price = 100;
    for (int i = 0; i < count; ++i) {
        price += move(random);
        bars.closes.push_back(price);
        bars.highs.push_back(price + 0.5 + move(random) * 0.4);
        bars.lows.push_back(price - 0.5 - move(random) * 0.4);
    }
    return bars;
}

TEST(TATest, MovingAverages)
{
    const std::vector<double> v{1, 2, 3, 4};
    // SMA over 2 of 1, 2, 3, 4 gives (1+2)/2 = 1.5 at bar 1. A period longer than the data gives
    // all none, and period 0 passes the values through.
    EXPECT_EQ(TA::sma(v, 2), (Series{none, 1.5, 2.5, 3.5}));
    EXPECT_EQ(TA::sma(v, 5), (Series{none, none, none, none}));
    EXPECT_EQ(TA::sma(v, 0), (Series{1, 2, 3, 4}));
    // The EMA is seeded with the SMA and then uses 2/(n+1): for n = 2, bar 2 is 3×2/3 + 1.5×1/3 =
    // 2.5. For n = 4 the first value is the mean of 1 to 4.
    EXPECT_EQ(TA::ema(v, 2), (Series{none, 1.5, 2.5, 3.5}));
    EXPECT_EQ(TA::ema(v, 4), (Series{none, none, none, 2.5}));
    EXPECT_EQ(TA::ema(v, 5), (Series{none, none, none, none}));
    // A negative period gives all none, unlike SMA's period 0.
    EXPECT_EQ(TA::ema(v, -1), (Series{none, none, none, none}));
    EXPECT_TRUE(TA::sma({}, 3).empty());
    // Empty input gives empty output, even for Ichimoku's span B.
    EXPECT_TRUE(TA::ichimoku({}, {}).spanB.empty());
}

TEST(TATest, BollingerOrderAndConstantSeries)
{
    const std::vector<double> flat(30, 5.0);
    // On a constant series the deviation is zero, so both bands sit on the mid line from the first
    // full window.
    const TA::Bands bands = TA::bollinger(flat, 20, 2);
    EXPECT_EQ(firstValue(bands.mid), 19);
    for (std::size_t i = 19; i < flat.size(); ++i) {
        EXPECT_EQ(bands.upper[i], 5.0);
        EXPECT_EQ(bands.mid[i], 5.0);
        EXPECT_EQ(bands.lower[i], 5.0);
    }
    // Mid first in Bands, upper first in Bands3.
    const std::vector<double> v{1, 3};
    // Over 1 and 3 the mean is 2 and the population deviation is 1, so one deviation gives bands
    // at 3 and 1.
    const TA::Bands b = TA::bollinger(v, 2, 1);
    EXPECT_EQ(b.mid[1], 2.0);
    EXPECT_EQ(b.upper[1], 3.0);
    EXPECT_EQ(b.lower[1], 1.0);
    // Envelopes of 10 percent put the bands 10 percent above and below the mean of 2.
    const TA::Bands3 env = TA::envelopes(v, 2, 10);
    EXPECT_DOUBLE_EQ(*env.upper[1], 2.2);
    EXPECT_EQ(env.mid[1], 2.0);
    EXPECT_DOUBLE_EQ(*env.lower[1], 1.8);
    // A zero period gives Bollinger bands no value anywhere.
    EXPECT_EQ(firstValue(TA::bollinger(v, 0, 2).upper), -1);
}

TEST(TATest, Oscillators)
{
    // Twenty rising closes have no loss, so RSI is 100. The first value needs 14 differences and
    // lands on bar 14.
    EXPECT_EQ(TA::rsi(ramp(20), 14)[14], 100.0);
    EXPECT_EQ(firstValue(TA::rsi(ramp(20), 14)), 14);
    // Three closes give only two differences, too few for period 3.
    EXPECT_EQ(TA::rsi(std::vector<double>{1, 2, 3}, 3), (Series{none, none, none}));
    EXPECT_EQ(TA::rsi(std::vector<double>{1, 2, 3}, 2), (Series{none, none, 100.0}));
    // One gain of 1 and one loss of 1: equal averages give 50.
    EXPECT_EQ(TA::rsi(std::vector<double>{1, 2, 1}, 2)[2], 50.0);

    const std::vector<double> same(5, 3.0);
    // When highs equal lows the range is zero and %K is 50. %D averages 2 bars of %K, so it starts
    // one bar later.
    const TA::Stoch flat = TA::stochastic(same, same, same, 3, 2);
    EXPECT_EQ(flat.k, (Series{none, none, 50.0, 50.0, 50.0}));
    EXPECT_EQ(flat.d, (Series{none, none, none, 50.0, 50.0}));

    const std::vector<double> highs{10, 12, 11}, lows{8, 9, 10}, closes{9, 11, 10.5};
    // TR[1] = max(3, 3, 0) = 3; TR[2] = max(1, 0, 0.5) = 1.
    EXPECT_EQ(TA::atr(highs, lows, closes, 2), (Series{none, none, 2.0}));
    // With period 1 the mean equals the typical price and the deviation is zero, which gives 0.
    EXPECT_EQ(TA::cci(highs, lows, closes, 1), (Series{0.0, 0.0, 0.0}));
    // An old price of 0 gives 0; from 5 to 10 is +100 percent. Period 0 compares each price with
    // itself.
    EXPECT_EQ(TA::roc(std::vector<double>{0, 5, 10}, 1), (Series{none, 0.0, 100.0}));
    EXPECT_EQ(TA::roc(std::vector<double>{2, 5}, 0), (Series{0.0, 0.0}));
}

TEST(TATest, WarmUpStarts)
{
    const Bars b = walk(40);
    struct Row {
        const char* name;
        Series series;
        int first;
    };
    // The MACD line waits for the 26-bar EMA (bar 25). The 9-bar signal starts 8 bars after that,
    // at bar 33.
    const TA::MACD m = TA::macd(b.closes, 12, 26, 9);
    const TA::Bands3 k20 = TA::keltner(b.highs, b.lows, b.closes, 20, 10, 2);
    const TA::Bands3 k25 = TA::keltner(b.highs, b.lows, b.closes, 20, 25, 2);
    const Bars b30 = walk(30);
    const TA::Ichimoku ichi = TA::ichimoku(b30.highs, b30.lows);
    // walk(60) is called twice, but the fixed seed makes the highs and lows come from the same
    // walk.
    const TA::Ichimoku ichi60 = TA::ichimoku(walk(60).highs, walk(60).lows);
    // Stochastic %D starts 2 bars after %K. ATR-based series start at their period because the
    // first true range needs a previous close. Keltner bands wait for the later of the EMA and the
    // ATR. Span B needs more than 30 bars.
    const Row rows[] = {
        {"sma 20", TA::sma(b.closes, 20), 19},
        {"ema 20", TA::ema(b.closes, 20), 19},
        {"macd line", m.macd, 25},
        {"macd signal", m.signal, 33},
        {"macd hist", m.hist, 33},
        {"stochastic k", TA::stochastic(b.highs, b.lows, b.closes, 14, 3).k, 13},
        {"stochastic d", TA::stochastic(b.highs, b.lows, b.closes, 14, 3).d, 15},
        {"atr 14", TA::atr(b.highs, b.lows, b.closes, 14), 14},
        {"cci 20", TA::cci(b.highs, b.lows, b.closes, 20), 19},
        {"roc 10", TA::roc(b.closes, 10), 10},
        {"keltner bands, atr 10", k20.upper, 19},
        {"keltner mid", k20.mid, 19},
        {"keltner bands, atr 25", k25.lower, 25},
        {"donchian", TA::donchian(b.highs, b.lows, 20).upper, 19},
        {"supertrend", TA::supertrend(b.highs, b.lows, b.closes, 10, 3).line, 10},
        {"psar", TA::psar(b.highs, b.lows, 0.02, 0.2), 1},
        {"ichimoku 30 bars, span B", ichi.spanB, -1},
        {"ichimoku 30 bars, span A", ichi.spanA, 25},
        {"ichimoku tenkan", ichi.tenkan, 8},
        {"ichimoku kijun", ichi.kijun, 25},
        {"ichimoku 60 bars, span B", ichi60.spanB, 51},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(firstValue(row.series), row.first);
        // Every output must be as long as its input: 60 for the long Ichimoku row, 30 for the
        // other Ichimoku rows, and 40 for the rest.
        EXPECT_EQ(row.series.size(), row.name == std::string("ichimoku 60 bars, span B") ? 60u
                                      : std::string(row.name).starts_with("ichimoku") ? 30u
                                                                                        : 40u);
    }
}

TEST(TATest, SupertrendHasALineWhereverTheAtrHasAValue)
{
    const Bars b = walk(300, 3);
    // Over 300 bars, the supertrend line has a value exactly where the 10-bar ATR does.
    const Series a = TA::atr(b.highs, b.lows, b.closes, 10);
    const TA::SuperTrend st = TA::supertrend(b.highs, b.lows, b.closes, 10, 3);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].has_value(), st.line[i].has_value()) << i;
}

TEST(TATest, ParabolicSarFirstStep)
{
    // A single bar has no SAR. Two rising bars give the first low, 9, as the SAR.
    EXPECT_EQ(TA::psar(std::vector<double>{10}, std::vector<double>{9}, 0.02, 0.2), (Series{none}));
    const std::vector<double> highs{10, 11}, lows{9, 10};
    EXPECT_EQ(TA::psar(highs, lows, 0.02, 0.2), (Series{none, 9.0}));
    // Falling start that reverses at once: a high above the candidate.
    const std::vector<double> h2{10, 9.5}, l2{8, 7};
    // candidate = 10 + 0.02 × (8 - 10) = 9.96; 9.5 is not above it: stays falling, SAR = max(10, 9.96).
    EXPECT_EQ(TA::psar(h2, l2, 0.02, 0.2)[1], 10.0);
    // Rising start whose second low falls under the candidate: reverses to falling at highs[0].
    const std::vector<double> h3{10, 10.5}, l3{9, 8};
    // The second low, 8, falls under the rising candidate, so the SAR flips to the first high, 10.
    EXPECT_EQ(TA::psar(h3, l3, 0.02, 0.2)[1], 10.0);
}

// The windowed extremes against the plain per-window definition.
TEST(TATest, WindowExtremesMatchTheDefinition)
{
    // Brute force over every window; n = 1 checks single bars, and 52 checks long windows over 500
    // bars.
    const Bars b = walk(500, 11);
    for (int n : {1, 2, 5, 14, 52}) {
        SCOPED_TRACE(n);
        const TA::Bands3 d = TA::donchian(b.highs, b.lows, n);
        const TA::Stoch s = TA::stochastic(b.highs, b.lows, b.closes, n, 3);
        // Starts at bar n - 1, the first full window.
        for (std::size_t j = std::size_t(n) - 1; j < b.highs.size(); ++j) {
            double hh = b.highs[j + 1 - std::size_t(n)];
            double ll = b.lows[j + 1 - std::size_t(n)];
            for (std::size_t i = j + 1 - std::size_t(n); i <= j; ++i) {
                hh = std::max(hh, b.highs[i]);
                ll = std::min(ll, b.lows[i]);
            }
            ASSERT_EQ(d.upper[j], hh);
            ASSERT_EQ(d.lower[j], ll);
            ASSERT_EQ(d.mid[j], (ll + hh) * 0.5);
            // %K falls back to 50 when the window's range is zero.
            ASSERT_EQ(s.k[j], hh > ll ? (b.closes[j] - ll) / (hh - ll) * 100 : 50.0);
        }
    }
}

// RSI, CCI, Williams %R and the rate of change against their definitions worked
// out bar by bar, to the bit (none where the definition gives NaN): the formulas
// take several bars at a time, which must not change a single operation's order.
// The prices hold NaN, infinities, zeros, a rise without a loss and a flat stretch.
TEST(TATest, OscillatorsMatchTheirDefinitionsBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Bars b = walk(300, 5);
    // The first 30 closes rise by 0.5 each, a stretch with no loss, so RSI's zero-loss branch is
    // hit.
    for (std::size_t i = 0; i < 30; ++i)
        b.closes[i] = 90 + 0.5 * double(i);
    // Plants a NaN close, infinite and NaN highs, a negative-infinite low, signed zeros and a flat
    // 30-bar stretch for the formulas to meet.
    b.closes[40] = nan;
    b.highs[90] = inf;
    b.lows[91] = -inf;
    b.highs[120] = nan;
    b.lows[130] = -0.0;
    b.closes[150] = 0.0;
    b.closes[151] = -0.0;
    for (std::size_t i = 240; i < 270; ++i)
        b.highs[i] = b.lows[i] = b.closes[i] = 101.25;
    // The typical price that CCI averages.
    const auto typical = [&](std::size_t j) { return (b.highs[j] + b.lows[j] + b.closes[j]) / 3; };
    struct Row {
        const char* name;
        std::function<Series(std::int64_t)> formula;
        std::size_t warmUp; // bars before the first value, beyond n - 1
        std::function<double(std::size_t i, std::size_t n)> definition;
    };
    const Row rows[] = {
        {"rsi", [&](std::int64_t n) { return TA::rsi(b.closes, n); }, 1,
         [&](std::size_t i, std::size_t n) {
             const double nd = double(n);
             double gains = 0, losses = 0;
             for (std::size_t j = 1; j <= n; ++j) {
                 const double diff = b.closes[j] - b.closes[j - 1];
                 if (diff >= 0)
                     gains += diff;
                 else
                     losses += -diff;
             }
             double gain = gains / nd, loss = losses / nd;
             for (std::size_t j = n + 1; j <= i; ++j) {
                 const double diff = b.closes[j] - b.closes[j - 1];
                 gain = (gain * (nd - 1) + (diff > 0 ? diff : 0)) / nd;
                 loss = (loss * (nd - 1) + (diff < 0 ? -diff : 0)) / nd;
             }
             // With no average loss the reading is 100; otherwise it is 100 - 100 / (RS + 1).
             return loss == 0 ? 100.0 : 100.0 - 100.0 / (gain / loss + 1);
         }},
        {"cci", [&](std::int64_t n) { return TA::cci(b.highs, b.lows, b.closes, n); }, 0,
         [&](std::size_t i, std::size_t n) {
             double sum = 0;
             for (std::size_t j = i + 1 - n; j <= i; ++j)
                 sum += typical(j);
             const double mean = sum / double(n);
             double deviations = 0;
             for (std::size_t j = i + 1 - n; j <= i; ++j)
                 deviations += std::abs(typical(j) - mean);
             const double deviation = deviations / double(n);
             // A zero mean deviation gives 0 instead of dividing by zero.
             return deviation == 0 ? 0.0 : (typical(i) - mean) / (deviation * 0.015);
         }},
        {"williams", [&](std::int64_t n) { return TA::williams(b.highs, b.lows, b.closes, n); }, 0,
         [&](std::size_t i, std::size_t n) {
             const auto first = b.highs.begin() + std::ptrdiff_t(i + 1 - n);
             const double hh = *std::max_element(first, b.highs.begin() + std::ptrdiff_t(i + 1));
             const double ll = *std::min_element(b.lows.begin() + std::ptrdiff_t(i + 1 - n),
                                                 b.lows.begin() + std::ptrdiff_t(i + 1));
             // A window with no range gives -50.
             return hh > ll ? (hh - b.closes[i]) / (hh - ll) * -100 : -50;
         }},
        {"roc", [&](std::int64_t n) { return TA::roc(b.closes, n); }, 1,
         [&](std::size_t i, std::size_t n) {
             const double old = b.closes[i - n];
             // An old price of zero gives 0 instead of dividing by it.
             return old == 0 ? 0.0 : (b.closes[i] - old) / old * 100;
         }},
    };
    for (const Row& row : rows) {
        // Periods reach the full 300 bars. There RSI and ROC never get a value, and CCI and
        // Williams get one only on the last bar.
        for (std::size_t n : {1, 2, 7, 14, 20, 64, 299, 300}) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(n));
            const Series got = row.formula(std::int64_t(n));
            ASSERT_EQ(got.size(), b.closes.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                // The expected value is none for the first n + warmUp - 1 bars. After that it is
                // the definition's number, which becomes none when it is NaN.
                const TA::Reading want = i + 1 < n + row.warmUp ? TA::Reading() : TA::Reading(row.definition(i, n));
                ASSERT_EQ(want.has_value(), got[i].has_value()) << "bar " << i;
                if (want) {
                    // Compares bit patterns, so a sign of zero or any rounding difference fails.
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(*want), std::bit_cast<std::uint64_t>(*got[i])) << "bar " << i;
                }
            }
        }
    }
}

TEST(TATest, OddPeriodsAndNonFiniteInputs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = walk(60).closes;
    v[10] = nan;
    v[20] = inf;
    v[30] = -inf;
    std::vector<double> highs = walk(60).highs;
    std::vector<double> lows = walk(60).lows;
    highs[5] = nan;
    lows[40] = -inf;
    // The periods cover negative, zero, just below, at and just past the 60 bars, and both int64
    // limits. Only lengths are checked: every call must run and keep 60 bars.
    for (std::int64_t n : {std::int64_t(-5), std::int64_t(0), std::int64_t(1), std::int64_t(3),
                           std::int64_t(59), std::int64_t(60), std::int64_t(61), std::numeric_limits<std::int64_t>::max(),
                           std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(TA::sma(v, n).size(), 60u);
        EXPECT_EQ(TA::ema(v, n).size(), 60u);
        EXPECT_EQ(TA::bollinger(v, n, 2).lower.size(), 60u);
        EXPECT_EQ(TA::rsi(v, n).size(), 60u);
        EXPECT_EQ(TA::macd(v, n, n, n).hist.size(), 60u);
        EXPECT_EQ(TA::stochastic(highs, lows, v, n, n).d.size(), 60u);
        EXPECT_EQ(TA::atr(highs, lows, v, n).size(), 60u);
        EXPECT_EQ(TA::cci(highs, lows, v, n).size(), 60u);
        EXPECT_EQ(TA::roc(v, n).size(), 60u);
        EXPECT_EQ(TA::donchian(highs, lows, n).mid.size(), 60u);
        EXPECT_EQ(TA::envelopes(v, n, 1).upper.size(), 60u);
        EXPECT_EQ(TA::keltner(highs, lows, v, n, n, 2).lower.size(), 60u);
        EXPECT_EQ(TA::supertrend(highs, lows, v, n, 3).up.size(), 60u);
    }
    // NaN and infinite step sizes must still give a full-length series.
    EXPECT_EQ(TA::psar(highs, lows, nan, inf).size(), 60u);
    EXPECT_EQ(TA::ichimoku(highs, lows).spanA.size(), 60u);
    // Unequal lists: output as long as the closes, nothing read past the shortest.
    const std::vector<double> shortLows(lows.begin(), lows.begin() + 20);
    // When the lists are unequal, the closes set the output length.
    EXPECT_EQ(TA::atr(highs, shortLows, v, 5).size(), 60u);
    EXPECT_EQ(TA::stochastic(highs, shortLows, v, 5, 3).k.size(), 60u);
    EXPECT_EQ(TA::psar(highs, shortLows, 0.02, 0.2).size(), 60u);
}

// A series value is 8 bytes with NaN for none: a computed NaN reads as none,
// any other number (infinite, negative zero) as itself.
TEST(TATest, ReadingTakesNaNForNone)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Subtracting infinities yields a NaN computed at run time.
    const double computedNaN = inf - inf;
    struct Case {
        const char* name;
        TA::Reading reading;
        bool has;
        double orSeven;
    };
    // Covers every way to build a Reading: by default, from nullopt, from an optional with or
    // without a value, and from a plain double.
    const Case cases[] = {
        {"default", TA::Reading(), false, 7},
        {"nullopt", std::nullopt, false, 7},
        {"empty optional", std::optional<double>(), false, 7},
        {"optional", std::optional<double>(2.5), true, 2.5},
        {"number", 2.5, true, 2.5},
        {"computed NaN", computedNaN, false, 7},
        {"infinite", -inf, true, -inf},
        {"negative zero", -0.0, true, -0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reading.has_value(), c.has);
        EXPECT_EQ(bool(c.reading), c.has);
        // Compares bits so value_or must keep the sign of negative zero.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(c.reading.value_or(7)), std::bit_cast<std::uint64_t>(c.orSeven));
        EXPECT_EQ(c.reading == TA::Reading(), !c.has);
    }
    // A Reading is the size of one double and stores none as NaN, not with a separate flag.
    static_assert(sizeof(TA::Reading) == 8);
    // Equality is numeric: -0.0 equals 0.0, but zero never equals none.
    EXPECT_EQ(TA::Reading(-0.0), TA::Reading(0.0));
    EXPECT_NE(TA::Reading(0.0), TA::Reading());
    // A formula over a NaN price gives none there, as a painter reads it.
    EXPECT_EQ(TA::sma(std::vector<double>{1, computedNaN, inf}, 0), (Series{1.0, none, inf}));
}

// Bit-for-bit equality: a resumed result must be the full computation's
// number, not one close to it (a none equals a none of the same NaN payload).
bool sameBits(const Series& a, const Series& b)
{
    // Gives both ranges to std::equal so series of different lengths never match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](TA::Reading x, TA::Reading y) {
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    });
}
bool sameBits(const TA::Bands& a, const TA::Bands& b)
{
    return sameBits(a.mid, b.mid) && sameBits(a.upper, b.upper) && sameBits(a.lower, b.lower);
}
bool sameBits(const TA::Bands3& a, const TA::Bands3& b)
{
    return sameBits(a.mid, b.mid) && sameBits(a.upper, b.upper) && sameBits(a.lower, b.lower);
}
bool sameBits(const TA::SuperTrend& a, const TA::SuperTrend& b) { return sameBits(a.line, b.line) && a.up == b.up; }
bool sameBits(const TA::Ichimoku& a, const TA::Ichimoku& b)
{
    return sameBits(a.tenkan, b.tenkan) && sameBits(a.kijun, b.kijun) && sameBits(a.spanA, b.spanA) &&
           sameBits(a.spanB, b.spanB);
}
bool sameBits(const TA::MACD& a, const TA::MACD& b)
{
    return sameBits(a.macd, b.macd) && sameBits(a.signal, b.signal) && sameBits(a.hist, b.hist);
}
bool sameBits(const TA::Stoch& a, const TA::Stoch& b) { return sameBits(a.k, b.k) && sameBits(a.d, b.d); }

// A history edited the way the platform's refreshes edit it: the newest bars
// replaced, bars appended, both, now and then one far back changed or the
// tail cut, with non-finite prices among them.
class EditedHistory {
public:
    // The seed makes each edit sequence reproducible.
    explicit EditedHistory(unsigned seed) : m_random(seed) {}

    TA::Bars bars() const { return {m_highs, m_lows, m_closes}; }
    std::size_t size() const { return m_closes.size(); }

    // One edit; returns the first bar it changed (the size when it only cut).
    std::size_t edit()
    {
        const std::size_t size = m_closes.size();
        // One edit in 20 changes a bar far back, one in 20 cuts the tail, and the rest replace and
        // append at the end.
        const int kind = std::uniform_int_distribution<int>(0, 19)(m_random);
        std::size_t from = size;
        if (kind == 0 && size > 100) {
            // The remainder is at most size - 101, so from lands between 1 and size - 100; with
            // 150 bars, it lands between 1 and 50.
            from = size - 100 - m_random() % (size - 100); // far back: before any saved state
            set(from);
        } else if (kind == 1 && size > 5) {
            // Cuts 1 to 4 bars; the new size is returned as the first changed bar.
            from = size - 1 - m_random() % 4; // cut the tail
            resize(from);
        } else {
            // Replaces up to 2 of the newest bars, then appends up to 3. When both are zero
            // nothing changes and from is the size.
            const std::size_t replaced = std::min<std::size_t>(size, m_random() % 3);
            from = size - replaced;
            for (std::size_t i = from; i < size; ++i)
                set(i);
            const std::size_t added = m_random() % 4;
            for (std::size_t k = 0; k < added; ++k) {
                // Grows first so set can read the previous close of the new last bar.
                resize(m_closes.size() + 1);
                set(m_closes.size() - 1);
            }
        }
        return from;
    }

private:
    void resize(std::size_t size)
    {
        m_highs.resize(size);
        m_lows.resize(size);
        m_closes.resize(size);
    }
    void set(std::size_t i)
    {
        std::uniform_real_distribution<double> move(-1, 1);
        // Starts from the previous close only when it is finite, so a NaN close does not spread
        // into the rest of the walk.
        const double base = i > 0 && std::isfinite(m_closes[i - 1]) ? m_closes[i - 1] : 100.0;
        const double price = base + move(m_random);
        // About one close in 97 is NaN and one high in 89 is infinite.
        m_closes[i] = m_random() % 97 == 0 ? std::numeric_limits<double>::quiet_NaN() : price;
        m_highs[i] = m_random() % 89 == 0 ? std::numeric_limits<double>::infinity() : price + 0.5 + move(m_random) * 0.4;
        m_lows[i] = price - 0.5 - move(m_random) * 0.4;
    }

    std::mt19937 m_random;
    std::vector<double> m_highs, m_lows, m_closes;
};

// Every overlay and oscillator continued after each edit of a history that
// starts empty and grows past its warm-up and the resume lag: after every edit
// the result is the full computation of the edited history, bit for bit.
TEST(TATest, ResumedFormulasEqualAFullComputationExactly)
{
    using Check = std::function<void(unsigned seed)>;
    // Turns a step object into a check over one seed. The check computes once from the empty
    // history, then runs 400 edit rounds.
    auto check = [](auto start) -> Check {
        return [start](unsigned seed) {
            using Step = decltype(start);
            EditedHistory history(seed);
            TA::Resumable<Step> resumed(start);
            resumed.compute(history.bars());
            for (int round = 0; round < 400; ++round) {
                const std::size_t from = history.edit();
                // Recomputes from the first changed bar. A fresh Resumable computed over the whole
                // edited history is the reference each round.
                resumed.recompute(history.bars(), from);
                TA::Resumable<Step> full(start);
                full.compute(history.bars());
                ASSERT_TRUE(sameBits(resumed.result(), full.result()))
                    << "round " << round << ", " << history.size() << " bars, changed from " << from;
            }
        };
    };
    struct Row {
        const char* name;
        Check check;
    };
    // The steps include degenerate periods (0, -1, 1), periods longer than most histories, and a
    // MACD whose fast period is the longer one.
    const Row rows[] = {
        {"sma 1", check(TA::SmaStep(1))},
        {"sma 20", check(TA::SmaStep(20))},
        {"sma 0 (the values)", check(TA::SmaStep(0))},
        {"sma 500", check(TA::SmaStep(500))},
        {"ema 2", check(TA::EmaStep(2))},
        {"ema 50", check(TA::EmaStep(50))},
        {"ema -1", check(TA::EmaStep(-1))},
        {"bollinger 20", check(TA::BollingerStep(20, 2))},
        {"bollinger 1", check(TA::BollingerStep(1, 2.5))},
        {"envelopes 20", check(TA::EnvelopesStep(20, 1.5))},
        {"envelopes 0", check(TA::EnvelopesStep(0, 1.5))},
        {"psar", check(TA::PsarStep(0.02, 0.2))},
        {"donchian 20", check(TA::DonchianStep(20))},
        {"donchian 1", check(TA::DonchianStep(1))},
        {"donchian 300", check(TA::DonchianStep(300))},
        {"keltner 20/10", check(TA::KeltnerStep(20, 10, 2))},
        {"keltner 5/40", check(TA::KeltnerStep(5, 40, 1))},
        {"supertrend 10", check(TA::SuperTrendStep(10, 3))},
        {"supertrend 1", check(TA::SuperTrendStep(1, 0.5))},
        {"ichimoku", check(TA::IchimokuStep())},
        {"rsi 14", check(TA::RsiStep(14))},
        {"rsi 1", check(TA::RsiStep(1))},
        {"rsi 0", check(TA::RsiStep(0))},
        {"macd 12/26/9", check(TA::MacdStep(12, 26, 9))},
        {"macd 26/3/1 (fast the longer)", check(TA::MacdStep(26, 3, 1))},
        {"macd 5/8/0 (no signal)", check(TA::MacdStep(5, 8, 0))},
        {"stochastic 14/3", check(TA::StochStep(14, 3))},
        {"stochastic 1/1", check(TA::StochStep(1, 1))},
        {"stochastic 90/5", check(TA::StochStep(90, 5))},
        {"atr 14", check(TA::AtrSeriesStep(14))},
        {"atr 1", check(TA::AtrSeriesStep(1))},
        {"cci 20", check(TA::CciStep(20))},
        {"cci 1", check(TA::CciStep(1))},
        {"cci 3", check(TA::CciStep(3))},
        {"cci 150", check(TA::CciStep(150))},
        {"cci 0", check(TA::CciStep(0))},
        {"williams 14", check(TA::WilliamsStep(14))},
        {"williams 1", check(TA::WilliamsStep(1))},
        {"williams 0", check(TA::WilliamsStep(0))},
        {"roc 10", check(TA::RocStep(10))},
        {"roc 0", check(TA::RocStep(0))},
        {"roc 1", check(TA::RocStep(1))},
        {"roc -1", check(TA::RocStep(-1))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each step runs under three seeds, and each seed gives a different edit sequence.
        for (unsigned seed : {1u, 2u, 3u})
            row.check(seed);
    }
}

} // namespace
} // namespace velmo::chart
