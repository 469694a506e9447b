/*
 * Checks that test::await drives a QCoro task that first suspends on a short sleep. It must return
 * the task's co_return value, or rethrow an exception raised only after resumption. Each coroutine
 * gets a fresh CancelToken, so nothing cancels the sleep.
 */
#include "support/Await.h"
#include "core/TaskHandle.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
QCoro::Task<int> failsAfterSuspending()
{
    co_await velmo::sleep(std::make_shared<velmo::CancelToken>(), 1);
    throw std::runtime_error("late failure");
}
QCoro::Task<int> answers()
{
    co_await velmo::sleep(std::make_shared<velmo::CancelToken>(), 1);
    co_return 42;
}
} // namespace

TEST(Await, ReturnsTheResultOrRethrowsALateFailure)
{
    EXPECT_EQ(velmo::test::await(answers()), 42);
    EXPECT_THROW(velmo::test::await(failsAfterSuspending()), std::runtime_error);
}
