#include "core/APIClient.h"
#include "core/Transport.h"
#include "NetworkTestSupport.h"

#include <QTest>

#include <functional>
#include <string>
#include <vector>

using namespace velmo;
using namespace velmo::test;

namespace {

// A connection cut inside the reply's status line or headers must reach the
// caller as a failed request: non-idempotent requests are never sent twice.
class ResendTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        transport.emplace(*api);
    }
    // A client on connections of its own: a request on a fresh connection and
    // one on a kept-alive connection take different paths through the channel.
    void renew()
    {
        transport.reset();
        api.emplace(QUrl(QString::fromStdString(sim.baseUrl())), QString::fromLatin1(kToken));
        transport.emplace(*api);
    }
    std::optional<Transport> transport;
};

struct Call {
    const char* name;
    std::string path;
    // Runs the request; returns what it threw.
    std::function<std::exception_ptr(APIClient&, Transport&)> run;
};

template <class T> QCoro::Task<void> dropValue(QCoro::Task<T> task)
{
    co_await std::move(task);
}

std::vector<Call> calls()
{
    return {
        {"POST", "/client/orders",
            [](APIClient& api, Transport&) {
                return failureOf(api.placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, {}));
            }},
        {"PATCH", "/client/positions/41001",
            [](APIClient& api, Transport&) { return failureOf(api.modifyPosition(41001, 1.05, {}, {}, {}, {})); }},
        {"DELETE", "/client/pending/52001",
            [](APIClient& api, Transport&) { return failureOf(api.cancelPending(52001)); }},
        {"PUT", "/client/settings",
            [](APIClient&, Transport& t) {
                return failureOf(dropValue(
                    t.call<nlohmann::json>("PUT", "client/settings", {}, nlohmann::json{{"notifications", true}})));
            }},
    };
}

bool isTransportFailure(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.kind() == APIError::Kind::transport && !error.isCancellation();
    } catch (const NetworkError&) {
        return true;
    } catch (...) {
    }
    return false;
}

TEST_F(ResendTest, ConnectionCutBeforeTheReplyHeadIsCompleteIsOneRequestAndATransportFailure)
{
    // In the status line, at its end, inside the headers and just before the
    // blank line.
    for (const bool fresh : {true, false}) {
        for (const long offset : {0L, 5L, 13L, 17L, 40L, 100000L}) {
            for (const Call& call : calls()) {
                SCOPED_TRACE(std::string(call.name) + " cut after " + std::to_string(offset) + " bytes"
                    + (fresh ? ", new connection" : ", kept-alive connection"));
                if (fresh) {
                    renew();
                } else {
                    // Warms a kept-alive connection of this client.
                    EXPECT_FALSE(failureOf(dropValue(api->get<nlohmann::json>("/client/state", {}, true))));
                    EXPECT_FALSE(failureOf(dropValue(transport->limits())));
                }
                sim.clearRequests();
                sim::Fault cut;
                cut.cutHeadAfterBytes = offset;
                sim.setFault(call.path, cut);
                const std::exception_ptr failure = call.run(*api, *transport);
                EXPECT_TRUE(isTransportFailure(failure)) << describe(failure);
                EXPECT_EQ(sim.requestCount(call.path), 1u);
                sim.clearFault(call.path);
            }
        }
    }
}

TEST_F(ResendTest, RequestsStillSucceedAfterACutConnection)
{
    sim::Fault cut;
    cut.cutHeadAfterBytes = 10;
    sim.setFault("/client/orders", cut);
    EXPECT_TRUE(isTransportFailure(failureOf(api->placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, {}))));
    sim.clearFault("/client/orders");
    sim.clearRequests();
    EXPECT_FALSE(failureOf(api->placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, {})));
    EXPECT_FALSE(failureOf(api->cancelPending(52001)));
    EXPECT_EQ(sim.requestCount("/client/orders"), 1u);
}

TEST_F(ResendTest, AConnectionTheServerClosedWhileIdleIsNotAFailure)
{
    // The server drops idle connections after a second; the next request of
    // each kind finds its connection gone and must go out on a new one.
    sim.setKeepAliveTimeout(1);
    for (const Call& call : calls()) {
        SCOPED_TRACE(call.name);
        EXPECT_FALSE(failureOf(dropValue(api->get<nlohmann::json>("/client/state", {}, true))));
        EXPECT_FALSE(failureOf(dropValue(transport->limits())));
        QTest::qWait(1500);
        sim.clearRequests();
        const std::exception_ptr failure = call.run(*api, *transport);
        EXPECT_FALSE(isTransportFailure(failure)) << describe(failure);
        EXPECT_EQ(sim.requestCount(call.path), 1u);
    }
}

} // namespace
