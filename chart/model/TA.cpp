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

// The highest (Better = greater) or lowest of the last n values pushed: a
// monotonic queue of indices in a ring of n slots, so every value enters and
// leaves once and the queue stays small enough for the cache.
template <class Better>
class WindowExtreme {
public:
    WindowExtreme(Values values, size_t n, Better better) : m_values(values), m_ring(n), m_better(better) {}

    // Takes value j (pushed in order 0, 1, 2, ...) and gives the extreme of the window ending at j.
    double push(size_t j)
    {
        const size_t n = m_ring.size();
        while (m_size > 0 && !m_better(m_values[m_ring[slot(m_size - 1)]], m_values[j]))
            --m_size;
        if (m_size > 0 && m_ring[m_head] + n <= j) {
            m_head = m_head + 1 == n ? 0 : m_head + 1;
            --m_size;
        }
        m_ring[slot(m_size)] = j;
        ++m_size;
        return m_values[m_ring[m_head]];
    }

private:
    size_t slot(size_t k) const
    {
        const size_t at = m_head + k;
        return at >= m_ring.size() ? at - m_ring.size() : at;
    }

    Values m_values;
    std::vector<size_t> m_ring;
    Better m_better;
    size_t m_head = 0;
    size_t m_size = 0;
};

auto highest(Values values, size_t n)
{
    return WindowExtreme(values, n, [](double a, double b) { return a > b; });
}

auto lowest(Values values, size_t n)
{
    return WindowExtreme(values, n, [](double a, double b) { return a < b; });
}

// The exponential average of the `count` values get(0), get(1), ...: seeded
// with the plain mean of the first n, then e = e × (1 − α) + value × α with
// α = 2 / (n + 1); put(i, e) from index n − 1 on. Nothing without a usable n.
template <class Get, class Put>
void exponentialAverage(size_t count, std::int64_t period, Get get, Put put)
{
    const auto n = usable(period, count);
    if (!n)
        return;
    double e = 0;
    for (size_t i = 0; i < *n; ++i)
        e += get(i);
    e /= static_cast<double>(*n);
    put(*n - 1, e);
    const double alpha = 2.0 / (static_cast<double>(*n) + 1);
    for (size_t i = *n; i < count; ++i) {
        e = e * (1 - alpha) + get(i) * alpha;
        put(i, e);
    }
}

// The smoothed average true range over the first `count` bars: put(i, atr)
// from index n on, in order. TR[0] (no previous close) enters no average.
template <class Put>
void averageTrueRange(Values highs, Values lows, Values closes, size_t count, std::int64_t period, Put put)
{
    if (period < 1 || static_cast<std::uint64_t>(period) >= count)
        return;
    const auto n = static_cast<size_t>(period);
    const double nd = static_cast<double>(n);
    auto trueRange = [&](size_t i) {
        return std::max({highs[i] - lows[i], std::abs(highs[i] - closes[i - 1]), std::abs(lows[i] - closes[i - 1])});
    };
    double sum = 0;
    for (size_t i = 1; i <= n; ++i)
        sum += trueRange(i);
    double value = sum / nd;
    put(n, value);
    for (size_t i = n + 1; i < count; ++i) {
        value = (value * (nd - 1) + trueRange(i)) / nd;
        put(i, value);
    }
}

// (lowest low + highest high) × 0.5 over n bars, for Ichimoku.
Series donchMid(Values highs, Values lows, std::int64_t period)
{
    Series out(highs.size());
    const size_t count = common(highs, lows);
    const auto n = usable(period, count);
    if (!n)
        return out;
    auto hh = highest(highs, *n);
    auto ll = lowest(lows, *n);
    for (size_t j = 0; j < count; ++j) {
        const double high = hh.push(j);
        const double low = ll.push(j);
        if (j + 1 >= *n)
            out[j] = (low + high) * 0.5;
    }
    return out;
}

} // namespace

Series sma(Values values, std::int64_t period)
{
    const size_t count = values.size();
    if (period < 1)
        return Series(values.begin(), values.end());
    Series out(count);
    const auto n = usable(period, count);
    if (!n)
        return out;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += values[i];
        if (i >= *n)
            sum -= values[i - *n];
        if (i + 1 >= *n)
            out[i] = sum / static_cast<double>(*n);
    }
    return out;
}

Series ema(Values values, std::int64_t period)
{
    Series out(values.size());
    exponentialAverage(
        values.size(), period, [&](size_t i) { return values[i]; }, [&](size_t i, double e) { out[i] = e; });
    return out;
}

Bands bollinger(Values values, std::int64_t period, double k)
{
    const size_t count = values.size();
    Bands bands{Series(count), Series(count), Series(count)};
    const auto n = usable(period, count);
    if (!n)
        return bands;
    bands.mid = sma(values, period);
    for (size_t i = *n - 1; i < count; ++i) {
        const double m = *bands.mid[i];
        double squares = 0;
        for (size_t j = i + 1 - *n; j <= i; ++j)
            squares += (values[j] - m) * (values[j] - m);
        const double d = std::sqrt(squares / static_cast<double>(*n)) * k;
        bands.upper[i] = m + d;
        bands.lower[i] = m - d;
    }
    return bands;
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
                *result.macd[i] -= e;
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
    auto highWindow = highest(highs, *kn);
    auto lowWindow = lowest(lows, *kn);
    for (size_t j = 0; j < count; ++j) {
        const double hh = highWindow.push(j);
        const double ll = lowWindow.push(j);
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
    averageTrueRange(highs, lows, closes, common(highs, lows, closes), period,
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

// The parabolic SAR's state after a bar.
struct SarState {
    bool rising;
    double sar;
    double ep; // extreme point
    double af; // acceleration factor
};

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
    Series out(highs.size());
    const size_t count = common(highs, lows);
    if (count < 2)
        return out;
    SarState state = firstSar(highs, lows, step, maximum);
    out[1] = state.sar;
    for (size_t i = 2; i < count; ++i) {
        nextSar(state, highs, lows, i, step, maximum);
        out[i] = state.sar;
    }
    return out;
}

Bands3 donchian(Values highs, Values lows, std::int64_t period)
{
    const size_t outCount = highs.size();
    Bands3 bands{Series(outCount), Series(outCount), Series(outCount)};
    const size_t count = common(highs, lows);
    const auto n = usable(period, count);
    if (!n)
        return bands;
    auto hh = highest(highs, *n);
    auto ll = lowest(lows, *n);
    for (size_t j = 0; j < count; ++j) {
        const double high = hh.push(j);
        const double low = ll.push(j);
        if (j + 1 < *n)
            continue;
        bands.upper[j] = high;
        bands.lower[j] = low;
        bands.mid[j] = (low + high) * 0.5;
    }
    return bands;
}

Bands3 envelopes(Values values, std::int64_t n, double percent)
{
    const size_t count = values.size();
    Bands3 bands{Series(count), sma(values, n), Series(count)};
    for (size_t i = 0; i < count; ++i) {
        if (const auto& m = bands.mid[i]) {
            bands.upper[i] = (percent / 100 + 1) * *m;
            bands.lower[i] = *m * (1 - percent / 100);
        }
    }
    return bands;
}

Bands3 keltner(Values highs, Values lows, Values closes, std::int64_t n, std::int64_t atrPeriod, double mult)
{
    const size_t count = closes.size();
    Bands3 bands{Series(count), ema(closes, n), Series(count)};
    averageTrueRange(highs, lows, closes, common(highs, lows, closes), atrPeriod, [&](size_t i, double a) {
        if (const auto& mid = bands.mid[i]) {
            bands.upper[i] = *mid + a * mult;
            bands.lower[i] = *mid - a * mult;
        }
    });
    return bands;
}

SuperTrend supertrend(Values highs, Values lows, Values closes, std::int64_t atrPeriod, double mult)
{
    const size_t count = closes.size();
    SuperTrend result{Series(count), std::vector<bool>(count, true)};
    // The final bands of the previous bar with an average true range; 0 before the first.
    double finalUpper = 0;
    double finalLower = 0;
    bool previousUp = true;
    size_t previous = 0;
    // Bars come in order, each with its average true range; a bar without one changes nothing.
    averageTrueRange(highs, lows, closes, common(highs, lows, closes), atrPeriod, [&](size_t i, double a) {
        const double hl2 = (highs[i] + lows[i]) * 0.5;
        const double basicUpper = hl2 + a * mult;
        const double basicLower = hl2 - a * mult;
        // The previous bar's bands count only when it had them (it is the bar just before).
        if (i > 0 && previous + 1 == i && finalUpper != 0) {
            const double fu = finalUpper;
            const double fl = finalLower;
            finalUpper = basicUpper < fu || closes[i - 1] > fu ? basicUpper : fu;
            finalLower = basicLower > fl || closes[i - 1] < fl ? basicLower : fl;
        } else {
            finalUpper = basicUpper;
            finalLower = basicLower;
        }
        previous = i;
        const bool up = closes[i] > finalUpper || (!(closes[i] < finalLower) && previousUp);
        result.up[i] = up;
        previousUp = up;
        result.line[i] = up ? finalLower : finalUpper;
    });
    return result;
}

Ichimoku ichimoku(Values highs, Values lows)
{
    Ichimoku result{donchMid(highs, lows, 9), donchMid(highs, lows, 26), Series(highs.size()),
                    donchMid(highs, lows, 52)};
    for (size_t i = 0; i < highs.size(); ++i) {
        if (result.tenkan[i] && result.kijun[i])
            result.spanA[i] = (*result.tenkan[i] + *result.kijun[i]) * 0.5;
    }
    return result;
}

} // namespace velmo::chart::TA
