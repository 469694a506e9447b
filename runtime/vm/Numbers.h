#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::vm {

// The one double-to-integer conversion of the runtime: truncates toward zero and
// saturates (NaN gives 0, at or above 2^63 the largest int, below -2^63 the smallest).
std::int64_t saturating_int(double x) noexcept;

// The number text of a value: "none" for NaN, "inf"/"-inf", whole values below 1e15
// as integers, everything else as the shortest round-trip decimal without an exponent.
std::string format_number(double x);
void append_number(std::string& out, double x);

// Fixed-point text with exactly `digits` decimals, correctly rounded from the
// binary value; NaN as "NaN", infinities as "inf" and "-inf".
std::string format_fixed(double x, int digits);

// Optional sign, digits with an optional fraction and exponent, or inf/infinity/nan in
// any case; surrounding white space is the caller's business. Nothing else parses.
std::optional<double> parse_number(std::string_view text);

// Optional sign and decimal digits that fit a signed 64-bit integer.
std::optional<std::int64_t> parse_integer(std::string_view text);

}  // namespace vesk::vm
