#pragma once
// The built-in indicator formulas: pure functions from price lists to series
// aligned index for index with the input, none during the warm-up. Windowed
// extremes come from a monotonic deque (exact, linear); sums keep the
// formulas' own arithmetic, running only where a running sum is the formula
// (the simple average), per window elsewhere, so results match the
// definitions to the last bit.
//
// Any period is safe: one that gives no result yields every index none.
// Non-finite inputs never crash and give output of the right length; a NaN
// result reads as none, and callers treat an infinite one as no value too.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace velmo::chart::TA {

// One bar's value of a series, or none, read like std::optional<double>.
// None is NaN: a long history keeps twenty series of these with the nine
// overlays on, and an optional's flag would double each to 16 bytes. Every
// reader already took a non-finite value for none, so folding a computed
// NaN into none changes nothing drawn.
class Reading {
public:
    constexpr Reading() = default;
    constexpr Reading(std::nullopt_t) {}
    constexpr Reading(double value) : m_value(value) {}
    constexpr Reading(std::optional<double> value) : m_value(value ? *value : kNone) {}

    bool has_value() const { return !std::isnan(m_value); }
    explicit operator bool() const { return has_value(); }
    // NaN when none.
    double operator*() const { return m_value; }
    double value_or(double fallback) const { return has_value() ? m_value : fallback; }

    friend bool operator==(Reading a, Reading b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }

private:
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    double m_value = kNone;
};
static_assert(sizeof(Reading) == sizeof(double));

using Series = std::vector<Reading>;
using Values = std::span<const double>;

struct Bands {
    Series mid, upper, lower;
};
struct Bands3 {
    Series upper, mid, lower;
};
struct MACD {
    Series macd, signal, hist;
};
struct Stoch {
    Series k, d;
};
struct SuperTrend {
    Series line;
    std::vector<bool> up;
};
struct Ichimoku {
    Series tenkan, kijun, spanA, spanB;
};

Series sma(Values values, std::int64_t n);
Series ema(Values values, std::int64_t n);
Bands bollinger(Values values, std::int64_t n, double k);
Series rsi(Values values, std::int64_t n);
MACD macd(Values values, std::int64_t fast, std::int64_t slow, std::int64_t signal);
Stoch stochastic(Values highs, Values lows, Values closes, std::int64_t kn, std::int64_t dn);
Series atr(Values highs, Values lows, Values closes, std::int64_t n);
Series cci(Values highs, Values lows, Values closes, std::int64_t n);
Series roc(Values values, std::int64_t n);
Series psar(Values highs, Values lows, double step, double maximum);
Bands3 donchian(Values highs, Values lows, std::int64_t n);
Bands3 envelopes(Values values, std::int64_t n, double percent);
Bands3 keltner(Values highs, Values lows, Values closes, std::int64_t n, std::int64_t atrPeriod, double mult);
SuperTrend supertrend(Values highs, Values lows, Values closes, std::int64_t atrPeriod, double mult);
Ichimoku ichimoku(Values highs, Values lows);
// Williams %R over windows of `period` bars: −50 for a flat window; over the bars
// all three lists have.
Series williams(Values highs, Values lows, Values closes, std::int64_t period);

// The overlay formulas above as steps: a stepper holds what the formula knows
// after the bars before some index, and step(bars, i, result) takes bar i and
// writes every series of the result at i (none included) with the same
// arithmetic in the same order as the whole-list function. So a history whose newest bars changed or grew is
// continued from a state saved a little before them (Resumable), to the same
// bits as a full computation.
struct Bars {
    Values highs, lows, closes; // a single-list formula reads the closes
};

// Windowed extreme over the last n values pushed; its ring grows with the
// values seen, never past n, so a period longer than the history costs nothing.
class WindowExtremeState {
public:
    WindowExtremeState() = default;
    explicit WindowExtremeState(std::uint64_t n) : m_n(n) {}
    // Takes value j of `values` (pushed in order 0, 1, 2, ...) and gives the extreme of the window ending at j.
    template <class Better>
    double push(Values values, std::size_t j, Better better);

private:
    // The ring's place of the k-th index from the oldest; inline, as push takes it for every value.
    std::size_t slot(std::size_t k) const
    {
        const std::size_t at = m_head + k;
        return at >= m_ring.size() ? at - m_ring.size() : at;
    }
    void grow();

    std::uint64_t m_n = 1;
    std::vector<std::size_t> m_ring;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

// What most steps share: one series for a result, as long as the closes. A
// step that reads other prices gives its own size().
struct SeriesStep {
    using Result = Series;
    static std::size_t size(const Bars& bars) { return bars.closes.size(); }
    static void fit(Result& r, std::size_t size) { r.resize(size); }
};

class SmaStep : public SeriesStep {
public:
    explicit SmaStep(std::int64_t period);
    void step(const Bars& bars, std::size_t i, Result& out);
    // The same on one value, for formulas built on the average.
    std::optional<double> push(Values values, std::size_t i);

private:
    bool m_identity; // a period under 1 gives the values themselves
    std::uint64_t m_n;
    double m_sum = 0;
};

class EmaStep : public SeriesStep {
public:
    explicit EmaStep(std::int64_t period);
    void step(const Bars& bars, std::size_t i, Result& out);
    // Value i of the values pushed in order 0, 1, 2, ...; inline, so that a loop
    // over bars keeps the average in a register.
    std::optional<double> push(std::size_t i, double value)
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

private:
    std::uint64_t m_n; // 0: no usable period
    double m_alpha;
    double m_e = 0;
};

class AtrStep {
public:
    explicit AtrStep(std::int64_t period);
    // Bar i of the first `count` bars; the average from bar n on. Inline, as EmaStep::push.
    std::optional<double> push(const Bars& bars, std::size_t count, std::size_t i)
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

private:
    std::uint64_t m_n; // 0: no usable period
    double m_sum = 0;
    double m_value = 0;
};

class BollingerStep {
public:
    using Result = Bands;
    BollingerStep(std::int64_t period, double k);
    static std::size_t size(const Bars& bars) { return bars.closes.size(); }
    static void fit(Result& r, std::size_t size);
    void step(const Bars& bars, std::size_t i, Result& out);

private:
    SmaStep m_mid;
    std::uint64_t m_n; // 0: no usable period
    double m_k;
};

class EnvelopesStep {
public:
    using Result = Bands3;
    EnvelopesStep(std::int64_t period, double percent);
    static std::size_t size(const Bars& bars) { return bars.closes.size(); }
    static void fit(Result& r, std::size_t size);
    void step(const Bars& bars, std::size_t i, Result& out);

private:
    SmaStep m_mid;
    double m_percent;
};

// The parabolic SAR after a bar.
struct SarState {
    bool rising = false;
    double sar = 0;
    double ep = 0; // extreme point
    double af = 0; // acceleration factor
};

class PsarStep : public SeriesStep {
public:
    PsarStep(double step, double maximum) : m_step(step), m_maximum(maximum) {}
    static std::size_t size(const Bars& bars) { return bars.highs.size(); }
    void step(const Bars& bars, std::size_t i, Result& out);

private:
    double m_step, m_maximum;
    SarState m_state;
};

class DonchianStep {
public:
    using Result = Bands3;
    explicit DonchianStep(std::int64_t period);
    static std::size_t size(const Bars& bars) { return bars.highs.size(); }
    static void fit(Result& r, std::size_t size);
    void step(const Bars& bars, std::size_t i, Result& out);
    // The window's (lowest low + highest high) × 0.5 from bar n − 1 on.
    std::optional<double> midPush(const Bars& bars, std::size_t i);

private:
    std::optional<std::pair<double, double>> push(const Bars& bars, std::size_t i);

    std::uint64_t m_n; // 0: no usable period
    WindowExtremeState m_high, m_low;
};

class KeltnerStep {
public:
    using Result = Bands3;
    KeltnerStep(std::int64_t period, std::int64_t atrPeriod, double mult);
    static std::size_t size(const Bars& bars) { return bars.closes.size(); }
    static void fit(Result& r, std::size_t size);
    void step(const Bars& bars, std::size_t i, Result& out);

private:
    EmaStep m_mid;
    AtrStep m_atr;
    double m_mult;
};

class SuperTrendStep {
public:
    using Result = SuperTrend;
    SuperTrendStep(std::int64_t atrPeriod, double mult);
    static std::size_t size(const Bars& bars) { return bars.closes.size(); }
    static void fit(Result& r, std::size_t size);
    void step(const Bars& bars, std::size_t i, Result& out);

private:
    AtrStep m_atr;
    double m_mult;
    // The final bands of the previous bar with an average true range; 0 before the first.
    double m_finalUpper = 0;
    double m_finalLower = 0;
    bool m_previousUp = true;
    std::size_t m_previous = 0;
};

class IchimokuStep {
public:
    using Result = Ichimoku;
    IchimokuStep();
    static std::size_t size(const Bars& bars) { return bars.highs.size(); }
    static void fit(Result& r, std::size_t size);
    void step(const Bars& bars, std::size_t i, Result& out);

private:
    DonchianStep m_tenkan, m_kijun, m_spanB;
};

// The lower panes' oscillators as steps, as the overlays above, except that each
// takes a run of bars in one loop: steps(bars, from, to, result) takes bars from
// to to − 1, its state held in locals for the run rather than stored and read
// back at every bar, so a whole history costs what the plain loop over it costs.
// The windowed ones (Stochastic, CCI, Williams %R, ROC) read only their window,
// so their state is the windows' extremes at most; RSI, MACD and ATR carry their
// averages.
class RsiStep : public SeriesStep {
public:
    explicit RsiStep(std::int64_t period);
    void steps(const Bars& bars, std::size_t from, std::size_t to, Result& out);

private:
    std::uint64_t m_n; // 0: no usable period
    double m_gains = 0, m_losses = 0; // summed over the first n changes
    double m_avgGain = 0, m_avgLoss = 0;
};

class MacdStep {
public:
    using Result = MACD;
    MacdStep(std::int64_t fast, std::int64_t slow, std::int64_t signal);
    static std::size_t size(const Bars& bars) { return bars.closes.size(); }
    static void fit(Result& r, std::size_t size);
    void steps(const Bars& bars, std::size_t from, std::size_t to, Result& out);

private:
    EmaStep m_fast, m_slow, m_signal;
    bool m_usable;
    std::size_t m_start; // the line's first bar, where both averages have begun
};

class StochStep {
public:
    using Result = Stoch;
    StochStep(std::int64_t kPeriod, std::int64_t dPeriod);
    static std::size_t size(const Bars& bars) { return bars.closes.size(); }
    static void fit(Result& r, std::size_t size);
    // %D averages the %K already written to `out` before each bar.
    void steps(const Bars& bars, std::size_t from, std::size_t to, Result& out);

private:
    std::uint64_t m_k, m_d; // 0: no usable period
    WindowExtremeState m_high, m_low;
};

class AtrSeriesStep : public SeriesStep {
public:
    explicit AtrSeriesStep(std::int64_t period) : m_atr(period) {}
    void steps(const Bars& bars, std::size_t from, std::size_t to, Result& out);

private:
    AtrStep m_atr;
};

class CciStep : public SeriesStep {
public:
    explicit CciStep(std::int64_t period) : m_period(period) {}
    void steps(const Bars& bars, std::size_t from, std::size_t to, Result& out);

private:
    std::int64_t m_period;
};

class WilliamsStep : public SeriesStep {
public:
    explicit WilliamsStep(std::int64_t period) : m_period(period) {}
    static std::size_t size(const Bars& bars);
    void steps(const Bars& bars, std::size_t from, std::size_t to, Result& out);

private:
    std::int64_t m_period;
};

class RocStep : public SeriesStep {
public:
    explicit RocStep(std::int64_t period) : m_period(period) {}
    void steps(const Bars& bars, std::size_t from, std::size_t to, Result& out);

private:
    std::int64_t m_period;
};

// One formula's result over a whole history, kept with a state saved
// `resumeLag` bars before its end: recompute(bars, from) after a change of
// bars `from` and later (or bars added there) steps on from the saved state
// when it lies at or before `from`, and computes everything otherwise.
template <class Step>
class Resumable {
public:
    static constexpr std::size_t resumeLag = 64;

    explicit Resumable(Step start) : m_start(start), m_saved(std::move(start)) {}
    void compute(const Bars& bars) { run(bars, m_start, 0); }
    void recompute(const Bars& bars, std::size_t from);
    const typename Step::Result& result() const { return m_result; }
    // The bars the last compute or recompute stepped through.
    std::size_t stepped() const { return m_stepped; }

private:
    void run(const Bars& bars, Step state, std::size_t from);

    Step m_start;
    Step m_saved;
    std::size_t m_savedAt = 0; // the saved state is before this bar
    std::size_t m_stepped = 0;
    typename Step::Result m_result;
};

extern template class Resumable<SmaStep>;
extern template class Resumable<EmaStep>;
extern template class Resumable<BollingerStep>;
extern template class Resumable<EnvelopesStep>;
extern template class Resumable<PsarStep>;
extern template class Resumable<DonchianStep>;
extern template class Resumable<KeltnerStep>;
extern template class Resumable<SuperTrendStep>;
extern template class Resumable<IchimokuStep>;
extern template class Resumable<RsiStep>;
extern template class Resumable<MacdStep>;
extern template class Resumable<StochStep>;
extern template class Resumable<AtrSeriesStep>;
extern template class Resumable<CciStep>;
extern template class Resumable<WilliamsStep>;
extern template class Resumable<RocStep>;

} // namespace velmo::chart::TA
