/*
 * Keeps bar lists in start-time order and folds fetched bars into them. mergeCandles chooses one
 * of two paths. If the list may hold a time twice, it rebuilds everything through mergeAll's map.
 * If the list holds each time once and bars were fetched, it sorts the fetched bars, keeps the
 * last bar for each time, and merges them into the tail that starts at the first fetched time.
 * Both paths compare the result with the old contents and report whether anything changed.
 */
#include "chart/model/CandleMerge.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>

namespace velmo::chart {

namespace {

// Strict ordering on t alone, shared by the sort, the sortedness check and lower_bound.
bool earlier(const Candle& a, const Candle& b) { return a.t < b.t; }

// The whole-list rebuild: a map from t, current bars first, fetched bars after.
bool mergeAll(std::vector<Candle>& candles, std::span<const Candle> fetched)
{
    // insert_or_assign lets the last bar seen for a time win, so fetched bars replace current
    // ones. For example, current t=1 (a) and t=1 (b) with fetched t=1 (c) end as a single c.
    std::map<std::int64_t, Candle> byTime;
    for (const Candle& candle : candles)
        byTime.insert_or_assign(candle.t, candle);
    for (const Candle& candle : fetched)
        byTime.insert_or_assign(candle.t, candle);
    std::vector<Candle> merged;
    merged.reserve(byTime.size());
    for (auto& [t, candle] : byTime)
        merged.push_back(candle);
    // When the result is equal, the list is left as it was and the call reports no change.
    if (merged == candles)
        return false;
    candles = std::move(merged);
    return true;
}

} // namespace

void sortCandles(std::vector<Candle>& candles)
{
    // A reply comes sorted: checking is one pass, a stable sort needs a copy's worth of memory.
    if (!std::is_sorted(candles.begin(), candles.end(), earlier))
        std::stable_sort(candles.begin(), candles.end(), earlier);
}

bool strictlyAscending(const std::vector<Candle>& candles)
{
    // Finds the first neighbour pair that is not strictly increasing; an empty or one-bar list has
    // none and counts as ascending.
    return std::adjacent_find(candles.begin(), candles.end(),
                              [](const Candle& a, const Candle& b) { return a.t >= b.t; })
        == candles.end();
}

std::size_t sharedPrefix(std::span<const Candle> a, std::span<const Candle> b)
{
    auto same = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); };
    const std::size_t count = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Candle& x = a[i];
        const Candle& y = b[i];
        // The volume is compared only when both bars carry one; a volume on one side only is a
        // difference.
        if (x.t != y.t || !same(x.o, y.o) || !same(x.h, y.h) || !same(x.l, y.l) || !same(x.c, y.c) ||
            x.v.has_value() != y.v.has_value() || (x.v && !same(*x.v, *y.v)))
            return i;
    }
    // Every bar of the shorter list matched, so the whole shorter length is shared.
    return count;
}

bool mergeCandles(std::vector<Candle>& candles, bool unique, std::span<const Candle> fetched)
{
    // With nothing fetched, a unique list is already merged; a non-unique one is still rebuilt so
    // that its duplicates go.
    if (fetched.empty())
        return unique ? false : mergeAll(candles, fetched);
    if (!unique)
        return mergeAll(candles, fetched);

    // Fetched bars in time order, the last of equal times kept.
    std::vector<Candle> incoming(fetched.begin(), fetched.end());
    sortCandles(incoming);
    std::vector<Candle> latest;
    latest.reserve(incoming.size());
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        // The stable sort keeps equal times in arrival order, so only the last of each run is
        // kept. For example, fetched 5a, 3, 5b sorts to 3, 5a, 5b and keeps 3, 5b.
        if (i + 1 < incoming.size() && incoming[i + 1].t == incoming[i].t)
            continue;
        latest.push_back(incoming[i]);
    }

    // Bars before the first fetched time are untouched; only the tail is rebuilt.
    const auto tailStart = std::lower_bound(candles.begin(), candles.end(), latest.front(), earlier);
    std::vector<Candle> tail;
    tail.reserve(static_cast<std::size_t>(candles.end() - tailStart) + latest.size());
    auto kept = tailStart;
    auto next = latest.cbegin();
    while (kept != candles.end() || next != latest.cend()) {
        // This is a two-way merge by t. On an equal time the fetched bar replaces the existing
        // one, and a unique list has at most one such match.
        if (next == latest.cend() || (kept != candles.end() && kept->t < next->t)) {
            tail.push_back(*kept++);
        } else {
            if (kept != candles.end() && kept->t == next->t)
                ++kept;
            tail.push_back(*next++);
        }
    }
    if (std::equal(tailStart, candles.end(), tail.begin(), tail.end()))
        return false;
    // The prefix before tailStart stays in place; only the tail is swapped.
    candles.erase(tailStart, candles.end());
    candles.insert(candles.end(), tail.begin(), tail.end());
    return true;
}

} // namespace velmo::chart
