/*
 * Gives kernel tests a gtest predicate that walks two arrays in step through sameValue and, when
 * they differ, prints both arrays in full so the failing bar can be found by eye.
 */
#pragma once

// Comparison of per-bar arrays for the kernel, series and indicator tests:
// NaN matches NaN, infinities match exactly, numbers within a relative 1e-12.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vesk::vm::testing {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();

inline std::string describe(const std::vector<double>& values)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ", ";
        // NaN is spelled out by hand, while infinities go through std::to_string like any other
        // number.
        text += std::isnan(values[i]) ? std::string("NaN") : std::to_string(values[i]);
    }
    return text + "]";
}

inline bool sameValue(double actual, double expected, double tolerance)
{
    if (std::isnan(expected) || std::isnan(actual)) return std::isnan(expected) && std::isnan(actual);
    if (std::isinf(expected) || std::isinf(actual)) return actual == expected;
    // The tolerance scales with the expected value but never falls below an absolute one. With
    // 1e-12, expected 0 accepts |actual| up to 1e-12, and expected 1e6 accepts a gap of up to
    // 1e-6.
    return std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

inline ::testing::AssertionResult seriesMatch(const std::vector<double>& actual, const std::vector<double>& expected,
                                              double tolerance = 1e-12)
{
    // A length mismatch fails at once, before any element is compared.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) same = sameValue(actual[i], expected[i], tolerance);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(actual) << "\n  expected " << describe(expected);
}

} // namespace vesk::vm::testing
