#pragma once
// A compiled indicator bundle, written by the bundle writer, for the simulator
// to serve as an account's uploaded indicator.
#include <cstdint>
#include <string>

namespace velmo::e2e {

// The plot's declared colour, RRGGBBAA: an orange no candle is drawn in.
inline constexpr std::uint32_t kPlotColour = 0xF5A623FF;

// One plot over the price area: each bar's close, 2 wide in kPlotColour.
std::string closePlotBundle();

} // namespace velmo::e2e
