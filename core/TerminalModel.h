#pragma once
// The one observable model of the signed-in account and the controller of its
// session: phase, saved session, the last account state, quotes, watch list,
// active instrument and the connection indicators. It owns the API client and
// the general transport, runs the polling and quote-stream loops while live,
// and is the only writer of account state.
//
// Main thread only. Only the model writes its state, except the few fields
// others own (see the public setters). Every setter compares first and emits
// only on a change;
// the signals named ...Written also fire for in-place edits that changed
// nothing, as the watch-list removal and the quote merge must notify.
//
// Sessions are numbered: restore, adopt and sign-out start a new generation,
// and a reply that arrives for an older generation (a refresh, a trading
// reply awaited through installReply(), a bulk operation's requests) is
// dropped, so a signed-out account never reappears.
#include "core/APIClient.h"
#include "core/AccountState.h"
#include "core/BulkOutcome.h"
#include "core/FrameTimer.h"
#include "core/ListChange.h"
#include "core/MarketRecords.h"
#include "core/PushRegistration.h"
#include "core/RequestsInDoubt.h"
#include "core/SessionRecords.h"
#include "core/TaskHandle.h"
#include "core/TaskOwner.h"
#include "core/Transport.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class Defaults;
class TradeWatch;

// The loops' pacing and the local clock; tests shorten the intervals and fix the clock.
struct TerminalModelTiming {
    int pollIntervalMs = 1500;
    int reconnectDelayMs = 3000;
    // After a trading request's lost reply, how long confirm() waits before
    // looking at the account a second time.
    int confirmRecheckMs = 2000;
    // How long a request whose lost reply the account did not show is
    // looked for in the account states that follow (TradeWatch).
    int lostReplyWatchMs = 120'000;
    // At least how long such a watch runs on after the first account state of a return to its account.
    int lostReplyGraceMs = 15'000;
    // Milliseconds since 1970-01-01 UTC; the system clock when empty.
    std::function<double()> clockMs;
    // The timer that paces quotesFrame(); FrameTimer::make() when empty.
    std::function<std::unique_ptr<FrameTimer>()> frameTimer;
    // The waits of the poll loop and of the quote stream before it reopens
    // (velmo::sleep when empty); a wait throws CancellationError once `cancel` fires.
    using Wait = std::function<QCoro::Task<void>(CancelTokenPtr cancel, int ms)>;
    Wait loopWait;
};

class TerminalModel : public QObject {
    Q_OBJECT
public:
    enum class Phase { signedOut, connecting, live };
    Q_ENUM(Phase)
    // The id-keyed lists whose changes listChanged() reports row by row.
    enum class List { positions, pending, history, operations, orderHistory, symbols, alerts };
    Q_ENUM(List)

    using QuoteMap = QHash<QString, Quote>;
    using QuotesCallback = std::function<void(const QuoteMap&)>;

    static inline const QString hostKey = QStringLiteral("velmo.host");
    static inline const QString sessionKey = QStringLiteral("velmo.session");
    static inline const QString watchlistKey = QStringLiteral("velmo.watchlist");
    static inline const QString symbolKey = QStringLiteral("velmo.symbol");
    static inline const QString loginKey = QStringLiteral("velmo.login");
    static constexpr int kWatchlistSeedSize = 12;

    // Reads the host, watch list, active symbol and saved session from `defaults`,
    // which must outlive the model. Makes no request.
    explicit TerminalModel(Defaults& defaults, TerminalModelTiming timing = {}, QObject* parent = nullptr);
    ~TerminalModel() override;

    // --- state ---
    Phase phase() const { return m_phase; }
    const std::optional<Session>& session() const { return m_session; }
    const std::optional<AccountInfo>& account() const { return m_account; }
    const Snapshot& snapshot() const { return m_snapshot; }
    const std::vector<Position>& positions() const { return m_positions; }
    const std::vector<PendingOrder>& pending() const { return m_pending; }
    const std::vector<Deal>& history() const { return m_history; }
    const std::vector<CashOp>& operations() const { return m_operations; }
    const std::vector<CancelledOrder>& orderHistory() const { return m_orderHistory; }
    const std::vector<SymbolSpec>& symbols() const { return m_symbols; }
    const std::vector<Alert>& alerts() const { return m_alerts; }
    const QuoteMap& quotes() const { return m_quotes; }
    // Server time minus local time.
    double serverClockOffsetMs() const { return m_serverClockOffsetMs; }
    // The platform's clock now (epoch ms), as far as the last state told it.
    double serverNowMs() const { return localClockMs() + m_serverClockOffsetMs; }
    const QStringList& watchlist() const { return m_watchlist; }
    // The chart's instrument; empty means none.
    const QString& activeSymbol() const { return m_activeSymbol; }
    bool connected() const { return m_connected; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::optional<QString>& maintenance() const { return m_maintenance; }
    const std::optional<QString>& pushToken() const { return m_pushToken; }
    const QuotesCallback& onQuotes() const { return m_onQuotes; }

    APIClient& api() { return *m_api; }
    const APIClient& api() const { return *m_api; }
    Transport& transport() { return *m_transport; }
    // Changes whenever a session is restored, adopted or signed out.
    std::uint64_t sessionGeneration() const { return m_generation; }

    // The account's currency, else the session's, else "USD".
    QString currency() const;
    // The first instrument whose sym equals `symbol` exactly, or null; valid
    // until the symbols change. For callers on every quote: nothing is copied.
    const SymbolSpec* findSpec(const QString& symbol) const;
    // The same instrument as a copy, for callers that keep it.
    std::optional<SymbolSpec> spec(const QString& symbol) const;
    // The stored settings the model was built with (views keep "velmo.symbol" there).
    Defaults& defaults() const { return m_defaults; }

    // --- what others write: views pick the active symbol, the root view sets
    // the quotes callback, the notification delegate the device token ---
    // Not written to "velmo.symbol": the views that pick an instrument do that.
    void setActiveSymbol(QString symbol);
    void setPushToken(std::optional<QString> token);
    // Called with every streamed quotes batch, as received.
    void setOnQuotes(QuotesCallback callback);
    // Replaces the no-op registration; null restores it.
    void setPushRegistration(std::unique_ptr<PushRegistration> registration);

    // The app's developer snapshot mode shows a model filled with sample data,
    // not fetched: every field it shows, assigned at once (each notifying as
    // its own setter would).
    struct Sample {
        Phase phase = Phase::live;
        bool connected = true;
        std::optional<Session> session;
        std::optional<AccountInfo> account;
        Snapshot snapshot;
        std::vector<SymbolSpec> symbols;
        QStringList watchlist;
        QString activeSymbol;
        QuoteMap quotes;
        std::vector<Position> positions;
        std::vector<PendingOrder> pending;
        std::vector<Deal> history;
    };
    void fillSample(Sample sample);

    // --- session lifecycle ---
    // Starts a remembered session when the keychain holds a non-empty token;
    // returns at once, the first fetch runs in a task.
    void restore();
    // Takes over a fresh sign-in; the caller then awaits start().
    void adopt(const Session& session, const QString& token, bool remember);
    // Connecting, one refresh, then both loops when it went live. Never throws.
    QCoro::Task<void> start();
    // Ends both loops.
    void stop();
    // Synchronous; ends everything of the session: the token, the saved
    // session, the account state, quotes and the failure indicators. The
    // watch list and the active symbol stay.
    void signOut();
    // The run ends (the window closes): the session ends as at a sign-out,
    // its requests in doubt told through endingSession and its replies
    // dropped from now on, but the token and the saved session stay for the
    // next launch. The register of requests in doubt is kept in the settings
    // folder, a file per account, for the next sign-in to each; a bulk
    // command under way names what it did not send, then and there. Returns
    // what the trader is to be told when the register could not be kept
    // whole. Once per run.
    std::optional<QString> endRun();

    void registerPushIfPossible();
    void unregisterPushBeforeSignOut();

    // --- watch list ---
    void addToWatchlist(const QString& symbol);
    void removeFromWatchlist(const QString& symbol);

    // --- live updates ---
    // Fetches and installs the account state; failures show in lastError,
    // maintenance, connected and phase. Never throws.
    QCoro::Task<void> refresh();
    // The one way a trading request's account state is installed: call it
    // with the request as it is sent, in the same statement. The reply is
    // installed only while the session it was sent in lasts; after a sign-out
    // or an account switch it is dropped whole, a failure included (false),
    // though a refusal the platform answered is kept in `refusedLate` when
    // given: it still settles what the request did. While the session lasts a
    // failure is rethrown. State fetches sent
    // before the reply and answered after it are dropped: they predate the trade.
    QCoro::Task<bool> installReply(QCoro::Task<AccountState> request, std::exception_ptr* refusedLate = nullptr);

    // What the account shows of a trading request whose reply did not say
    // how it ended (outcomeUnknown()).
    enum class Confirmation { tookEffect, noEffect, unknown };
    // Fetches the account and asks `tookEffect` of it; while it does not hold,
    // looks once more after a pause, since the platform may still be at work.
    // `unknown` when the account could not be fetched or the session ended.
    QCoro::Task<Confirmation> confirm(std::function<bool(const TerminalModel&)> tookEffect);
    // Counts the account states installed: a refresh or a trading reply.
    std::uint64_t statesSeen() const { return m_statesSeen; }
    // The trading requests whose replies were lost and that the account has
    // not shown yet, and the notices of those it shows.
    TradeWatch& tradeWatch() { return *m_tradeWatch; }
    const TradeWatch& tradeWatch() const { return *m_tradeWatch; }
    // Every request of the trader's whose outcome is not known yet, kept per
    // account across sessions (trading requests and bots' starts and stops).
    RequestsInDoubt& requestsInDoubt() { return *m_requestsInDoubt; }
    const RequestsInDoubt& requestsInDoubt() const { return *m_requestsInDoubt; }

    // --- bulk operations: one request at a time, a refusal does not stop the
    // run, then one refresh; the outcome, after that refresh, lists the
    // refusals (none when the session ended meanwhile: the run stops, and
    // the session's end names the records it did not send) ---
    QCoro::Task<BulkOutcome> closeAll();
    QCoro::Task<BulkOutcome> closeProfitable();
    QCoro::Task<BulkOutcome> closeLosing();
    QCoro::Task<BulkOutcome> cancelAllPending();
    // The alert replaceAlert() created, and whether the one it replaced is gone.
    struct AlertReplacement {
        Alert alert;
        // False when deleting the replaced alert failed: it is still on the
        // server and stays in alerts(), next to the new one.
        bool oldRemoved = true;
        bool operator==(const AlertReplacement&) const = default;
    };
    // Creates an alert (keeping the replaced one's note) and deletes `replacing`
    // when given. Throws the create request's failure; a failed delete is
    // reported in the result, not thrown, since the new alert exists.
    QCoro::Task<AlertReplacement> replaceAlert(std::optional<Alert> replacing, QString symbol, QString op,
                                               double price);

Q_SIGNALS:
    void phaseChanged(velmo::TerminalModel::Phase phase);
    // signOut() is ending the session (the trader's sign-out, or a token the
    // platform no longer takes): a request sent from a handler still carries
    // the session's token; nothing of the session is cleared yet.
    void endingSession();
    void sessionChanged();
    void accountChanged();
    void snapshotChanged();
    // After every account state installed, whether anything changed or not
    // (a poll's tick: views that depend on the clock look again).
    void stateInstalled();
    // Before the list's own ...Changed signal: which rows of `list` were
    // removed, inserted or changed (records compared by id, symbols by name).
    void listChanged(velmo::TerminalModel::List list, const velmo::ListChange& change);
    void positionsChanged();
    void pendingChanged();
    void historyChanged();
    void operationsChanged();
    void orderHistoryChanged();
    void symbolsChanged();
    void alertsChanged();
    // On every assignment that changes the map and once per batch the merge stores.
    void quotesWritten();
    // At most once a frame: the symbols whose quote changed since the last
    // frame (streamed or polled), for views that repaint once per frame.
    void quotesFrame(const QSet<QString>& symbols);
    void serverClockOffsetMsChanged(double offsetMs);
    // On every assignment that changes the list and on every add or remove.
    void watchlistWritten();
    void activeSymbolChanged(const QString& symbol);
    void connectedChanged(bool connected);
    void lastErrorChanged();
    void maintenanceChanged();
    void pushTokenChanged();
    // On every assignment of the callback.
    void onQuotesWritten();

private:
    // The model is the only writer of everything else.
    void setPhase(Phase phase);
    void setSession(std::optional<Session> session);
    void setAccount(std::optional<AccountInfo> account);
    void setSnapshot(Snapshot snapshot);
    void setPositions(std::vector<Position> positions);
    void setPending(std::vector<PendingOrder> pending);
    void setHistory(std::vector<Deal> history);
    void setOperations(std::vector<CashOp> operations);
    void setOrderHistory(std::vector<CancelledOrder> orderHistory);
    void setSymbols(std::vector<SymbolSpec> symbols);
    void setAlerts(std::vector<Alert> alerts);
    void setQuotes(QuoteMap quotes);
    void setServerClockOffsetMs(double offsetMs);
    void setWatchlist(QStringList watchlist);
    void setConnected(bool connected);
    void setLastError(std::optional<QString> text);
    void setMaintenance(std::optional<QString> text);
    // Points the register of requests in doubt at the signed-in account, or
    // none; the first time an account signs in this run, what an earlier
    // run kept for it is taken up.
    void followAccountInDoubt();
    // Writes the register's entries of every account it knows this run.
    std::optional<QString> keepInDoubt();

    QCoro::Task<void> refresh(CancelTokenPtr cancel);
    // Installs a trading reply only while `generation` is still the current session.
    bool apply(AccountState state, std::uint64_t generation);
    void install(AccountState state);
    void refreshFailed(const std::exception_ptr& failure);
    void rebuildSession(const AccountInfo& account);
    void seedWatchlist(const std::vector<SymbolSpec>& symbols);
    void chooseActiveSymbol(const std::vector<SymbolSpec>& symbols);
    void saveSession(const Session& session);
    void saveWatchlist();
    double localClockMs() const;

    void startPolling();
    void startStreaming();
    static QCoro::Task<void> pollLoop(TerminalModel* model, TaskOwner::Ticket self, CancelTokenPtr cancel,
                                      int intervalMs, TerminalModelTiming::Wait wait);
    static QCoro::Task<void> streamLoop(TerminalModel* model, TaskOwner::Ticket self, CancelTokenPtr cancel,
                                        int reconnectMs, TerminalModelTiming::Wait wait);
    void merge(const QuoteMap& batch);
    // Notes changed symbols for the next quotesFrame().
    void quotesChangedIn(const QString& symbol);
    void flushQuoteFrame();

    QCoro::Task<BulkOutcome> closePositions(BulkNotSent::Command command, std::function<bool(const Position&)> select);
    // Runs `request` for each of `records` in turn, then refreshes.
    struct BulkRecord {
        std::int64_t id;
        QString symbol;
        // "Buy 0.10 EURUSD", "the Buy limit 0.10 EURUSD order"
        QString what;
    };
    QCoro::Task<BulkOutcome> runBulk(BulkNotSent::Command command, std::vector<BulkRecord> records,
                                     std::function<QCoro::Task<AccountState>(std::int64_t id)> request);
    // A bulk command under way and the symbols of the records it has not sent yet.
    struct BulkRun {
        std::uint64_t id = 0;
        BulkNotSent notSent;
    };
    // A session's end stops every bulk command under way: each names what it did not send.
    void stopBulkRuns(BulkNotSent::Cause cause);
    // Where the register of requests in doubt is kept: the settings folder; none without one.
    QString keptFolder() const;
    // Takes up what an earlier run kept for `account`.
    void takeUpKept(const AccountKey& account);

    Defaults& m_defaults;
    TerminalModelTiming m_timing;
    // Every coroutine the model starts holds a ticket of it; the destructor
    // closes it before any member goes (see there), so no member order matters.
    TaskOwner m_tasks;
    std::unique_ptr<RequestsInDoubt> m_requestsInDoubt;
    std::unique_ptr<TradeWatch> m_tradeWatch;
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<PushRegistration> m_push;
    std::uint64_t m_generation = 0;
    // State fetches are numbered as they are sent; one is installed only when
    // no later fetch, no trading reply and no local alert edit has been
    // installed meanwhile.
    std::uint64_t m_stateFetches = 0;
    std::uint64_t m_stateInstalled = 0;
    std::uint64_t m_statesSeen = 0;

    Phase m_phase = Phase::signedOut;
    std::optional<Session> m_session;
    std::optional<AccountInfo> m_account;
    Snapshot m_snapshot;
    std::vector<Position> m_positions;
    std::vector<PendingOrder> m_pending;
    std::vector<Deal> m_history;
    std::vector<CashOp> m_operations;
    std::vector<CancelledOrder> m_orderHistory;
    std::vector<SymbolSpec> m_symbols;
    QHash<QString, std::size_t> m_symbolIndex; // sym -> its first place in m_symbols
    std::vector<Alert> m_alerts;
    QuoteMap m_quotes;
    double m_serverClockOffsetMs = 0;
    QStringList m_watchlist;
    QString m_activeSymbol;
    bool m_connected = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_maintenance;
    std::optional<QString> m_pushToken;
    QuotesCallback m_onQuotes;
    std::unique_ptr<FrameTimer> m_frameTimer;
    QSet<QString> m_frameSymbols;

    // The accounts whose kept requests in doubt this run took up.
    std::vector<AccountKey> m_keptAccounts;
    // Those whose file was there and could not be read: left as it is while
    // there is nothing to keep for them.
    std::vector<AccountKey> m_unreadKept;
    // Why the register's last write failed, as told; none after one went through.
    std::optional<QString> m_keepFailure;
    bool m_runEnded = false;
    std::vector<BulkRun> m_bulkRuns;
    std::uint64_t m_lastBulkRun = 0;

    TaskHandle m_pollTask;
    TaskHandle m_streamTask;
};

} // namespace velmo
