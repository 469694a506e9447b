// Keeping the account current: the state fetch and its error table, the
// installation of an account state, the polling loop, and the quote stream
// with its merge.
#include "core/TerminalModel.h"

#include "core/APIError.h"
#include "core/Defaults.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"
#include "core/detail/Json.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace velmo {

namespace {

const QString kStatePath = QStringLiteral("/client/state");
const QString kQuoteStreamPath = QStringLiteral("client/stream");

// The data of one "quotes" event; none when it is not an object of quotes.
std::optional<TerminalModel::QuoteMap> decodeQuotes(const std::string& data)
{
    const nlohmann::json value = detail::parseJson(data);
    if (!value.is_object())
        return std::nullopt;
    TerminalModel::QuoteMap batch;
    batch.reserve(qsizetype(value.size()));
    try {
        for (const auto& [symbol, quote] : value.items())
            batch.insert(QString::fromStdString(symbol), Quote::fromJson(quote));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return batch;
}

} // namespace

QCoro::Task<void> TerminalModel::refresh() { return refresh(CancelTokenPtr()); }

QCoro::Task<void> TerminalModel::refresh(CancelTokenPtr cancel)
{
    const TaskOwner::Ticket self = m_tasks.ticket();
    const std::uint64_t generation = m_generation;
    const std::uint64_t fetch = ++m_stateFetches;
    std::optional<AccountState> state;
    std::exception_ptr failure;
    try {
        state = co_await m_api->get<AccountState>(kStatePath, {}, true, std::move(cancel));
    } catch (...) {
        failure = std::current_exception();
    }
    // A reply for a session that has since ended or been replaced is dropped whole.
    if (!self || m_generation != generation)
        co_return;
    if (!state) {
        refreshFailed(failure);
        co_return;
    }
    if (fetch > m_stateInstalled) {
        m_stateInstalled = fetch;
        install(std::move(*state));
    }
    ++m_statesSeen;
    setConnected(true);
    setLastError(std::nullopt);
    setMaintenance(std::nullopt);
    setPhase(Phase::live);
}

QCoro::Task<TerminalModel::Confirmation> TerminalModel::confirm(std::function<bool(const TerminalModel&)> tookEffect)
{
    const TaskOwner::Ticket self = m_tasks.ticket();
    const std::uint64_t generation = m_generation;
    for (int look = 0; look < 2; ++look) {
        if (look > 0) {
            co_await sleep(std::make_shared<CancelToken>(), m_timing.confirmRecheckMs);
            if (!self || m_generation != generation)
                co_return Confirmation::unknown;
        }
        const std::uint64_t seen = m_statesSeen;
        co_await refresh();
        if (!self || m_generation != generation || m_statesSeen == seen)
            co_return Confirmation::unknown;
        if (tookEffect(*this))
            co_return Confirmation::tookEffect;
    }
    co_return Confirmation::noEffect;
}

void TerminalModel::refreshFailed(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (error.kind() == APIError::Kind::maintenance) {
            setMaintenance(error.message());
            return;
        }
        if (error.kind() == APIError::Kind::unauthorized) {
            // Expired, not signed out: what a bulk command did not send is named as such.
            stopBulkRuns(BulkNotSent::Cause::sessionEnd);
            signOut();
            setLastError(error.errorDescription());
            return;
        }
        if (!error.isCancellation())
            setLastError(error.errorDescription());
    } catch (...) {
        if (!isCancellationError(failure))
            setLastError(localizedDescription(failure));
    }
    setConnected(false);
}

QCoro::Task<bool> TerminalModel::installReply(QCoro::Task<AccountState> request, std::exception_ptr* refusedLate)
{
    // Taken before the first await: the session the request was sent in.
    const TaskOwner::Ticket self = m_tasks.ticket();
    const std::uint64_t generation = m_generation;
    std::optional<AccountState> state;
    std::exception_ptr failure;
    try {
        state = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // An ended session's reply, failure or not, belongs to nobody on screen
    // now; a refusal the platform answered is still handed to a caller that asks.
    if (!self || m_generation != generation) {
        if (refusedLate && failure && !isCancellationError(failure) && !outcomeUnknown(failure))
            *refusedLate = failure;
        co_return false;
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return apply(std::move(*state), generation);
}

bool TerminalModel::apply(AccountState state, std::uint64_t generation)
{
    if (generation != m_generation)
        return false;
    m_stateInstalled = m_stateFetches;
    ++m_statesSeen;
    install(std::move(state));
    return true;
}

void TerminalModel::install(AccountState state)
{
    setAccount(std::move(state.account));
    setSnapshot(state.snapshot);
    setPositions(std::move(state.positions));
    setPending(std::move(state.pending));
    setHistory(std::move(state.history));
    setOperations(std::move(state.operations));
    setOrderHistory(state.orderHistory ? std::move(*state.orderHistory) : std::vector<CancelledOrder>());
    setSymbols(std::move(state.symbols));
    setAlerts(std::move(state.alerts));
    setQuotes(std::move(state.quotes));
    if (state.serverTime)
        setServerClockOffsetMs(*state.serverTime - localClockMs());
    if (!m_session || m_session->brokerName.isEmpty())
        rebuildSession(*m_account);
    if (m_watchlist.isEmpty())
        seedWatchlist(m_symbols);
    chooseActiveSymbol(m_symbols);
    // What the account shows now joins the evidence of each of its requests
    // in flight or in doubt, before anyone weighs this state for them.
    if (const std::optional<AccountKey>& account = m_requestsInDoubt->current())
        m_requestsInDoubt->grow(*account, [this](TradeBasis& basis) { return evidence::grow(basis, *this); });
    Q_EMIT stateInstalled();
}

void TerminalModel::rebuildSession(const AccountInfo& a)
{
    const std::optional<Session>& s = m_session;
    Session rebuilt;
    rebuilt.login = a.login;
    rebuilt.name = a.name;
    rebuilt.brokerName = a.brokerName.value_or(s ? s->brokerName : QString());
    rebuilt.brokerLogo = a.brokerLogo ? a.brokerLogo : (s ? s->brokerLogo : std::nullopt);
    rebuilt.serverName = a.serverName.value_or(s ? s->serverName : QString());
    rebuilt.serverType = a.serverType ? a.serverType : (s ? s->serverType : std::nullopt);
    rebuilt.currency = a.currency;
    rebuilt.leverage = a.leverage;
    rebuilt.balance = a.balance;
    rebuilt.copytradingEnabled = a.copytradingEnabled ? a.copytradingEnabled
                                                      : (s ? s->copytradingEnabled : std::nullopt);
    setSession(rebuilt);
    saveSession(rebuilt);
}

void TerminalModel::seedWatchlist(const std::vector<SymbolSpec>& symbols)
{
    QStringList seed;
    for (const SymbolSpec& s : symbols) {
        if (seed.size() == kWatchlistSeedSize)
            break;
        if (s.open)
            seed.append(s.sym);
    }
    setWatchlist(std::move(seed));
    saveWatchlist();
}

void TerminalModel::chooseActiveSymbol(const std::vector<SymbolSpec>& symbols)
{
    if (!m_activeSymbol.isEmpty() && spec(m_activeSymbol))
        return;
    if (!m_watchlist.isEmpty())
        setActiveSymbol(m_watchlist.first());
    else
        setActiveSymbol(symbols.empty() ? QString() : symbols.front().sym);
}

void TerminalModel::startPolling()
{
    m_pollTask.start([this, self = m_tasks.ticket(), intervalMs = m_timing.pollIntervalMs,
                      wait = m_timing.loopWait](CancelTokenPtr cancel) {
        return pollLoop(this, self, std::move(cancel), intervalMs, wait);
    });
}

void TerminalModel::startStreaming()
{
    m_streamTask.start([this, self = m_tasks.ticket(), reconnectMs = m_timing.reconnectDelayMs,
                        wait = m_timing.loopWait](CancelTokenPtr cancel) {
        return streamLoop(this, self, std::move(cancel), reconnectMs, wait);
    });
}

QCoro::Task<void> TerminalModel::pollLoop(TerminalModel* model, TaskOwner::Ticket self, CancelTokenPtr cancel,
                                          int intervalMs, TerminalModelTiming::Wait wait)
{
    if (!wait)
        wait = velmo::sleep;
    while (!cancel->isCancelled()) {
        try {
            co_await wait(cancel, intervalMs);
        } catch (const CancellationError&) {
            // Cut short: the check below ends the loop.
        }
        if (!self || cancel->isCancelled())
            co_return;
        // Failures never end the loop; refresh() records them.
        co_await model->refresh(cancel);
    }
}

QCoro::Task<void> TerminalModel::streamLoop(TerminalModel* model, TaskOwner::Ticket self, CancelTokenPtr cancel,
                                            int reconnectMs, TerminalModelTiming::Wait wait)
{
    if (!wait)
        wait = velmo::sleep;
    while (!cancel->isCancelled() && self) {
        try {
            std::unique_ptr<EventStream> stream = co_await model->m_transport->lines(kQuoteStreamPath, cancel);
            while (std::optional<StreamEvent> event = co_await stream->next()) {
                if (cancel->isCancelled() || !self)
                    co_return;
                if (event->event != "quotes")
                    continue;
                // An undecodable batch is dropped and the stream goes on.
                if (std::optional<QuoteMap> batch = decodeQuotes(event->data))
                    model->merge(*batch);
            }
        } catch (...) {
            if (isCancellationError(std::current_exception()))
                co_return;
            // Any other failure, an unauthorized stream included, is retried after the wait.
        }
        try {
            co_await wait(cancel, reconnectMs);
        } catch (const CancellationError&) {
            // Cut short: the loop condition ends it.
        }
    }
}

void TerminalModel::merge(const QuoteMap& batch)
{
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        m_quotes.insert(it.key(), it.value());
        quotesChangedIn(it.key());
    }
    // Once for the batch: each view rebuilds what it shows once, not once a symbol.
    if (!batch.isEmpty())
        Q_EMIT quotesWritten();
    setConnected(true);
    if (m_onQuotes) {
        // A copy: the callback may replace itself.
        const QuotesCallback callback = m_onQuotes;
        callback(batch);
    }
}

} // namespace velmo
