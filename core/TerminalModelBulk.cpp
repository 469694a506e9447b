// Account-wide operations: closing or cancelling many records one request at
// a time, and replacing a price alert in one step.
#include "core/TerminalModel.h"

#include "core/APIError.h"
#include "core/TradeOutcome.h"
#include "core/TradeWatch.h"

#include <QScopeGuard>

#include <nlohmann/json.hpp>


namespace velmo {

namespace {

// A request refused for the session's token: the session is over.
bool sessionExpired(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.kind() == APIError::Kind::unauthorized;
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<BulkOutcome> TerminalModel::closeAll()
{
    co_return co_await closePositions(BulkNotSent::Command::closeAll, [](const Position&) { return true; });
}

QCoro::Task<BulkOutcome> TerminalModel::closeProfitable()
{
    co_return co_await closePositions(BulkNotSent::Command::closeProfitable, [](const Position& p) { return p.pnl > 0; });
}

QCoro::Task<BulkOutcome> TerminalModel::closeLosing()
{
    co_return co_await closePositions(BulkNotSent::Command::closeLosing, [](const Position& p) { return p.pnl < 0; });
}

QCoro::Task<BulkOutcome> TerminalModel::closePositions(BulkNotSent::Command command,
                                                        std::function<bool(const Position&)> select)
{
    std::vector<BulkRecord> records;
    for (const Position& p : m_positions) {
        if (select(p))
            records.push_back({p.id, p.symbol, evidence::order(p.side, p.volume, p.symbol)});
    }
    co_return co_await runBulk(command, std::move(records),
                               [this](std::int64_t id) { return m_api->closePosition(id, std::nullopt); });
}

QCoro::Task<BulkOutcome> TerminalModel::cancelAllPending()
{
    std::vector<BulkRecord> records;
    records.reserve(m_pending.size());
    for (const PendingOrder& order : m_pending)
        records.push_back({order.id, order.symbol, evidence::pendingOrder(order)});
    co_return co_await runBulk(BulkNotSent::Command::cancelAll, std::move(records),
                               [this](std::int64_t id) { return m_api->cancelPending(id); });
}

// The replies carry full account states; they are not installed, the final
// refresh shows the account as the server then has it. Should the session
// change in between, the run stops: its ids belong to the old account. Each
// request is in the register of requests in doubt while it is out; a record
// with a close or cancel already in doubt is left out, and the outcome says
// so: a bulk command is no deliberate second request for it. A session's
// end names the records not sent yet (stopBulkRuns).
QCoro::Task<BulkOutcome> TerminalModel::runBulk(BulkNotSent::Command command, std::vector<BulkRecord> records,
                                                std::function<QCoro::Task<AccountState>(std::int64_t id)> request)
{
    const TaskOwner::Ticket self = m_tasks.ticket();
    const std::uint64_t generation = m_generation;
    const auto ended = [&] { return !self || m_generation != generation; };
    const bool closing = command != BulkNotSent::Command::cancelAll;
    const BulkOutcome::Kind kind = closing ? BulkOutcome::Kind::close : BulkOutcome::Kind::cancel;
    const std::optional<AccountKey> account = m_session ? std::optional(AccountKey::of(*m_session)) : std::nullopt;
    BulkOutcome outcome{kind, 0, {}, {}, {}};
    struct Sent {
        BulkRecord record;
        TradeIntent intent;
        std::uint64_t doubt = 0;
    };
    std::vector<Sent> sent;
    for (BulkRecord& record : records) {
        TradeIntent intent = closing ? evidence::closing(*this, record.id, std::nullopt)
                                     : evidence::cancelling(*this, record.id);
        if (account && m_requestsInDoubt->like(*account, doubtActOf(intent.act), intent.record)) {
            outcome.leftOut.push_back({record.id, record.symbol, {}});
            continue;
        }
        sent.push_back({std::move(record), std::move(intent), 0});
    }
    outcome.tried = int(sent.size());
    const std::uint64_t run = ++m_lastBulkRun;
    if (account && !sent.empty()) {
        BulkNotSent notSent{*account, command, BulkNotSent::Cause::quit, {}, 0};
        for (const Sent& one : sent)
            notSent.symbols.push_back(one.record.symbol);
        m_bulkRuns.push_back({run, std::move(notSent)});
    }
    // However the run ends, it is no longer under way; a model gone has no list to leave.
    const auto over = qScopeGuard([this, self, run] {
        if (self)
            std::erase_if(m_bulkRuns, [run](const BulkRun& r) { return r.id == run; });
    });
    std::vector<std::pair<Sent*, std::exception_ptr>> failed;
    for (Sent& one : sent) {
        for (BulkRun& r : m_bulkRuns) {
            if (r.id == run && !r.notSent.symbols.empty())
                r.notSent.symbols.erase(r.notSent.symbols.begin());
        }
        if (account)
            one.doubt = m_requestsInDoubt->enter(*account, doubtActOf(one.intent.act), one.intent.record,
                                                 one.intent.what, one.intent.basis);
        std::exception_ptr failure;
        try {
            co_await request(one.record.id);
        } catch (...) {
            // Noted; the next record is tried all the same.
            failure = std::current_exception();
        }
        if (!self)
            co_return BulkOutcome{kind, 0, {}, {}, {}};
        if (!failure || !outcomeUnknown(failure))
            m_requestsInDoubt->settle(one.doubt);
        if (failure && !ended() && sessionExpired(failure)) {
            // The session has expired: the platform did nothing with this one,
            // and nothing more can go. It ends here, and its end names what
            // the run did not do, this one first.
            for (BulkRun& r : m_bulkRuns) {
                if (r.id == run)
                    r.notSent.symbols.insert(r.notSent.symbols.begin(), one.record.symbol);
            }
            refreshFailed(failure);
        } else if (failure) {
            failed.emplace_back(&one, failure);
        }
        if (ended()) {
            // Still in doubt for the next sign-in to the account, this one and
            // the earlier ones whose replies were lost.
            for (auto& [lost, why] : failed) {
                if (outcomeUnknown(why) && lost->doubt)
                    m_tradeWatch->watch(lost->doubt, std::move(lost->intent), false, true);
            }
            co_return BulkOutcome{kind, 0, {}, {}, {}};
        }
    }
    const std::uint64_t seen = m_statesSeen;
    co_await refresh();
    if (!self)
        co_return BulkOutcome{kind, 0, {}, {}, {}};
    if (ended()) {
        for (auto& [one, failure] : failed) {
            if (outcomeUnknown(failure) && one->doubt)
                m_tradeWatch->watch(one->doubt, std::move(one->intent), false, true);
        }
        co_return BulkOutcome{kind, 0, {}, {}, {}};
    }
    // A record the account no longer holds was closed or cancelled, whatever
    // its reply said. One whose reply was lost and that the account does not
    // show done, or cannot show, may still go: never called refused, it is watched.
    const bool read = m_statesSeen != seen;
    for (auto& [one, failure] : failed) {
        const BulkRecord& record = one->record;
        BulkOutcome::Refusal said{record.id, record.symbol, localizedDescription(failure)};
        if (!outcomeUnknown(failure)) {
            const auto gone = closing ? evidence::positionGone(record.id) : evidence::pendingGone(record.id);
            if (!(read && gone(*this)))
                outcome.refused.push_back(std::move(said));
            continue;
        }
        if (read && one->intent.tookEffect(*this)) {
            m_requestsInDoubt->settle(one->doubt);
            // An order filled before its cancel could go through is no cancel: said so.
            if (const auto verdict = one->intent.verdict ? one->intent.verdict(*this) : std::nullopt)
                m_tradeWatch->tell(*verdict);
            continue;
        }
        outcome.unconfirmed.push_back(std::move(said));
        if (one->doubt)
            m_tradeWatch->watch(one->doubt, std::move(one->intent), false);
    }
    co_return outcome;
}

QCoro::Task<TerminalModel::AlertReplacement> TerminalModel::replaceAlert(std::optional<Alert> replacing,
                                                                         QString symbol, QString op, double price)
{
    const TaskOwner::Ticket self = m_tasks.ticket();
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
