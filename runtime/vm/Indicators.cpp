/*
 * Computes named chart indicators over series. indicator_into finds the name in a fixed table and
 * builds a Call that views the inputs (evaluated on demand), the numeric parameters and the
 * chart's bar arrays. The entry then either returns a fresh array, which the output keeps, or
 * writes into storage the output hands out. indicator wraps this with an output that holds a plain
 * vector, and indicator_names lists the table's names in table order. An unknown name yields
 * barCount NaNs, and a parameter that is out of range falls back to that name's default.
 */
#include "runtime/vm/Indicators.h"

#include "runtime/vm/Kernels.h"
#include "runtime/vm/Numbers.h"
#include "runtime/vm/SeriesEval.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

namespace vesk::vm {

namespace {

namespace k = kernels;
using Values = std::vector<double>;
using View = std::span<const double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reading past the end gives NaN, so an array shorter than the bar count acts as if padded: with 3
// values, index 5 reads NaN.
double at(View values, std::size_t i)
{
    return i < values.size() ? values[i] : kNaN;
}

// Everything one name reads: its inputs (evaluated on demand and viewed in
// their caches, not copied), its parameters, the chart's arrays and the bar count.
class Call {
public:
    // Holds spans and references only, so a Call must not outlive the inputs, parameters or host
    // it was built from; bars is bound to host.bars() once here.
    Call(std::span<const Ref<Series>> inputs, std::span<const double> parameters, std::uint8_t output,
         const Host& host, std::size_t barCount)
        : m_inputs(inputs), m_parameters(parameters), m_host(host), output(output), barCount(barCount),
          bars(host.bars())
    {
    }

    // Input i's values; a missing input is barCount NaNs.
    View input(std::size_t i)
    {
        if (i < m_inputs.size() && m_inputs[i]) return cached_values_of(*m_inputs[i], m_host);
        return m_missing.emplace_back(barCount, kNaN);
    }

    // The chart's arrays, bar count long: the chart interface passes equal
    // lengths, anything else is cut or padded with NaN here.
    View high() { return chartArray(bars.high); }
    View low() { return chartArray(bars.low); }
    View close() { return chartArray(bars.close); }
    View volume() { return chartArray(bars.volume); }

    // Whole-number parameter: finite and at least 1, truncated toward zero
    // (saturating); otherwise the default.
    std::uint64_t period(std::size_t i, std::uint64_t fallback) const
    {
        if (i >= m_parameters.size()) return fallback;
        const double v = m_parameters[i];
        if (!std::isfinite(v) || v < 1.0) return fallback;
        // This constant is 2^64; any double at or beyond it saturates to the maximum, because
        // casting it would be undefined. For example 2.9 gives 2, 0.5 or NaN gives the fallback,
        // and 1e30 gives the maximum.
        if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(v);
    }

    // Real parameter: any finite value; otherwise the default.
    double real(std::size_t i, double fallback) const
    {
        if (i >= m_parameters.size() || !std::isfinite(m_parameters[i])) return fallback;
        return m_parameters[i];
    }

    // Signed shift: finite, truncated toward zero (saturating); otherwise 0.
    std::int64_t shift(std::size_t i) const
    {
        if (i >= m_parameters.size() || !std::isfinite(m_parameters[i])) return 0;
        return saturating_int(m_parameters[i]);
    }

private:
    View chartArray(const Values& values)
    {
        // An array of the right length is viewed in place. Otherwise it is copied into a NaN
        // array: with barCount 5, three values become v0 v1 v2 NaN NaN, and seven keep only the
        // first five.
        if (values.size() == barCount) return values;
        Values& copy = m_missing.emplace_back(barCount, kNaN);
        std::copy_n(values.begin(), std::min(values.size(), barCount), copy.begin());
        return copy;
    }

    std::span<const Ref<Series>> m_inputs;
    std::span<const double> m_parameters;
    const Host& m_host;
    std::deque<Values> m_missing;  // stable addresses for NaN stand-ins

public:
    // Selects which result a multi-output name returns; each name decides which numbers it knows,
    // and any other number gets that name's main result.
    const std::uint8_t output;
    const std::size_t barCount;
    const BarData& bars;
};

using Compute = Values (*)(Call&);
// A name whose kernel writes straight into the output's storage.
using Write = void (*)(Call&, IndicatorOutput&);

// --- names over one input series ------------------------------------------------

template <Values (*Kernel)(k::Input, std::uint64_t), std::uint64_t Default>
Values periodic(Call& c)
{
    return Kernel(c.input(0), c.period(0, Default));
}

// A one-input kernel into the storage the output keeps, as long as its input.
template <void (*Kernel)(k::Input, std::uint64_t, std::span<double>), std::uint64_t Default>
void periodicInto(Call& c, IndicatorOutput& out)
{
    const View x = c.input(0);
    // The output's storage is sized to the input, not to barCount, and the kernel fills it
    // directly.
    Kernel(x, c.period(0, Default), out.room(x.size()));
}

// Difference from n bars back, as long as the input; the first n bars stay NaN. With n 2 and x
// [1,4,6] the result is [NaN,NaN,5].
Values momentum(Call& c)
{
    const View x = c.input(0);
    const std::uint64_t n = c.period(0, 10);
    Values out(x.size(), kNaN);
    for (std::size_t i = 0; i < x.size(); ++i)
        if (i >= n) out[i] = x[i] - x[i - static_cast<std::size_t>(n)];
    return out;
}

// Running total that skips non-finite values, so leading NaNs read 0: [NaN,2,NaN,3] gives
// [0,2,2,5].
Values cum(Call& c)
{
    const View x = c.input(0);
    Values out(x.size());
    double total = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isfinite(x[i])) total += x[i];
        out[i] = total;
    }
    return out;
}

// Replaces every non-finite value with parameter 0, or with 0 when that parameter is missing or
// not finite.
Values nz(Call& c)
{
    const View x = c.input(0);
    const double fallback = c.real(0, 0.0);
    Values out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = std::isfinite(x[i]) ? x[i] : fallback;
    return out;
}

// A positive shift moves values later and a negative one earlier, over barCount bars. With x
// [a,b,c,d], shift 2 gives [NaN,NaN,a,b] and shift -1 gives [b,c,d,NaN].
Values offset(Call& c)
{
    const View x = c.input(0);
    const std::int64_t shift = c.shift(0);
    Values out(c.barCount, kNaN);
    // Unsigned arithmetic: a shift near either end of the 64-bit range must not overflow.
    const std::uint64_t magnitude = shift < 0 ? 0 - static_cast<std::uint64_t>(shift) : static_cast<std::uint64_t>(shift);
    for (std::size_t i = 0; i < c.barCount; ++i) {
        if (shift >= 0) {
            if (i >= magnitude) out[i] = at(x, i - static_cast<std::size_t>(magnitude));
        } else if (magnitude < x.size() && i < x.size() - magnitude) {
            out[i] = x[i + static_cast<std::size_t>(magnitude)];
        }
    }
    return out;
}

// How many bars back the window's best value lies: the newest bar holding the
// best wins ties, a NaN is never chosen, a NaN at the current bar gives 0.
// A monotonic queue in which newer equal values evict older ones.
template <typename Better>
Values barsBack(Call& c, Better better)
{
    const View x = c.input(0);
    const std::uint64_t n = c.period(0, 20);
    Values out(c.barCount, kNaN);
    // A window of one bar holds only the current bar, so every answer is 0, NaN bars included.
    if (n == 1) {
        std::fill(out.begin(), out.end(), 0.0);
        return out;
    }
    // Used as a deque through head and tail; each index is pushed at most once, so barCount slots
    // are enough.
    std::vector<std::size_t> queue(c.barCount);
    std::size_t head = 0;
    std::size_t tail = 0;
    for (std::size_t i = 0; i < c.barCount; ++i) {
        const double v = at(x, i);
        if (v == v) {
            while (tail > head && !better(x[queue[tail - 1]], v)) --tail;
            queue[tail++] = i;
        }
        // The first n-1 bars have no full window and stay NaN.
        if (i + 1 < n) continue;
        while (tail > head && queue[head] + n <= i) ++head;
        out[i] = v == v ? static_cast<double>(i - queue[head]) : 0.0;
    }
    return out;
}

Values highestBar(Call& c)
{
    return barsBack(c, [](double kept, double incoming) { return kept > incoming; });
}

Values lowestBar(Call& c)
{
    return barsBack(c, [](double kept, double incoming) { return kept < incoming; });
}

// Bars since the last finite non-zero value; NaN until the first one. [0,1,0,0] gives [NaN,0,1,2].
Values barsSince(Call& c)
{
    const View x = c.input(0);
    Values out(x.size());
    double counter = kNaN;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isfinite(x[i]) && x[i] != 0.0) counter = 0.0;
        else counter += 1.0;  // a NaN counter stays NaN
        out[i] = counter;
    }
    return out;
}

Values changed(Call& c)
{
    const View x = c.input(0);
    Values out(c.barCount, 0.0);
    // NaN never equals anything, so a NaN on either bar counts as a change, even NaN after NaN. An
    // input shorter than barCount reads as NaN past its end, and bar 0 is always 0.
    for (std::size_t i = 1; i < c.barCount; ++i) out[i] = at(x, i) == at(x, i - 1) ? 0.0 : 1.0;
    return out;
}

// 1 once the last n steps all moved the same way between finite values. A run
// length of such steps makes it one pass whatever the period.
template <typename Moves>
Values monotone(Call& c, Moves moves)
{
    const View x = c.input(0);
    const std::uint64_t n = c.period(0, 1);
    Values out(c.barCount, 0.0);
    std::uint64_t run = 0;
    for (std::size_t i = 1; i < c.barCount; ++i) {
        const double a = at(x, i - 1);
        const double b = at(x, i);
        // run counts the consecutive qualifying steps ending at bar i. A flat step or a non-finite
        // value resets it. With n 2 and x [1,2,3,3] the result is [0,0,1,0].
        run = std::isfinite(a) && std::isfinite(b) && moves(a, b) ? run + 1 : 0;
        if (i >= n && run >= n) out[i] = 1.0;
    }
    return out;
}

Values rising(Call& c)
{
    return monotone(c, [](double previous, double current) { return current > previous; });
}

Values falling(Call& c)
{
    return monotone(c, [](double previous, double current) { return current < previous; });
}

Values linreg(Call& c)
{
    k::LinearRegressionResult r = k::linear_regression(c.input(0), c.period(0, 20));
    // Output 1 is the slope; anything else is the regression value.
    return c.output == 1 ? std::move(r.slope) : std::move(r.value);
}

// The MACD line, as long as the bar count.
Values macdLine(Call& c)
{
    Values line = k::macd_line(c.input(0), c.period(0, 12), c.period(1, 26));
    // The line is brought to barCount, cut or padded with NaN, so the signal and histogram below
    // can index it up to barCount.
    line.resize(c.barCount, kNaN);
    return line;
}

// Each output computes only what it is made of: the line alone; the signal, the line's
// ema, into the output's storage; the histogram, the line less the signal, in place over
// the signal.
void macdInto(Call& c, std::uint8_t output, IndicatorOutput& out)
{
    Values line = macdLine(c);
    if (output != 1 && output != 2) {
        out.keep(std::move(line));
        return;
    }
    // The signal's period is parameter 2 (default 9); for the histogram the same storage first
    // holds the signal, then is overwritten.
    const std::span<double> values = out.room(c.barCount);
    k::ema_into(line, c.period(2, 9), values);
    if (output == 2)
        for (std::size_t i = 0; i < c.barCount; ++i) values[i] = line[i] - values[i];
}

void macd(Call& c, IndicatorOutput& out)
{
    macdInto(c, c.output, out);
}

void osma(Call& c, IndicatorOutput& out)
{
    // Always the histogram, whatever output was asked for.
    macdInto(c, 2, out);
}

void bands(Call& c, IndicatorOutput& out)
{
    const View x = c.input(0);
    const std::uint64_t n = c.period(0, 20);
    // Any output other than 0 (upper) or 2 (lower) is the middle sma alone, and the stdev is
    // skipped.
    if (c.output != 0 && c.output != 2) {
        k::sma_into(x, n, out.room(x.size()));
        return;
    }
    const Values mid = k::sma(x, n);
    const double factor = c.real(1, 2.0);
    const Values sd = k::stdev(x, n);
    const std::span<double> values = out.room(c.barCount);
    for (std::size_t i = 0; i < c.barCount; ++i)
        values[i] = c.output == 0 ? factor * at(sd, i) + at(mid, i) : at(mid, i) - factor * at(sd, i);
}

void envelopes(Call& c, IndicatorOutput& out)
{
    const View x = c.input(0);
    const std::span<double> values = out.room(x.size());
    k::sma_into(x, c.period(0, 20), values);
    // Parameter 1 is a percentage, default 0.1. A sma of 1.2000 gives 1.2012 for the upper band
    // and 1.1988 for output 1, the lower.
    const double d = c.real(1, 0.1) / 100.0;
    const double factor = c.output == 1 ? 1.0 - d : d + 1.0;
    for (double& v : values) v = factor * v;
}

// --- names over two input series -----------------------------------------------

template <bool Over>
Values crosses(Call& c)
{
    const View a = c.input(0);
    const View b = c.input(1);
    Values out(c.barCount, 0.0);
    for (std::size_t i = 1; i < c.barCount; ++i) {
        const double d0 = at(a, i - 1) - at(b, i - 1);
        const double d1 = at(a, i) - at(b, i);
        if (!std::isfinite(d0) || !std::isfinite(d1)) continue;
        // A touch counts as the start of a cross: with a [1,2] and b [2,1], d0 is -1 and d1 is 1,
        // so bar 1 is flagged over. A non-finite difference on either bar flags nothing.
        if (Over ? d0 <= 0.0 && d1 > 0.0 : d0 >= 0.0 && d1 < 0.0) out[i] = 1.0;
    }
    return out;
}

Values correlation(Call& c)
{
    const View x = c.input(0);
    const View y = c.input(1);
    return k::correlation(x, y, c.period(0, 20));
}

// --- names over the chart's arrays -------------------------------------------------

Values atr(Call& c)
{
    // These names read the chart's arrays, each brought to barCount, rather than the inputs.
    return k::atr(c.high(), c.low(), c.close(), c.period(0, 14));
}

Values trueRange(Call& c)
{
    return k::true_range(c.high(), c.low(), c.close());
}

Values cci(Call& c)
{
    return k::cci(c.high(), c.low(), c.close(), c.period(0, 20));
}

Values williamsR(Call& c)
{
    return k::williams_r(c.high(), c.low(), c.close(), c.period(0, 14));
}

Values mfi(Call& c)
{
    return k::money_flow_index(c.high(), c.low(), c.close(), c.volume(), c.period(0, 14));
}

Values obv(Call& c)
{
    return k::on_balance_volume(c.close(), c.volume());
}

Values ad(Call& c)
{
    return k::accumulation_distribution(c.high(), c.low(), c.close(), c.volume());
}

Values volumes(Call& c)
{
    const View volume = c.volume();
    // A copy of the chart's volume, padded or cut to barCount.
    return Values(volume.begin(), volume.end());
}

Values sar(Call& c)
{
    // Parameters 0 and 1 are passed as reals, with defaults 0.02 and 0.2.
    return k::parabolic_sar(c.high(), c.low(), c.real(0, 0.02), c.real(1, 0.2));
}

Values stoch(Call& c)
{
    k::StochasticResult r =
        k::stochastic(c.high(), c.low(), c.close(), c.period(0, 14), c.period(2, 3), c.period(1, 3));
    return c.output == 1 ? std::move(r.d) : std::move(r.k);
}

Values adx(Call& c)
{
    // Output 1 is plusDi, 2 is minusDi, and anything else is adx; adxWilder maps to this same
    // function.
    k::DirectionalResult r = k::directional(c.high(), c.low(), c.close(), c.period(0, 14));
    if (c.output == 1) return std::move(r.plusDi);
    if (c.output == 2) return std::move(r.minusDi);
    return std::move(r.adx);
}

Values median(Call& c)
{
    const View high = c.high();
    const View low = c.low();
    Values m(c.barCount);
    // Both arrays are barCount long by chartArray, so indexing to barCount stays in range.
    for (std::size_t i = 0; i < c.barCount; ++i) m[i] = (high[i] + low[i]) * 0.5;
    return m;
}

Values aoOf(Call& c)
{
    const Values m = median(c);
    // Fixed periods 5 and 34; the parameters are not read.
    Values fast = k::sma(m, 5);
    const Values slow = k::sma(m, 34);
    for (std::size_t i = 0; i < fast.size(); ++i) fast[i] -= slow[i];
    return fast;
}

Values ao(Call& c)
{
    return aoOf(c);
}

Values ac(Call& c)
{
    Values a = aoOf(c);
    // ac is ao less its own 5-bar sma.
    const Values smooth = k::sma(a, 5);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] -= smooth[i];
    return a;
}

template <bool Bulls>
Values power(Call& c)
{
    // The ema of close uses parameter 0, default 13; bulls subtract it from high and bears from
    // low.
    Values e = k::ema(c.close(), c.period(0, 13));
    const View side = Bulls ? c.high() : c.low();
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = side[i] - e[i];
    return e;
}

Values alligator(Call& c)
{
    // Output 1 uses parameter 1 (default 8) and output 2 parameter 2 (default 5); anything else
    // uses parameter 0 (default 13), each an smma of the median.
    if (c.output == 1) return k::smma(median(c), c.period(1, 8));
    if (c.output == 2) return k::smma(median(c), c.period(2, 5));
    return k::smma(median(c), c.period(0, 13));
}

// A name computes a new array, or writes into its output's storage.
struct Named {
    std::string_view name;
    Compute compute = nullptr;
    // Each table entry sets exactly one of compute and write; indicator_into tries write first.
    Write write = nullptr;
};

// Looked up linearly by exact name; the numbers in template arguments are the default periods, so
// avg defaults to 20 while sma and ma default to 14.
constexpr Named kIndicators[] = {
    {"sma", nullptr, periodicInto<k::sma_into, 14>},
    {"ma", nullptr, periodicInto<k::sma_into, 14>},
    {"avg", nullptr, periodicInto<k::sma_into, 20>},
    {"ema", nullptr, periodicInto<k::ema_into, 14>},
    {"smma", periodic<k::smma, 14>},
    {"lwma", periodic<k::lwma, 14>},
    {"dema", periodic<k::dema, 14>},
    {"tema", periodic<k::tema, 14>},
    {"rsi", periodic<k::rsi, 14>},
    {"stddev", periodic<k::stdev, 20>},
    {"highest", nullptr, periodicInto<k::highest_into, 20>},
    {"lowest", nullptr, periodicInto<k::lowest_into, 20>},
    {"sum", periodic<k::rolling_sum, 20>},
    {"roc", periodic<k::rate_of_change, 10>},
    {"momentum", momentum},
    {"cum", cum},
    {"nz", nz},
    {"offset", offset},
    {"highestBar", highestBar},
    {"lowestBar", lowestBar},
    {"barsSince", barsSince},
    {"changed", changed},
    {"rising", rising},
    {"falling", falling},
    {"linreg", linreg},
    {"macd", nullptr, macd},
    {"osma", nullptr, osma},
    {"bands", nullptr, bands},
    {"envelopes", nullptr, envelopes},
    {"crossesOver", crosses<true>},
    {"crossesUnder", crosses<false>},
    {"correlation", correlation},
    {"atr", atr},
    {"trueRange", trueRange},
    {"cci", cci},
    {"williamsR", williamsR},
    {"mfi", mfi},
    {"obv", obv},
    {"ad", ad},
    {"volumes", volumes},
    {"sar", sar},
    {"stoch", stoch},
    {"adx", adx},
    {"adxWilder", adx},
    {"ao", ao},
    {"ac", ac},
    {"bullsPower", power<true>},
    {"bearsPower", power<false>},
    {"alligator", alligator},
};
// Adding or removing an entry breaks compilation until this count is changed too.
static_assert(std::size(kIndicators) == 49);

// Built at compile time from the table, so the names stay in table order and match it.
constexpr auto kNames = [] {
    std::array<std::string_view, std::size(kIndicators)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kIndicators[i].name;
    return names;
}();

} // namespace

void indicator_into(std::string_view name, std::span<const Ref<Series>> inputs, std::span<const double> parameters,
                    std::uint8_t output, const Host& host, std::size_t barCount, IndicatorOutput& out)
{
    for (const Named& named : kIndicators) {
        if (named.name != name) continue;
        Call call(inputs, parameters, output, host, barCount);
        if (named.write) named.write(call, out);
        else out.keep(named.compute(call));
        return;
    }
    // Unknown name: the output keeps barCount NaNs.
    out.keep(std::vector<double>(barCount, kNaN));
}

std::vector<double> indicator(std::string_view name, std::span<const Ref<Series>> inputs,
                              std::span<const double> parameters, std::uint8_t output, const Host& host,
                              std::size_t barCount)
{
    class Array final : public IndicatorOutput {
    public:
        std::span<double> room(std::size_t length) override
        {
            // Resizes its own vector and hands it out, so a write kernel fills the vector that is
            // returned; keep replaces it instead.
            values.resize(length);
            return values;
        }
        void keep(std::vector<double> computed) override { values = std::move(computed); }
        std::vector<double> values;
    };
    Array out;
    indicator_into(name, inputs, parameters, output, host, barCount, out);
    return std::move(out.values);
}

std::span<const std::string_view> indicator_names()
{
    // A view of a static array, valid for the whole program.
    return kNames;
}

} // namespace vesk::vm
