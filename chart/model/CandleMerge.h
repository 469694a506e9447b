#pragma once
// Ordering and merging of chart bars. A list is kept ascending by start time;
// equal times keep the order the server sent them in.
#include "core/MarketRecords.h"

#include <cstddef>
#include <span>
#include <vector>

namespace velmo::chart {

// Stable sort by t.
void sortCandles(std::vector<Candle>& candles);
// True when every start time is greater than the one before (sorted, no duplicates).
bool strictlyAscending(const std::vector<Candle>& candles);

// How many leading bars the two lists hold alike, bit for bit (so a
// negative zero or a NaN of another payload counts as a change).
std::size_t sharedPrefix(std::span<const Candle> a, std::span<const Candle> b);

// Folds fetched bars into `candles`: every start time once, the fetched values
// for the times they cover (the later of two fetched bars with one time wins),
// every other bar kept, sorted by t. `unique` says whether `candles` is known
// to hold each time once; it then touches only the bars from the first
// fetched time on, otherwise it rebuilds the whole list. Afterwards the list
// is unique. Returns whether the list changed.
bool mergeCandles(std::vector<Candle>& candles, bool unique, std::span<const Candle> fetched);

} // namespace velmo::chart
