#pragma once
// Work too long for the window's thread (decoding a reply of megabytes) run
// on a thread of the global pool; the awaiting coroutine resumes on its own
// thread once the work is done, with its result or its exception. The work
// owns what it reads (copies, shared data): nothing of the caller's objects.
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmo::detail {

template <class Result>
struct OffThreadState {
    std::optional<Result> result;
    std::exception_ptr failure;
    QPromise<void> done;
};

// The coroutine half takes only the shared state: the work itself never
// becomes a coroutine parameter or a temporary held across the await.
template <class Result>
QCoro::Task<Result> awaitOffThread(std::shared_ptr<OffThreadState<Result>> state)
{
    QFuture<void> finished = state->done.future();
    co_await finished;
    if (state->failure)
        std::rethrow_exception(state->failure);
    co_return std::move(*state->result);
}

template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> offThread(Work work)
{
    using Result = std::invoke_result_t<Work&>;
    auto state = std::make_shared<OffThreadState<Result>>();
    state->done.start();
    QThreadPool::globalInstance()->start([state, work = std::move(work)]() mutable {
        try {
            state->result.emplace(work());
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->done.finish();
    });
    return awaitOffThread(std::move(state));
}

} // namespace velmo::detail
