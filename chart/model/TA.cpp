/*
 * Implements the indicator formulas as steppers that take bars one at a time or in runs. Each
 * whole-history function runs one stepper over every bar through runAll. A stepper's fit sizes its
 * result, and step or steps then writes every series at every bar it takes, so nothing is cleared
 * first. Resumable runs a stepper over a history and copies its state resumeLag bars before the
 * end, so a later recompute for changes at or after that bar steps only from there. Several
 * lower-pane steppers pair two bars in 16-byte vectors whose lanes repeat the scalar arithmetic.
 */
#include "chart/model/TA.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace velmo::chart::TA {

namespace {

using std::size_t;

// A period usable over `count` bars: from 1 to count. None otherwise.
std::optional<size_t> usable(std::int64_t n, size_t count)
{
    // Compared as unsigned after the sign test, so a period of 5 over 3 bars gives none while 3
    // over 3 gives 3.
    if (n < 1 || static_cast<std::uint64_t>(n) > count)
        return std::nullopt;
    return static_cast<size_t>(n);
}

// The bars of the three series that exist in all of them.
size_t common(Values a, Values b) { return std::min(a.size(), b.size()); }
size_t common(Values a, Values b, Values c) { return std::min({a.size(), b.size(), c.size()}); }

// Strict: in WindowExtremeState::push an older value that only equals the new one is dropped, so
// the queue keeps the newest of equal values.
const auto isHigher = [](double a, double b) { return a > b; };
const auto isLower = [](double a, double b) { return a < b; };

// A period as a count of bars; 0 for one under 1, which no formula can use.
std::uint64_t periodBars(std::int64_t period) { return period < 1 ? 0 : static_cast<std::uint64_t>(period); }

// Sized to `size`. A stepper writes every one of its series at every bar it
// takes, none included, so nothing is cleared before it steps.
void fitSeries(Series& series, size_t size) { series.resize(size); }

// Bars from..to-1 through a stepper: in one call when it takes runs of bars.
template <class Step>
void advance(Step& step, const Bars& bars, size_t from, size_t to, typename Step::Result& out)
{
    // Steppers with a steps method take the whole range in one call and keep their state in
    // locals; the others go bar by bar through step.
    if constexpr (requires { step.steps(bars, from, to, out); }) {
        step.steps(bars, from, to, out);
    } else {
        for (size_t i = from; i < to; ++i)
            step.step(bars, i, out);
    }
}

// Every bar of the history through one stepper.
template <class Step>
typename Step::Result runAll(const Bars& bars, Step step)
{
    typename Step::Result result;
    // The size comes from the step type, as some steppers count highs and others closes.
    const size_t size = Step::size(bars);
    Step::fit(result, size);
    advance(step, bars, 0, size, result);
    return result;
}

// Callers pass from <= to, both within the series.
void fillNone(Series& series, size_t from, size_t to)
{
    std::fill(series.begin() + static_cast<std::ptrdiff_t>(from), series.begin() + static_cast<std::ptrdiff_t>(to),
              Reading());
}

} // namespace

// Single-list formulas put the values in the closes slot with empty highs and lows, since their
// steppers read only closes.
Series sma(Values values, std::int64_t period) { return runAll(Bars{{}, {}, values}, SmaStep(period)); }

Series ema(Values values, std::int64_t period) { return runAll(Bars{{}, {}, values}, EmaStep(period)); }

Bands bollinger(Values values, std::int64_t period, double k)
{
    return runAll(Bars{{}, {}, values}, BollingerStep(period, k));
}

Series rsi(Values values, std::int64_t period) { return runAll(Bars{{}, {}, values}, RsiStep(period)); }

MACD macd(Values values, std::int64_t fast, std::int64_t slow, std::int64_t signal)
{
    return runAll(Bars{{}, {}, values}, MacdStep(fast, slow, signal));
}

Stoch stochastic(Values highs, Values lows, Values closes, std::int64_t kPeriod, std::int64_t dPeriod)
{
    return runAll(Bars{highs, lows, closes}, StochStep(kPeriod, dPeriod));
}

Series atr(Values highs, Values lows, Values closes, std::int64_t period)
{
    return runAll(Bars{highs, lows, closes}, AtrSeriesStep(period));
}

Series cci(Values highs, Values lows, Values closes, std::int64_t period)
{
    return runAll(Bars{highs, lows, closes}, CciStep(period));
}

Series roc(Values values, std::int64_t period) { return runAll(Bars{{}, {}, values}, RocStep(period)); }

Series williams(Values highs, Values lows, Values closes, std::int64_t period)
{
    return runAll(Bars{highs, lows, closes}, WilliamsStep(period));
}

namespace {

// The first decision, from bars 0 and 1; a raised factor there is min(maximum, 2 × step).
SarState firstSar(Values highs, Values lows, double step, double maximum)
{
    // When bar 1's high is at or above bar 0's, the candidate SAR moves from bar 0's low one step
    // toward its high, and a bar 1 low under it reverses to falling at once. Example: step 0.02
    // with bar 0 high 10 and low 8 gives a candidate of 8.04.
    if (highs[1] >= highs[0]) {
        const double candidate = lows[0] + step * (highs[0] - lows[0]);
        if (lows[1] < candidate)
            return {false, highs[0], lows[1], step};
        // Rising: the SAR is at most bar 0's low, and the extreme point is the higher of the two
        // highs. A new high on bar 1 already raises the factor once.
        return {true, std::min(lows[0], candidate), std::max(highs[0], highs[1]),
                highs[1] > highs[0] ? std::min(maximum, 2 * step) : step};
    }
    // Falling mirrors the rising case, moving from bar 0's high down toward its low.
    const double candidate = highs[0] + step * (lows[0] - highs[0]);
    if (highs[1] > candidate)
        return {true, lows[0], highs[1], step};
    return {false, std::max(highs[0], candidate), std::min(lows[0], lows[1]),
            lows[1] < lows[0] ? std::min(maximum, 2 * step) : step};
}

// One later bar i >= 2. The reversal test sees the candidate before the two
// previous bars bound it.
void nextSar(SarState& s, Values highs, Values lows, size_t i, double step, double maximum)
{
    // The candidate moves the SAR toward the extreme point by the factor; example: sar 10, ep 12
    // and af 0.04 give 10.08.
    const double candidate = s.sar + s.af * (s.ep - s.sar);
    // A candidate crossing bar i's low reverses the trend: the old extreme point becomes the SAR,
    // bar i's low becomes the new extreme, and the factor restarts at step.
    if (s.rising && candidate > lows[i]) {
        s = {false, s.ep, lows[i], step};
    } else if (!s.rising && candidate < highs[i]) {
        s = {true, s.ep, highs[i], step};
    } else if (s.rising) {
        // Not reversed: a rising SAR may not rise above either of the two previous lows.
        s.sar = std::min({lows[i - 2], lows[i - 1], candidate});
        if (highs[i] > s.ep) {
            // The factor rises only on a new extreme, capped at maximum.
            s.af = std::min(maximum, s.af + step);
            s.ep = highs[i];
        }
    } else {
        s.sar = std::max({highs[i - 2], highs[i - 1], candidate});
        if (lows[i] < s.ep) {
            s.af = std::min(maximum, s.af + step);
            s.ep = lows[i];
        }
    }
}

} // namespace

Series psar(Values highs, Values lows, double step, double maximum)
{
    return runAll(Bars{highs, lows, {}}, PsarStep(step, maximum));
}

Bands3 donchian(Values highs, Values lows, std::int64_t period)
{
    return runAll(Bars{highs, lows, {}}, DonchianStep(period));
}

Bands3 envelopes(Values values, std::int64_t n, double percent)
{
    return runAll(Bars{{}, {}, values}, EnvelopesStep(n, percent));
}

Bands3 keltner(Values highs, Values lows, Values closes, std::int64_t n, std::int64_t atrPeriod, double mult)
{
    return runAll(Bars{highs, lows, closes}, KeltnerStep(n, atrPeriod, mult));
}

SuperTrend supertrend(Values highs, Values lows, Values closes, std::int64_t atrPeriod, double mult)
{
    return runAll(Bars{highs, lows, closes}, SuperTrendStep(atrPeriod, mult));
}

Ichimoku ichimoku(Values highs, Values lows) { return runAll(Bars{highs, lows, {}}, IchimokuStep()); }

// --- the steppers ---

template <class Better>
double WindowExtremeState::push(Values values, size_t j, Better better)
{
    // Pops from the back every index whose value the new one matches or beats. Values from head to
    // back therefore run strictly best to worst, and the head is the window's extreme.
    while (m_size > 0 && !better(values[m_ring[slot(m_size - 1)]], values[j]))
        --m_size;
    // At most one index leaves the front per push, as the window moves one bar: an index at j − n
    // or older is outside the window j − n + 1..j.
    if (m_size > 0 && m_ring[m_head] + m_n <= j) {
        m_head = m_head + 1 == m_ring.size() ? 0 : m_head + 1;
        --m_size;
    }
    // A full ring is grown before writing, since slot(m_size) would otherwise wrap onto the head.
    if (m_size == m_ring.size())
        grow();
    m_ring[slot(m_size)] = j;
    ++m_size;
    return values[m_ring[m_head]];
}

// Only called when full: the queue never holds more than n indices, so the ring stops at n.
void WindowExtremeState::grow()
{
    // Capacity doubles from 16, capped at n; example: n 50 grows 16, 32, 50, while n 9 gets 9 at
    // once.
    const size_t capacity = static_cast<size_t>(std::min<std::uint64_t>(m_n, std::max<size_t>(16, m_ring.size() * 2)));
    std::vector<size_t> ring(capacity);
    // Unrolls the ring so the oldest index lands at slot 0, matching the head reset below.
    for (size_t k = 0; k < m_size; ++k)
        ring[k] = m_ring[slot(k)];
    m_ring = std::move(ring);
    m_head = 0;
}

SmaStep::SmaStep(std::int64_t period) : m_identity(period < 1), m_n(periodBars(period)) {}

// Keeps a running sum of the last n values: adds value i, and from i = n on removes value i − n.
// Example: n 3 at i 3 holds values 1..3. Gives none for the first n − 1 values, so values must be
// pushed in order.
std::optional<double> SmaStep::push(Values values, size_t i)
{
    if (m_identity)
        return values[i];
    m_sum += values[i];
    if (i >= m_n)
        m_sum -= values[i - m_n];
    if (i + 1 >= m_n)
        return m_sum / static_cast<double>(m_n);
    return std::nullopt;
}

void SmaStep::step(const Bars& bars, size_t i, Result& out) { out[i] = push(bars.closes, i); }

// Alpha is 2 / (n + 1), so n 9 gives 0.2; with n 0, push returns none before alpha is read.
EmaStep::EmaStep(std::int64_t period)
    : m_n(periodBars(period)), m_alpha(2.0 / (static_cast<double>(m_n) + 1))
{
}

void EmaStep::step(const Bars& bars, size_t i, Result& out) { out[i] = push(i, bars.closes[i]); }

AtrStep::AtrStep(std::int64_t period) : m_n(periodBars(period)) {}

BollingerStep::BollingerStep(std::int64_t period, double k) : m_mid(period), m_n(periodBars(period)), m_k(k) {}

void BollingerStep::fit(Result& r, size_t size)
{
    fitSeries(r.mid, size);
    fitSeries(r.upper, size);
    fitSeries(r.lower, size);
}

void BollingerStep::step(const Bars& bars, size_t i, Result& out)
{
    // The mid is not pushed when m_n is 0, because SmaStep would pass the close through while the
    // deviation needs a window.
    const auto mid = m_n == 0 ? std::nullopt : m_mid.push(bars.closes, i);
    if (!mid) {
        out.mid[i] = out.upper[i] = out.lower[i] = std::nullopt;
        return;
    }
    const Values values = bars.closes;
    const double m = *mid;
    double squares = 0;
    // The deviation is summed over the window i − n + 1..i around the mean, per window and divided
    // by n. Example: closes 1, 2, 3 with k 2 give mid 2, squares 2 and d = sqrt(2/3) × 2 ≈ 1.633.
    for (size_t j = i + 1 - m_n; j <= i; ++j)
        squares += (values[j] - m) * (values[j] - m);
    const double d = std::sqrt(squares / static_cast<double>(m_n)) * m_k;
    out.mid[i] = m;
    out.upper[i] = m + d;
    out.lower[i] = m - d;
}

namespace {

void fitBands3(Bands3& r, size_t size)
{
    fitSeries(r.upper, size);
    fitSeries(r.mid, size);
    fitSeries(r.lower, size);
}

void clearBands3(Bands3& r, size_t i) { r.upper[i] = r.mid[i] = r.lower[i] = std::nullopt; }

} // namespace

EnvelopesStep::EnvelopesStep(std::int64_t period, double percent) : m_mid(period), m_percent(percent) {}

void EnvelopesStep::fit(Result& r, size_t size) { fitBands3(r, size); }

void EnvelopesStep::step(const Bars& bars, size_t i, Result& out)
{
    // Unlike Bollinger, a period under 1 passes the close through as the mid, so bands are drawn
    // around the close itself.
    const auto m = m_mid.push(bars.closes, i);
    if (!m)
        return clearBands3(out, i);
    out.mid[i] = m;
    // Example: percent 2.5 and mid 100 give upper 102.5 and lower 97.5.
    out.upper[i] = (m_percent / 100 + 1) * *m;
    out.lower[i] = *m * (1 - m_percent / 100);
}

void PsarStep::step(const Bars& bars, size_t i, Result& out)
{
    // Bar 0 has no SAR, and bars past the shorter of highs and lows get none; size() counts highs,
    // so lows may be shorter.
    if (i == 0 || i >= common(bars.highs, bars.lows)) {
        out[i] = std::nullopt;
        return;
    }
    // Bar 1 starts the state from bars 0 and 1, and later bars advance it, so bars must come in
    // order.
    if (i == 1)
        m_state = firstSar(bars.highs, bars.lows, m_step, m_maximum);
    else
        nextSar(m_state, bars.highs, bars.lows, i, m_step, m_maximum);
    out[i] = m_state.sar;
}

// Each window gets at least 1 even for a period under 1, though push returns none before using
// them when m_n is 0.
DonchianStep::DonchianStep(std::int64_t period)
    : m_n(periodBars(period)), m_high(std::max<std::uint64_t>(m_n, 1)), m_low(std::max<std::uint64_t>(m_n, 1))
{
}

void DonchianStep::fit(Result& r, size_t size) { fitBands3(r, size); }

std::optional<std::pair<double, double>> DonchianStep::push(const Bars& bars, size_t i)
{
    if (m_n == 0 || i >= common(bars.highs, bars.lows))
        return std::nullopt;
    const double high = m_high.push(bars.highs, i, isHigher);
    const double low = m_low.push(bars.lows, i, isLower);
    // Both windows are pushed during the warm-up too, so they are full when the first value
    // appears at bar n − 1.
    if (i + 1 < m_n)
        return std::nullopt;
    return std::pair{high, low};
}

void DonchianStep::step(const Bars& bars, size_t i, Result& out)
{
    if (const auto extremes = push(bars, i)) {
        const auto [high, low] = *extremes;
        out.upper[i] = high;
        out.lower[i] = low;
        out.mid[i] = (low + high) * 0.5;
    } else {
        clearBands3(out, i);
    }
}

std::optional<double> DonchianStep::midPush(const Bars& bars, size_t i)
{
    if (const auto extremes = push(bars, i))
        return (extremes->second + extremes->first) * 0.5;
    return std::nullopt;
}

KeltnerStep::KeltnerStep(std::int64_t period, std::int64_t atrPeriod, double mult)
    : m_mid(period), m_atr(atrPeriod), m_mult(mult)
{
}

void KeltnerStep::fit(Result& r, size_t size) { fitBands3(r, size); }

void KeltnerStep::step(const Bars& bars, size_t i, Result& out)
{
    // The mid is the EMA of closes and the ATR covers the bars all three lists have; the bands
    // need both.
    out.mid[i] = m_mid.push(i, bars.closes[i]);
    const auto a = m_atr.push(bars, common(bars.highs, bars.lows, bars.closes), i);
    if (a && out.mid[i]) {
        out.upper[i] = *out.mid[i] + *a * m_mult;
        out.lower[i] = *out.mid[i] - *a * m_mult;
    } else {
        out.upper[i] = out.lower[i] = std::nullopt;
    }
}

SuperTrendStep::SuperTrendStep(std::int64_t atrPeriod, double mult) : m_atr(atrPeriod), m_mult(mult) {}

void SuperTrendStep::fit(Result& r, size_t size)
{
    fitSeries(r.line, size);
    // The up flags default to true, matching what step writes on bars without an ATR.
    r.up.resize(size, true);
}

// Bars come in order; a bar without an average true range changes nothing.
void SuperTrendStep::step(const Bars& bars, size_t i, Result& out)
{
    const auto a = m_atr.push(bars, common(bars.highs, bars.lows, bars.closes), i);
    if (!a) {
        out.line[i] = std::nullopt;
        out.up[i] = true;
        return;
    }
    const Values closes = bars.closes;
    const double hl2 = (bars.highs[i] + bars.lows[i]) * 0.5;
    const double basicUpper = hl2 + *a * m_mult;
    const double basicLower = hl2 - *a * m_mult;
    // The previous bar's bands count only when it had them (it is the bar just before).
    if (i > 0 && m_previous + 1 == i && m_finalUpper != 0) {
        const double fu = m_finalUpper;
        const double fl = m_finalLower;
        // The final upper only moves down unless the previous close broke above it; the final
        // lower only moves up unless the previous close broke below it.
        m_finalUpper = basicUpper < fu || closes[i - 1] > fu ? basicUpper : fu;
        m_finalLower = basicLower > fl || closes[i - 1] < fl ? basicLower : fl;
    } else {
        m_finalUpper = basicUpper;
        m_finalLower = basicLower;
    }
    m_previous = i;
    // The trend turns up when the close clears the final upper and down when it falls under the
    // final lower; otherwise it keeps the previous bar's direction.
    const bool up = closes[i] > m_finalUpper || (!(closes[i] < m_finalLower) && m_previousUp);
    out.up[i] = up;
    m_previousUp = up;
    // The line follows the lower band in an up trend and the upper band in a down trend.
    out.line[i] = up ? m_finalLower : m_finalUpper;
}

// Fixed periods of 9, 26 and 52; no setting reaches them.
IchimokuStep::IchimokuStep() : m_tenkan(9), m_kijun(26), m_spanB(52) {}

void IchimokuStep::fit(Result& r, size_t size)
{
    fitSeries(r.tenkan, size);
    fitSeries(r.kijun, size);
    fitSeries(r.spanA, size);
    fitSeries(r.spanB, size);
}

void IchimokuStep::step(const Bars& bars, size_t i, Result& out)
{
    out.tenkan[i] = m_tenkan.midPush(bars, i);
    out.kijun[i] = m_kijun.midPush(bars, i);
    out.spanB[i] = m_spanB.midPush(bars, i);
    // Span A is the mean of tenkan and kijun, none until both exist, that is from bar 25 on.
    if (out.tenkan[i] && out.kijun[i])
        out.spanA[i] = (*out.tenkan[i] + *out.kijun[i]) * 0.5;
    else
        out.spanA[i] = std::nullopt;
}

// --- the lower panes' steps ---

namespace {

// Bars from..to-1 before bar `first` hold none; returns the first of them that may hold a value.
size_t noneBefore(Series& out, size_t from, size_t to, std::uint64_t first)
{
    // Example: from 0, to 10 and first 3 fill bars 0..2 and return 3; a first at or past `to`
    // fills the whole range and returns `to`.
    const size_t begin = first < to ? std::max<size_t>(from, static_cast<size_t>(first)) : to;
    fillNone(out, from, begin);
    return begin;
}

// Two neighbouring bars' numbers side by side. Each lane takes exactly the scalar
// IEEE operation, so the bits are those of the bar-by-bar arithmetic.
using TwoBars = double __attribute__((vector_size(16)));
using TwoBarsBits = std::uint64_t __attribute__((vector_size(16)));

template <class T>
T loadBars(const double* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double magnitude(double v) { return std::abs(v); }
TwoBars magnitude(TwoBars v)
{
    // Every bit but the sign: clearing the top bit gives each lane's magnitude, as std::abs does
    // for a double.
    const TwoBarsBits noSign = ~TwoBarsBits{} >> 1;
    return std::bit_cast<TwoBars>(std::bit_cast<TwoBarsBits>(v) & noSign);
}

double lane(double v, size_t) { return v; }
double lane(TwoBars v, size_t l) { return v[l]; }

// Bars whose window holds a NaN or opposite infinities give a NaN; written as none,
// whichever NaN the additions carried, so a bar gets the same bits in either form below.
Reading cciValue(double typical, double mean, double deviation)
{
    // A zero mean deviation gives 0 instead of dividing by zero; 0.015 is the CCI formula's
    // constant.
    const double value = deviation == 0 ? 0.0 : (typical - mean) / (deviation * 0.015);
    return std::isnan(value) ? Reading() : Reading(value);
}

// CCI of the bars whose windows of typical prices start at window, window + 1, ...:
// `groups` of T (a double: one bar; TwoBars: two neighbouring bars) side by side. Each
// window is summed oldest to newest as the formula has it; a sum is a chain of
// dependent additions, so several bars' chains run at once.
template <class T, size_t groups>
void cciBars(const double* window, size_t period, Reading* out)
{
    constexpr size_t width = sizeof(T) / sizeof(double);
    const double nd = static_cast<double>(period);
    // Lane l of group g sums the window starting at window + width × g + l, so the lanes cover
    // consecutive bars.
    T sums[groups] = {};
    for (size_t k = 0; k < period; ++k) {
        for (size_t g = 0; g < groups; ++g)
            sums[g] += loadBars<T>(window + k + width * g);
    }
    T means[groups];
    for (size_t g = 0; g < groups; ++g)
        means[g] = sums[g] / nd;
    T deviations[groups] = {};
    // The mean deviation needs the finished mean, so each window is read a second time.
    for (size_t k = 0; k < period; ++k) {
        for (size_t g = 0; g < groups; ++g)
            deviations[g] += magnitude(loadBars<T>(window + k + width * g) - means[g]);
    }
    for (size_t g = 0; g < groups; ++g) {
        const T deviation = deviations[g] / nd;
        // The typical price of the window's newest bar, which is the bar being written.
        const T typical = loadBars<T>(window + period - 1 + width * g);
        for (size_t l = 0; l < width; ++l)
            out[width * g + l] = cciValue(lane(typical, l), lane(means[g], l), lane(deviation, l));
    }
}

} // namespace

RsiStep::RsiStep(std::int64_t period) : m_n(periodBars(period)) {}

void RsiStep::steps(const Bars& bars, size_t from, size_t to, Result& out)
{
    if (m_n == 0)
        return fillNone(out, from, to);
    const Values closes = bars.closes;
    const double nd = static_cast<double>(m_n);
    const auto value = [](double gain, double loss) { return loss == 0 ? 100.0 : 100.0 - 100.0 / (gain / loss + 1); };
    // Bar 0 has no change, so it gets none; bars from 1 on each take one change.
    size_t i = noneBefore(out, from, to, 1);
    // The first n changes are summed, then averaged once.
    for (; i < to && i <= m_n; ++i) {
        const double diff = closes[i] - closes[i - 1];
        if (diff >= 0)
            m_gains += diff;
        else
            m_losses += -diff;
        out[i] = std::nullopt;
        if (i == m_n) {
            m_avgGain = m_gains / nd;
            m_avgLoss = m_losses / nd;
            // Example: n 2 with changes +2 and −1 gives averages 1 and 0.5, so RSI = 100 − 100 / 3
            // ≈ 66.67.
            out[i] = value(m_avgGain, m_avgLoss);
        }
    }
    // The average gain and loss side by side, and two bars' indices in one division:
    // half the divisions, each lane with the arithmetic above.
    TwoBars averages{m_avgGain, m_avgLoss};
    const auto smooth = [&](double diff) {
        const TwoBars moves{diff, -diff}; // diff > 0 ? diff : 0, and diff < 0 ? -diff : 0
        // Wilder smoothing in both lanes: lane 0 takes the gain and lane 1 the loss, each as (avg
        // × (n − 1) + move) / n.
        averages = (averages * (nd - 1) + (moves > 0.0 ? moves : TwoBars{})) / nd;
        return averages;
    };
    // Each smooth is still applied in bar order; only the two RSI divisions run together.
    for (; i + 2 <= to; i += 2) {
        const TwoBars one = smooth(closes[i] - closes[i - 1]);
        const TwoBars two = smooth(closes[i + 1] - closes[i]);
        const TwoBars loss{one[1], two[1]};
        const TwoBars index = 100.0 - 100.0 / (TwoBars{one[0], two[0]} / loss + 1);
        for (size_t l = 0; l < 2; ++l)
            out[i + l] = loss[l] == 0 ? 100.0 : index[l];
    }
    // An odd leftover bar is smoothed and valued alone.
    if (i < to) {
        smooth(closes[i] - closes[i - 1]);
        out[i] = value(averages[0], averages[1]);
    }
    // Stored back so a later run of steps resumes from these averages.
    m_avgGain = averages[0];
    m_avgLoss = averages[1];
}

// m_start is the first bar where both averages have a value: fast 12 and slow 26 give 25.
MacdStep::MacdStep(std::int64_t fast, std::int64_t slow, std::int64_t signal)
    : m_fast(fast), m_slow(slow), m_signal(signal), m_usable(fast >= 1 && slow >= 1),
      m_start(m_usable ? static_cast<size_t>(std::max(fast, slow)) - 1 : 0)
{
}

void MacdStep::fit(Result& r, size_t size)
{
    fitSeries(r.macd, size);
    fitSeries(r.signal, size);
    fitSeries(r.hist, size);
}

void MacdStep::steps(const Bars& bars, size_t from, size_t to, Result& out)
{
    // Signal and histogram start as none over the run and are filled only where the signal average
    // has a value.
    fillNone(out.signal, from, to);
    fillNone(out.hist, from, to);
    if (!m_usable)
        return fillNone(out.macd, from, to);
    // Both averages run from their own start, so the line runs without a gap from the later one's.
    EmaStep fast = m_fast, slow = m_slow, signal = m_signal;
    for (size_t i = from; i < to; ++i) {
        const auto f = fast.push(i, bars.closes[i]);
        const auto s = slow.push(i, bars.closes[i]);
        if (i < m_start) {
            out.macd[i] = std::nullopt;
            continue;
        }
        const double line = *f - *s;
        out.macd[i] = line;
        // The signal average is indexed from the line's first bar, so its own warm-up counts from
        // m_start: a signal of 9 first gives a value at m_start + 8.
        if (const auto average = signal.push(i - m_start, line)) {
            out.signal[i] = *average;
            out.hist[i] = line - *average;
        }
    }
    m_fast = fast;
    m_slow = slow;
    m_signal = signal;
}

StochStep::StochStep(std::int64_t kPeriod, std::int64_t dPeriod)
    : m_k(periodBars(kPeriod)), m_d(periodBars(dPeriod)), m_high(std::max<std::uint64_t>(m_k, 1)),
      m_low(std::max<std::uint64_t>(m_k, 1))
{
}

void StochStep::fit(Result& r, size_t size)
{
    fitSeries(r.k, size);
    fitSeries(r.d, size);
}

void StochStep::steps(const Bars& bars, size_t from, size_t to, Result& out)
{
    // A period under 1 makes count 0, so end equals from and the fills below write none over the
    // whole run.
    const size_t count = m_k == 0 || m_d == 0 ? 0 : common(bars.highs, bars.lows, bars.closes);
    const size_t end = std::max(from, std::min(to, count));
    const double dn = static_cast<double>(m_d);
    for (size_t i = from; i < end; ++i) {
        const double hh = m_high.push(bars.highs, i, isHigher);
        const double ll = m_low.push(bars.lows, i, isLower);
        out.k[i] = out.d[i] = std::nullopt;
        if (i + 1 < m_k)
            continue;
        // A flat window gives 50; example: high 12, low 8 and close 11 give 75.
        out.k[i] = hh > ll ? (bars.closes[i] - ll) / (hh - ll) * 100 : 50.0;
        // %D averages d values of %K, the first of which is at bar k − 1, so %D starts at bar k +
        // d − 2.
        if (i + 2 < m_k + m_d)
            continue;
        double sum = 0;
        // %K is read back from out, so the earlier bars of this window must already be written, by
        // this run or a previous one.
        for (size_t j = i + 1 - m_d; j <= i; ++j)
            sum += *out.k[j];
        out.d[i] = sum / dn;
    }
    fillNone(out.k, end, to);
    fillNone(out.d, end, to);
}

void AtrSeriesStep::steps(const Bars& bars, size_t from, size_t to, Result& out)
{
    const size_t count = common(bars.highs, bars.lows, bars.closes);
    AtrStep atr = m_atr;
    for (size_t i = from; i < to; ++i)
        out[i] = atr.push(bars, count, i);
    m_atr = atr;
}

void CciStep::steps(const Bars& bars, size_t from, size_t to, Result& out)
{
    const size_t count = common(bars.highs, bars.lows, bars.closes);
    const auto n = usable(m_period, count);
    const size_t end = std::max(from, std::min(to, count));
    // A period not usable over the bars fills the whole run with none; otherwise bars before n − 1
    // get none.
    const size_t begin = n ? noneBefore(out, from, end, *n - 1) : noneBefore(out, from, end, end);
    fillNone(out, end, to);
    if (begin == end)
        return;
    const size_t period = *n;
    // The typical price of every bar the windows read, worked out once each.
    const size_t origin = begin + 1 - period;
    std::vector<double> typical(end - origin);
    for (size_t j = origin; j < end; ++j)
        typical[j - origin] = (bars.highs[j] + bars.lows[j] + bars.closes[j]) / 3;
    const auto window = [&](size_t i) { return typical.data() + (i + 1 - period - origin); };
    constexpr size_t pairs = 4;
    size_t i = begin;
    // Eight bars per call, as four TwoBars groups, while eight remain; the rest go one at a time
    // with the same per-lane arithmetic.
    for (; i + 2 * pairs <= end; i += 2 * pairs)
        cciBars<TwoBars, pairs>(window(i), period, &out[i]);
    for (; i < end; ++i)
        cciBars<double, 1>(window(i), period, &out[i]);
}

size_t WilliamsStep::size(const Bars& bars) { return common(bars.highs, bars.lows, bars.closes); }

void WilliamsStep::steps(const Bars& bars, size_t from, size_t to, Result& out)
{
    const std::uint64_t p = periodBars(m_period);
    // A period under 1 fills the run with none; otherwise bars before p − 1 get none.
    for (size_t i = p == 0 ? noneBefore(out, from, to, to) : noneBefore(out, from, to, p - 1); i < to; ++i) {
        // The first value of the window is kept unless a later one is strictly beyond
        // it, as std::max_element and std::min_element pick (a NaN first stays).
        const size_t first = i + 1 - p;
        double hh = bars.highs[first], ll = bars.lows[first];
        for (size_t j = first + 1; j <= i; ++j) {
            hh = bars.highs[j] > hh ? bars.highs[j] : hh;
            ll = bars.lows[j] < ll ? bars.lows[j] : ll;
        }
        // Example: high 12, low 8 and close 11 give −25.
        out[i] = hh > ll ? (hh - bars.closes[i]) / (hh - ll) * -100 : -50;
    }
}

void RocStep::steps(const Bars& bars, size_t from, size_t to, Result& out)
{
    // A negative period writes none over the run.
    if (m_period < 0)
        return fillNone(out, from, to);
    const auto n = static_cast<std::uint64_t>(m_period);
    const double* closes = bars.closes.data();
    // Bars before n have no close n bars back, so they get none.
    size_t i = noneBefore(out, from, to, n);
    // Two bars to a division: the divider, not the arithmetic around it, sets the pace.
    for (; i + 2 <= to; i += 2) {
        const TwoBars old = loadBars<TwoBars>(closes + (i - n));
        const TwoBars change = (loadBars<TwoBars>(closes + i) - old) / old * 100;
        for (size_t l = 0; l < 2; ++l)
            out[i + l] = old[l] == 0 ? 0.0 : change[l];
    }
    if (i < to) {
        const double old = closes[i - n];
        out[i] = old == 0 ? 0.0 : (closes[i] - old) / old * 100;
    }
}

// --- resuming ---

template <class Step>
void Resumable<Step>::recompute(const Bars& bars, size_t from)
{
    // The saved state lies before m_savedAt: a change there or later can step on from it, and an
    // earlier change must start over from m_start.
    if (from >= m_savedAt)
        run(bars, m_saved, m_savedAt);
    else
        compute(bars);
}

template <class Step>
void Resumable<Step>::run(const Bars& bars, Step state, size_t from)
{
    const size_t size = Step::size(bars);
    Step::fit(m_result, size);
    // stepped counts the bars from `from` to the end, across the save point too.
    m_stepped = from < size ? size - from : 0;
    // The save point sits resumeLag bars before the end but never before from; with 1000 bars and
    // from 0 it is 936.
    const size_t keep = std::max(from, size > resumeLag ? size - resumeLag : 0);
    if (keep >= size) { // nothing to step: from is at or past the end
        m_saved = std::move(state);
        m_savedAt = size;
        return;
    }
    // Steps up to the save point, copies the state there, then steps on to the end with the same
    // state, so the copy is exactly the state before bar keep.
    advance(state, bars, from, keep, m_result);
    m_saved = state;
    m_savedAt = keep;
    advance(state, bars, keep, size, m_result);
}

// Explicit instantiations matching the header's extern declarations, so run and recompute are
// compiled only here.
template class Resumable<SmaStep>;
template class Resumable<EmaStep>;
template class Resumable<BollingerStep>;
template class Resumable<EnvelopesStep>;
template class Resumable<PsarStep>;
template class Resumable<DonchianStep>;
template class Resumable<KeltnerStep>;
template class Resumable<SuperTrendStep>;
template class Resumable<IchimokuStep>;
template class Resumable<RsiStep>;
template class Resumable<MacdStep>;
template class Resumable<StochStep>;
template class Resumable<AtrSeriesStep>;
template class Resumable<CciStep>;
template class Resumable<WilliamsStep>;
template class Resumable<RocStep>;

} // namespace velmo::chart::TA
