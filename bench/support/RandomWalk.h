#pragma once
// The bars the runtime benchmarks share: a random walk from 1.1 with a fixed
// seed, a high and a low around each close and a volume, so every program
// (and the reference comparison) measures the same numbers.
#include <cstddef>
#include <random>

namespace velmo::bench {

struct WalkBar {
    double close, high, low, volume;
};

// Calls `each(index, bar)` for `count` bars, in order.
template <typename Each>
void randomWalk(std::size_t count, Each&& each)
{
    std::mt19937_64 random(42);
    std::normal_distribution<double> step(0.0, 0.001);
    std::uniform_real_distribution<double> wick(0.0, 0.002);
    std::uniform_real_distribution<double> lots(1.0, 1000.0);
    double price = 1.1;
    for (std::size_t i = 0; i < count; ++i) {
        price += step(random);
        const double high = price + wick(random);
        const double low = price - wick(random);
        each(i, WalkBar{price, high, low, lots(random)});
    }
}

} // namespace velmo::bench
