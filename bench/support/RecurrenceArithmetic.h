#pragma once
// The kernels' own arithmetic, each recurrence alone over clean bars into an output
// that already exists: no NaN rules, no warm-up bars, no allocation. A kernel that
// gives our bits cannot get below its recurrence; the kernel benchmarks show it beside
// the kernel.
//
// The true-range average's own arithmetic, prev = (prev × (n − 1) + range) ÷ n, over
// clean bars into an output that already exists: no NaN rules, no warm-up bars, no
// allocation. Its division sits in the chain of every bar (a reference library that
// multiplies by 1 ÷ n instead does not give our bits), so no atr with our results gets
// below it: the kernel benchmarks show it beside the kernel.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace velmo::bench {

// The simple average's running window sum, each bar's sum divided by n.
inline void smaArithmetic(const double* x, std::size_t bars, std::uint64_t n, double* out)
{
    const double dn = static_cast<double>(n);
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) total += x[i];
    for (std::size_t i = n; i < bars; ++i) {
        total = (total + x[i]) - x[i - n];
        out[i] = total / dn;
    }
}

// The exponential average's recurrence, seeded from the first bar.
inline void emaArithmetic(const double* x, std::size_t bars, std::uint64_t n, double* out)
{
    const double alpha = 2.0 / (1.0 + static_cast<double>(n));
    double prev = x[0];
    for (std::size_t i = 1; i < bars; ++i) {
        prev = (x[i] - prev) * alpha + prev;
        out[i] = prev;
    }
}

inline void atrArithmetic(const double* high, const double* low, const double* close, std::size_t bars,
                          std::uint64_t n, double* out)
{
    const double dn = static_cast<double>(n);
    const double keep = dn - 1.0;
    double prev = high[0] - low[0];
    for (std::size_t i = 1; i < bars; ++i) {
        const double range = std::max({high[i] - low[i], std::fabs(high[i] - close[i - 1]),
                                       std::fabs(low[i] - close[i - 1])});
        prev = (prev * keep + range) / dn;
        out[i] = prev;
    }
}

} // namespace velmo::bench
