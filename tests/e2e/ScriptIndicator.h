#pragma once
// A compiled indicator bundle, written by the bundle writer, for the simulator
// to serve as an account's uploaded indicator.
#include <string>

namespace velmo::e2e {

// One plot over the price area: each bar's close.
std::string closePlotBundle();

} // namespace velmo::e2e
