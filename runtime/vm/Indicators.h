#pragma once

// The named indicators behind indicator nodes: picks the arrays and parameters
// for each of the 49 names, applies their defaults, runs the kernels and
// assembles the composite ones.

#include "runtime/vm/Host.h"
#include "runtime/vm/Series.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vesk::vm {

// The values of one output of the named indicator (exact, case-sensitive name).
// Never fails: an unknown name gives barCount NaNs; missing or unusable
// parameters take the name's defaults; missing inputs read as NaN.
std::vector<double> indicator(std::string_view name, std::span<const Ref<Series>> inputs,
                              std::span<const double> parameters, std::uint8_t output, const Host& host,
                              std::size_t barCount);

// Every name indicator() knows, in no particular order.
std::span<const std::string_view> indicator_names();

} // namespace vesk::vm
