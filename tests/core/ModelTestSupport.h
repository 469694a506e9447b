#pragma once
// Shared pieces of the account model tests: a model on a temporary settings
// store and an in-memory keychain, pointed at a simulator on loopback with
// loops paced in milliseconds; account states built from small JSON.
#include "core/Defaults.h"
#include "core/DoubtFile.h"
#include "core/Keychain.h"
#include "core/TerminalModel.h"
#include "support/Await.h"
#include "support/RoundTrip.h"
#include "tools/sim-platform/SimPlatform.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace velmo::test {

inline constexpr const char* kModelToken = "model-tok";
// The account state every sign-in and refresh reads.
inline const std::string kStatePath = "/client/state";

inline nlohmann::json symbolJson(const std::string& sym, bool open = true)
{
    return {{"sym", sym},     {"name", sym},     {"digits", 5},      {"group", "Forex"}, {"contract", 100000},
            {"minLot", 0.01}, {"maxLot", 100.0}, {"lotStep", 0.01}, {"open", open}};
}

inline nlohmann::json positionJson(std::int64_t id, double pnl, const std::string& symbol = "EURUSD")
{
    return {{"id", id},           {"symbol", symbol},       {"side", "buy"}, {"volume", 0.1},
            {"openPrice", 1.08},  {"commission", 0.0},      {"openedAt", 1765526400000LL},
            {"pnl", pnl},         {"swap", 0.0},            {"stale", false}};
}

inline nlohmann::json pendingJson(std::int64_t id)
{
    return {{"id", id},          {"symbol", "EURUSD"}, {"side", "buy"}, {"kind", "limit"},
            {"volume", 0.1},     {"price", 1.05}};
}

inline nlohmann::json alertJson(std::int64_t id, const std::string& note = "")
{
    return {{"id", id}, {"symbol", "EURUSD"}, {"op", "above"}, {"price", 1.1}, {"note", note}};
}

// The smallest complete account state: one open instrument, nothing held.
inline nlohmann::json stateJson()
{
    return {{"account",
             {{"login", "5001"},
              {"name", "Ann Example"},
              {"currency", "USD"},
              {"leverage", 100},
              {"balance", 1000.0},
              {"brokerName", "Velmo Markets"},
              {"serverName", "Velmo-Demo"},
              {"serverType", "demo"}}},
            {"snapshot",
             {{"balance", 1000.0}, {"floating", 0.0}, {"usedMargin", 0.0}, {"equity", 1000.0},
              {"freeMargin", 1000.0}, {"level", 0.0}}},
            {"positions", nlohmann::json::array()},
            {"pending", nlohmann::json::array()},
            {"history", nlohmann::json::array()},
            {"operations", nlohmann::json::array()},
            {"orderHistory", nlohmann::json::array()},
            {"quotes", {{"EURUSD", {{"bid", 1.085}, {"ask", 1.0851}, {"observed", true}}}}},
            {"symbols", nlohmann::json::array({symbolJson("EURUSD")})},
            {"alerts", nlohmann::json::array()}};
}

inline AccountState state(const nlohmann::json& json) { return AccountState::fromJson(json); }

inline Session sessionNamed(const QString& login, const QString& broker = QStringLiteral("Velmo Markets"))
{
    Session s;
    s.login = login;
    s.name = QStringLiteral("Ann Example");
    s.brokerName = broker;
    s.serverName = QStringLiteral("Velmo-Demo");
    s.currency = QStringLiteral("USD");
    s.leverage = 100;
    s.balance = 1000;
    return s;
}

// Counts every change signal of a model at once.
class ModelSpy {
public:
    explicit ModelSpy(TerminalModel& model)
    {
        const auto add = [&](const char* name, auto signal) {
            m_spies.push_back({name, std::make_unique<QSignalSpy>(&model, signal)});
        };
        add("phase", &TerminalModel::phaseChanged);
        add("session", &TerminalModel::sessionChanged);
        add("account", &TerminalModel::accountChanged);
        add("snapshot", &TerminalModel::snapshotChanged);
        add("positions", &TerminalModel::positionsChanged);
        add("pending", &TerminalModel::pendingChanged);
        add("history", &TerminalModel::historyChanged);
        add("operations", &TerminalModel::operationsChanged);
        add("orderHistory", &TerminalModel::orderHistoryChanged);
        add("symbols", &TerminalModel::symbolsChanged);
        add("alerts", &TerminalModel::alertsChanged);
        add("quotes", &TerminalModel::quotesWritten);
        add("watchlist", &TerminalModel::watchlistWritten);
        add("activeSymbol", &TerminalModel::activeSymbolChanged);
        add("connected", &TerminalModel::connectedChanged);
        add("lastError", &TerminalModel::lastErrorChanged);
        add("maintenance", &TerminalModel::maintenanceChanged);
    }

    // Names and counts of the signals that fired, as "positions=1 quotes=2".
    std::string fired() const
    {
        std::string out;
        for (const auto& [name, spy] : m_spies) {
            if (spy->count() == 0)
                continue;
            // Appended piece by piece: GCC 12 at -O2 and above warns falsely (-Wrestrict)
            // on a literal added in front of a temporary string.
            if (!out.empty())
                out += ' ';
            out.append(name).append("=").append(std::to_string(spy->count()));
        }
        return out;
    }

    int count(const std::string& name) const
    {
        for (const auto& [n, spy] : m_spies) {
            if (name == n)
                return int(spy->count());
        }
        ADD_FAILURE() << "no spy named " << name;
        return -1;
    }

private:
    std::vector<std::pair<const char*, std::unique_ptr<QSignalSpy>>> m_spies;
};

// Simulator faults: an error envelope, a raw body, a slow reply.
inline sim::Fault errorFault(int status, std::string error, bool maintenance = false)
{
    sim::Fault f;
    f.status = status;
    f.error = std::move(error);
    f.maintenance = maintenance;
    return f;
}

inline sim::Fault bodyFault(int status, std::string body)
{
    sim::Fault f;
    f.status = status;
    f.body = std::move(body);
    return f;
}

inline sim::Fault delayFault(int delayMs)
{
    sim::Fault f;
    f.delayMs = delayMs;
    return f;
}

class ModelTest : public ::testing::Test {
public:
    static constexpr int kPollMs = 40;
    static constexpr int kReconnectMs = 60;

protected:

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Keychain::setBackend(std::make_unique<MemoryKeychainBackend>());
        ASSERT_GT(sim.start(), 0);
        sim.addToken(kModelToken);
        sim.setAccountState(stateJson());
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
        defaults->setString(TerminalModel::hostKey, QString::fromStdString(sim.baseUrl()));
        // A lost trading reply's second look at the account comes soon.
        baseTiming.confirmRecheckMs = 50;
        // The loops wait as ever; each wait leaves its loop's token in loopTokens.
        baseTiming.loopWait = [this](CancelTokenPtr cancel, int ms) -> QCoro::Task<void> {
            loopTokens.push_back(cancel);
            co_await velmo::sleep(std::move(cancel), ms);
        };
    }

    void TearDown() override { retire(); }

    // Stops the current model and lets its cancelled requests and streams
    // wind down before its client goes.
    void retire()
    {
        if (!model)
            return;
        model->stop();
        QTest::qWait(30);
        model.reset();
    }

    TerminalModel& makeModel(int pollMs = kPollMs, int reconnectMs = kReconnectMs)
    {
        TerminalModelTiming timing = baseTiming;
        timing.pollIntervalMs = pollMs;
        timing.reconnectDelayMs = reconnectMs;
        retire();
        model = std::make_unique<TerminalModel>(*defaults, timing);
        return *model;
    }

    // A model with the test token, as after a sign-in that was not remembered.
    TerminalModel& signedInModel(int pollMs = kPollMs, int reconnectMs = kReconnectMs)
    {
        TerminalModel& m = makeModel(pollMs, reconnectMs);
        m.adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);
        return m;
    }

    // A signed-in model showing the simulator's account with these positions,
    // orders and alerts, its requests so far forgotten.
    TerminalModel& modelWith(nlohmann::json positions, nlohmann::json pending = nlohmann::json::array(),
                             nlohmann::json alerts = nlohmann::json::array())
    {
        nlohmann::json s = stateJson();
        s["positions"] = std::move(positions);
        s["pending"] = std::move(pending);
        s["alerts"] = std::move(alerts);
        sim.setAccountState(s);
        TerminalModel& m = signedInModel();
        await(m.refresh());
        sim.clearRequests();
        return m;
    }

    std::size_t requests(const std::string& path) const { return sim.requestCount(path); }

    // Where the models of the test keep the register of requests in doubt: their settings folder.
    QString keptFolder() const { return dir.path(); }
    // The file the register of `account` is kept in.
    QString keptPath(const AccountKey& account) const { return DoubtFile::path(keptFolder(), account); }
    // A run of its own for a row: the model before goes, and what the
    // register kept for the next run is forgotten.
    void forgetKept()
    {
        retire();
        const QDir folder(keptFolder());
        for (const QString& name : folder.entryList({QStringLiteral("requests-in-doubt-*")}, QDir::Files))
            QFile::remove(folder.filePath(name));
    }

    // Every loop that has waited so far is cancelled: a loop whose token is
    // not cancelled still runs.
    bool loopsStopped() const
    {
        return std::all_of(loopTokens.begin(), loopTokens.end(),
                           [](const CancelTokenPtr& token) { return token->isCancelled(); });
    }

    // A request of the test's own, answered (see support/RoundTrip.h).
    void roundTrip() { ASSERT_TRUE(velmo::test::roundTrip(sim)); }

    // What makeModel() starts from; the intervals are its arguments.
    TerminalModelTiming baseTiming;
    std::vector<CancelTokenPtr> loopTokens;
    QTemporaryDir dir;
    sim::SimPlatform sim;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<TerminalModel> model;
};

} // namespace velmo::test
