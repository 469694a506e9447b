// Fields, construction from the settings, the session lifecycle and the
// watch list. Live updates are in TerminalModelLive.cpp, the bulk operations
// in TerminalModelBulk.cpp.
#include "core/TerminalModel.h"
#include "core/detail/ChangeTo.h"

#include "core/Defaults.h"
#include "core/DoubtFile.h"
#include "core/Keychain.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeWatch.h"
#include "core/detail/Names.h"

#include <QFile>
#include <QFileInfo>

#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <utility>

namespace velmo {

using detail::changeTo;

namespace {

QUrl baseURLFrom(const std::optional<QString>& host)
{
    if (!host)
        return APIClient::defaultBaseURL();
    const QUrl url(*host, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return APIClient::defaultBaseURL();
    return url;
}

std::optional<Session> savedSession(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    const nlohmann::json value = detail::parseJson(std::string_view(data->constData(), std::size_t(data->size())));
    if (value.is_discarded())
        return std::nullopt;
    try {
        return Session::fromJson(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

TerminalModel::TerminalModel(Defaults& defaults, TerminalModelTiming timing, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_timing(std::move(timing))
    , m_requestsInDoubt(std::make_unique<RequestsInDoubt>(m_timing.lostReplyGraceMs))
    , m_tradeWatch(std::make_unique<TradeWatch>(*this, m_timing.lostReplyWatchMs))
    , m_api(std::make_unique<APIClient>(baseURLFrom(defaults.string(hostKey))))
    , m_transport(std::make_unique<Transport>(*m_api))
    , m_push(std::make_unique<PushRegistration>())
    , m_session(savedSession(defaults.data(sessionKey)))
    , m_watchlist(defaults.stringList(watchlistKey).value_or(QStringList()))
    , m_activeSymbol(defaults.string(symbolKey).value_or(QString()))
    , m_frameTimer(m_timing.frameTimer ? m_timing.frameTimer() : FrameTimer::make())
{
    // Written as it changes, not only at a quit: a run that ends by a crash or a
    // kill leaves the next launch what may still happen. A write that fails
    // keeps the old file and is told once, until one goes through.
    connect(m_requestsInDoubt.get(), &RequestsInDoubt::changed, this, [this] {
        if (m_runEnded)
            return;
        std::optional<QString> failure = keepInDoubt();
        if (failure && failure != m_keepFailure)
            m_tradeWatch->tell(*failure);
        m_keepFailure = std::move(failure);
    });
}

QString TerminalModel::keptFolder() const
{
    // Beside the settings: one terminal runs per settings folder, so each file has one writer.
    const QString settings = m_defaults.filePath();
    return settings.isEmpty() ? QString() : QFileInfo(settings).absolutePath();
}

TerminalModel::~TerminalModel()
{
    // First, while every member stands: every coroutine of the model fails
    // its ticket from here on, and every caller's scope sees its session
    // over. Then the client goes, aborting what is out: a coroutine awaiting
    // a reply resumes inside this call and leaves without touching a member;
    // one awaiting a timer leaves when it fires.
    m_tasks.close();
    // What its requests do while they are torn down is no run's to keep.
    m_requestsInDoubt->disconnect(this);
    ++m_generation;
    m_pollTask.cancel();
    m_streamTask.cancel();
    m_transport.reset();
    m_api.reset();
}

QString TerminalModel::currency() const
{
    if (m_account)
        return m_account->currency;
    if (m_session)
        return m_session->currency;
    return QStringLiteral("USD");
}

const SymbolSpec* TerminalModel::findSpec(const QString& symbol) const
{
    const auto found = m_symbolIndex.constFind(symbol);
    return found == m_symbolIndex.cend() ? nullptr : &m_symbols[*found];
}

std::optional<SymbolSpec> TerminalModel::spec(const QString& symbol) const
{
    if (const SymbolSpec* found = findSpec(symbol))
        return *found;
    return std::nullopt;
}

void TerminalModel::setPhase(Phase phase)
{
    if (!changeTo(m_phase, phase))
        return;
    followAccountInDoubt();
    Q_EMIT phaseChanged(m_phase);
}

void TerminalModel::setSession(std::optional<Session> session)
{
    if (!changeTo(m_session, std::move(session)))
        return;
    followAccountInDoubt();
    Q_EMIT sessionChanged();
}

void TerminalModel::followAccountInDoubt()
{
    // Before the change is told: a listener asks the register about the account it sees.
    // The session alone: a sign-out clears it, and a sign-in sets it before the first state.
    const std::optional<AccountKey> account = m_session ? std::optional(AccountKey::of(*m_session)) : std::nullopt;
    if (account && std::find(m_keptAccounts.begin(), m_keptAccounts.end(), *account) == m_keptAccounts.end()) {
        m_keptAccounts.push_back(*account);
        takeUpKept(*account);
    }
    const bool arriving = account && account != m_requestsInDoubt->current();
    m_requestsInDoubt->setCurrent(account);
    if (!arriving)
        return;
    // What bulk commands a session's end stopped did not send: said again at the next sign-in.
    for (const BulkNotSent& notSent : m_requestsInDoubt->takeNotSent(*account))
        m_tradeWatch->tell(notSent.text());
}

void TerminalModel::takeUpKept(const AccountKey& account)
{
    const QString folder = keptFolder();
    if (folder.isEmpty())
        return;
    DoubtFile::Loaded kept = DoubtFile::load(folder, account);
    // An earlier build kept the register in the state folder every terminal
    // shares. With no file of its own, the first terminal signed in to the
    // account takes it up, and removes it once its own file holds it.
    std::optional<QString> earlier;
    if (!kept.found && !kept.notice) {
        kept = DoubtFile::load(Defaults::stateFolder(), account);
        if (kept.found)
            earlier = DoubtFile::path(Defaults::stateFolder(), account);
    }
    if (kept.notice)
        m_defaults.tell(*kept.notice);
    if (kept.found && kept.notice)
        m_unreadKept.push_back(account);
    // Before it becomes current: what ran out since gets the grace of a return.
    for (const Doubt& doubt : m_requestsInDoubt->resume(std::move(kept.contents.requests)))
        m_tradeWatch->resume(doubt);
    for (BulkNotSent& notSent : kept.contents.notSent)
        m_requestsInDoubt->keepNotSent(std::move(notSent));
    if (earlier && !m_keepFailure)
        QFile::remove(*earlier);
}

void TerminalModel::setAccount(std::optional<AccountInfo> account)
{
    if (changeTo(m_account, std::move(account)))
        Q_EMIT accountChanged();
}

void TerminalModel::setSnapshot(Snapshot snapshot)
{
    if (changeTo(m_snapshot, snapshot))
        Q_EMIT snapshotChanged();
}

void TerminalModel::setPositions(std::vector<Position> positions)
{
    if (positions == m_positions)
        return;
    const ListChange change = diffById(m_positions, positions, [](const Position& r) { return r.id; });
    m_positions = std::move(positions);
    Q_EMIT listChanged(List::positions, change);
    Q_EMIT positionsChanged();
}

void TerminalModel::setPending(std::vector<PendingOrder> pending)
{
    if (pending == m_pending)
        return;
    const ListChange change = diffById(m_pending, pending, [](const PendingOrder& r) { return r.id; });
    m_pending = std::move(pending);
    Q_EMIT listChanged(List::pending, change);
    Q_EMIT pendingChanged();
}

void TerminalModel::setHistory(std::vector<Deal> history)
{
    if (history == m_history)
        return;
    const ListChange change = diffById(m_history, history, [](const Deal& r) { return r.id; });
    m_history = std::move(history);
    Q_EMIT listChanged(List::history, change);
    Q_EMIT historyChanged();
}

void TerminalModel::setOperations(std::vector<CashOp> operations)
{
    if (operations == m_operations)
        return;
    const ListChange change = diffById(m_operations, operations, [](const CashOp& r) { return r.id; });
    m_operations = std::move(operations);
    Q_EMIT listChanged(List::operations, change);
    Q_EMIT operationsChanged();
}

void TerminalModel::setOrderHistory(std::vector<CancelledOrder> orderHistory)
{
    if (orderHistory == m_orderHistory)
        return;
    const ListChange change = diffById(m_orderHistory, orderHistory, [](const CancelledOrder& r) { return r.id; });
    m_orderHistory = std::move(orderHistory);
    Q_EMIT listChanged(List::orderHistory, change);
    Q_EMIT orderHistoryChanged();
}

void TerminalModel::setSymbols(std::vector<SymbolSpec> symbols)
{
    if (symbols == m_symbols)
        return;
    const ListChange change = diffById(m_symbols, symbols, [](const SymbolSpec& r) { return r.sym; });
    m_symbols = std::move(symbols);
    m_symbolIndex.clear();
    for (std::size_t i = 0; i < m_symbols.size(); ++i)
        if (!m_symbolIndex.contains(m_symbols[i].sym))
            m_symbolIndex.insert(m_symbols[i].sym, i);
    Q_EMIT listChanged(List::symbols, change);
    Q_EMIT symbolsChanged();
}

void TerminalModel::setAlerts(std::vector<Alert> alerts)
{
    if (alerts == m_alerts)
        return;
    const ListChange change = diffById(m_alerts, alerts, [](const Alert& r) { return r.id; });
    m_alerts = std::move(alerts);
    Q_EMIT listChanged(List::alerts, change);
    Q_EMIT alertsChanged();
}

void TerminalModel::setQuotes(QuoteMap quotes)
{
    if (quotes == m_quotes)
        return;
    for (auto it = quotes.cbegin(); it != quotes.cend(); ++it) {
        const auto old = m_quotes.constFind(it.key());
        if (old == m_quotes.cend() || !(old.value() == it.value()))
            quotesChangedIn(it.key());
    }
    for (auto it = m_quotes.cbegin(); it != m_quotes.cend(); ++it) {
        if (!quotes.contains(it.key()))
            quotesChangedIn(it.key());
    }
    m_quotes = std::move(quotes);
    Q_EMIT quotesWritten();
}

void TerminalModel::quotesChangedIn(const QString& symbol)
{
    m_frameSymbols.insert(symbol);
    if (!m_frameTimer->armed())
        m_frameTimer->arm([this] { flushQuoteFrame(); });
}

void TerminalModel::flushQuoteFrame()
{
    const QSet<QString> symbols = std::exchange(m_frameSymbols, {});
    if (!symbols.isEmpty())
        Q_EMIT quotesFrame(symbols);
}

void TerminalModel::setServerClockOffsetMs(double offsetMs)
{
    if (changeTo(m_serverClockOffsetMs, offsetMs))
        Q_EMIT serverClockOffsetMsChanged(m_serverClockOffsetMs);
}

void TerminalModel::setWatchlist(QStringList watchlist)
{
    if (changeTo(m_watchlist, std::move(watchlist)))
        Q_EMIT watchlistWritten();
}

void TerminalModel::setActiveSymbol(QString symbol)
{
    if (changeTo(m_activeSymbol, std::move(symbol)))
        Q_EMIT activeSymbolChanged(m_activeSymbol);
}

void TerminalModel::setConnected(bool connected)
{
    if (changeTo(m_connected, connected))
        Q_EMIT connectedChanged(m_connected);
}

void TerminalModel::setLastError(std::optional<QString> text)
{
    if (changeTo(m_lastError, std::move(text)))
        Q_EMIT lastErrorChanged();
}

void TerminalModel::setMaintenance(std::optional<QString> text)
{
    if (changeTo(m_maintenance, std::move(text)))
        Q_EMIT maintenanceChanged();
}

void TerminalModel::setPushToken(std::optional<QString> token)
{
    if (changeTo(m_pushToken, std::move(token)))
        Q_EMIT pushTokenChanged();
}

void TerminalModel::setOnQuotes(QuotesCallback callback)
{
    m_onQuotes = std::move(callback);
    Q_EMIT onQuotesWritten();
}

void TerminalModel::setPushRegistration(std::unique_ptr<PushRegistration> registration)
{
    m_push = registration ? std::move(registration) : std::make_unique<PushRegistration>();
}

void TerminalModel::fillSample(Sample sample)
{
    setPhase(sample.phase);
    setConnected(sample.connected);
    setSession(std::move(sample.session));
    setAccount(std::move(sample.account));
    setSnapshot(sample.snapshot);
    setSymbols(std::move(sample.symbols));
    setWatchlist(std::move(sample.watchlist));
    setActiveSymbol(std::move(sample.activeSymbol));
    setQuotes(std::move(sample.quotes));
    setPositions(std::move(sample.positions));
    setPending(std::move(sample.pending));
    setHistory(std::move(sample.history));
}

void TerminalModel::restore()
{
    const std::optional<QString> token = Keychain::get(Keychain::tokenKey);
    if (!token || token->isEmpty())
        return;
    stopBulkRuns(BulkNotSent::Cause::sessionEnd);
    ++m_generation;
    m_api->setToken(*token);
    setPhase(Phase::connecting);
    registerPushIfPossible();
    // Runs up to the first request here; the rest continues when the reply comes.
    start();
}

void TerminalModel::adopt(const Session& session, const QString& token, bool remember)
{
    stopBulkRuns(BulkNotSent::Cause::sessionEnd);
    ++m_generation;
    m_api->setToken(token);
    if (remember) {
        Keychain::setAsync(token, Keychain::tokenKey);
        m_defaults.setString(loginKey, session.login);
        saveSession(session);
    } else {
        Keychain::removeAsync(Keychain::tokenKey);
        m_defaults.remove(sessionKey);
    }
    setSession(session);
    registerPushIfPossible();
}

QCoro::Task<void> TerminalModel::start()
{
    const TaskOwner::Ticket self = m_tasks.ticket();
    const std::uint64_t generation = m_generation;
    setPhase(Phase::connecting);
    co_await refresh();
    if (!self || m_generation != generation || m_phase != Phase::live)
        co_return;
    startPolling();
    startStreaming();
}

void TerminalModel::stop()
{
    m_pollTask.cancel();
    m_streamTask.cancel();
    setConnected(false);
}

void TerminalModel::signOut()
{
    Q_EMIT endingSession();
    stopBulkRuns(BulkNotSent::Cause::signOut);
    unregisterPushBeforeSignOut();
    ++m_generation;
    stop();
    Keychain::removeAsync(Keychain::tokenKey);
    m_defaults.remove(sessionKey);
    m_api->setToken(std::nullopt);
    setSession(std::nullopt);
    setAccount(std::nullopt);
    setSnapshot({});
    setPositions({});
    setPending({});
    setHistory({});
    setOperations({});
    setOrderHistory({});
    setSymbols({});
    setAlerts({});
    setQuotes({});
    setServerClockOffsetMs(0);
    // Cleared so that the next session's first failure notifies even with the same text.
    setLastError(std::nullopt);
    setMaintenance(std::nullopt);
    setPhase(Phase::signedOut);
}

std::optional<QString> TerminalModel::endRun()
{
    if (std::exchange(m_runEnded, true))
        return std::nullopt;
    if (m_phase != Phase::signedOut)
        Q_EMIT endingSession();
    stopBulkRuns(BulkNotSent::Cause::quit);
    // A reply from now on finds its session over: what it did is for the next
    // sign-in to tell, as the register written below says.
    ++m_generation;
    stop();
    return keepInDoubt();
}

std::optional<QString> TerminalModel::keepInDoubt()
{
    const QString folder = keptFolder();
    if (folder.isEmpty())
        return std::nullopt;
    std::vector<AccountKey> accounts = m_requestsInDoubt->accounts();
    // An account whose kept entries were all settled has its file removed.
    for (const AccountKey& account : m_keptAccounts) {
        if (std::find(accounts.begin(), accounts.end(), account) == accounts.end() &&
            std::find(m_unreadKept.begin(), m_unreadKept.end(), account) == m_unreadKept.end())
            accounts.push_back(account);
    }
    std::optional<QString> failure;
    QStringList notKept;
    for (const AccountKey& account : accounts) {
        DoubtFile::Contents leftOut;
        const auto why = DoubtFile::save(folder, account,
                                         {m_requestsInDoubt->kept(account, m_timing.lostReplyWatchMs),
                                          m_requestsInDoubt->notSentOf(account)},
                                         &leftOut);
        if (why && !failure)
            failure = QStringLiteral("The requests in doubt could not be kept for the next launch: %1").arg(*why);
        // Written by this run: its own from here on.
        if (!why)
            std::erase(m_unreadKept, account);
        for (const Doubt& doubt : leftOut.requests)
            notKept.append(doubt.what);
    }
    if (notKept.isEmpty())
        return failure;
    constexpr qsizetype kNamed = 10;
    if (notKept.size() > kNamed + 1) {
        const qsizetype more = notKept.size() - kNamed;
        notKept.resize(kNamed);
        notKept.append(QStringLiteral("%1 more").arg(more));
    }
    // The file holds what its reader takes; the least needed did not fit.
    const QString full =
        QStringLiteral("The register of requests in doubt is full: the next launch will not know of %1.")
            .arg(detail::namesOf(notKept));
    return failure ? *failure + u' ' + full : full;
}

void TerminalModel::stopBulkRuns(BulkNotSent::Cause cause)
{
    // Named as the session ends, and kept for the next sign-in to the account.
    for (BulkRun& run : std::exchange(m_bulkRuns, {})) {
        if (run.notSent.symbols.empty())
            continue;
        run.notSent.cause = cause;
        m_tradeWatch->tell(run.notSent.text());
        m_requestsInDoubt->keepNotSent(std::move(run.notSent));
    }
}

void TerminalModel::registerPushIfPossible() { m_push->registerIfPossible(*this); }

void TerminalModel::unregisterPushBeforeSignOut() { m_push->unregisterBeforeSignOut(*this); }

void TerminalModel::addToWatchlist(const QString& symbol)
{
    if (m_watchlist.contains(symbol))
        return;
    m_watchlist.append(symbol);
    Q_EMIT watchlistWritten();
    saveWatchlist();
}

void TerminalModel::removeFromWatchlist(const QString& symbol)
{
    m_watchlist.removeAll(symbol);
    Q_EMIT watchlistWritten();
    saveWatchlist();
    if (m_activeSymbol == symbol)
        setActiveSymbol(m_watchlist.isEmpty() ? QString() : m_watchlist.first());
}

void TerminalModel::saveSession(const Session& session)
{
    try {
        const std::string text = session.toJson().dump();
        m_defaults.setData(sessionKey, QByteArray::fromStdString(text));
    } catch (const std::exception&) {
        // A session that cannot be encoded is simply not saved.
    }
}

void TerminalModel::saveWatchlist() { m_defaults.setStringList(watchlistKey, m_watchlist); }

double TerminalModel::localClockMs() const
{
    if (m_timing.clockMs)
        return m_timing.clockMs();
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

} // namespace velmo
