/*
 * Orders key positions by a bottom-up merge sort that passes runs back and forth between two index
 * buffers, charging each pass's merged elements to a WorkMeter and giving up once it refuses.
 */
#include "runtime/vm/Sorting.h"

#include "runtime/vm/Value.h"

#include <algorithm>

namespace vesk::vm {

std::optional<std::vector<std::size_t>> stable_order(const std::vector<double>& keys)
{
    const std::size_t n = keys.size();
    // Filled as they are charged: fresh buffers of this size cost more to touch than to sort.
    std::vector<std::size_t> order, scratch;
    order.reserve(n);
    scratch.reserve(n);
    WorkMeter meter;
    for (std::size_t i = 0; i < n; ++i) {
        order.push_back(i);
        scratch.push_back(i);
        if (!meter.add(1))
            return std::nullopt;
    }
    // For n = 5, passes merge runs of width 1, 2, then 4.
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t a = lo, b = mid, out = lo;
            // Taking b only when strictly smaller keeps equal or incomparable keys in their
            // left-run order, which makes the sort stable.
            while (a < mid && b < hi)
                scratch[out++] = keys[order[b]] < keys[order[a]] ? order[b++] : order[a++];
            while (a < mid)
                scratch[out++] = order[a++];
            while (b < hi)
                scratch[out++] = order[b++];
            if (!meter.add(hi - lo))
                return std::nullopt;
        }
        // Every slot of scratch is rewritten next pass, since the runs tile [0, n).
        order.swap(scratch);
    }
    return order;
}

}  // namespace vesk::vm
