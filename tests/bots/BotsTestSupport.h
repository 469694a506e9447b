#pragma once
// The bots tests' fixture: a simulator on loopback, a transport signed in to it
// and a store with a shortened clock.
#include "bots/BotsStore.h"

#include "core/NetworkTestSupport.h"
#include "core/Transport.h"
#include "support/Await.h"
#include "support/RoundTrip.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::test {

using nlohmann::json;


inline constexpr int kWaitMs = 30000;
inline constexpr const char* kBundles = "/client/bots";
inline constexpr const char* kInstances = "/client/bot-instances";
inline constexpr const char* kLimits = "/client/bots/limits";

inline bool eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }

inline BotInstance instanceWithId(const char* id)
{
    BotInstance instance;
    instance.id = QString::fromLatin1(id);
    return instance;
}

inline BotBundle bundleWithId(const char* id)
{
    BotBundle bundle;
    bundle.id = QString::fromLatin1(id);
    return bundle;
}

// Lets queued work (detached tasks, late replies) run for `ms`.
inline void settleFor(int ms) { QTest::qWait(ms); }

class BotsStoreTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        transport.emplace(*api);
        store = std::make_unique<BotsStore>(BotsStoreTiming{.reconnectDelayMs = 60, .reloadPeriodMs = 120});
        store->setTransport(&*transport);
    }

    void TearDown() override
    {
        // The store's loops end on the next turns; let them before the transport goes.
        store.reset();
        settleFor(20);
    }

    // A request of the test's own, answered (see support/RoundTrip.h).
    void roundTrip() { ASSERT_TRUE(velmo::test::roundTrip(sim)); }

    // Every request on `path` so far has had its reply written out.
    bool answered(const std::string& path) const { return sim.repliesSent(path) == sim.requestCount(path); }

    // Every request on `path` sent so far has been answered and its reply handled.
    void settled(const std::string& path)
    {
        roundTrip();
        ASSERT_TRUE(eventually([&] { return answered(path); }));
        roundTrip();
    }

    std::vector<QString> instanceIds() const
    {
        std::vector<QString> ids;
        for (const BotInstance& instance : store->instances())
            ids.push_back(instance.id);
        return ids;
    }

    BotInstance instance(const char* id)
    {
        for (const BotInstance& i : store->instances()) {
            if (i.id == QLatin1String(id))
                return i;
        }
        ADD_FAILURE() << "no instance " << id;
        return {};
    }

    // With `method`, only requests with it are refused: a background reload's
    // GET on the same path is served and cannot take the refusal first.
    void failWith(const std::string& path, int status, std::string error = "Nope.",
                  std::optional<std::string> method = std::nullopt)
    {
        sim::Fault fault;
        fault.status = status;
        fault.error = std::move(error);
        fault.method = std::move(method);
        sim.setFault(path, fault);
    }

    // Journal lines for the simulator, newest first.
    static json journalLines(int count)
    {
        json lines = json::array();
        for (int i = count; i >= 1; --i)
            lines.push_back({{"id", i}, {"at", "2026-12-01T10:00:00Z"}, {"level", "info"}, {"message", "old"}});
        return lines;
    }

    std::optional<Transport> transport;
    std::unique_ptr<BotsStore> store;
};


} // namespace velmo::test
