// Requests wait while the network is known to be down, never for a loopback
// host, and never longer than their own time-out.
#include "core/Reachability.h"
#include "core/UrlRequest.h"
#include "NetworkTestSupport.h"

#include <QNetworkAccessManager>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

using namespace velmo;
using namespace velmo::test;

namespace {

// A reachability source whose state the test sets by hand. It starts disconnected, so every test
// begins offline until it calls set(false).
class FakeReachability : public ReachabilitySource {
public:
    bool isDisconnected() const override { return disconnected; }
    void set(bool down)
    {
        // The flag is stored before the signal is emitted, so a listener that reads isDisconnected
        // during reachabilityChanged already sees the new state.
        disconnected = down;
        Q_EMIT reachabilityChanged();
    }
    bool disconnected = true;
};

class ReachabilityTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        auto source = std::make_unique<FakeReachability>();
        // fake is a non-owning pointer; ownership moves into setCurrent on the next line, and
        // TearDown passes nullptr to setCurrent.
        fake = source.get();
        ReachabilitySource::setCurrent(std::move(source));
    }
    void TearDown() override { ReachabilitySource::setCurrent(nullptr); }

    FakeReachability* fake = nullptr;
};

const QUrl kRemote(QStringLiteral("https://platform.example/client/state"));

// Rethrows the failure so its type can be checked. The result is true only for a NetworkError with
// TimeoutError; a null pointer or any other exception gives false.
bool isTimeout(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const NetworkError& error) {
        return error.code() == QNetworkReply::TimeoutError;
    } catch (...) {
    }
    return false;
}

// A null failure gives false before isCancellationError is asked.
bool isCancellation(const std::exception_ptr& failure) { return failure && isCancellationError(failure); }

TEST_F(ReachabilityTest, ALoopbackHostIsNeverWaitedFor)
{
    EXPECT_FALSE(failureOf(api->cancelPending(52001))) << "sent at once while offline";
    // The fake starts offline, so exactly one request reaching the simulator shows it was not held
    // back.
    EXPECT_EQ(sim.requestCount("/client/pending/52001"), 1u);
}

TEST_F(ReachabilityTest, OfflineWaitsUntilTheNetworkReturns)
{
    bool done = false;
    std::exception_ptr failure;
    auto wait = [&]() -> QCoro::Task<bool> {
        try {
            co_await url::awaitConnectivity(kRemote, {}, 10'000);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        co_return true;
    };
    QCoro::Task<bool> task = wait();
    // The wait wakes only on a change: what is posted has run, and it still waits.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done) << "still offline";
    fake->set(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_FALSE(failure);

    // Online from the start: no wait at all.
    EXPECT_FALSE(failureOf(url::awaitConnectivity(kRemote, {}, 10'000)));
}

TEST_F(ReachabilityTest, TheWaitEndsWithTheTimeOutOrACancel)
{
    // Still offline, so the 30 ms limit ends the wait with a timeout error.
    EXPECT_TRUE(isTimeout(failureOf(url::awaitConnectivity(kRemote, {}, 30))));

    auto cancel = std::make_shared<CancelToken>();
    // The timer uses the token as its context object, and the lambda holds a shared_ptr, so the
    // token is still alive when the timer fires.
    QTimer::singleShot(30, cancel.get(), [cancel] { cancel->cancel(); });
    EXPECT_TRUE(isCancellation(failureOf(url::awaitConnectivity(kRemote, cancel, 10'000))));
}

TEST_F(ReachabilityTest, ARequestToTheNetworkWaitsInsteadOfFailingAtOnce)
{
    QNetworkAccessManager network;
    auto cancel = std::make_shared<CancelToken>();
    // The fake stays offline, so the request can only end by this cancel. A cancellation rather
    // than a network error shows that perform waited.
    QTimer::singleShot(100, cancel.get(), [cancel] { cancel->cancel(); });
    const std::exception_ptr failure
        = failureOf(url::perform(network, url::makeRequest(kRemote, "application/json", std::nullopt), "POST",
                                 QByteArray("{}"), cancel));
    EXPECT_TRUE(isCancellation(failure)) << describe(failure);
}

} // namespace
