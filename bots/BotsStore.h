#pragma once
// The account's bots as the terminal sees them: bundles, configured instances,
// limits and, for the one selected instance, its detail, journal and
// statistics. It carries out the bot operations through the core's transport
// and keeps each outcome as a success text (notice) or a failure text (error);
// no operation throws.
//
// Until setTransport() has been given a transport every operation returns at
// once and changes nothing. The transport must outlive the store.
//
// Two loops run once started, both on the main thread and both ending with
// the store: the bot event stream (listen()), reconnecting after each end or
// failure, and the reload of the selected instance (select()).
//
// Once it follows an account model (followSession()), the store belongs to
// that model's session: when the session ends or changes (sign-out, expiry,
// another account, a quit) it forgets everything it holds, stops both loops
// and drops the replies its views were waiting for; the next session starts
// from an empty store. A bot's start, stop or Stop All Bots is never cut off:
// the ending session carries it through (see endSession()). While that model
// is signed out the store sends nothing of its own.
#include "core/AwaitScope.h"
#include "core/BotRecords.h"
#include "core/RequestsInDoubt.h"
#include "core/TaskHandle.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace velmo {

class TerminalModel;
class Transport;

// The platform's base address and a path it gave, with exactly one slash
// between them whatever slashes either brings (outside services receive this
// address, and not every server folds "//" into "/").
QString webhookAddress(const QUrl& base, const QString& path);

struct BotsStoreTiming {
    int reconnectDelayMs = 4000; // after the event stream ended or failed
    int reloadPeriodMs = 5000;   // between reloads of the selected instance
    // How long a start or stop whose reply was lost is watched for on the
    // list of instances, and how often the list is read meanwhile.
    int doubtSpanMs = 120'000;
    int doubtListPeriodMs = 3000;
    // How long an ending session waits, under its own token, for the bots'
    // requests on their way and the newest presses sent after them.
    int sessionEndWaitMs = 5000;
};

class BotsStore : public QObject {
    Q_OBJECT
public:
    // Lines a journal holds after a stream event added one.
    static constexpr std::size_t kJournalCap = 400;
    // Largest bundle file install() reads.
    static constexpr qint64 kMaxInstallBytes = 16 * 1024 * 1024;
    static constexpr const char* kStreamPath = "client/bots/stream";

    explicit BotsStore(QObject* parent = nullptr);
    explicit BotsStore(BotsStoreTiming timing, QObject* parent = nullptr);
    ~BotsStore() override;

    void setTransport(Transport* transport);
    Transport* transport() const { return m_transport; }
    // Ties the store to `model`'s session from now on (once; a second model is
    // ignored; a model destroyed first simply ends the tie). The store's starts
    // and stops whose outcome is not known go into the model's register of
    // requests in doubt; without a model, into a register of the store's own.
    void followSession(TerminalModel& model);
    // The application's tie: the model's transport and session, and the list
    // read each time a session goes live (again until one is read), so the
    // running count (and Stop All Bots with it) holds from sign-in on, before
    // the Files sheet opens, and an earlier session's doubts are told.
    void attach(TerminalModel& model);
    // Forgets everything of the session: lists, limits, selection, detail,
    // journal, statistics, search, notice and error; stops the event stream
    // and the reloads and drops the replies its views were waiting for.
    // listen() may start the stream again.
    // Every bot's start, stop and Stop All Bots of the session, waiting, on
    // its way or lost, goes through one path: for up to sessionEndWaitMs,
    // under the ending session's token, the requests on their way are let
    // be answered and then the trader's newest press is sent; what is still
    // not sure is told (told()). A request that may have gone through is kept
    // in the register of requests in doubt with that press, for the first
    // list of the next sign-in to the account to settle and tell; a refused
    // or unsent press keeps no entry.
    void endSession();
    // The same end, for a quit: returns once that path is through (at most
    // sessionEndWaitMs and a little more), running the event loop meanwhile.
    // A loop ended from outside (a quit signal ends every loop) cuts the
    // wait: nothing more is sent, and what is not sure is kept and told
    // before it returns.
    void endForQuit();
    // An ended session's path is still waiting or sending.
    bool closing() const { return m_closing > 0; }
    // What a request of the store's session acts on: the store alive, its
    // session not ended since. Checked when the request's reply is back.
    AwaitScope sessionScope() const;

    const std::vector<BotBundle>& bundles() const { return m_bundles; }
    const std::vector<BotInstance>& instances() const { return m_instances; }
    // None until the first successful refresh.
    const std::optional<BotLimits>& limits() const { return m_limits; }
    // The selected instance's journal, newest first.
    const std::vector<BotJournalLine>& journal() const { return m_journal; }
    const std::optional<BotStats>& stats() const { return m_stats; }
    const std::optional<BotInstanceDetail>& detail() const { return m_detail; }
    const std::optional<QString>& selectedInstance() const { return m_selectedInstance; }
    const QString& search() const { return m_search; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& notice() const { return m_notice; }
    // Instances whose `running` flag is set; their state word plays no part.
    int runningCount() const;
    // What the trader last asked of a bot while a start or stop for it is on
    // its way (the views show it until the reply and the reload are in); none
    // when nothing is.
    enum class Toggle { starting, stopping };
    std::optional<Toggle> toggling(const QString& id) const;
    // A start is on its way or waiting to go for some bot.
    bool anyStarting() const;
    // A start or stop of the bot whose reply was lost and that no list of
    // instances has shown yet (this session's or an earlier one's on the
    // same account).
    std::optional<Toggle> inDoubt(const QString& id) const;
    // False while the bot is in doubt, and after a start or stop of it failed
    // until a list read since is in: its record may not be what the platform has.
    bool stateKnown(const QString& id) const;
    // For a bot carried in doubt from an earlier session: the trader's last
    // press then, which its row offers; none otherwise.
    std::optional<Toggle> lastPress(const QString& id) const;

    void setSearch(const QString& search);
    // The bot views write their own outcomes here (a save's failure, "Saved.").
    void setError(const std::optional<QString>& error);
    void setNotice(const std::optional<QString>& notice);
    // The instance view stores the detail a save returned; notifies on every write.
    void setDetail(std::optional<BotInstanceDetail> detail);

    // Reloads bundles (with the search text), instances and limits; the three
    // requests run at once and are applied in that order until one fails. A
    // refresh started meanwhile supersedes it: then it applies nothing. One
    // that succeeds clears the error, unless a failure was written after it began.
    QCoro::Task<> refresh();
    // Stops every bot of the account, and overrules every start on its way:
    // one not sent yet is not sent, one sent is followed by a stop as soon as
    // its reply is in, one whose reply was lost as soon as the list shows it
    // running. A start pressed after it goes out once it is answered, or,
    // when its reply is lost, once its watch ends (no list settles it).
    QCoro::Task<> stopAll();
    // One request on its way per bot. A press while one is on its way records
    // the newest intent and returns at once; that intent goes out when the
    // request ends, unless the platform's answer already shows it. A request
    // whose reply is lost is in doubt until the list of instances shows it or
    // its watch ends; the newest intent waits for that. Only the state the bot
    // ends in is told (notice or error).
    QCoro::Task<> start(BotInstance instance);
    QCoro::Task<> stop(BotInstance instance);
    // Uploads the local bundle file at `file`.
    QCoro::Task<> install(QUrl file);
    // True when the bundle was removed (the reload after it may still fail).
    QCoro::Task<bool> remove(BotBundle bundle);
    QCoro::Task<> remove(BotInstance instance);
    // The instance's full webhook address; none on any failure.
    QCoro::Task<std::optional<QString>> webhook(BotInstance instance);

    // Starts reading the bot event stream, once in the store's life, as soon
    // as a transport is there.
    void listen();
    // Ends the event stream and the selected instance's reloads (their
    // cancellation lands on the next turn of the event loop); for shutdown,
    // before the transport goes.
    void stopListening();
    // Selects an instance (clearing its journal, statistics and detail, then
    // loading them and reloading them periodically) or clears the selection.
    void select(std::optional<QString> id);
    // Loads the detail, journal and statistics of `id`; replies that arrive
    // after `id` stopped being the selection are dropped.
    QCoro::Task<> loadDetail(QString id);
    // Applies one event of the bot event stream: what the stream loop does
    // with each event it reads. Data that is not a JSON object is ignored.
    void handle(std::string_view event, std::string_view data);

Q_SIGNALS:
    void bundlesChanged();
    void instancesChanged();
    void limitsChanged();
    void journalChanged();
    void statsChanged();
    void detailChanged();
    void selectedInstanceChanged();
    void searchChanged();
    void loadingChanged();
    void errorChanged();
    void noticeChanged();
    void runningCountChanged();
    void togglingChanged();
    // The session the store belonged to has ended (sign-out, expiry, another
    // account): what was opened for it closes.
    void sessionEnded();
    // Said wherever the trader is, whatever sheet is open: the bots that may
    // still run as a session ends.
    void told(const QString& text);
    // The last ended session's path is through (closing() is false).
    void closed();

private:
    // Writes `failure`'s text into the store's error while `scope` is current.
    static void report(BotsStore* store, const AwaitScope& scope, const std::exception_ptr& failure);
    // The platform answered that the instance does not exist (404).
    static bool isGone(const std::exception_ptr& failure);
    void forgetRemoved(const QString& id);

    void setBundles(std::vector<BotBundle> bundles);
    void setInstances(std::vector<BotInstance> instances);
    void setLimits(std::optional<BotLimits> limits);
    void setJournal(std::vector<BotJournalLine> journal);
    void setStats(std::optional<BotStats> stats);
    void setSelectedInstance(std::optional<QString> id);
    void setLoading(bool loading);

    void addJournalLine(BotJournalLine line);
    // The time in epoch milliseconds, strictly after the last line this store made.
    std::int64_t nextJournalId();
    void follow(QString id);
    // Whether a load for `id` started under `generation` may still write.
    bool isCurrent(const QString& id, std::uint64_t generation) const;

    static QCoro::Task<void> streamLoop(QPointer<BotsStore> self, Transport* transport, CancelTokenPtr cancel,
                                        int reconnectMs);
    static QCoro::Task<void> reloadLoop(QPointer<BotsStore> self, QString id, CancelTokenPtr cancel, int periodMs);

    BotsStoreTiming m_timing;
    Transport* m_transport = nullptr;

    std::vector<BotBundle> m_bundles;
    std::vector<BotInstance> m_instances;
    std::optional<BotLimits> m_limits;
    std::vector<BotJournalLine> m_journal;
    std::optional<BotStats> m_stats;
    std::optional<BotInstanceDetail> m_detail;
    std::optional<QString> m_selectedInstance;
    QString m_search;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;

    // Bumped by every select(), so loads of an earlier selection drop their replies.
    std::uint64_t m_selection = 0;
    // Bumped by every endSession(), so replies of an ended session are dropped.
    std::uint64_t m_session = 0;
    // One ticket per refresh(): only the newest one's replies are applied.
    RequestCounter m_refreshes;
    // Bumped by each instance list a refresh applies.
    std::uint64_t m_instanceListsRead = 0;
    // Bumped by every failure written into the error.
    std::uint64_t m_failuresWritten = 0;
    QPointer<const TerminalModel> m_sessionModel;
    std::uint64_t m_modelGeneration = 0;
    // One start, stop or Stop All Bots sent: shared by the run that sent it
    // and the end of its session, which may outlive that run.
    struct Flight {
        Toggle act = Toggle::stopping;
        std::uint64_t doubt = 0;
        bool landed = false;
        std::optional<BotInstance> reply;
        std::int64_t stopped = 0; // Stop All Bots' count
        std::exception_ptr failure;
        // Stop-alls sent when it went: one sent later voids a "running" reply.
        std::uint64_t stopAllsAtSend = 0;
        // Called once it landed (the session's end waits for it).
        std::function<void()> onLanded;
    };
    using FlightPtr = std::shared_ptr<Flight>;
    // Sends `flight`'s act for bot `id` (none: Stop All Bots) and fills it in.
    // `keep` holds what `transport` lives in until then.
    static QCoro::Task<void> fly(Transport& transport, QString id, FlightPtr flight, CancelTokenPtr cancel,
                                 std::shared_ptr<const void> keep = {});
    // The trader's newest intent for each bot with a request on its way or
    // waiting to go; `driving` while a run of drive() carries it out.
    struct Intent {
        Toggle wanted = Toggle::stopping;
        QString name;
        bool driving = false;
        // The request on its way (no reply yet), with its entry in the register.
        FlightPtr onItsWay;
        // A request whose reply was lost, its entry, and the ticket of the
        // last list started before the loss.
        std::optional<Toggle> lost;
        std::uint64_t lostDoubt = 0;
        std::uint64_t listsAtLoss = 0;
        // Carried in doubt from an earlier session: `wanted` is the trader's
        // press then, told and offered, never sent on its own.
        bool carried = false;
        // The platform's last word on the bot, with the stop-alls sent when it
        // was said (a later one voids a "running"), and the act the platform
        // refused last.
        std::optional<BotInstance> reported;
        std::uint64_t reportedStopAlls = 0;
        std::optional<Toggle> refused;
    };
    QHash<QString, Intent> m_intents;
    // Stop-all requests on their way.
    std::vector<FlightPtr> m_stopAllFlights;
    // What a session leaves as it ends, carried by closeSession().
    struct Ending;
    static QCoro::Task<void> closeSession(QPointer<BotsStore> self, std::shared_ptr<Ending> ending);
    // What closeSession() does with one bot: takes its landed request, and
    // sends the newest press while `maySend` and the platform's word does not
    // show it. `done`: the bot is as its trader chose; `unsure`: nothing more
    // can be done in this session.
    enum class Carry { done, waiting, unsure };
    static Carry carryOn(const std::shared_ptr<Ending>& ending, const QString& id, Intent& intent,
                         RequestsInDoubt& doubts, bool maySend);
    // What an ending session tells of bots not sure to be as their trader chose.
    static QString endingLine(const QString& names, Toggle wish, const QString& cause);
    // The trader's last press shows on the platform's word, unless a Stop All
    // Bots sent after a "running" voids it.
    static bool showsWish(const Intent& intent, std::uint64_t stopAllsSent);
    int m_closing = 0;
    // The paths of ended sessions, for a quit to cut their wait short.
    std::vector<std::weak_ptr<Ending>> m_endings;
    void cutEndings();
    // The ending session's token and account, taken while they still hold.
    struct EndingKeys {
        std::optional<QString> token;
        AccountKey account;
    };
    std::optional<EndingKeys> m_endingKeys;
    EndingKeys endingKeys() const;
    // A Stop All Bots of the account is on its way or lost: a start waits.
    bool stopAllInDoubt() const;
    // The trader's newest press, written on the bot's entry in the register.
    void noteWish(const Intent& intent) const;
    // An earlier session's bot in doubt, as the first list shows it.
    QString settledLine(const QString& name, const std::optional<BotInstance>& record, Toggle act, Toggle wish) const;
    // The notice said a bot runs; a list showing it stopped corrects it.
    void correctRunningNotice();
    // Stop-all requests sent in the store's life: a start answered before one
    // of them went out does not show the bot running any more.
    std::uint64_t m_stopAllsSent = 0;
    // Tickets of the instance lists started (each refresh takes one).
    std::uint64_t m_listsStarted = 0;
    // Bots whose start or stop failed, by the ticket of the last list started
    // before: a list started after it tells their state again.
    QHash<QString, std::uint64_t> m_unknown;
    // Register ids of bots in doubt, and of Stop All Bots in doubt, from an
    // earlier session, told once at the first list of this one; this
    // session's lost Stop All Bots, whose own notice told it.
    std::vector<std::uint64_t> m_toldEarlier;
    QPointer<RequestsInDoubt> m_register;
    std::unique_ptr<RequestsInDoubt> m_ownRegister;
    QTimer m_doubtPoll;
    // Requests go out only in a session: the followed model signed in (or no
    // model followed) and a transport there.
    bool canSend() const;
    QCoro::Task<> press(BotInstance instance, Toggle toggle);
    // Sends the intents of `id` one request at a time until the platform
    // shows the newest; ends early while Stop All Bots holds a start back or
    // a lost reply waits for the list. `reported`: the platform's last word
    // on the bot, when there is one.
    QCoro::Task<> drive(QString id, std::optional<BotInstance> reported = std::nullopt);
    // Starts drive() for the intents a stop-all held back.
    void resumeHeldIntents();
    void endIntent(const QString& id);
    // Takes the ending session's token and account while they still hold.
    void sessionEnding();
    // After a list of instances read under ticket `list`: settles the doubts
    // it shows and lets their bots' newest intents go on.
    void weighDoubts(std::uint64_t list);
    // A lost start or stop whose watch ran out without a list showing it.
    QCoro::Task<> doubtExpired(QString id, Toggle act);
    void pollWhileInDoubt();
    // Reads the list at the session's start, again at the list pacing until one is read:
    // an earlier session's doubts are told and settled by the first that is.
    static QCoro::Task<void> listUntilRead(QPointer<BotsStore> self);
    // An earlier session's bot in doubt whose watch ran out before any list of this one took it up.
    void unreadDoubtExpired(const Doubt& doubt);
    // A lost Stop All Bots whose watch ran out: the starts it held go out, and the trader is told.
    void stopAllExpired();
    RequestsInDoubt& doubts() const;
    // An entry left the register: a lost request of ours whose watch ran out.
    void doubtLeft(const Doubt& doubt, bool expired);
    AccountKey account() const;
    std::uint64_t enterDoubt(const QString& id, Toggle act, const QString& name);
    // The session generation whose list attach() has read.
    std::optional<std::uint64_t> m_listedGeneration;
    std::int64_t m_lastJournalId = 0;
    // Cancelled when the store or the session goes, aborting its reads in
    // flight; a new one is made for the next session.
    CancelTokenPtr m_lifetime;
    // Cancelled only when the store goes: a bot's start, stop or Stop All
    // Bots outlives its session.
    CancelTokenPtr m_alive;
    TaskHandle m_streamTask;
    bool m_listening = false;
    TaskHandle m_journalTask;
};

} // namespace velmo
