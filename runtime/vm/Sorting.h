#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace vesk::vm {

// The positions of the keys in stable ascending order, by a bottom-up merge sort: a goes
// before b only when key(a) < key(b), so NaN keys are incomparable and cannot upset it
// (it never reads outside its runs, whatever the comparison says). n log n, charged to
// the run's clock as it goes; nothing when the run's time ran out (the overrun is noted).
std::optional<std::vector<std::size_t>> stable_order(const std::vector<double>& keys);

// Working storage of a sort per element beside its result: the keys, the order and its
// scratch.
inline constexpr std::size_t kSortBytesPerItem = sizeof(double) + 2 * sizeof(std::size_t);

}  // namespace vesk::vm
