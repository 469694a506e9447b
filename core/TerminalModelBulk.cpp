// Account-wide operations: closing or cancelling many records one request at
// a time, and replacing a price alert in one step.
#include "core/TerminalModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmo {

QCoro::Task<void> TerminalModel::closeAll()
{
    co_await closePositions([](const Position&) { return true; });
}

QCoro::Task<void> TerminalModel::closeProfitable()
{
    co_await closePositions([](const Position& p) { return p.pnl > 0; });
}

QCoro::Task<void> TerminalModel::closeLosing()
{
    co_await closePositions([](const Position& p) { return p.pnl < 0; });
}

// The replies carry full account states; they are not installed, the final
// refresh shows the account as the server then has it. Should the session
// change in between, the run stops: its ids belong to the old account.
QCoro::Task<void> TerminalModel::closePositions(std::function<bool(const Position&)> select)
{
    QPointer<TerminalModel> self(this);
    const std::uint64_t generation = m_generation;
    std::vector<std::int64_t> ids;
    for (const Position& p : m_positions) {
        if (select(p))
            ids.push_back(p.id);
    }
    for (const std::int64_t id : ids) {
        try {
            co_await m_api->closePosition(id, std::nullopt);
        } catch (...) {
            // Dropped; the next position is closed all the same.
        }
        if (!self || m_generation != generation)
            co_return;
    }
    co_await refresh();
}

QCoro::Task<void> TerminalModel::cancelAllPending()
{
    QPointer<TerminalModel> self(this);
    const std::uint64_t generation = m_generation;
    std::vector<std::int64_t> ids;
    ids.reserve(m_pending.size());
    for (const PendingOrder& order : m_pending)
        ids.push_back(order.id);
    for (const std::int64_t id : ids) {
        try {
            co_await m_api->cancelPending(id);
        } catch (...) {
            // Dropped, as for the closes.
        }
        if (!self || m_generation != generation)
            co_return;
    }
    co_await refresh();
}

QCoro::Task<TerminalModel::AlertReplacement> TerminalModel::replaceAlert(std::optional<Alert> replacing,
                                                                         QString symbol, QString op, double price)
{
    QPointer<TerminalModel> self(this);
    const std::uint64_t generation = m_generation;
    nlohmann::json body{{"symbol", symbol.toStdString()}, {"op", op.toStdString()}, {"price", price}};
    if (replacing && !replacing->note.isEmpty())
        body["note"] = replacing->note.toStdString();

    Alert created = co_await m_api->post<Alert>(QStringLiteral("/client/alerts"), std::move(body), true);
    // The local list belongs to the session that asked; a later one keeps its own.
    if (!self || m_generation != generation)
        co_return AlertReplacement{created, !replacing};
    if (!replacing) {
        std::vector<Alert> alerts = m_alerts;
        alerts.push_back(created);
        // A state fetched before the new alert existed must not take it away.
        m_stateInstalled = m_stateFetches;
        setAlerts(std::move(alerts));
        co_return AlertReplacement{created, true};
    }

    bool removed = true;
    try {
        co_await m_api->deleteAlert(replacing->id);
    } catch (...) {
        // The old alert is still on the server, so it stays in the list too.
        removed = false;
    }
    if (!self || m_generation != generation)
        co_return AlertReplacement{created, removed};
    std::vector<Alert> alerts = m_alerts;
    if (removed)
        std::erase_if(alerts, [&](const Alert& a) { return a.id == replacing->id; });
    alerts.push_back(created);
    m_stateInstalled = m_stateFetches;
    setAlerts(std::move(alerts));
    co_return AlertReplacement{created, removed};
}

} // namespace velmo
