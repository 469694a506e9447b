#include "runtime/vm/Kernels.h"

#include "runtime/vm/Value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace vesk::vm::kernels {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Series nanSeries(std::size_t length)
{
    return Series(length, kNaN);
}

// A window of n bars fits when 1 <= n <= length; otherwise every bar stays NaN.
bool windowFits(std::uint64_t n, std::size_t length)
{
    return n >= 1 && n <= length;
}

// A secondary array that is shorter than the length-giving input reads as NaN
// past its end. The host always passes equal lengths, so the copy is rare.
Input padTo(Input values, std::size_t length, std::vector<double>& storage)
{
    if (values.size() >= length) return values.first(length);
    storage.assign(values.begin(), values.end());
    storage.resize(length, kNaN);
    return storage;
}

// v when the condition holds, else +0; a bit mask instead of a branch, since
// price direction is a coin flip per bar and NaN * 0 would not give 0.
double keepIf(bool condition, double v)
{
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(condition);
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & mask);
}

// Bar i of an array, for the kernels that run over a source. A source's `later(i)`
// is bar i for i >= 1 only: all a recurrence reads, as bar 0 always seeds.
struct ArraySource {
    Input x;
    double operator()(std::size_t i) const { return x[i]; }
    double later(std::size_t i) const { return x[i]; }
};

// The non-finite values inside a window, by kind.
struct NonFiniteCount {
    long any = 0;
    long nan = 0;
    long posInf = 0;
    long negInf = 0;
    // While the window's finite total overflows (the running total is then an infinity):
    // that total scaled by kScaleDown, kept up bar by bar, so that the window is summed
    // afresh only once it may fit again, not at every bar.
    double scaled = 0.0;

    void count(double v, long delta)
    {
        if (std::isfinite(v)) return;
        any += delta;
        if (v != v) nan += delta;
        else if (v > 0) posInf += delta;
        else negInf += delta;
    }

    // The IEEE sum of a window with these beside a finite total. An infinity outweighs
    // every finite total, one that overflowed included: adding the overflowed total
    // would give NaN for a window whose exact sum is that infinity. Only a NaN or
    // infinities of both signs leave the sum undefined.
    double sum(double finite) const
    {
        if (any == 0) return finite;
        if (nan > 0 || (posInf > 0 && negInf > 0)) return kNaN;
        return posInf > 0 ? kInf : -kInf;
    }
};

// Finite values summed at this scale cannot overflow for any window an array can hold.
constexpr double kScaleDown = 0x1p-32;
constexpr double kScaleUp = 0x1p32;
// A scaled total below this may fit unscaled.
constexpr double kScaledFits = std::numeric_limits<double>::max() * kScaleDown;

// A running total that falls this far in one bar held a value that dominated it (a bad
// tick of 1e17 among prices, the largest double as a placeholder), and what remains is
// mostly that value's rounding: the window is summed afresh, so no later bar inherits it.
// Ordinary prices never fall so far; a total that reaches zero exactly is summed afresh
// to zero.
constexpr double kCollapse = 0x1p20;

bool collapsed(double before, double after)
{
    return std::fabs(before) > kCollapse * std::fabs(after);
}

// The finite total of the window of n bars ending at bar i, summed afresh, and charged
// to the run as the window's work. When it overflows, `kinds.scaled` gets the scaled
// total and the result is the infinity of its sign. Once the run must give up, the
// window is not read: the total reads as overflowed for good, and the caller drops the
// values.
template <typename Source>
[[gnu::noinline, gnu::cold]] double finiteTotal(Source x, std::size_t i, std::size_t n, NonFiniteCount& kinds)
{
    const std::size_t first = i + 1 >= n ? i + 1 - n : 0;
    if (!charge_work(i + 1 - first)) {
        kinds.scaled = kInf;
        return kInf;
    }
    double total = 0.0;
    for (std::size_t j = first; j <= i; ++j)
        if (std::isfinite(x(j))) total += x(j);
    if (std::isfinite(total)) return total;
    double scaled = 0.0;
    for (std::size_t j = first; j <= i; ++j)
        if (std::isfinite(x(j))) scaled += x(j) * kScaleDown;
    kinds.scaled = scaled;
    return scaled * kScaleUp;
}

// One step of a window sum taken apart, for when the plain step gave no finite total or
// collapsed: a value entering or leaving was non-finite (it is counted, not summed), the
// total overflowed, or it fell by kCollapse. An overflowed total is followed at scale
// until the window may fit, then rebuilt from the window once; a collapsed one is
// rebuilt at once. Returns the new finite total, or an infinity while the window's total
// overflows.
template <typename Source>
[[gnu::noinline]] double windowStep(Source x, std::size_t i, std::size_t n, double total, double in, double gone,
                                    NonFiniteCount& kinds)
{
    kinds.count(in, 1);
    kinds.count(gone, -1);
    const double entering = std::isfinite(in) ? in : 0.0;
    const double leaving = std::isfinite(gone) ? gone : 0.0;
    if (!std::isfinite(total)) {
        kinds.scaled += entering * kScaleDown - leaving * kScaleDown;
        if (!(std::fabs(kinds.scaled) < kScaledFits)) return std::copysign(kInf, kinds.scaled);
        return finiteTotal(x, i, n, kinds);
    }
    double next = total;
    if (std::isfinite(in)) next += in;
    if (std::isfinite(gone)) next -= gone;
    // Only the sum on the way overflowed (a large value entering as another leaves).
    if (!std::isfinite(next)) next = total + (entering - leaving);
    if (!std::isfinite(next) || collapsed(total, next)) return finiteTotal(x, i, n, kinds);
    return next;
}

// Running window total. Finite values are summed in one running total;
// non-finite values are only counted, so once they leave the window later sums
// are exactly as if they had never been there. Should the finite total itself
// overflow, it is followed at scale (see windowStep). Everything is kept by value and
// the rare paths take no pointer to it, so the total stays in a register. A total that
// collapses is summed afresh, as in windowed.
template <typename Source>
class WindowSum {
public:
    WindowSum(Source x, std::size_t n) : m_x(x), m_n(n) {}

    // Moves the window to end at bar i; bars must be pushed 0, 1, 2, ...
    void push(std::size_t i)
    {
        const double in = m_x(i);
        const double gone = i >= m_n ? m_x(i - m_n) : 0.0;
        const double next = (m_finite + in) - gone;
        if (std::isfinite(next) && !collapsed(m_finite, next)) [[likely]] {
            m_finite = next;
            return;
        }
        const Stepped stepped = rareStep(m_x, i, m_n, m_finite, in, gone, m_kinds);
        m_finite = stepped.total;
        m_kinds = stepped.kinds;
    }

    // The IEEE sum of the window (valid once n bars have been pushed).
    double sum() const { return m_kinds.sum(m_finite); }

private:
    struct Stepped {
        double total;
        NonFiniteCount kinds;
    };

    // windowStep on copies: no pointer into the window escapes, which would keep its
    // total in memory instead of a register on the common path.
    [[gnu::noinline]] static Stepped rareStep(Source x, std::size_t i, std::size_t n, double total, double in,
                                              double gone, NonFiniteCount kinds)
    {
        total = windowStep(x, i, n, total, in, gone, kinds);
        return {total, kinds};
    }

    Source m_x;
    std::size_t m_n;
    double m_finite = 0.0;
    NonFiniteCount m_kinds;
};

// Two doubles worked on together. Each lane gets exactly the scalar IEEE operation, so
// the bits are the same, and one division instruction serves both: the divider takes a
// pair about as fast as one, and a division a bar keeps pace with the quickest chains.
using Lanes = double __attribute__((vector_size(16)));

// Lane by lane, as maxpd and minpd take them.
Lanes larger(Lanes a, Lanes b)
{
    return a > b ? a : b;
}

Lanes smaller(Lanes a, Lanes b)
{
    return a < b ? a : b;
}

// Bars per piece of an output built piecewise: a piece stays in the first-level cache.
// 128 measured faster than 256, whose 2 KiB copy the C library makes with a string
// instruction.
constexpr std::size_t kPiece = 128;

// Appends bars from..length-1 to `out`, whose room is already reserved: `fill(first,
// count, piece)` computes bars first..first+count-1 into `piece` and is called for the
// bars in order. A vector sized up front is zero-filled first, one more pass over the
// whole output's memory that cost a fifth of a simple average's time; this way every
// bar of the new array is written once. The piece sits apart from the inputs, where
// the kernel's stores cannot be taken for the inputs' next loads (writing straight
// into the output cost atr a tenth). `fill` is kept out of line so that the state it
// carries from piece to piece sits in registers inside it, not in memory.
template <typename Fill>
void appendPieces(Series& out, std::size_t from, std::size_t length, Fill fill)
{
    double piece[kPiece];
    for (std::size_t first = from; first < length;) {
        const std::size_t count = std::min(kPiece, length - first);
        fill(first, count, piece);
        out.insert(out.end(), piece, piece + count);
        first += count;
    }
}

// A new output with room for `length` bars and its first `head` bars NaN.
Series withNaNHeadReserved(std::size_t length, std::size_t head)
{
    Series out;
    out.reserve(length);
    out.assign(std::min(head, length), kNaN);
    return out;
}

// Bars first..first+count-1 (each with a full window) of a window sum into `piece`,
// from the finite total `total` of the window before them; returns the new total.
// While the window holds only finite values, blocks of bars run the plain sum and look
// at it once at the block's end: a non-finite total stays non-finite under every later
// addition, so a finite end, with no bar's total kCollapse times below another's, means
// every bar of the block was finite, none collapsed, and each got what the bar-by-bar
// step gives it. Otherwise the block is done again bar by bar.
template <typename Finish>
[[gnu::noinline]] double windowPiece(Input x, std::size_t period, std::size_t first, std::size_t count,
                                     double total, NonFiniteCount& kinds, Finish finish, double* piece)
{
    const double* const v = x.data();
    // Bar by bar with every rule: the value entering or leaving may be non-finite.
    const auto step = [&](std::size_t i) {
        const double in = v[i];
        const double gone = v[i - period];
        const double next = (total + in) - gone;
        if (std::isfinite(next) && !collapsed(total, next)) [[likely]] total = next;
        else total = windowStep(ArraySource{x}, i, period, total, in, gone, kinds);
        piece[i - first] = finish(kinds.any == 0 ? total : kinds.sum(total));
    };
    constexpr std::size_t kBlock = 128;
    const std::size_t last = first + count;
    for (std::size_t i = first; i < last;) {
        if (kinds.any != 0 || !std::isfinite(total)) {
            step(i++);
            continue;
        }
        const std::size_t end = std::min(last, i + kBlock);
        double plain = total;
        // The highest and lowest bar of the block: unless they straddle zero or one's size
        // is half kCollapse times the other's, no total of the block fell kCollapse below
        // the one before. Taken of the bars, which `finish` scales from the totals by a
        // positive factor; the half allows for its rounding.
        Lanes highest = finish(Lanes{total, total});
        Lanes lowest = highest;
        std::size_t j = i;
        for (; j + 1 < end; j += 2) {  // two bars a turn, finished together
            const double sum = (plain + v[j]) - v[j - period];
            plain = (sum + v[j + 1]) - v[j + 1 - period];
            const Lanes values = finish(Lanes{sum, plain});
            highest = larger(highest, values);
            lowest = smaller(lowest, values);
            piece[j - first] = values[0];
            piece[j + 1 - first] = values[1];
        }
        if (j < end) {
            plain = (plain + v[j]) - v[j - period];
            const Lanes value = finish(Lanes{plain, plain});
            piece[j - first] = value[0];
            highest = larger(highest, value);
            lowest = smaller(lowest, value);
        }
        const double high = std::max(highest[0], highest[1]);
        const double low = std::min(lowest[0], lowest[1]);
        constexpr double kRatio = kCollapse / 2;
        const bool steady = low > 0.0 ? high <= kRatio * low : high < 0.0 && -low <= kRatio * -high;
        if (std::isfinite(plain) && steady) [[likely]] {
            total = plain;
            i = end;
            continue;
        }
        for (; i < end; ++i) step(i);
    }
    return total;
}

// The finite total of bars 0..period-1, with the non-finite values among them in `kinds`.
double firstWindow(Input x, std::size_t period, NonFiniteCount& kinds)
{
    const double* const v = x.data();
    double total = 0.0;
    for (std::size_t i = 0; i < period; ++i) {
        const double next = total + v[i];
        total = std::isfinite(next) && !collapsed(total, next)
            ? next
            : windowStep(ArraySource{x}, i, period, total, v[i], 0.0, kinds);
    }
    return total;
}

// WindowSum's arithmetic as one loop over an array, every sum in the same order.
// A non-finite value entering or leaving makes the plain step's total non-finite,
// so one well-predicted test of the total covers all the bookkeeping, and the
// total stays in a register.
template <typename Finish>
Series windowed(Input x, std::uint64_t n, Finish finish)
{
    const std::size_t length = x.size();
    if (!windowFits(n, length)) return nanSeries(length);
    const std::size_t period = static_cast<std::size_t>(n);
    Series out = withNaNHeadReserved(length, period - 1);
    NonFiniteCount kinds;
    double total = firstWindow(x, period, kinds);
    out.push_back(finish(kinds.sum(total)));
    appendPieces(out, period, length, [&](std::size_t first, std::size_t count, double* piece) {
        total = windowPiece(x, period, first, count, total, kinds, finish, piece);
    });
    return out;
}

// Whether a windowed kernel has bars to write into a caller's output: the output is as
// long as x and a window of n bars fits. If not, the output gets NaN throughout.
bool intoOutputFits(Input x, std::uint64_t n, std::span<double> out)
{
    if (out.size() == x.size() && windowFits(n, x.size())) return true;
    std::fill(out.begin(), out.end(), kNaN);
    return false;
}

// windowed into an output the caller owns. The bars go straight into it: the piece and
// its copy are only there to build a new array without zero-filling it first.
template <typename Finish>
void windowedInto(Input x, std::uint64_t n, Finish finish, std::span<double> out)
{
    if (!intoOutputFits(x, n, out)) return;
    const std::size_t length = x.size();
    const std::size_t period = static_cast<std::size_t>(n);
    std::fill_n(out.data(), period - 1, kNaN);
    NonFiniteCount kinds;
    const double total = firstWindow(x, period, kinds);
    out[period - 1] = finish(kinds.sum(total));
    windowPiece(x, period, period, length - period, total, kinds, finish, out.data() + period);
}

// ema and smma: seeded from the simple average at the first bar whose window
// gives a number, then the recurrence; a NaN result drops back to seeding.
// The window is only needed while seeding: it is brought up to the bar being
// seeded from where it was left, which gives it exactly the state it would
// have had if every bar had been pushed as it came.
template <typename Source>
class SeededAverage {
public:
    SeededAverage(Source x, std::size_t period) : m_period(period), m_dn(static_cast<double>(period)), m_window(x, period)
    {
    }

    // The seed at bar i: the mean of the window ending there, NaN before the first
    // full window or when the window gives none. Bars must be asked in increasing order.
    // Out of line: seeding is rare, and the recurrence's loop stays free of its state.
    [[gnu::noinline]] double seedAt(std::size_t i)
    {
        if (i + 1 < m_period) return kNaN;
        while (m_pushed <= i) m_window.push(m_pushed++);
        // A bar without a seed holds the quiet NaN, whatever NaN the mean came to.
        const double mean = m_window.sum() / m_dn;
        return mean == mean ? mean : kNaN;
    }

private:
    std::size_t m_period;
    double m_dn;
    WindowSum<Source> m_window;
    std::size_t m_pushed = 0;
};

// Bars first..first+count-1 of a seeded average into `piece`, from the previous
// bar's value `prev` (NaN: seed this bar); returns the last bar's value.
template <typename Source, typename Step>
[[gnu::noinline]] double averagePiece(SeededAverage<Source>& average, Source x, Step step, std::size_t first,
                                      std::size_t count, double prev, double* piece)
{
    for (std::size_t k = 0; k < count;) {
        if (prev != prev) {
            prev = average.seedAt(first + k);
            piece[k++] = prev;
            continue;
        }
        // The recurrence on its own until it gives NaN; the next bar seeds again.
        for (; k < count; ++k) {
            prev = step(prev, x.later(first + k));  // prev is a number, so first + k >= 1
            piece[k] = prev;
            if (prev != prev) [[unlikely]] {
                ++k;
                break;
            }
        }
    }
    return prev;
}

template <typename Source, typename Step>
Series seededAverage(Source x, std::size_t length, std::uint64_t n, Step step)
{
    if (!windowFits(n, length)) return nanSeries(length);
    Series out = withNaNHeadReserved(length, 0);
    SeededAverage average(x, static_cast<std::size_t>(n));
    double prev = kNaN;
    appendPieces(out, 0, length, [&](std::size_t first, std::size_t count, double* piece) {
        prev = averagePiece(average, x, step, first, count, prev, piece);
    });
    return out;
}

// seededAverage into an output the caller owns, as one piece straight into it.
template <typename Step>
void seededAverageInto(Input x, std::uint64_t n, Step step, std::span<double> out)
{
    if (!intoOutputFits(x, n, out)) return;
    SeededAverage average(ArraySource{x}, static_cast<std::size_t>(n));
    averagePiece(average, ArraySource{x}, step, 0, x.size(), kNaN, out.data());
}

double emaAlpha(std::uint64_t n)
{
    return 2.0 / (1.0 + static_cast<double>(n));
}

template <typename Source>
Series smmaOf(Source x, std::size_t length, std::uint64_t n)
{
    const double dn = static_cast<double>(n);
    const double keep = static_cast<double>(n - (n > 0 ? 1 : 0));
    return seededAverage(x, length, n, [dn, keep](double prev, double v) { return (prev * keep + v) / dn; });
}

// The true range of bar i: the bar's own range at the first bar, then the largest
// of that and the distances from the previous close, ignoring NaN.
struct TrueRangeSource {
    Input high;
    Input low;
    Input close;

    double operator()(std::size_t i) const { return i == 0 ? high[0] - low[0] : later(i); }

    double later(std::size_t i) const
    {
        const double pc = close[i - 1];
        return nanMax(nanMax(high[i] - low[i], std::fabs(high[i] - pc)), std::fabs(low[i] - pc));
    }
};

// Windowed extreme in blocks of n bars (van Herk / Gil-Werman): a window spans
// the tail of one block and the head of the next, so each bar combines a
// suffix extreme of the previous block with the running prefix extreme of its
// own. Three picks per bar, no data-dependent branches. NaN is the identity
// of the NaN-ignoring picks, so an all-NaN window stays NaN.
// Whether any value is NaN; one branch-free pass.
bool hasNaN(Input x)
{
    bool any = false;
    for (const double v : x) any |= v != v;
    return any;
}

// `identity` is what a pick over no values gives: NaN for the NaN-ignoring picks, an
// infinity for the plain ones. Every bar of `out` is written.
template <typename Pick>
void windowExtreme(Input x, std::uint64_t n, double identity, Pick pick, std::span<double> out)
{
    if (!intoOutputFits(x, n, out)) return;
    const std::size_t period = static_cast<std::size_t>(n);
    const std::size_t length = x.size();
    std::fill_n(out.data(), period - 1, kNaN);
    const double* const v = x.data();
    double* const o = out.data();
    // A bar at offset k >= 1 into its block combines the previous block's suffix extreme
    // from offset k on with its own prefix extreme. The suffix extremes of a whole block
    // are parked in the outputs of the bars that need them, so no other storage is used.
    const auto park = [&](std::size_t block) {
        const std::size_t used = std::min(length - block - period, period);  // bars of the next block
        double tail = identity;
        std::size_t k = period;
        while (--k > used) tail = pick(v[block + k], tail);
        for (++k; --k > 0;) {
            tail = pick(v[block + k], tail);
            o[block + period + k - 1] = tail;
        }
    };
    const auto combine = [&](std::size_t block) {
        const std::size_t end = std::min(block + period, length);
        const std::size_t last = block + period - 1;  // the bar whose window is this block alone
        double prefix = identity;
        for (std::size_t i = block; i < end; ++i) {
            prefix = pick(prefix, v[i]);
            o[i] = i == last ? prefix : pick(o[i], prefix);
        }
    };
    // The first full window is the first block.
    double first = identity;
    for (std::size_t i = 0; i < period; ++i) first = pick(first, v[i]);
    o[period - 1] = first;
    if (period < length) park(0);
    std::size_t block = period;
    // While this block and the next are whole, its prefixes (forward) and its suffixes
    // (backward, parked in the next block) run in one loop: two independent chains of
    // picks instead of one after the other.
    for (; block + 2 * period <= length; block += period) {
        double prefix = identity;
        double tail = identity;
        const double* const b = v + block;
        double* const here = o + block;
        double* const next = o + block + period;
        for (std::size_t j = 0; j + 1 < period; ++j) {
            prefix = pick(prefix, b[j]);
            here[j] = pick(here[j], prefix);
            const std::size_t k = period - 1 - j;
            tail = pick(b[k], tail);
            next[k - 1] = tail;
        }
        here[period - 1] = pick(prefix, b[period - 1]);
    }
    for (; block < length; block += period) {
        if (block + period < length) park(block);
        combine(block);
    }
}

// The two averages of the MACD line after a bar.
struct MacdState {
    double fast;
    double slow;
};

// Bars first..first+count-1 of the MACD line into `piece`, from both averages after
// the bar before (NaN: that one seeds at this bar); returns them after the last bar.
[[gnu::noinline]] MacdState macdPiece(Input x, double a, double b, SeededAverage<ArraySource>& fastSeed,
                                      SeededAverage<ArraySource>& slowSeed, std::size_t first, std::size_t count,
                                      MacdState state, double* piece)
{
    double f = state.fast;
    double s = state.slow;
    const double* const v = x.data() + first;
    for (std::size_t k = 0; k < count; ++k) {
        f = f == f ? (v[k] - f) * a + f : fastSeed.seedAt(first + k);
        s = s == s ? (v[k] - s) * b + s : slowSeed.seedAt(first + k);
        double line = f - s;
        piece[k] = line;
        if (line != line) continue;
        // Both running: the two recurrences alone until the line is NaN (either side
        // is, or they are opposite infinities); the bar after decides again.
        while (++k < count) {
            f = (v[k] - f) * a + f;
            s = (v[k] - s) * b + s;
            line = f - s;
            piece[k] = line;
            if (line != line) [[unlikely]] break;
        }
    }
    return {f, s};
}

// A NaN change fails both comparisons and counts as neither gain nor loss.
double gainAt(Input x, std::size_t i)
{
    const double c = x[i] - x[i - 1];
    return c > 0.0 ? c : 0.0;
}

double lossAt(Input x, std::size_t i)
{
    const double c = x[i] - x[i - 1];
    return c < 0.0 ? -c : 0.0;
}

double relativeStrength(double gain, double loss)
{
    return loss == 0.0 ? 100.0 : 100.0 - 100.0 / (gain / loss + 1.0);
}

// relativeStrength of two bars at once.
Lanes relativeStrength(Lanes gain, Lanes loss)
{
    const Lanes index = 100.0 - 100.0 / (gain / loss + 1.0);
    return loss == 0.0 ? Lanes{100.0, 100.0} : index;
}

// rsi's smoothed gain (lane 0) and loss (lane 1) after bar i, from those after bar i-1.
Lanes smoothMoves(Input x, std::size_t i, Lanes averages, double dn, double keep)
{
    return (averages * keep + Lanes{gainAt(x, i), lossAt(x, i)}) / dn;
}

// A change c and its negation -c as rsi's gain and loss: a lane above 0 is kept,
// else 0. Those are gainAt's c > 0 and lossAt's c < 0 with their values, a NaN
// change failing both.
Lanes movesOf(double change, double drop)
{
    const Lanes moves{change, drop};
    return moves > 0.0 ? moves : Lanes{};
}

// Bars first..first+count-1 of rsi into `piece`, from the averages after the bar
// before; returns them after the last bar. Two bars a turn: their changes in one
// subtraction, their indices in one division. The averages' chain (a multiply, an
// add and a division a bar) sets the pace when the core is free; the rest is kept
// to few instructions, for a core it shares.
[[gnu::noinline]] Lanes rsiPiece(Input x, double dn, double keep, std::size_t first, std::size_t count,
                                 Lanes averages, double* piece)
{
    const double* const v = x.data() + first;
    std::size_t k = 0;
    for (; k + 1 < count; k += 2) {
        Lanes now, before;
        std::memcpy(&now, v + k, sizeof now);
        std::memcpy(&before, v + k - 1, sizeof before);
        const Lanes change = now - before;
        const Lanes drop = -change;
        const Lanes one = (averages * keep + movesOf(change[0], drop[0])) / dn;
        averages = (one * keep + movesOf(change[1], drop[1])) / dn;
        const Lanes index = relativeStrength(Lanes{one[0], averages[0]}, Lanes{one[1], averages[1]});
        std::memcpy(piece + k, &index, sizeof index);
    }
    if (k < count) {
        averages = smoothMoves(x, first + k, averages, dn, keep);
        piece[k] = relativeStrength(averages[0], averages[1]);
    }
    return averages;
}

Series typicalPrice(Input high, Input low, Input close)
{
    Series tp(close.size());
    for (std::size_t i = 0; i < close.size(); ++i) tp[i] = ((high[i] + low[i]) + close[i]) / 3.0;
    return tp;
}

// (numerator) / range, NaN when the range is 0 or NaN.
double overRange(double numerator, double range)
{
    if (range == 0.0 || range != range) return kNaN;
    return numerator / range;
}

// n(n+1)/2 as an exact integer; n never exceeds an array length here.
std::uint64_t triangular(std::uint64_t n)
{
    return n % 2 == 0 ? (n / 2) * (n + 1) : n * ((n + 1) / 2);
}

// lwma's bar i, given `plain`, its plain weighted sum after the division. Without a
// non-finite value in the window that is the bar. With an infinity, the non-finite values
// decide as in a window sum (the infinity, not the NaN of adding it to finite terms that
// overflowed the other way).
[[gnu::noinline, gnu::cold]] double weightedMean(Input x, std::size_t i, std::size_t period, double plain)
{
    NonFiniteCount kinds;
    for (std::size_t k = 0; k < period; ++k) kinds.count(x[i - k], 1);
    return kinds.any == 0 ? plain : kinds.sum(0.0);
}

// The weighted sums of the windows of bars i and i + 1, side by side: each lane adds the
// same products in the same order as one bar alone would. The weight goes down by one a
// term, exactly, as the weights are whole numbers far below 2^53.
Lanes weightedPair(Input x, std::size_t i, std::size_t period)
{
    const double* const v = x.data() + i;
    Lanes acc = {0.0, 0.0};
    Lanes weight = {static_cast<double>(period), static_cast<double>(period)};
    const Lanes one = {1.0, 1.0};
    for (std::size_t k = 0; k < period; ++k) {
        Lanes pair;
        std::memcpy(&pair, v - k, sizeof pair);
        acc += weight * pair;
        weight -= one;
    }
    return acc;
}

// The mean of a window sum, of one bar or of two side by side (Lanes).
auto meanOf(std::uint64_t n)
{
    const double dn = static_cast<double>(n);
    return [dn](auto sum) { return sum / dn; };
}

// The ema's recurrence from the previous bar's value.
auto emaStep(std::uint64_t n)
{
    const double alpha = emaAlpha(n);
    return [alpha](double prev, double v) { return (v - prev) * alpha + prev; };
}

} // namespace

Series sma(Input x, std::uint64_t n)
{
    return windowed(x, n, meanOf(n));
}

void sma_into(Input x, std::uint64_t n, std::span<double> out)
{
    windowedInto(x, n, meanOf(n), out);
}

Series rolling_sum(Input x, std::uint64_t n)
{
    return windowed(x, n, [](auto sum) { return sum; });
}

Series ema(Input x, std::uint64_t n)
{
    return seededAverage(ArraySource{x}, x.size(), n, emaStep(n));
}

void ema_into(Input x, std::uint64_t n, std::span<double> out)
{
    seededAverageInto(x, n, emaStep(n), out);
}

Series smma(Input x, std::uint64_t n)
{
    return smmaOf(ArraySource{x}, x.size(), n);
}

Series lwma(Input x, std::uint64_t n)
{
    Series out = nanSeries(x.size());
    if (!windowFits(n, x.size())) return out;
    const std::size_t period = static_cast<std::size_t>(n);
    const double divisor = static_cast<double>(triangular(n));
    WorkMeter meter;
    std::size_t i = period - 1;
    for (; i + 1 < x.size() && meter.add(2 * period); i += 2) {
        const Lanes weighted = weightedPair(x, i, period) / divisor;
        std::memcpy(&out[i], &weighted, sizeof weighted);
        // weighted - weighted is 0 for numbers, NaN for the rest: one test for both bars.
        const Lanes probe = weighted - weighted;
        if (probe[0] + probe[1] != 0.0) [[unlikely]] {
            out[i] = weightedMean(x, i, period, out[i]);
            out[i + 1] = weightedMean(x, i + 1, period, out[i + 1]);
        }
    }
    if (i < x.size() && meter.add(period)) {
        double acc = 0.0;
        for (std::size_t k = 0; k < period; ++k) acc += static_cast<double>(period - k) * x[i - k];
        out[i] = weightedMean(x, i, period, acc / divisor);
    }
    return out;
}

Series dema(Input x, std::uint64_t n)
{
    Series e1 = ema(x, n);
    const Series e2 = ema(e1, n);
    for (std::size_t i = 0; i < e1.size(); ++i) e1[i] = 2.0 * e1[i] - e2[i];
    return e1;
}

Series tema(Input x, std::uint64_t n)
{
    Series e1 = ema(x, n);
    const Series e2 = ema(e1, n);
    const Series e3 = ema(e2, n);
    for (std::size_t i = 0; i < e1.size(); ++i) e1[i] = (3.0 * e1[i] - 3.0 * e2[i]) + e3[i];
    return e1;
}

Series macd_line(Input x, std::uint64_t fast, std::uint64_t slow)
{
    const std::size_t length = x.size();
    if (!windowFits(fast, length) || !windowFits(slow, length)) {
        // At least one side is NaN throughout; the other may still decide which NaN.
        Series out = ema(x, fast);
        const Series other = ema(x, slow);
        for (std::size_t i = 0; i < length; ++i) out[i] = out[i] - other[i];
        return out;
    }
    // Both averages side by side in one pass: their recurrences are independent, so
    // each bar costs about one of them.
    const double a = emaAlpha(fast);
    const double b = emaAlpha(slow);
    SeededAverage fastSeed(ArraySource{x}, static_cast<std::size_t>(fast));
    SeededAverage slowSeed(ArraySource{x}, static_cast<std::size_t>(slow));
    MacdState state{kNaN, kNaN};
    Series out = withNaNHeadReserved(length, 0);
    appendPieces(out, 0, length, [&](std::size_t first, std::size_t count, double* piece) {
        state = macdPiece(x, a, b, fastSeed, slowSeed, first, count, state, piece);
    });
    return out;
}

Series stdev(Input x, std::uint64_t n)
{
    Series out = sma(x, n);
    if (!windowFits(n, x.size())) return out;
    const std::size_t period = static_cast<std::size_t>(n);
    const double dn = static_cast<double>(n);
    WorkMeter meter;
    for (std::size_t i = period - 1; i < x.size() && meter.add(period); ++i) {
        const double mean = out[i];
        double squares = 0.0;
        for (std::size_t j = i + 1 - period; j <= i; ++j) {
            const double d = x[j] - mean;
            squares += d * d;
        }
        out[i] = std::sqrt(squares / dn);
    }
    return out;
}

void highest_into(Input x, std::uint64_t n, std::span<double> out)
{
    // Without NaN the NaN-ignoring pick is the plain one, from minus infinity instead of
    // NaN; equal values keep the earlier one either way.
    if (!hasNaN(x)) windowExtreme(x, n, -kInf, [](double a, double b) { return b > a ? b : a; }, out);
    else windowExtreme(x, n, kNaN, [](double a, double b) { return nanMax(a, b); }, out);
}

void lowest_into(Input x, std::uint64_t n, std::span<double> out)
{
    if (!hasNaN(x)) windowExtreme(x, n, kInf, [](double a, double b) { return b < a ? b : a; }, out);
    else windowExtreme(x, n, kNaN, [](double a, double b) { return nanMin(a, b); }, out);
}

Series highest(Input x, std::uint64_t n)
{
    Series out(x.size());
    highest_into(x, n, out);
    return out;
}

Series lowest(Input x, std::uint64_t n)
{
    Series out(x.size());
    lowest_into(x, n, out);
    return out;
}

Series correlation(Input x, Input yIn, std::uint64_t n)
{
    Series out = nanSeries(x.size());
    if (n < 2 || !windowFits(n, x.size())) return out;
    std::vector<double> padded;
    const Input y = padTo(yIn, x.size(), padded);
    const Series mx = sma(x, n);
    const Series my = sma(y, n);
    const std::size_t period = static_cast<std::size_t>(n);
    WorkMeter meter;
    for (std::size_t i = period - 1; i < x.size() && meter.add(period); ++i) {
        double sxy = 0.0;
        double sxx = 0.0;
        double syy = 0.0;
        for (std::size_t j = i + 1 - period; j <= i; ++j) {
            const double dx = x[j] - mx[i];
            const double dy = y[j] - my[i];
            sxy += dx * dy;
            sxx += dx * dx;
            syy += dy * dy;
        }
        const double p = sxx * syy;
        if (p != 0.0) out[i] = sxy / std::sqrt(p);
    }
    return out;
}

LinearRegressionResult linear_regression(Input x, std::uint64_t n)
{
    LinearRegressionResult out{nanSeries(x.size()), nanSeries(x.size())};
    if (n < 2 || !windowFits(n, x.size())) return out;
    const std::size_t period = static_cast<std::size_t>(n);
    const double dn = static_cast<double>(n);
    double sx = 0.0;
    double sxx = 0.0;
    for (std::size_t t = 0; t < period; ++t) {
        sx += static_cast<double>(t);
        sxx += static_cast<double>(t) * static_cast<double>(t);
    }
    const double denominator = sxx * dn - sx * sx;
    WorkMeter meter;
    for (std::size_t i = period - 1; i < x.size() && meter.add(period); ++i) {
        double sy = 0.0;
        double sxy = 0.0;
        const std::size_t first = i + 1 - period;
        for (std::size_t t = 0; t < period; ++t) {
            sy += x[first + t];
            sxy += static_cast<double>(t) * x[first + t];
        }
        const double slope = (sxy * dn - sx * sy) / denominator;
        const double intercept = (sy - sx * slope) / dn;
        out.value[i] = slope * (dn - 1.0) + intercept;
        out.slope[i] = slope;
    }
    return out;
}

Series rate_of_change(Input x, std::uint64_t n)
{
    Series out = nanSeries(x.size());
    if (n >= x.size()) return out;
    const std::size_t lag = static_cast<std::size_t>(n);
    for (std::size_t i = lag; i < x.size(); ++i) {
        const double base = x[i - lag];
        out[i] = base != 0.0 ? (x[i] / base - 1.0) * 100.0 : kNaN;
    }
    return out;
}

Series rsi(Input x, std::uint64_t n)
{
    if (n == 0 || n >= x.size()) return nanSeries(x.size());
    const std::size_t period = static_cast<std::size_t>(n);
    Series out = withNaNHeadReserved(x.size(), period);
    const double dn = static_cast<double>(n);
    double gains = 0.0;
    double losses = 0.0;
    for (std::size_t i = 1; i <= period; ++i) {
        gains += gainAt(x, i);
        losses += lossAt(x, i);
    }
    Lanes averages{gains / dn, losses / dn};
    out.push_back(relativeStrength(averages[0], averages[1]));
    appendPieces(out, period + 1, x.size(), [&](std::size_t first, std::size_t count, double* piece) {
        averages = rsiPiece(x, dn, static_cast<double>(n - 1), first, count, averages, piece);
    });
    return out;
}

Series cci(Input highIn, Input lowIn, Input close, std::uint64_t n)
{
    std::vector<double> highStore;
    std::vector<double> lowStore;
    const Input high = padTo(highIn, close.size(), highStore);
    const Input low = padTo(lowIn, close.size(), lowStore);
    const Series tp = typicalPrice(high, low, close);
    Series out = sma(tp, n);
    if (!windowFits(n, close.size())) return out;
    const std::size_t period = static_cast<std::size_t>(n);
    const double dn = static_cast<double>(n);
    WorkMeter meter;
    for (std::size_t i = period - 1; i < close.size() && meter.add(period); ++i) {
        const double mean = out[i];
        double deviation = 0.0;
        for (std::size_t j = i + 1 - period; j <= i; ++j) deviation += std::fabs(tp[j] - mean);
        const double md = deviation / dn;
        out[i] = md == 0.0 ? kNaN : (tp[i] - mean) / (md * 0.015);
    }
    return out;
}

Series williams_r(Input highIn, Input lowIn, Input close, std::uint64_t n)
{
    std::vector<double> highStore;
    std::vector<double> lowStore;
    const Series hh = highest(padTo(highIn, close.size(), highStore), n);
    const Series ll = lowest(padTo(lowIn, close.size(), lowStore), n);
    Series out(close.size());
    for (std::size_t i = 0; i < close.size(); ++i)
        out[i] = overRange((hh[i] - close[i]) * -100.0, hh[i] - ll[i]);
    return out;
}

StochasticResult stochastic(Input highIn, Input lowIn, Input close, std::uint64_t kPeriod,
                            std::uint64_t slowing, std::uint64_t dPeriod)
{
    std::vector<double> highStore;
    std::vector<double> lowStore;
    const Series hh = highest(padTo(highIn, close.size(), highStore), kPeriod);
    const Series ll = lowest(padTo(lowIn, close.size(), lowStore), kPeriod);
    Series raw(close.size());
    for (std::size_t i = 0; i < close.size(); ++i)
        raw[i] = overRange((close[i] - ll[i]) * 100.0, hh[i] - ll[i]);
    if (slowing <= 1) {
        Series d = sma(raw, dPeriod);
        return {std::move(raw), std::move(d)};
    }
    Series k = sma(raw, slowing);
    Series d = sma(k, dPeriod);
    return {std::move(k), std::move(d)};
}

Series money_flow_index(Input highIn, Input lowIn, Input close, Input volumeIn, std::uint64_t n)
{
    std::vector<double> highStore;
    std::vector<double> lowStore;
    std::vector<double> volumeStore;
    const Input high = padTo(highIn, close.size(), highStore);
    const Input low = padTo(lowIn, close.size(), lowStore);
    const Input volume = padTo(volumeIn, close.size(), volumeStore);
    Series out = nanSeries(close.size());
    if (!windowFits(n, close.size())) return out;
    const Series tp = typicalPrice(high, low, close);
    Series positive(close.size(), 0.0);
    Series negative(close.size(), 0.0);
    for (std::size_t i = 1; i < close.size(); ++i) {
        const double flow = tp[i] * volume[i];
        positive[i] = keepIf(tp[i] > tp[i - 1], flow);
        negative[i] = keepIf(tp[i] < tp[i - 1], flow);
    }
    const std::size_t period = static_cast<std::size_t>(n);
    WindowSum p(ArraySource{positive}, period);
    WindowSum m(ArraySource{negative}, period);
    for (std::size_t i = 0; i < close.size(); ++i) {
        p.push(i);
        m.push(i);
        if (i + 1 < period) continue;
        const double neg = m.sum();
        if (neg != neg) continue;
        out[i] = neg == 0.0 ? 100.0 : 100.0 - 100.0 / (p.sum() / neg + 1.0);
    }
    return out;
}

Series true_range(Input highIn, Input lowIn, Input close)
{
    std::vector<double> highStore;
    std::vector<double> lowStore;
    const TrueRangeSource range{padTo(highIn, close.size(), highStore), padTo(lowIn, close.size(), lowStore), close};
    Series out(close.size());
    double* const o = out.data();
    for (std::size_t i = 0; i < close.size(); ++i) o[i] = range(i);
    return out;
}

Series atr(Input highIn, Input lowIn, Input close, std::uint64_t n)
{
    // The smoothed true range, without an array of true ranges in between.
    std::vector<double> highStore;
    std::vector<double> lowStore;
    const TrueRangeSource range{padTo(highIn, close.size(), highStore), padTo(lowIn, close.size(), lowStore), close};
    return smmaOf(range, close.size(), n);
}

DirectionalResult directional(Input highIn, Input lowIn, Input close, std::uint64_t n)
{
    std::vector<double> highStore;
    std::vector<double> lowStore;
    const Input high = padTo(highIn, close.size(), highStore);
    const Input low = padTo(lowIn, close.size(), lowStore);
    const std::size_t length = close.size();
    Series plusDm(length, 0.0);
    Series minusDm(length, 0.0);
    for (std::size_t i = 1; i < length; ++i) {
        const double up = high[i] - high[i - 1];
        const double down = low[i - 1] - low[i];
        plusDm[i] = keepIf(up > down && up > 0.0, up);
        minusDm[i] = keepIf(down > up && down > 0.0, down);
    }
    const Series range = smma(true_range(high, low, close), n);
    Series plusDi = smma(plusDm, n);
    Series minusDi = smma(minusDm, n);
    Series dx(length);
    for (std::size_t i = 0; i < length; ++i) {
        plusDi[i] = overRange(plusDi[i], range[i]) * 100.0;
        minusDi[i] = overRange(minusDi[i], range[i]) * 100.0;
        dx[i] = overRange(std::fabs(plusDi[i] - minusDi[i]) * 100.0, plusDi[i] + minusDi[i]);
    }
    Series adx = smma(dx, n);
    return {std::move(adx), std::move(plusDi), std::move(minusDi)};
}

Series parabolic_sar(Input high, Input lowIn, double step, double maximum)
{
    Series out = nanSeries(high.size());
    if (high.size() < 2) return out;
    std::vector<double> lowStore;
    const Input low = padTo(lowIn, high.size(), lowStore);
    bool up = high[1] >= high[0];
    double extreme = up ? high[0] : low[0];
    double stop = up ? low[0] : high[0];
    double factor = step;
    out[0] = stop;
    for (std::size_t i = 1; i < high.size(); ++i) {
        const double candidate = (extreme - stop) * factor + stop;
        if (up ? candidate > low[i] : high[i] > candidate) {
            // Reversal: the stop jumps to the extreme of the finished move.
            stop = extreme;
            extreme = up ? low[i] : high[i];
            factor = step;
            up = !up;
        } else {
            if (up ? high[i] > extreme : low[i] < extreme) {
                extreme = up ? high[i] : low[i];
                factor = nanMin(factor + step, maximum);
            }
            stop = candidate;
        }
        out[i] = stop;
    }
    return out;
}

Series on_balance_volume(Input close, Input volumeIn)
{
    std::vector<double> volumeStore;
    const Input volume = padTo(volumeIn, close.size(), volumeStore);
    Series out(close.size());
    if (close.empty()) return out;
    double total = 0.0;
    out[0] = total;
    for (std::size_t i = 1; i < close.size(); ++i) {
        // An unchanged (or NaN) close adds nothing, not even a NaN volume.
        const double up = keepIf(close[i] > close[i - 1], volume[i]);
        const double down = keepIf(close[i] < close[i - 1], volume[i]);
        total = (total + up) - down;
        out[i] = total;
    }
    return out;
}

Series accumulation_distribution(Input highIn, Input lowIn, Input close, Input volumeIn)
{
    std::vector<double> highStore;
    std::vector<double> lowStore;
    std::vector<double> volumeStore;
    const Input high = padTo(highIn, close.size(), highStore);
    const Input low = padTo(lowIn, close.size(), lowStore);
    const Input volume = padTo(volumeIn, close.size(), volumeStore);
    Series out(close.size());
    double total = 0.0;
    for (std::size_t i = 0; i < close.size(); ++i) {
        const double range = high[i] - low[i];
        const double clv = range != 0.0 ? ((close[i] - low[i]) - (high[i] - close[i])) / range : 0.0;
        total += clv * volume[i];
        out[i] = total;
    }
    return out;
}

} // namespace vesk::vm::kernels
