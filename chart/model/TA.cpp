#include "chart/model/TA.h"

#include <algorithm>
#include <cmath>

namespace velmo::chart::TA {

namespace {

using std::size_t;

// A period usable over `count` bars: from 1 to count. None otherwise.
std::optional<size_t> usable(std::int64_t n, size_t count)
{
    if (n < 1 || static_cast<std::uint64_t>(n) > count)
        return std::nullopt;
    return static_cast<size_t>(n);
}

// The bars of the three series that exist in all of them.
size_t common(Values a, Values b) { return std::min(a.size(), b.size()); }
size_t common(Values a, Values b, Values c) { return std::min({a.size(), b.size(), c.size()}); }

const auto isHigher = [](double a, double b) { return a > b; };
const auto isLower = [](double a, double b) { return a < b; };

// A period as a count of bars; 0 for one under 1, which no formula can use.
std::uint64_t periodBars(std::int64_t period) { return period < 1 ? 0 : static_cast<std::uint64_t>(period); }

// Sized to `size`. A stepper writes every one of its series at every bar it
// takes, none included, so nothing is cleared before it steps.
void fitSeries(Series& series, size_t size) { series.resize(size); }

// Every bar of the history through one stepper.
template <class Step>
typename Step::Result runAll(const Bars& bars, Step step)
{
    typename Step::Result result;
    const size_t size = Step::size(bars);
    Step::fit(result, size);
    for (size_t i = 0; i < size; ++i)
        step.step(bars, i, result);
    return result;
}

// The exponential average of the `count` values get(0), get(1), ...: seeded
// with the plain mean of the first n, then e = e × (1 − α) + value × α with
// α = 2 / (n + 1); put(i, e) from index n − 1 on. Nothing without a usable n.
template <class Get, class Put>
void exponentialAverage(size_t count, std::int64_t period, Get get, Put put)
{
    if (!usable(period, count))
        return;
    EmaStep average(period);
    for (size_t i = 0; i < count; ++i) {
        if (const auto e = average.push(i, get(i)))
            put(i, *e);
    }
}

// The smoothed average true range over the first `count` bars: put(i, atr)
// from index n on, in order. TR[0] (no previous close) enters no average.
template <class Put>
void averageTrueRange(const Bars& bars, size_t count, std::int64_t period, Put put)
{
    if (period < 1 || static_cast<std::uint64_t>(period) >= count)
        return;
    AtrStep average(period);
    for (size_t i = 0; i < count; ++i) {
        if (const auto value = average.push(bars, count, i))
            put(i, *value);
    }
}

} // namespace

Series sma(Values values, std::int64_t period) { return runAll(Bars{{}, {}, values}, SmaStep(period)); }

Series ema(Values values, std::int64_t period) { return runAll(Bars{{}, {}, values}, EmaStep(period)); }

Bands bollinger(Values values, std::int64_t period, double k)
{
    return runAll(Bars{{}, {}, values}, BollingerStep(period, k));
}

Series rsi(Values values, std::int64_t period)
{
    const size_t count = values.size();
    Series out(count);
    if (period < 1 || static_cast<std::uint64_t>(period) >= count)
        return out;
    const auto n = static_cast<size_t>(period);
    const double nd = static_cast<double>(n);
    auto value = [](double gain, double loss) { return loss == 0 ? 100.0 : 100.0 - 100.0 / (gain / loss + 1); };
    double gains = 0;
    double losses = 0;
    for (size_t i = 0; i < n; ++i) {
        const double diff = values[i + 1] - values[i];
        if (diff >= 0)
            gains += diff;
        else
            losses += -diff;
    }
    double avgGain = gains / nd;
    double avgLoss = losses / nd;
    out[n] = value(avgGain, avgLoss);
    for (size_t i = n; i + 1 < count; ++i) {
        const double diff = values[i + 1] - values[i];
        avgGain = (avgGain * (nd - 1) + (diff > 0 ? diff : 0)) / nd;
        avgLoss = (avgLoss * (nd - 1) + (diff < 0 ? -diff : 0)) / nd;
        out[i + 1] = value(avgGain, avgLoss);
    }
    return out;
}

MACD macd(Values values, std::int64_t fast, std::int64_t slow, std::int64_t signal)
{
    const size_t count = values.size();
    MACD result{Series(count), Series(count), Series(count)};
    const auto fastN = usable(fast, count);
    const auto slowN = usable(slow, count);
    if (!fastN || !slowN)
        return result;
    // Both averages run from their own start to the end, so the line runs
    // without a gap from the later start: the present values are that tail.
    const size_t start = std::max(*fastN, *slowN) - 1;
    // The fast average is kept in the line itself until the slow one is taken from it.
    exponentialAverage(
        count, fast, [&](size_t i) { return values[i]; },
        [&](size_t i, double e) {
            if (i >= start)
                result.macd[i] = e;
        });
    exponentialAverage(
        count, slow, [&](size_t i) { return values[i]; },
        [&](size_t i, double e) {
            if (i >= start)
                result.macd[i] = *result.macd[i] - e;
        });
    exponentialAverage(
        count - start, signal, [&](size_t c) { return *result.macd[start + c]; },
        [&](size_t c, double e) {
            result.signal[start + c] = e;
            result.hist[start + c] = *result.macd[start + c] - e;
        });
    return result;
}

Stoch stochastic(Values highs, Values lows, Values closes, std::int64_t kPeriod, std::int64_t dPeriod)
{
    const size_t outCount = closes.size();
    Stoch result{Series(outCount), Series(outCount)};
    const size_t count = common(highs, lows, closes);
    const auto kn = usable(kPeriod, count);
    if (!kn || dPeriod < 1)
        return result;
    WindowExtremeState highWindow(*kn), lowWindow(*kn);
    for (size_t j = 0; j < count; ++j) {
        const double hh = highWindow.push(highs, j, isHigher);
        const double ll = lowWindow.push(lows, j, isLower);
        if (j + 1 >= *kn)
            result.k[j] = hh > ll ? (closes[j] - ll) / (hh - ll) * 100 : 50.0;
    }
    const auto dn = usable(dPeriod, count);
    if (!dn)
        return result;
    for (size_t j = *kn - 1 + *dn - 1; j < count; ++j) {
        double sum = 0;
        for (size_t i = j + 1 - *dn; i <= j; ++i)
            sum += *result.k[i];
        result.d[j] = sum / static_cast<double>(*dn);
    }
    return result;
}

Series atr(Values highs, Values lows, Values closes, std::int64_t period)
{
    Series out(closes.size());
    averageTrueRange(Bars{highs, lows, closes}, common(highs, lows, closes), period,
                     [&](size_t i, double value) { out[i] = value; });
    return out;
}

Series cci(Values highs, Values lows, Values closes, std::int64_t period)
{
    Series out(closes.size());
    const size_t count = common(highs, lows, closes);
    const auto n = usable(period, count);
    if (!n)
        return out;
    const double nd = static_cast<double>(*n);
    std::vector<double> tp(count);
    for (size_t i = 0; i < count; ++i)
        tp[i] = (highs[i] + lows[i] + closes[i]) / 3;
    for (size_t j = *n - 1; j < count; ++j) {
        double sum = 0;
        for (size_t i = j + 1 - *n; i <= j; ++i)
            sum += tp[i];
        const double mean = sum / nd;
        double deviations = 0;
        for (size_t i = j + 1 - *n; i <= j; ++i)
            deviations += std::abs(tp[i] - mean);
        const double deviation = deviations / nd;
        out[j] = deviation == 0 ? 0.0 : (tp[j] - mean) / (deviation * 0.015);
    }
    return out;
}

Series roc(Values values, std::int64_t period)
{
    const size_t count = values.size();
    Series out(count);
    if (period < 0 || static_cast<std::uint64_t>(period) >= count + 1)
        return out;
    const auto n = static_cast<size_t>(period);
    for (size_t i = n; i < count; ++i) {
        const double old = values[i - n];
        out[i] = old == 0 ? 0.0 : (values[i] - old) / old * 100;
    }
    return out;
}

namespace {

// The first decision, from bars 0 and 1; a raised factor there is min(maximum, 2 × step).
SarState firstSar(Values highs, Values lows, double step, double maximum)
{
    if (highs[1] >= highs[0]) {
        const double candidate = lows[0] + step * (highs[0] - lows[0]);
        if (lows[1] < candidate)
            return {false, highs[0], lows[1], step};
        return {true, std::min(lows[0], candidate), std::max(highs[0], highs[1]),
                highs[1] > highs[0] ? std::min(maximum, 2 * step) : step};
    }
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
    const double candidate = s.sar + s.af * (s.ep - s.sar);
    if (s.rising && candidate > lows[i]) {
        s = {false, s.ep, lows[i], step};
    } else if (!s.rising && candidate < highs[i]) {
        s = {true, s.ep, highs[i], step};
    } else if (s.rising) {
        s.sar = std::min({lows[i - 2], lows[i - 1], candidate});
        if (highs[i] > s.ep) {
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
    while (m_size > 0 && !better(values[m_ring[slot(m_size - 1)]], values[j]))
        --m_size;
    if (m_size > 0 && m_ring[m_head] + m_n <= j) {
        m_head = m_head + 1 == m_ring.size() ? 0 : m_head + 1;
        --m_size;
    }
    if (m_size == m_ring.size())
        grow();
    m_ring[slot(m_size)] = j;
    ++m_size;
    return values[m_ring[m_head]];
}

size_t WindowExtremeState::slot(size_t k) const
{
    const size_t at = m_head + k;
    return at >= m_ring.size() ? at - m_ring.size() : at;
}

// Only called when full: the queue never holds more than n indices, so the ring stops at n.
void WindowExtremeState::grow()
{
    const size_t capacity = static_cast<size_t>(std::min<std::uint64_t>(m_n, std::max<size_t>(16, m_ring.size() * 2)));
    std::vector<size_t> ring(capacity);
    for (size_t k = 0; k < m_size; ++k)
        ring[k] = m_ring[slot(k)];
    m_ring = std::move(ring);
    m_head = 0;
}

SmaStep::SmaStep(std::int64_t period) : m_identity(period < 1), m_n(periodBars(period)) {}

void SmaStep::fit(Result& r, size_t size) { fitSeries(r, size); }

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

EmaStep::EmaStep(std::int64_t period)
    : m_n(periodBars(period)), m_alpha(2.0 / (static_cast<double>(m_n) + 1))
{
}

void EmaStep::fit(Result& r, size_t size) { fitSeries(r, size); }

std::optional<double> EmaStep::push(size_t i, double value)
{
    if (m_n == 0)
        return std::nullopt;
    if (i < m_n) {
        m_e += value;
        if (i + 1 < m_n)
            return std::nullopt;
        m_e /= static_cast<double>(m_n);
        return m_e;
    }
    m_e = m_e * (1 - m_alpha) + value * m_alpha;
    return m_e;
}

void EmaStep::step(const Bars& bars, size_t i, Result& out) { out[i] = push(i, bars.closes[i]); }

AtrStep::AtrStep(std::int64_t period) : m_n(periodBars(period)) {}

std::optional<double> AtrStep::push(const Bars& bars, size_t count, size_t i)
{
    if (m_n == 0 || i == 0 || i >= count)
        return std::nullopt;
    const Values highs = bars.highs, lows = bars.lows, closes = bars.closes;
    const double trueRange =
        std::max({highs[i] - lows[i], std::abs(highs[i] - closes[i - 1]), std::abs(lows[i] - closes[i - 1])});
    const double nd = static_cast<double>(m_n);
    if (i < m_n) {
        m_sum += trueRange;
        return std::nullopt;
    }
    if (i == m_n) {
        m_sum += trueRange;
        m_value = m_sum / nd;
        return m_value;
    }
    m_value = (m_value * (nd - 1) + trueRange) / nd;
    return m_value;
}

BollingerStep::BollingerStep(std::int64_t period, double k) : m_mid(period), m_n(periodBars(period)), m_k(k) {}

void BollingerStep::fit(Result& r, size_t size)
{
    fitSeries(r.mid, size);
    fitSeries(r.upper, size);
    fitSeries(r.lower, size);
}

void BollingerStep::step(const Bars& bars, size_t i, Result& out)
{
    const auto mid = m_n == 0 ? std::nullopt : m_mid.push(bars.closes, i);
    if (!mid) {
        out.mid[i] = out.upper[i] = out.lower[i] = std::nullopt;
        return;
    }
    const Values values = bars.closes;
    const double m = *mid;
    double squares = 0;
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
    const auto m = m_mid.push(bars.closes, i);
    if (!m)
        return clearBands3(out, i);
    out.mid[i] = m;
    out.upper[i] = (m_percent / 100 + 1) * *m;
    out.lower[i] = *m * (1 - m_percent / 100);
}

void PsarStep::fit(Result& r, size_t size) { fitSeries(r, size); }

void PsarStep::step(const Bars& bars, size_t i, Result& out)
{
    if (i == 0 || i >= common(bars.highs, bars.lows)) {
        out[i] = std::nullopt;
        return;
    }
    if (i == 1)
        m_state = firstSar(bars.highs, bars.lows, m_step, m_maximum);
    else
        nextSar(m_state, bars.highs, bars.lows, i, m_step, m_maximum);
    out[i] = m_state.sar;
}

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
        m_finalUpper = basicUpper < fu || closes[i - 1] > fu ? basicUpper : fu;
        m_finalLower = basicLower > fl || closes[i - 1] < fl ? basicLower : fl;
    } else {
        m_finalUpper = basicUpper;
        m_finalLower = basicLower;
    }
    m_previous = i;
    const bool up = closes[i] > m_finalUpper || (!(closes[i] < m_finalLower) && m_previousUp);
    out.up[i] = up;
    m_previousUp = up;
    out.line[i] = up ? m_finalLower : m_finalUpper;
}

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
    if (out.tenkan[i] && out.kijun[i])
        out.spanA[i] = (*out.tenkan[i] + *out.kijun[i]) * 0.5;
    else
        out.spanA[i] = std::nullopt;
}

// --- resuming ---

template <class Step>
void Resumable<Step>::recompute(const Bars& bars, size_t from)
{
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
    const size_t keep = std::max(from, size > resumeLag ? size - resumeLag : 0);
    for (size_t i = from; i < size; ++i) {
        if (i == keep) {
            m_saved = state;
            m_savedAt = i;
        }
        state.step(bars, i, m_result);
    }
    if (keep >= size) {
        m_saved = std::move(state);
        m_savedAt = size;
    }
}

template class Resumable<SmaStep>;
template class Resumable<EmaStep>;
template class Resumable<BollingerStep>;
template class Resumable<EnvelopesStep>;
template class Resumable<PsarStep>;
template class Resumable<DonchianStep>;
template class Resumable<KeltnerStep>;
template class Resumable<SuperTrendStep>;
template class Resumable<IchimokuStep>;

} // namespace velmo::chart::TA
