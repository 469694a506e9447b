#pragma once
// Runs the Qt event loop until a coroutine finishes, for tests. A failure of
// the coroutine is rethrown here: QCoro's own waitFor never returns when the
// task throws after it has suspended.
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace velmo::test {

template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& error) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                error = std::current_exception();
            }
        };
        QCoro::waitFor(guarded(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        auto guarded = [](QCoro::Task<T> inner, std::optional<T>& out, std::exception_ptr& error) -> QCoro::Task<void> {
            try {
                out.emplace(co_await std::move(inner));
            } catch (...) {
                error = std::current_exception();
            }
        };
        QCoro::waitFor(guarded(std::move(task), result, failure));
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

} // namespace velmo::test
