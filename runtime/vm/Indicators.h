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

// Where one indicator's values go. An indicator gives them once, either way.
class IndicatorOutput {
public:
    // Room for `length` values in storage the receiver keeps, not filled first: the
    // indicator writes every one of them.
    virtual std::span<double> room(std::size_t length) = 0;
    // The values as an array computed whole.
    virtual void keep(std::vector<double> values) = 0;

protected:
    ~IndicatorOutput() = default;
};

// The values of one output of the named indicator (exact, case-sensitive name), into
// `out`: the kernels that can write into their caller's storage write into it.
// Never fails: an unknown name gives barCount NaNs; missing or unusable
// parameters take the name's defaults; missing inputs read as NaN.
void indicator_into(std::string_view name, std::span<const Ref<Series>> inputs, std::span<const double> parameters,
                    std::uint8_t output, const Host& host, std::size_t barCount, IndicatorOutput& out);

// The same values as a new array.
std::vector<double> indicator(std::string_view name, std::span<const Ref<Series>> inputs,
                              std::span<const double> parameters, std::uint8_t output, const Host& host,
                              std::size_t barCount);

// Every name indicator() knows, in no particular order.
std::span<const std::string_view> indicator_names();

} // namespace vesk::vm
