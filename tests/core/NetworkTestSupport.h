#pragma once
// Shared pieces of the network tests: a simulator on loopback with a client
// signed in to it, and a way to run a task to its failure.
#include "core/APIClient.h"
#include "core/APIError.h"
#include "support/Await.h"
#include "tools/sim-platform/SimPlatform.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>

namespace velmo::test {

inline constexpr const char* kToken = "tok-123";

class SimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(sim.start(), 0);
        sim.addToken(kToken);
        api.emplace(QUrl(QString::fromStdString(sim.baseUrl())), QString::fromLatin1(kToken));
    }

    // The request the simulator last saw on `path`; fails the test when there is none.
    sim::RecordedRequest last(const std::string& path)
    {
        auto request = sim.lastRequest(path);
        EXPECT_TRUE(request) << "no request on " << path;
        return request.value_or(sim::RecordedRequest{});
    }

    sim::SimPlatform sim;
    std::optional<APIClient> api;
};

// QCoro::waitFor (and so test::await) never returns when the task throws, so
// failures are caught inside a coroutine and carried out beside the result.
template <class T>
QCoro::Task<bool> catching(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* failure)
{
    try {
        *result = co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return true;
}

// Awaits a request for its effect on the wire, dropping its value.
template <class T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

inline QCoro::Task<bool> catching(QCoro::Task<void> task, std::optional<bool>*, std::exception_ptr* failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return true;
}

// Runs the task and returns what it threw (null when it succeeded).
template <class T>
std::exception_ptr failureOf(QCoro::Task<T>&& task)
{
    std::conditional_t<std::is_void_v<T>, std::optional<bool>, std::optional<T>> result;
    std::exception_ptr failure;
    QCoro::waitFor(catching(std::move(task), &result, &failure));
    return failure;
}

// Runs the task to its result, rethrowing its failure.
template <class T>
T run(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    QCoro::waitFor(catching(std::move(task), &result, &failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// What a failure says, for test messages.
inline std::string describe(const std::exception_ptr& failure)
{
    return failure ? localizedDescription(failure).toStdString() : "no failure";
}

// The `Error` that `failure` holds; nullopt when it holds something else or
// nothing (rethrowing a null failure is undefined and crashes).
template <class Error>
std::optional<Error> caught(const std::exception_ptr& failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// The APIError in `failure`; fails the test when it is something else.
inline std::optional<APIError> apiError(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "not an APIError: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no failure";
    return std::nullopt;
}

// A reply-mapping row's expectation: success (no kind), or an APIError of that
// kind with, where given, its HTTP status (non-zero) and description (non-null).
inline void expectMapped(const std::exception_ptr& failure, std::optional<APIError::Kind> kind, int httpStatus,
                         const QString& text)
{
    if (!kind) {
        EXPECT_FALSE(failure) << describe(failure);
        return;
    }
    const auto error = apiError(failure);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), *kind);
    if (httpStatus) {
        EXPECT_EQ(error->status(), httpStatus);
    }
    if (!text.isNull()) {
        EXPECT_EQ(error->errorDescription(), text);
    }
}

} // namespace velmo::test
