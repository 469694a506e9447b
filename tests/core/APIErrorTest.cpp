/*
 * Table-driven checks of APIError. The first table checks that each factory's text comes out the
 * same three ways: from errorDescription, from localizedDescription on a rethrown exception_ptr,
 * and from what(). The second table checks which failures count as cancellations: bare, wrapped in
 * transport, or inspected through std::exception. The last test checks that catching by the
 * std::exception base still yields the description. The timeout and aborted helpers build the two
 * NetworkErrors that both tables share.
 */
#include "core/APIError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using velmo::APIError;
using velmo::CancellationError;
using velmo::NetworkError;

namespace {

// A timed-out reply that keeps its network text; the cancellation table expects it not to count as
// a cancellation, unlike aborted below.
NetworkError timeout() { return NetworkError(QNetworkReply::TimeoutError, QStringLiteral("Operation timed out")); }
NetworkError aborted() { return NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled")); }

} // namespace

// Transport passes through the wrapped failure's own message, even a std::runtime_error's, and
// http formats any status, including 0. An empty server message stays empty, while an empty
// maintenance message falls back to a fixed sentence. Decoding never shows its cause.
TEST(APIErrorTest, DescriptionsAreTheFixedTexts)
{
    struct Row {
        const char* name;
        APIError error;
        QString description;
    };
    const Row rows[] = {
        {"transport keeps the network text", APIError::transport(timeout()), "Operation timed out"},
        {"transport around a foreign failure", APIError::transport(std::make_exception_ptr(std::runtime_error("boom"))),
         "boom"},
        {"http 404", APIError::http(404), "Server error (404)."},
        {"http 0", APIError::http(0), "Server error (0)."},
        {"server message", APIError::server("Not enough money"), "Not enough money"},
        {"server empty message stays empty", APIError::server(""), ""},
        {"maintenance message", APIError::maintenance("Back at 10:00"), "Back at 10:00"},
        {"maintenance empty message", APIError::maintenance(""), "The platform is under maintenance."},
        {"decoding hides its cause", APIError::decoding(velmo::DecodingError("positions[3].sl: expected number")),
         "Unexpected response from server."},
        {"bad URL", APIError::badURL(), "Bad URL."},
        {"unauthorized", APIError::unauthorized(), "Your session has expired. Please sign in again."},
        {"empty", APIError::empty(), "Empty response."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.error.errorDescription(), row.description);
        // Wrapping the error in an exception_ptr checks that localizedDescription finds the same
        // text after a rethrow, not only on the direct object.
        EXPECT_EQ(velmo::localizedDescription(std::make_exception_ptr(row.error)), row.description);
        // what() must hold the UTF-8 bytes of the same description, so code that only sees
        // std::exception shows the same message.
        EXPECT_STREQ(row.error.what(), row.description.toUtf8().constData());
    }
}

// A bare CancellationError or OperationCanceledError reply is a cancellation, and so is a
// transport wrapping one. Decoding around a cancellation, a server message reading "cancelled", a
// runtime_error with that text, a non-std exception and an empty pointer all answer false.
TEST(APIErrorTest, OnlyTransportAroundACancellationIsACancellation)
{
    struct Row {
        const char* name;
        std::exception_ptr failure;
        bool cancellation;
    };
    const Row rows[] = {
        {"bare task cancellation", std::make_exception_ptr(CancellationError()), true},
        {"bare aborted reply", std::make_exception_ptr(aborted()), true},
        {"bare time-out", std::make_exception_ptr(timeout()), false},
        {"transport around task cancellation", std::make_exception_ptr(APIError::transport(CancellationError())), true},
        {"transport around aborted reply", std::make_exception_ptr(APIError::transport(aborted())), true},
        {"transport around time-out", std::make_exception_ptr(APIError::transport(timeout())), false},
        {"transport around nothing", std::make_exception_ptr(APIError::transport(std::exception_ptr())), false},
        {"http", std::make_exception_ptr(APIError::http(499)), false},
        {"server", std::make_exception_ptr(APIError::server("cancelled")), false},
        {"maintenance", std::make_exception_ptr(APIError::maintenance("")), false},
        {"decoding", std::make_exception_ptr(APIError::decoding(std::make_exception_ptr(CancellationError()))), false},
        {"bad URL", std::make_exception_ptr(APIError::badURL()), false},
        {"unauthorized", std::make_exception_ptr(APIError::unauthorized()), false},
        {"empty", std::make_exception_ptr(APIError::empty()), false},
        {"unrelated type", std::make_exception_ptr(std::runtime_error("cancelled")), false},
        {"not a std::exception", std::make_exception_ptr(42), false},
        {"no failure", std::exception_ptr(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(velmo::isCancellationError(row.failure), row.cancellation);
        // Only APIError rows get the member checks; other rethrown kinds are swallowed by
        // catch(...). The empty pointer is skipped because rethrowing a null exception_ptr is
        // undefined behaviour.
        try {
            if (row.failure)
                std::rethrow_exception(row.failure);
        } catch (const APIError& e) {
            EXPECT_EQ(e.isCancellation(), row.cancellation);
            // Casting to std::exception checks that the overload taking a plain exception gives
            // the same answer as the member.
            EXPECT_EQ(velmo::isCancellationError(static_cast<const std::exception&>(e)), row.cancellation);
        } catch (...) {
        }
    }
}

// A thrown http(503) caught by its base class still yields its formatted text and is not a
// cancellation.
TEST(APIErrorTest, CaughtAsStdExceptionItCarriesItsDescription)
{
    try {
        throw APIError::http(503);
    } catch (const std::exception& e) {
        EXPECT_EQ(velmo::localizedDescription(e), QStringLiteral("Server error (503)."));
        EXPECT_FALSE(velmo::isCancellationError(e));
    }
}
