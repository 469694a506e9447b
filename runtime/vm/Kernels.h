#pragma once

// Technical-analysis kernels: pure functions from per-bar arrays to per-bar
// arrays. They know nothing of scripts, values or hosts.
//
// Conventions shared by every kernel:
// - Inputs are read-only; every output is a new array (or, for the _into forms, one
//   the caller passes) as long as the kernel's length-giving input (x, close, or
//   high for parabolic_sar). Bars without a value hold the quiet NaN.
// - Every windowed sum, mean and average follows the window-sum rule: a
//   non-finite value changes only the windows that hold it.
// - A period of 0, or one longer than the input, leaves every bar NaN.
// - A secondary array (high, low, volume, y) shorter than the length-giving
//   input reads as NaN past its end.
// - Work beyond a few steps a bar (a window summed afresh) is charged to the run on
//   this thread as it goes (charge_work). Once the run must give up, the kernel stops
//   where it is and its output means nothing: the caller drops it for the run's error.

#include <cstdint>
#include <span>
#include <vector>

namespace vesk::vm::kernels {

using Series = std::vector<double>;
using Input = std::span<const double>;

struct StochasticResult {
    Series k;
    Series d;
};

struct DirectionalResult {
    Series adx;
    Series plusDi;
    Series minusDi;
};

struct LinearRegressionResult {
    Series value;
    Series slope;
};

// Moving averages and sums.
Series sma(Input x, std::uint64_t n);
Series rolling_sum(Input x, std::uint64_t n);
Series ema(Input x, std::uint64_t n);
Series smma(Input x, std::uint64_t n);
Series lwma(Input x, std::uint64_t n);
Series dema(Input x, std::uint64_t n);
Series tema(Input x, std::uint64_t n);
// sma and ema into an output the caller already owns, with the same bits as the forms
// above: every bar of `out` is written. `out` must be as long as x and must not overlap
// it; an output of any other length gets NaN in every bar.
void sma_into(Input x, std::uint64_t n, std::span<double> out);
void ema_into(Input x, std::uint64_t n, std::span<double> out);
// ema(x, fast) - ema(x, slow), bar by bar.
Series macd_line(Input x, std::uint64_t fast, std::uint64_t slow);

// Dispersion, extremes, correlation and regression.
Series stdev(Input x, std::uint64_t n);
Series highest(Input x, std::uint64_t n);
Series lowest(Input x, std::uint64_t n);
// highest and lowest into an output the caller owns, on the terms of sma_into.
void highest_into(Input x, std::uint64_t n, std::span<double> out);
void lowest_into(Input x, std::uint64_t n, std::span<double> out);
Series correlation(Input x, Input y, std::uint64_t n);
LinearRegressionResult linear_regression(Input x, std::uint64_t n);

// Oscillators.
Series rate_of_change(Input x, std::uint64_t n);
Series rsi(Input x, std::uint64_t n);
Series cci(Input high, Input low, Input close, std::uint64_t n);
Series williams_r(Input high, Input low, Input close, std::uint64_t n);
StochasticResult stochastic(Input high, Input low, Input close, std::uint64_t kPeriod,
                            std::uint64_t slowing, std::uint64_t dPeriod);
Series money_flow_index(Input high, Input low, Input close, Input volume, std::uint64_t n);

// Range and trend.
Series true_range(Input high, Input low, Input close);
Series atr(Input high, Input low, Input close, std::uint64_t n);
DirectionalResult directional(Input high, Input low, Input close, std::uint64_t n);
Series parabolic_sar(Input high, Input low, double step, double maximum);

// Volume.
Series on_balance_volume(Input close, Input volume);
Series accumulation_distribution(Input high, Input low, Input close, Input volume);

// NaN-ignoring extremes: when exactly one side is NaN the other one wins.
inline double nanMax(double a, double b)
{
    if (a != a) return b;
    if (b != b) return a;
    return b > a ? b : a;
}

inline double nanMin(double a, double b)
{
    if (a != a) return b;
    if (b != b) return a;
    return b < a ? b : a;
}

} // namespace vesk::vm::kernels
