#include "chart/model/DelayedCall.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

TEST(TimerDelayedCallTest, OnlyTheLastStartFiresAndCancelStopsIt)
{
    TimerDelayedCall call;
    int first = 0;
    int second = 0;
    call.start(5, [&] { ++first; });
    call.start(5, [&] { ++second; });
    EXPECT_TRUE(call.isPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second == 1; }, 30000));
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(call.isPending());

    call.start(5, [&] { ++first; });
    call.cancel();
    // A call started afterwards with the same delay fires after the cancelled one would have.
    TimerDelayedCall marker;
    bool fired = false;
    marker.start(5, [&] { fired = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 30000));
    EXPECT_EQ(first, 0);
}

} // namespace
} // namespace velmo::chart
