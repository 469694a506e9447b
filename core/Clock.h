#pragma once
// The wall clock as the terminal's records count time: seconds since the Unix
// epoch, with the millisecond part kept as a fraction.

namespace velmo {

double nowSeconds();

} // namespace velmo
