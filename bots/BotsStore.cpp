#include "bots/BotsStore.h"

#include "core/APIClient.h"
#include "core/APIError.h"
#include "core/TerminalModel.h"
#include "core/Transport.h"
#include "core/detail/ChangeTo.h"

#include <QFile>

#include <algorithm>

namespace velmo {

namespace {

// A token cancelled with `parent`, and on its own as well.
CancelTokenPtr childToken(const CancelTokenPtr& parent)
{
    auto child = std::make_shared<CancelToken>();
    if (parent->isCancelled())
        child->cancel();
    else
        QObject::connect(parent.get(), &CancelToken::cancelled, child.get(), &CancelToken::cancel);
    return child;
}

// Awaits a task only for it to end; its result or failure is dropped.
template <class T>
QCoro::Task<void> settle(QCoro::Task<T>& task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

QString stoppedNotice(std::int64_t stopped)
{
    if (stopped == 0)
        return QStringLiteral("No bots were running.");
    return QStringLiteral("Stopped ") + QString::number(stopped) + QStringLiteral(" bot") +
           (stopped == 1 ? QString() : QStringLiteral("s")) + QLatin1Char('.');
}

// The platform's record already shows the intent. A stop is shown only by a
// bot that says "stopped": one starting (or in any state not known here) may
// yet run, and a stop too many is harmless.
bool shows(const BotInstance& record, BotsStore::Toggle wanted)
{
    if (wanted == BotsStore::Toggle::starting)
        return record.running;
    return !record.running && record.state == QLatin1String("stopped");
}

QString settledNotice(const QString& name, BotsStore::Toggle state)
{
    return state == BotsStore::Toggle::starting ? name + QStringLiteral(" is running.")
                                                : name + QStringLiteral(" stopped. Its open positions are untouched.");
}

QCoro::Task<BotInstance> send(Transport& transport, QString id, BotsStore::Toggle toggle, CancelTokenPtr cancel)
{
    if (toggle == BotsStore::Toggle::starting)
        co_return co_await transport.start(std::move(id), std::move(cancel));
    co_return co_await transport.stop(std::move(id), std::move(cancel));
}

QString installedNotice(const BotUpload& upload)
{
    if (!upload.replaced)
        return upload.bundle.name + QLatin1Char(' ') + upload.bundle.version + QStringLiteral(" installed.");
    QString text = upload.bundle.name + QStringLiteral(" replaced");
    if (upload.previousVersion)
        text += QStringLiteral(" (was ") + *upload.previousVersion + QLatin1Char(')');
    return text + QLatin1Char('.');
}

} // namespace

BotsStore::BotsStore(QObject* parent)
    : BotsStore(BotsStoreTiming{}, parent)
{
}

BotsStore::BotsStore(BotsStoreTiming timing, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
    , m_ownRegister(std::make_unique<RequestsInDoubt>())
    , m_lifetime(std::make_shared<CancelToken>())
{
    // Until a model's register is followed: one account, always current.
    m_ownRegister->setCurrent(AccountKey{});
    m_ownRegister->accountRead();
    connect(m_ownRegister.get(), &RequestsInDoubt::left, this, &BotsStore::doubtLeft);
    // Each list read while a bot is in doubt arms the next one.
    m_doubtPoll.setSingleShot(true);
    connect(&m_doubtPoll, &QTimer::timeout, this, [this] { refresh(); });
}

BotsStore::~BotsStore() { m_lifetime->cancel(); }

QString webhookAddress(const QUrl& base, const QString& path)
{
    QString head = base.toString(QUrl::FullyEncoded);
    while (head.endsWith(u'/'))
        head.chop(1);
    qsizetype from = 0;
    while (from < path.size() && path[from] == u'/')
        ++from;
    return head + u'/' + path.mid(from);
}

void BotsStore::setTransport(Transport* transport) { m_transport = transport; }

int BotsStore::runningCount() const
{
    return static_cast<int>(
        std::count_if(m_instances.begin(), m_instances.end(), [](const BotInstance& i) { return i.running; }));
}

// --- observed fields ---

void BotsStore::setSearch(const QString& search)
{
    if (!detail::changeTo(m_search, search))
        return;
    Q_EMIT searchChanged();
}

void BotsStore::setError(const std::optional<QString>& error)
{
    if (!detail::changeTo(m_error, error))
        return;
    Q_EMIT errorChanged();
}

void BotsStore::setNotice(const std::optional<QString>& notice)
{
    if (!detail::changeTo(m_notice, notice))
        return;
    Q_EMIT noticeChanged();
}

void BotsStore::setDetail(std::optional<BotInstanceDetail> detail)
{
    m_detail = std::move(detail);
    Q_EMIT detailChanged();
}

void BotsStore::setBundles(std::vector<BotBundle> bundles)
{
    if (!detail::changeTo(m_bundles, std::move(bundles)))
        return;
    Q_EMIT bundlesChanged();
}

void BotsStore::setInstances(std::vector<BotInstance> instances)
{
    if (instances == m_instances)
        return;
    const int running = runningCount();
    m_instances = std::move(instances);
    Q_EMIT instancesChanged();
    if (runningCount() != running)
        Q_EMIT runningCountChanged();
}

void BotsStore::setLimits(std::optional<BotLimits> limits)
{
    m_limits = std::move(limits);
    Q_EMIT limitsChanged();
}

void BotsStore::setJournal(std::vector<BotJournalLine> journal)
{
    if (!detail::changeTo(m_journal, std::move(journal)))
        return;
    Q_EMIT journalChanged();
}

void BotsStore::setStats(std::optional<BotStats> stats)
{
    m_stats = std::move(stats);
    Q_EMIT statsChanged();
}

void BotsStore::setSelectedInstance(std::optional<QString> id)
{
    if (!detail::changeTo(m_selectedInstance, std::move(id)))
        return;
    Q_EMIT selectedInstanceChanged();
}

void BotsStore::setLoading(bool loading)
{
    if (!detail::changeTo(m_loading, loading))
        return;
    Q_EMIT loadingChanged();
}

void BotsStore::report(BotsStore* store, const AwaitScope& scope, const std::exception_ptr& failure)
{
    if (scope.current())
        store->setError(localizedDescription(failure));
}

// --- session ---

void BotsStore::followSession(TerminalModel& model)
{
    if (m_sessionModel)
        return;
    m_sessionModel = &model;
    m_modelGeneration = model.sessionGeneration();
    m_register = &model.requestsInDoubt();
    connect(m_register, &RequestsInDoubt::left, this, &BotsStore::doubtLeft);
    // Sign-out, expiry and another account each start a new generation and
    // change the session or the phase with it.
    const auto check = [this] {
        if (!m_sessionModel || m_sessionModel->sessionGeneration() == m_modelGeneration)
            return;
        m_modelGeneration = m_sessionModel->sessionGeneration();
        endSession();
    };
    connect(&model, &TerminalModel::endingSession, this, &BotsStore::sessionEnding);
    connect(&model, &TerminalModel::sessionChanged, this, check);
    connect(&model, &TerminalModel::phaseChanged, this, check);
}

void BotsStore::attach(TerminalModel& model)
{
    setTransport(&model.transport());
    followSession(model);
    const QPointer<TerminalModel> source(&model);
    const auto listOnce = [this, source] {
        if (!source || source->phase() != TerminalModel::Phase::live ||
            m_listedGeneration == source->sessionGeneration())
            return;
        m_listedGeneration = source->sessionGeneration();
        [](QPointer<BotsStore> self) -> QCoro::Task<void> {
            try {
                if (self)
                    co_await self->refresh();
            } catch (...) {
                // A failed list shows in the store's error when the sheet opens.
            }
        }(this);
    };
    connect(&model, &TerminalModel::phaseChanged, this, listOnce);
    listOnce();
}

RequestsInDoubt& BotsStore::doubts() const { return m_register ? *m_register : *m_ownRegister; }

void BotsStore::doubtLeft(const Doubt& doubt, bool expired)
{
    if (!expired || !doubt.record.startsWith(QLatin1String("bot:")))
        return;
    const QString id = doubt.record.mid(4);
    const auto found = m_intents.find(id);
    if (found != m_intents.end() && found->lostDoubt == doubt.id)
        doubtExpired(id, *found->lost); // detached: it checks the session itself
    else
        Q_EMIT togglingChanged(); // an earlier session's doubt about the bot has gone
}

AccountKey BotsStore::account() const
{
    if (m_sessionModel && m_register) {
        if (const std::optional<Session>& session = m_sessionModel->session())
            return AccountKey::of(*session);
        if (const std::optional<AccountKey>& current = m_register->current())
            return *current;
    }
    return AccountKey{};
}

std::uint64_t BotsStore::enterDoubt(const QString& id, Toggle act, const QString& name)
{
    return doubts().enter(account(), act == Toggle::starting ? DoubtAct::start : DoubtAct::stop,
                          QStringLiteral("bot:") + id, name);
}

namespace {

QString namesOf(const QStringList& names)
{
    if (names.size() < 2)
        return names.value(0);
    return QStringList(names.begin(), names.end() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.back();
}

QString mayStillRun(const QStringList& names)
{
    return namesOf(names) + QStringLiteral(" may still be running.");
}

QString doubtNotice(const QString& name, BotsStore::Toggle act)
{
    return name + (act == BotsStore::Toggle::starting ? QStringLiteral(" may be starting…")
                                                      : QStringLiteral(" may be stopping…"));
}

} // namespace

void BotsStore::sessionEnding()
{
    if (!canSend())
        return;
    // The stops the trader asked for go out now, under the ending session's
    // token; what a start on its way or lost may still do is told.
    QStringList mayRun;
    for (auto it = m_intents.begin(); it != m_intents.end(); ++it) {
        if (it->onItsWay == Toggle::starting || it->lost == Toggle::starting)
            mayRun.append(it->name);
        if (it->wanted != Toggle::stopping || it->onItsWay == Toggle::stopping)
            continue;
        const std::uint64_t doubt = enterDoubt(it.key(), Toggle::stopping, it->name);
        // Not the session's token: the session's end must not abort it.
        [](QPointer<RequestsInDoubt> doubts, Transport* transport, QString id, std::uint64_t doubt,
           int spanMs) -> QCoro::Task<void> {
            std::exception_ptr failure;
            try {
                co_await transport->stop(std::move(id), std::make_shared<CancelToken>());
            } catch (...) {
                failure = std::current_exception();
            }
            if (!doubts)
                co_return;
            if (outcomeUnknown(failure))
                doubts->lose(doubt, spanMs);
            else
                doubts->settle(doubt);
        }(&doubts(), m_transport, it.key(), doubt, m_timing.doubtSpanMs);
    }
    QStringList lines;
    if (!mayRun.isEmpty()) {
        lines.append(namesOf(mayRun) + (mayRun.size() == 1 ? QStringLiteral(" may still be running: its start was")
                                                           : QStringLiteral(" may still be running: their starts were")) +
                     QStringLiteral(" not answered before the session ended."));
    }
    // Stop All Bots on its way: what the list last showed running may still run.
    if (m_stopAllsOnTheirWay > 0) {
        QStringList running;
        for (const BotInstance& instance : m_instances) {
            if (instance.running && !mayRun.contains(instance.name))
                running.append(instance.name);
        }
        if (!running.isEmpty())
            lines.append(namesOf(running) +
                         QStringLiteral(" may still be running: Stop All Bots was not answered before the session "
                                        "ended."));
    }
    if (!lines.isEmpty())
        Q_EMIT told(lines.join(QLatin1Char(' ')));
}

void BotsStore::endSession()
{
    ++m_session;
    ++m_selection;
    m_streamTask.cancel();
    m_journalTask.cancel();
    m_listening = false;
    // A request on its way may still land: it stays in the register, in doubt.
    for (const Intent& intent : std::as_const(m_intents)) {
        if (intent.onItsWay)
            doubts().lose(intent.onItsWayDoubt, m_timing.doubtSpanMs);
    }
    m_unknown.clear();
    m_toldEarlier.clear();
    m_doubtPoll.stop();
    // Aborts the session's requests in flight; later requests get a fresh token.
    m_lifetime->cancel();
    m_lifetime = std::make_shared<CancelToken>();
    setSelectedInstance(std::nullopt);
    setJournal({});
    setStats(std::nullopt);
    setDetail(std::nullopt);
    setBundles({});
    setInstances({});
    setLimits(std::nullopt);
    setSearch(QString());
    setNotice(std::nullopt);
    setError(std::nullopt);
    setLoading(false);
    m_stopAllsOnTheirWay = 0;
    if (!m_intents.isEmpty()) {
        m_intents.clear();
        Q_EMIT togglingChanged();
    }
    Q_EMIT sessionEnded();
}

AwaitScope BotsStore::sessionScope() const
{
    AwaitScope scope;
    scope.alive(this).same([this] { return m_session; });
    return scope;
}

// --- operations ---

QCoro::Task<> BotsStore::refresh()
{
    Transport* transport = m_transport;
    if (!canSend())
        co_return;
    AwaitScope scope = sessionScope();
    // A refresh started later wins: this one's replies may hold an older
    // search's bundles, and would land over the newer ones when slower.
    scope.latest(m_refreshes);
    setLoading(true);
    const std::uint64_t list = ++m_listsStarted;
    bool listed = false;

    // The three requests run at once; a failure cancels those not yet taken.
    const CancelTokenPtr cancel = childToken(m_lifetime);
    auto bundles = transport->bundles(m_search, QString(), cancel);
    auto instances = transport->instances(QString(), cancel);
    auto limits = transport->limits(cancel);
    int taken = 0;
    std::exception_ptr failure;
    try {
        BotBundleList bundleList = co_await bundles;
        ++taken;
        if (scope.current())
            setBundles(std::move(bundleList.items));
        BotInstanceList instanceList = co_await instances;
        ++taken;
        if (scope.current()) {
            setInstances(std::move(instanceList.items));
            ++m_instanceListsRead;
            listed = true;
        }
        BotLimits limitsRecord = co_await limits;
        ++taken;
        if (scope.current()) {
            setLimits(std::move(limitsRecord));
            setError(std::nullopt);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        cancel->cancel();
        if (taken < 1)
            co_await settle(instances);
        if (taken < 2)
            co_await settle(limits);
        if (!isCancellationError(failure) && scope.current())
            setError(localizedDescription(failure));
    }
    if (scope.current())
        setLoading(false);
    if (!scope.current())
        co_return;
    if (listed)
        weighDoubts(list);
    else
        pollWhileInDoubt(); // a list that failed is asked for again
}

void BotsStore::weighDoubts(std::uint64_t list)
{
    bool changed = false;
    for (auto it = m_unknown.begin(); it != m_unknown.end();) {
        if (list > it.value()) {
            it = m_unknown.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    const auto listed = [this](const QString& id) -> std::optional<BotInstance> {
        const auto at = std::find_if(m_instances.begin(), m_instances.end(),
                                     [&](const BotInstance& instance) { return instance.id == id; });
        return at == m_instances.end() ? std::nullopt : std::optional<BotInstance>(*at);
    };
    const auto shown = [](const std::optional<BotInstance>& record, DoubtAct act) {
        if (!record)
            return true; // removed: nothing of it runs
        // A bot the platform is starting has taken the start, as one running has.
        if (act == DoubtAct::start)
            return record->running || record->state == QLatin1String("starting");
        return !record->running && record->state == QLatin1String("stopped");
    };
    // An earlier session's lost starts and stops on this account: settled by
    // what the list shows, the trader told once what they came to.
    const AccountKey here = account();
    QStringList ran, mayRun;
    for (const Doubt& doubt : doubts().of(here)) {
        if (doubt.stage != Doubt::Stage::lost)
            continue;
        if (doubt.act == DoubtAct::stopAll) {
            // Settled once no bot runs; until then, what runs is named once.
            const bool first =
                std::find(m_toldEarlier.begin(), m_toldEarlier.end(), doubt.id) == m_toldEarlier.end();
            if (first)
                m_toldEarlier.push_back(doubt.id);
            bool none = true;
            for (const BotInstance& instance : m_instances) {
                if (!instance.running)
                    continue;
                none = false;
                if (first && !mayRun.contains(instance.name))
                    mayRun.append(instance.name);
            }
            if (none)
                doubts().settle(doubt.id);
            continue;
        }
        if (!doubt.record.startsWith(QLatin1String("bot:")))
            continue;
        const QString id = doubt.record.mid(4);
        const auto owner = m_intents.constFind(id);
        if (owner != m_intents.constEnd() && (owner->lostDoubt == doubt.id || owner->onItsWayDoubt == doubt.id))
            continue;
        const bool first = std::find(m_toldEarlier.begin(), m_toldEarlier.end(), doubt.id) == m_toldEarlier.end();
        if (first)
            m_toldEarlier.push_back(doubt.id);
        const std::optional<BotInstance> record = listed(id);
        if (shown(record, doubt.act)) {
            doubts().settle(doubt.id);
            changed = true;
            if (first && doubt.act == DoubtAct::start && record)
                ran.append(doubt.what);
        } else if (first && doubt.act == DoubtAct::start) {
            mayRun.append(doubt.what);
        }
    }
    if (!ran.isEmpty() || !mayRun.isEmpty()) {
        QStringList lines;
        if (!ran.isEmpty())
            lines.append(namesOf(ran) + (ran.size() == 1 ? QStringLiteral(" is running: its start went through")
                                                         : QStringLiteral(" are running: their starts went through")) +
                         QStringLiteral(" after all."));
        if (!mayRun.isEmpty())
            lines.append(mayStillRun(mayRun));
        // Said in the window as well: the Files sheet may not be open.
        setNotice(lines.join(QLatin1Char(' ')));
        Q_EMIT told(*m_notice);
    }
    // This session's lost requests: a list started after the loss that shows
    // one settles it, and the bot's newest intent goes on from there.
    std::vector<std::pair<QString, std::optional<BotInstance>>> resume;
    for (auto it = m_intents.begin(); it != m_intents.end(); ++it) {
        if (!it->lost || it->driving || list <= it->listsAtLoss)
            continue;
        const std::optional<BotInstance> record = listed(it.key());
        if (!shown(record, *it->lost == Toggle::starting ? DoubtAct::start : DoubtAct::stop))
            continue;
        doubts().settle(it->lostDoubt);
        it->lost.reset();
        it->lostDoubt = 0;
        it->driving = true;
        changed = true;
        resume.emplace_back(it.key(), record);
    }
    if (changed)
        Q_EMIT togglingChanged();
    for (auto& [id, record] : resume) {
        if (!record) {
            endIntent(id);
            continue;
        }
        drive(id, std::move(record)); // detached: it checks the session itself after each reply
    }
    pollWhileInDoubt();
}

void BotsStore::pollWhileInDoubt()
{
    const bool lost = std::any_of(m_intents.cbegin(), m_intents.cend(), [](const Intent& i) { return i.lost.has_value(); });
    if (!lost) {
        m_doubtPoll.stop();
        return;
    }
    if (m_doubtPoll.isActive())
        return;
    m_doubtPoll.start(m_timing.doubtListPeriodMs);
}

QCoro::Task<> BotsStore::doubtExpired(QString id, Toggle act)
{
    // No list showed the request within its watch: the list now says what it came to.
    const AwaitScope scope = sessionScope();
    const auto found = m_intents.find(id);
    if (found == m_intents.end() || found->lost != act)
        co_return;
    found->lost.reset();
    found->lostDoubt = 0;
    found->driving = true;
    Q_EMIT togglingChanged();
    pollWhileInDoubt();
    co_await refresh();
    if (!scope.current() || !m_intents.contains(id))
        co_return;
    const auto at = std::find_if(m_instances.begin(), m_instances.end(),
                                 [&](const BotInstance& instance) { return instance.id == id; });
    std::optional<BotInstance> record = at == m_instances.end() ? std::nullopt : std::optional(*at);
    if (m_intents.value(id).wanted == act && !(record && shows(*record, act))) {
        // Not sent again on its own: the trader decides whether to press once more.
        const QString name = m_intents.value(id).name;
        endIntent(id);
        setNotice(name + (act == Toggle::starting
                              ? QStringLiteral(" is not shown running: its start may not have gone through.")
                              : QStringLiteral(" is not shown stopped: its stop may not have gone through.")));
        co_return;
    }
    co_await drive(id, std::move(record));
}

QCoro::Task<> BotsStore::stopAll()
{
    Transport* transport = m_transport;
    if (!canSend())
        co_return;
    const AwaitScope scope = sessionScope();
    // Every start on its way or waiting is overruled: one held back never
    // goes out, one behind another request or already sent becomes a stop
    // (drive() sends it once the request on its way is answered), one whose
    // reply was lost becomes a stop sent once the list shows it running.
    bool overruled = false;
    for (auto it = m_intents.begin(); it != m_intents.end();) {
        if (it->wanted != Toggle::starting) {
            ++it;
            continue;
        }
        overruled = true;
        if (!it->driving && !it->lost) {
            it = m_intents.erase(it);
            continue;
        }
        it->wanted = Toggle::stopping;
        ++it;
    }
    if (overruled)
        Q_EMIT togglingChanged();
    ++m_stopAllsOnTheirWay;
    ++m_stopAllsSent;
    std::optional<BotStopped> stopped;
    std::exception_ptr failure;
    const std::uint64_t doubt =
        doubts().enter(account(), DoubtAct::stopAll, QStringLiteral("bots"), QStringLiteral("Stop All Bots"));
    try {
        // Built from the transport's client like any other call: POST, "Accept"
        // JSON, the bearer token when there is one, no body.
        stopped = co_await transport->call<BotStopped>("POST", QStringLiteral("client/bots/stop-all"), {},
                                                       std::nullopt, std::nullopt, m_lifetime);
    } catch (...) {
        failure = std::current_exception();
    }
    // An ended session took its count and its held intents with it; a request
    // it cut off may still have gone through, and the next list settles it.
    if (!scope.current()) {
        if (failure && (outcomeUnknown(failure) || isCancellationError(failure)))
            doubts().lose(doubt, m_timing.doubtSpanMs);
        else
            doubts().settle(doubt);
        co_return;
    }
    const bool lost = outcomeUnknown(failure);
    if (lost) {
        doubts().lose(doubt, m_timing.doubtSpanMs);
        // Its own notice names what may still run: a list read meanwhile does not tell it again.
        m_toldEarlier.push_back(doubt);
    } else
        doubts().settle(doubt);
    if (--m_stopAllsOnTheirWay == 0)
        resumeHeldIntents();
    if (failure) {
        report(this, scope, failure);
        if (!lost)
            co_return;
    } else {
        setNotice(stoppedNotice(stopped->stopped));
    }
    co_await refresh();
    if (!scope.current())
        co_return;
    // What it cannot make sure of is named: bots whose start may still land,
    // and, when its own reply was lost, those the list still shows running.
    QStringList mayRun;
    for (const Intent& intent : std::as_const(m_intents)) {
        if (intent.lost == Toggle::starting)
            mayRun.append(intent.name);
    }
    if (lost) {
        for (const BotInstance& instance : m_instances) {
            if (instance.running && !mayRun.contains(instance.name))
                mayRun.append(instance.name);
        }
        if (mayRun.isEmpty())
            doubts().settle(doubt);
    }
    if (!mayRun.isEmpty())
        setNotice((failure ? QString() : stoppedNotice(stopped->stopped) + QLatin1Char(' ')) + mayStillRun(mayRun));
    else if (lost)
        setNotice(QStringLiteral("No bot is running."));
}

bool BotsStore::canSend() const
{
    // Signed out (or expired) the model holds no token: a request would go out
    // as nobody's.
    return m_transport && (!m_sessionModel || m_sessionModel->api().token().has_value());
}

std::optional<BotsStore::Toggle> BotsStore::toggling(const QString& id) const
{
    const auto found = m_intents.constFind(id);
    return found == m_intents.constEnd() ? std::nullopt : std::optional<Toggle>(found->wanted);
}

bool BotsStore::anyStarting() const
{
    return std::any_of(m_intents.cbegin(), m_intents.cend(),
                       [](const Intent& intent) { return intent.wanted == Toggle::starting; });
}

std::optional<BotsStore::Toggle> BotsStore::inDoubt(const QString& id) const
{
    const auto found = m_intents.constFind(id);
    if (found != m_intents.constEnd() && found->lost)
        return found->lost;
    const QString record = QStringLiteral("bot:") + id;
    for (const Doubt& doubt : doubts().of(account())) {
        if (doubt.record == record && doubt.stage == Doubt::Stage::lost &&
            (doubt.act == DoubtAct::start || doubt.act == DoubtAct::stop))
            return doubt.act == DoubtAct::start ? Toggle::starting : Toggle::stopping;
    }
    return std::nullopt;
}

bool BotsStore::stateKnown(const QString& id) const { return !inDoubt(id) && !m_unknown.contains(id); }

QCoro::Task<> BotsStore::start(BotInstance instance) { return press(std::move(instance), Toggle::starting); }

QCoro::Task<> BotsStore::stop(BotInstance instance) { return press(std::move(instance), Toggle::stopping); }

QCoro::Task<> BotsStore::press(BotInstance instance, Toggle toggle)
{
    if (!canSend())
        co_return;
    const auto found = m_intents.find(instance.id);
    if (found != m_intents.end()) {
        // A request for the bot is on its way, or its reply was lost: the
        // newest intent waits for the answer or the list.
        found->name = instance.name;
        if (found->wanted != toggle) {
            found->wanted = toggle;
            Q_EMIT togglingChanged();
        }
        co_return;
    }
    Intent intent;
    intent.wanted = toggle;
    intent.name = instance.name;
    intent.driving = true;
    m_intents.insert(instance.id, std::move(intent));
    Q_EMIT togglingChanged();
    co_await drive(instance.id);
}

QCoro::Task<> BotsStore::drive(QString id, std::optional<BotInstance> reported)
{
    const AwaitScope scope = sessionScope();
    // What the platform said of the bot last (`reported`): the answer to this
    // run's last request, or the list read after it; none after a failure.
    // `stopAllsAtWord`: the stop-alls sent when it was said; one sent after a
    // bot was said to run may have stopped it.
    std::uint64_t stopAllsAtWord = m_stopAllsSent;
    while (m_intents.contains(id)) {
        const Toggle wanted = m_intents.value(id).wanted;
        if (reported && reported->running && stopAllsAtWord != m_stopAllsSent)
            reported.reset();
        if (!reported || !shows(*reported, wanted)) {
            if (!canSend()) {
                endIntent(id);
                co_return;
            }
            if (wanted == Toggle::starting && m_stopAllsOnTheirWay > 0) {
                // Goes out once Stop All Bots is answered (resumeHeldIntents()).
                m_intents[id].driving = false;
                co_return;
            }
            const QString name = m_intents.value(id).name;
            const std::uint64_t doubt = enterDoubt(id, wanted, name);
            {
                Intent& intent = m_intents[id];
                intent.onItsWay = wanted;
                intent.onItsWayDoubt = doubt;
            }
            std::exception_ptr failure;
            reported.reset();
            stopAllsAtWord = m_stopAllsSent;
            try {
                reported = co_await send(*m_transport, id, wanted, m_lifetime);
            } catch (...) {
                failure = std::current_exception();
            }
            // An ended session dropped its intents, and left the request in the register.
            if (!scope.current())
                co_return;
            Intent& intent = m_intents[id];
            intent.onItsWay.reset();
            intent.onItsWayDoubt = 0;
            if (outcomeUnknown(failure)) {
                // It may have gone through, or may yet: only the list of
                // instances tells, and the newest intent waits for it.
                doubts().lose(doubt, m_timing.doubtSpanMs);
                intent.lost = wanted;
                intent.lostDoubt = doubt;
                intent.listsAtLoss = m_listsStarted;
                intent.driving = false;
                report(this, scope, failure);
                setNotice(doubtNotice(intent.name, wanted));
                Q_EMIT togglingChanged();
                co_await refresh();
                if (scope.current())
                    pollWhileInDoubt();
                co_return;
            }
            doubts().settle(doubt);
            // Pressed otherwise meanwhile: that goes out next, unless the
            // answer shows it already. Only the end is told.
            if (m_intents.value(id).wanted != wanted)
                continue;
            if (failure) {
                // Refused: the list says what the bot does now.
                report(this, scope, failure);
                endIntent(id);
                m_unknown.insert(id, m_listsStarted);
                Q_EMIT togglingChanged();
                co_await refresh();
                co_return;
            }
            if (wanted == Toggle::starting && stopAllsAtWord != m_stopAllsSent)
                continue; // Stop All Bots went out after this start: the start goes again
        }
        setNotice(settledNotice(m_intents.value(id).name, wanted));
        const std::uint64_t listsBefore = m_instanceListsRead;
        const std::uint64_t stopAllsBefore = m_stopAllsSent;
        co_await refresh();
        if (!scope.current())
            co_return;
        if (m_intents.value(id).wanted == wanted &&
            !(wanted == Toggle::starting && stopAllsAtWord != m_stopAllsSent)) {
            endIntent(id);
            co_return;
        }
        // Pressed otherwise during the reload. A list read since the answer is
        // the platform's word; without one (the reload failed, or a newer one
        // overtook it and has not landed) the list held is older than the
        // answer, so the answer stands.
        if (m_instanceListsRead != listsBefore) {
            const auto listed = std::find_if(m_instances.begin(), m_instances.end(),
                                             [&](const BotInstance& instance) { return instance.id == id; });
            reported = listed == m_instances.end() ? std::nullopt : std::optional<BotInstance>(*listed);
            stopAllsAtWord = stopAllsBefore;
        }
    }
}

void BotsStore::resumeHeldIntents()
{
    QStringList held;
    for (auto it = m_intents.begin(); it != m_intents.end(); ++it) {
        if (!it->driving && !it->lost) {
            it->driving = true;
            held.append(it.key());
        }
    }
    for (const QString& id : held)
        drive(id); // detached: it checks the session itself after each reply
}

void BotsStore::endIntent(const QString& id)
{
    if (m_intents.remove(id) > 0)
        Q_EMIT togglingChanged();
}


QCoro::Task<> BotsStore::install(QUrl file)
{
    Transport* transport = m_transport;
    if (!canSend())
        co_return;
    QFile bundleFile(file.isLocalFile() ? file.toLocalFile() : file.toString());
    if (!bundleFile.open(QIODevice::ReadOnly)) {
        setError(bundleFile.errorString());
        co_return;
    }
    // Read one byte past the cap so a file that grew after size() is caught too.
    QByteArray bytes = bundleFile.read(kMaxInstallBytes + 1);
    if (bundleFile.error() != QFileDevice::NoError) {
        setError(bundleFile.errorString());
        co_return;
    }
    if (bytes.size() > kMaxInstallBytes) {
        setError(QStringLiteral("That file is too large to install."));
        co_return;
    }
    bundleFile.close();

    const AwaitScope scope = sessionScope();
    try {
        const BotUpload upload = co_await transport->upload(std::move(bytes), m_lifetime);
        if (!scope.current())
            co_return;
        setNotice(installedNotice(upload));
    } catch (...) {
        report(this, scope, std::current_exception());
        co_return;
    }
    co_await refresh();
}

QCoro::Task<bool> BotsStore::remove(BotBundle bundle)
{
    Transport* transport = m_transport;
    if (!canSend())
        co_return false;
    const AwaitScope scope = sessionScope();
    try {
        co_await transport->deleteBundle(bundle.id, m_lifetime);
        if (!scope.current())
            co_return true;
        setNotice(bundle.name + QStringLiteral(" removed."));
    } catch (...) {
        report(this, scope, std::current_exception());
        co_return false;
    }
    co_await refresh();
    co_return true;
}

QCoro::Task<> BotsStore::remove(BotInstance instance)
{
    Transport* transport = m_transport;
    if (!canSend())
        co_return;
    const AwaitScope scope = sessionScope();
    try {
        co_await transport->deleteInstance(instance.id, m_lifetime);
    } catch (...) {
        report(this, scope, std::current_exception());
        co_return;
    }
    if (!scope.current())
        co_return;
    if (m_selectedInstance == instance.id)
        select(std::nullopt);
    co_await refresh();
}

QCoro::Task<std::optional<QString>> BotsStore::webhook(BotInstance instance)
{
    Transport* transport = m_transport;
    if (!canSend())
        co_return std::nullopt;
    const AwaitScope scope = sessionScope();
    try {
        const BotWebhook hook = co_await transport->webhook(instance.id, m_lifetime);
        if (!scope.current())
            co_return std::nullopt;
        co_return webhookAddress(transport->api().baseURL(), hook.path);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace velmo
