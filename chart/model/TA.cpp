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

} // namespace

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

// --- the lower panes' steps ---

RsiStep::RsiStep(std::int64_t period) : m_n(periodBars(period)) {}

void RsiStep::step(const Bars& bars, size_t i, Result& out)
{
    out[i] = std::nullopt;
    if (m_n == 0 || i == 0)
        return;
    const double nd = static_cast<double>(m_n);
    const auto value = [](double gain, double loss) { return loss == 0 ? 100.0 : 100.0 - 100.0 / (gain / loss + 1); };
    const double diff = bars.closes[i] - bars.closes[i - 1];
    if (i <= m_n) {
        // The first n changes are summed, then averaged once.
        if (diff >= 0)
            m_gains += diff;
        else
            m_losses += -diff;
        if (i < m_n)
            return;
        m_avgGain = m_gains / nd;
        m_avgLoss = m_losses / nd;
    } else {
        m_avgGain = (m_avgGain * (nd - 1) + (diff > 0 ? diff : 0)) / nd;
        m_avgLoss = (m_avgLoss * (nd - 1) + (diff < 0 ? -diff : 0)) / nd;
    }
    out[i] = value(m_avgGain, m_avgLoss);
}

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

void MacdStep::step(const Bars& bars, size_t i, Result& out)
{
    out.macd[i] = out.signal[i] = out.hist[i] = std::nullopt;
    if (!m_usable)
        return;
    // Both averages run from their own start, so the line runs without a gap from the later one's.
    const auto fast = m_fast.push(i, bars.closes[i]);
    const auto slow = m_slow.push(i, bars.closes[i]);
    if (i < m_start)
        return;
    const double line = *fast - *slow;
    out.macd[i] = line;
    if (const auto signal = m_signal.push(i - m_start, line)) {
        out.signal[i] = *signal;
        out.hist[i] = line - *signal;
    }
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

void StochStep::step(const Bars& bars, size_t i, Result& out)
{
    out.k[i] = out.d[i] = std::nullopt;
    if (m_k == 0 || m_d == 0 || i >= common(bars.highs, bars.lows, bars.closes))
        return;
    const double hh = m_high.push(bars.highs, i, isHigher);
    const double ll = m_low.push(bars.lows, i, isLower);
    if (i + 1 < m_k)
        return;
    out.k[i] = hh > ll ? (bars.closes[i] - ll) / (hh - ll) * 100 : 50.0;
    if (i + 2 < m_k + m_d)
        return;
    double sum = 0;
    for (size_t j = i + 1 - m_d; j <= i; ++j)
        sum += *out.k[j];
    out.d[i] = sum / static_cast<double>(m_d);
}

void AtrSeriesStep::step(const Bars& bars, size_t i, Result& out)
{
    out[i] = m_atr.push(bars, common(bars.highs, bars.lows, bars.closes), i);
}

void CciStep::step(const Bars& bars, size_t i, Result& out)
{
    out[i] = std::nullopt;
    const size_t count = common(bars.highs, bars.lows, bars.closes);
    const auto n = usable(m_period, count);
    if (!n || i >= count || i + 1 < *n)
        return;
    const double nd = static_cast<double>(*n);
    const auto typical = [&](size_t j) { return (bars.highs[j] + bars.lows[j] + bars.closes[j]) / 3; };
    double sum = 0;
    for (size_t j = i + 1 - *n; j <= i; ++j)
        sum += typical(j);
    const double mean = sum / nd;
    double deviations = 0;
    for (size_t j = i + 1 - *n; j <= i; ++j)
        deviations += std::abs(typical(j) - mean);
    const double deviation = deviations / nd;
    out[i] = deviation == 0 ? 0.0 : (typical(i) - mean) / (deviation * 0.015);
}

size_t WilliamsStep::size(const Bars& bars) { return common(bars.highs, bars.lows, bars.closes); }

void WilliamsStep::step(const Bars& bars, size_t i, Result& out)
{
    out[i] = std::nullopt;
    if (m_period < 1 || i + 1 < static_cast<std::uint64_t>(m_period))
        return;
    const auto first = static_cast<std::ptrdiff_t>(i + 1 - static_cast<size_t>(m_period));
    const auto end = static_cast<std::ptrdiff_t>(i + 1);
    const double hh = *std::max_element(bars.highs.begin() + first, bars.highs.begin() + end);
    const double ll = *std::min_element(bars.lows.begin() + first, bars.lows.begin() + end);
    out[i] = hh > ll ? (hh - bars.closes[i]) / (hh - ll) * -100 : -50;
}

void RocStep::step(const Bars& bars, size_t i, Result& out)
{
    out[i] = std::nullopt;
    if (m_period < 0 || i < static_cast<std::uint64_t>(m_period))
        return;
    const double old = bars.closes[i - static_cast<size_t>(m_period)];
    out[i] = old == 0 ? 0.0 : (bars.closes[i] - old) / old * 100;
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
    m_stepped = from < size ? size - from : 0;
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
template class Resumable<RsiStep>;
template class Resumable<MacdStep>;
template class Resumable<StochStep>;
template class Resumable<AtrSeriesStep>;
template class Resumable<CciStep>;
template class Resumable<WilliamsStep>;
template class Resumable<RocStep>;

} // namespace velmo::chart::TA
