/*
 * Checks mergeCandles, which folds fetched candles into a time-ordered list and returns whether
 * the list changed. The second argument picks the mode: true merges only at the tail of a list
 * with unique times, and false rebuilds the whole list. The last test checks that both modes
 * agree.
 */
#include "chart/model/CandleMerge.h"

#include <gtest/gtest.h>

#include <random>

namespace velmo::chart {
namespace {

// Every price is c and there is no volume, so two candles compare equal only when their time and
// that one value match.
Candle at(std::int64_t t, double c) { return Candle{.t = t, .o = c, .h = c, .l = c, .c = c, .v = std::nullopt}; }

TEST(CandleMergeTest, FetchedValuesWinAndNewTimesAreAppended)
{
    std::vector<Candle> list{at(1, 1), at(2, 2), at(3, 3)};
    // The fetched 30 replaces the value at t = 3 and t = 4 is appended.
    EXPECT_TRUE(mergeCandles(list, true, std::vector<Candle>{at(3, 30), at(4, 4)}));
    EXPECT_EQ(list, (std::vector<Candle>{at(1, 1), at(2, 2), at(3, 30), at(4, 4)}));
    // The same batch again changes nothing, so the call returns false.
    EXPECT_FALSE(mergeCandles(list, true, std::vector<Candle>{at(3, 30), at(4, 4)}));
}

TEST(CandleMergeTest, TwinsAreFoldedIntoTheLaterOne)
{
    std::vector<Candle> list{at(1, 1), at(2, 2), at(2, 22), at(3, 3)};
    sortCandles(list);
    // Sorting keeps both candles at t = 2.
    EXPECT_FALSE(strictlyAscending(list));
    // The rebuild keeps the later twin, 22, and returns true even though the fetched candle
    // matches the one already there.
    EXPECT_TRUE(mergeCandles(list, false, std::vector<Candle>{at(3, 3)}));
    EXPECT_EQ(list, (std::vector<Candle>{at(1, 1), at(2, 22), at(3, 3)}));
}

// The tail-only merge of a list with unique times gives what the whole-list rebuild gives.
TEST(CandleMergeTest, TailMergeEqualsTheRebuild)
{
    std::mt19937 random(3);
    for (int round = 0; round < 500; ++round) {
        std::vector<Candle> list;
        std::int64_t t = 0;
        // Times rise by 1 to 3 per candle, so they stay unique, while fetched times may repeat,
        // fall anywhere up to t + 3 and arrive unsorted.
        for (int i = 0; i < int(random() % 12); ++i) {
            t += 1 + std::int64_t(random() % 3);
            list.push_back(at(t, double(random() % 100)));
        }
        std::vector<Candle> fetched;
        for (int i = 0; i < int(random() % 5); ++i)
            fetched.push_back(at(std::int64_t(random() % (t + 4)), double(random() % 100)));
        std::vector<Candle> tail = list;
        std::vector<Candle> whole = list;
        const bool tailChanged = mergeCandles(tail, true, fetched);
        const bool wholeChanged = mergeCandles(whole, false, fetched);
        ASSERT_EQ(tail, whole) << "round " << round;
        ASSERT_EQ(tailChanged, wholeChanged) << "round " << round;
        ASSERT_TRUE(strictlyAscending(tail));
    }
}

} // namespace
} // namespace velmo::chart
