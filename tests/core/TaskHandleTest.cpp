/*
 * Tests TaskHandle, which keeps one coroutine body running with a CancelToken, across start,
 * cancel, restart, destruction and a body that returns. Two tests use awaitReply against a
 * simulated platform: one aborts a request in flight, the other completes one. Bodies record what
 * happened into an Outcome held by shared_ptr, so the test can still read it after the coroutine
 * ends. Waiting goes through waitUntil, which spins the Qt event loop, because cancellation only
 * lands on a later event-loop turn.
 */
#include "core/TaskHandle.h"
#include "tools/sim-platform/SimPlatform.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace velmo;

namespace {

// How a loop ended, observed from outside.
struct Outcome {
    bool started = false;
    bool cancelled = false;
    bool finished = false;
    int iterations = 0;
};

// Builds a body that sleeps ms at a time forever, counting each wake-up. It can only end through a
// CancellationError, which it records and rethrows so the handle still sees the cancellation.
TaskHandle::Body sleepingLoop(std::shared_ptr<Outcome> out, int ms)
{
    return [out, ms](CancelTokenPtr token) -> QCoro::Task<void> {
        out->started = true;
        try {
            for (;;) {
                co_await velmo::sleep(token, ms);
                ++out->iterations;
            }
        } catch (const CancellationError&) {
            out->cancelled = true;
            throw;
        }
    };
}

// Returns false on timeout, so the tests ASSERT on it.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace

TEST(TaskHandle, CancelEndsALoopMidSleepWithTheCancellationError)
{
    auto out = std::make_shared<Outcome>();
    TaskHandle handle;
    handle.start(sleepingLoop(out, 60'000));
    // started is already true: the body runs synchronously until its first co_await.
    EXPECT_TRUE(out->started);
    EXPECT_TRUE(handle.isRunning());

    QElapsedTimer clock;
    clock.start();
    handle.cancel();
    EXPECT_FALSE(out->cancelled) << "cancellation arrives on the next event-loop turn, not inside cancel()";
    ASSERT_TRUE(waitUntil([&] { return out->cancelled; }));
    // Well under the 60 s sleep, so the cancellation interrupted the sleep.
    EXPECT_LT(clock.elapsed(), 30'000) << "not after the sleep";
    EXPECT_EQ(out->iterations, 0);
    EXPECT_FALSE(handle.isRunning());
}

TEST(TaskHandle, StartingANewLoopCancelsTheOldOne)
{
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    TaskHandle handle;
    handle.start(sleepingLoop(first, 60'000));
    // The second start cancels the first loop. With 5 ms sleeps, three iterations prove the new
    // loop is really running.
    handle.start(sleepingLoop(second, 5));
    ASSERT_TRUE(waitUntil([&] { return first->cancelled && second->iterations >= 3; }));
    EXPECT_EQ(first->iterations, 0);
    EXPECT_FALSE(second->cancelled);
    // The handle still runs, because the second loop never ends.
    EXPECT_TRUE(handle.isRunning());
}

TEST(TaskHandle, DestroyingTheHandleCancelsItsLoop)
{
    auto out = std::make_shared<Outcome>();
    {
        TaskHandle handle;
        // Leaving this scope destroys the handle while the loop is asleep.
        handle.start(sleepingLoop(out, 60'000));
    }
    ASSERT_TRUE(waitUntil([&] { return out->cancelled; }));
}

TEST(TaskHandle, ALoopThatReturnsIsNoLongerRunning)
{
    TaskHandle handle;
    bool done = false;
    handle.start([&done](CancelTokenPtr token) -> QCoro::Task<void> {
        co_await velmo::sleep(token, 1);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Once the body returns normally, the handle no longer reports running.
    EXPECT_FALSE(handle.isRunning());
}

TEST(TaskHandle, CancelAbortsARequestInFlight)
{
    sim::SimPlatform sim;
    ASSERT_GT(sim.start(), 0);
    sim::Fault slow;
    slow.delayMs = 30'000;
    // Delays /client/brokers by 30 s so the reply stays in flight.
    sim.setFault("/client/brokers", slow);

    QNetworkAccessManager network;
    auto out = std::make_shared<Outcome>();
    QNetworkReply::NetworkError replyError = QNetworkReply::NoError;
    TaskHandle handle;
    handle.start([&, out](CancelTokenPtr token) -> QCoro::Task<void> {
        // The unique_ptr owns the reply and deletes it when the coroutine frame unwinds.
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(QString::fromStdString(sim.baseUrl() + "/client/brokers?q=")))));
        out->started = true;
        try {
            co_await awaitReply(token, reply.get());
        } catch (const CancellationError&) {
            // The error is read before rethrowing, while the reply still exists.
            replyError = reply->error();
            out->cancelled = true;
            throw;
        }
        out->finished = true;
    });
    ASSERT_TRUE(out->started);
    // Waiting until the server has the request makes the cancel hit a request actually in flight.
    ASSERT_TRUE(waitUntil([&] { return sim.requestCount("/client/brokers") == 1; })) << "the request is at the server";

    QElapsedTimer clock;
    clock.start();
    handle.cancel();
    ASSERT_TRUE(waitUntil([&] { return out->cancelled; }));
    // Under half the 30 s delay, that is 15 s, so cancel aborted the reply rather than waiting for
    // it.
    EXPECT_LT(clock.elapsed(), slow.delayMs / 2) << "not after the reply";
    EXPECT_FALSE(out->finished);
    // Cancelling aborts the reply, which Qt reports as OperationCanceledError.
    EXPECT_EQ(replyError, QNetworkReply::OperationCanceledError);
}

TEST(TaskHandle, AwaitReplyCompletesNormallyWhenNotCancelled)
{
    sim::SimPlatform sim;
    ASSERT_GT(sim.start(), 0);
    QNetworkAccessManager network;
    QByteArray body;
    TaskHandle handle;
    handle.start([&](CancelTokenPtr token) -> QCoro::Task<void> {
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(QString::fromStdString(sim.baseUrl() + "/client/brokers?q=velmo")))));
        co_await awaitReply(token, reply.get());
        body = reply->readAll();
    });
    // An empty body doubles as "not done yet".
    ASSERT_TRUE(waitUntil([&] { return !body.isEmpty(); }));
    EXPECT_TRUE(body.startsWith("{\"data\":{\"items\":[{"));
}
