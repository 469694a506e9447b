#pragma once

// The series evaluator: gives a script's lazy series nodes their per-bar values
// for the bars of the current host, caching the result inside each series.

#include "runtime/vm/Host.h"
#include "runtime/vm/Series.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vesk::vm {

// The series' values for the host's current bars (one per bar of close, except
// for nodes whose inputs are longer or shorter). Each series is computed at most
// once per bar count; later calls get a copy of the cached values. Never fails,
// and evaluates any depth of nesting without recursing on the native stack.
std::vector<double> values_of(const Series& series, const Host& host);

// The same values without the copy: a view of the series' cache, valid until the
// series is next evaluated for a different bar count.
std::span<const double> cached_values_of(const Series& series, const Host& host);

// What an evaluation may spend, asked before each node is computed: its work (the bar
// count) and the bytes its cache will hold. False ends the evaluation; the nodes
// computed so far keep their caches.
class SeriesMeter {
public:
    virtual bool charge(std::uint64_t work, std::size_t bytes) = 0;
    // After each node is computed. A kernel charges the work that grows with its period
    // as it goes and gives up when the run must end; false then ends the evaluation, and
    // the node's values are dropped.
    virtual bool finished() { return true; }

protected:
    ~SeriesMeter() = default;
};

// cached_values_of under a meter: no values when the meter ended it.
std::optional<std::span<const double>> metered_values_of(const Series& series, const Host& host,
                                                         SeriesMeter& meter);

// The array of one price source: a copy of that bar array, or for hl2, hlc3
// and ohlc4 the bar-by-bar combination (as long as close). An unknown kind
// reads as open.
std::vector<double> source_values(SeriesKind kind, const BarData& bars);

// The values of input i, or barCount NaNs when there is no such input.
std::vector<double> input_at(std::span<const Ref<Series>> inputs, std::size_t i, const Host& host,
                             std::size_t barCount);

} // namespace vesk::vm
