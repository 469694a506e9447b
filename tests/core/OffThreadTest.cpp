#include "core/detail/OffThread.h"
#include "core/APIError.h"
#include "support/Await.h"

#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace velmo {
namespace {

// The work runs on another thread; the coroutine goes on on its own thread
// with the work's result, or with its failure of the type it was thrown as.
TEST(OffThread, WorksOnAPoolThreadAndResumesOnTheCallersWithTheResultOrTheFailure)
{
    QThread* caller = QThread::currentThread();
    QThread* worker = nullptr;
    QThread* resumed = nullptr;
    auto decode = [&]() -> QCoro::Task<std::vector<int>> {
        QCoro::Task<std::vector<int>> work = detail::offThread([&worker] {
            worker = QThread::currentThread();
            return std::vector<int>{1, 2, 3};
        });
        std::vector<int> values = co_await std::move(work);
        resumed = QThread::currentThread();
        co_return values;
    };
    EXPECT_EQ(test::await(decode()), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(worker, nullptr);
    EXPECT_NE(worker, caller);
    EXPECT_EQ(resumed, caller);

    auto fail = []() -> QCoro::Task<int> {
        QCoro::Task<int> work = detail::offThread([]() -> int { throw APIError::unauthorized(); });
        co_return co_await std::move(work);
    };
    try {
        test::await(fail());
        ADD_FAILURE() << "no failure";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Kind::unauthorized);
    }
}

} // namespace
} // namespace velmo
