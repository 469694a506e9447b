#include "bots/BotsStore.h"

#include "bots/detail/Toggles.h"
#include "core/APIClient.h"
#include "core/APIError.h"
#include "core/TerminalModel.h"
#include "core/Transport.h"
#include "core/detail/ChangeTo.h"

#include <QFile>

#include <algorithm>

namespace velmo {

using detail::namesOf;
using detail::shows;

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

QString settledNotice(const QString& name, BotsStore::Toggle state)
{
    return state == BotsStore::Toggle::starting ? name + QStringLiteral(" is running.")
                                                : name + QStringLiteral(" stopped. Its open positions are untouched.");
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
    , m_alive(std::make_shared<CancelToken>())
{
    // Until a model's register is followed: one account, always current.
    m_ownRegister->setCurrent(AccountKey{});
    m_ownRegister->accountRead();
    connect(m_ownRegister.get(), &RequestsInDoubt::left, this, &BotsStore::doubtLeft);
    // Each list read while a bot is in doubt arms the next one.
    m_doubtPoll.setSingleShot(true);
    connect(&m_doubtPoll, &QTimer::timeout, this, [this] { refresh(); });
}

BotsStore::~BotsStore()
{
    m_lifetime->cancel();
    m_alive->cancel();
}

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
    if (error)
        ++m_failuresWritten; // the same text again is still a newer failure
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
        listUntilRead(this); // detached: it ends with the session
    };
    connect(&model, &TerminalModel::phaseChanged, this, listOnce);
    listOnce();
}

QCoro::Task<void> BotsStore::listUntilRead(QPointer<BotsStore> self)
{
    const std::uint64_t session = self->m_session;
    const CancelTokenPtr cancel = self->m_lifetime;
    for (;;) {
        const std::uint64_t read = self->m_instanceListsRead;
        try {
            co_await self->refresh();
        } catch (...) {
            // A failed list shows in the store's error when the sheet opens.
        }
        if (!self || self->m_session != session || self->m_instanceListsRead != read)
            co_return;
        try {
            co_await velmo::sleep(cancel, self->m_timing.doubtListPeriodMs);
        } catch (const CancellationError&) {
            co_return; // the session ended
        }
        if (!self || self->m_session != session)
            co_return;
    }
}

RequestsInDoubt& BotsStore::doubts() const { return m_register ? *m_register : *m_ownRegister; }

void BotsStore::doubtLeft(const Doubt& doubt, bool expired)
{
    // A watch runs only while its account is the current one: an expiry is this session's.
    if (!expired || !(doubt.account == account()))
        return;
    if (doubt.act == DoubtAct::stopAll) {
        stopAllExpired();
        return;
    }
    if (!doubt.record.startsWith(QLatin1String("bot:")) || (doubt.act != DoubtAct::start && doubt.act != DoubtAct::stop))
        return;
    const QString id = doubt.record.mid(4);
    const auto found = m_intents.find(id);
    if (found != m_intents.end() && found->lostDoubt == doubt.id)
        doubtExpired(id, *found->lost); // detached: it checks the session itself
    else if (found == m_intents.end() &&
             std::find(m_toldEarlier.begin(), m_toldEarlier.end(), doubt.id) == m_toldEarlier.end())
        unreadDoubtExpired(doubt); // a press of this session, when there is one, is told on its own
    else
        Q_EMIT togglingChanged(); // an earlier session's doubt about the bot has gone
}

void BotsStore::unreadDoubtExpired(const Doubt& doubt)
{
    // No list of this session has been read: the platform's last word is unknown.
    const Toggle wish = detail::toggleOf(doubt.wish.value_or(doubt.act));
    const QString line = doubt.what +
                         (wish == Toggle::stopping ? QStringLiteral(" may still be running: your last press was Stop.")
                                                   : QStringLiteral(" may not be running: your last press was Start."));
    Q_EMIT togglingChanged();
    setNotice(line);
    Q_EMIT told(line);
}

void BotsStore::stopAllExpired()
{
    // No answer came within its watch: the starts it held go out now, unless
    // another Stop All Bots still may land (its own watch's end tells).
    if (stopAllInDoubt())
        return;
    QStringList starting;
    for (const Intent& intent : std::as_const(m_intents)) {
        if (!intent.driving && !intent.lost && !intent.carried && intent.wanted == Toggle::starting)
            starting.append(intent.name);
    }
    QStringList running;
    for (const BotInstance& instance : m_instances) {
        if (instance.running && !starting.contains(instance.name))
            running.append(instance.name);
    }
    resumeHeldIntents();
    if (starting.isEmpty() && running.isEmpty())
        return;
    QString line = QStringLiteral("Stop All Bots may not have gone through.");
    if (!running.isEmpty())
        line += QLatin1Char(' ') + namesOf(running) +
                (running.size() == 1 ? QStringLiteral(" is running.") : QStringLiteral(" are running."));
    if (!starting.isEmpty())
        line += QLatin1Char(' ') + namesOf(starting) +
                (starting.size() == 1 ? QStringLiteral(" is starting.") : QStringLiteral(" are starting."));
    setNotice(line);
    Q_EMIT told(line);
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
    return doubts().enter(account(), detail::doubtAct(act), detail::recordOf(id), name);
}

void BotsStore::noteWish(const Intent& intent) const
{
    // The entry in doubt that the press waits for carries it past a session's end.
    const std::uint64_t entry = intent.onItsWay ? intent.onItsWay->doubt : intent.lostDoubt;
    if (entry != 0)
        doubts().setWish(entry, detail::doubtAct(intent.wanted));
}

bool BotsStore::stopAllInDoubt() const
{
    return doubts().like(account(), DoubtAct::stopAll, QStringLiteral("bots")).has_value();
}

namespace {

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
    const std::uint64_t failuresBefore = m_failuresWritten;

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
            // A failure written while this reload ran (a save refused meanwhile)
            // is newer than what it read: it stays.
            if (m_failuresWritten == failuresBefore)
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

namespace {

// A bot the platform is starting runs for the trader, as one running does.
bool runs(const BotInstance& record) { return record.running || record.state == QLatin1String("starting"); }

// Whether the list shows the act in doubt: a bot the platform is starting has
// taken the start; a bot removed runs nothing.
bool showsAct(const std::optional<BotInstance>& record, BotsStore::Toggle act)
{
    if (!record)
        return true;
    if (act == BotsStore::Toggle::starting)
        return runs(*record);
    return shows(*record, act);
}

} // namespace

QString BotsStore::settledLine(const QString& name, const std::optional<BotInstance>& record, Toggle act,
                               Toggle wish) const
{
    const bool running = record && runs(*record);
    const QString state = running ? QStringLiteral(" is running: ") : QStringLiteral(" is stopped: ");
    if (showsAct(record, act) && wish == act) {
        return name + state +
               (act == Toggle::starting ? QStringLiteral("its start") : QStringLiteral("its stop")) +
               QStringLiteral(" went through after all.");
    }
    return name + state + QStringLiteral("your last press was ") +
           (wish == Toggle::starting ? QStringLiteral("Start.") : QStringLiteral("Stop."));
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
    // An earlier session's starts and stops in doubt on this account are told
    // at the first list, either way. One the list shows is settled; one it
    // does not is carried: shown as the list has it, polled like this
    // session's, the trader's last press offered and never sent on its own.
    const AccountKey here = account();
    QStringList lines, mayRun;
    for (const Doubt& doubt : doubts().of(here)) {
        if (doubt.stage != Doubt::Stage::lost)
            continue;
        const bool first = std::find(m_toldEarlier.begin(), m_toldEarlier.end(), doubt.id) == m_toldEarlier.end();
        if (doubt.act == DoubtAct::stopAll) {
            // Nothing on the list is its own (another client or the platform
            // may have stopped a bot): only its watch ends it. What runs is named once.
            if (!first)
                continue;
            m_toldEarlier.push_back(doubt.id);
            for (const BotInstance& instance : m_instances) {
                if (instance.running && !mayRun.contains(instance.name))
                    mayRun.append(instance.name);
            }
            continue;
        }
        if (!doubt.record.startsWith(QLatin1String("bot:")) ||
            (doubt.act != DoubtAct::start && doubt.act != DoubtAct::stop))
            continue;
        const QString id = doubt.record.mid(4);
        const auto owner = m_intents.constFind(id);
        if (owner != m_intents.constEnd() &&
            (owner->lostDoubt == doubt.id || (owner->onItsWay && owner->onItsWay->doubt == doubt.id)))
            continue;
        const Toggle act = detail::toggleOf(doubt.act);
        const Toggle wish = doubt.wish ? detail::toggleOf(*doubt.wish) : act;
        const std::optional<BotInstance> record = listed(id);
        if (first) {
            m_toldEarlier.push_back(doubt.id);
            if (record)
                lines.append(settledLine(doubt.what, record, act, wish));
        }
        if (showsAct(record, act)) {
            doubts().settle(doubt.id);
            changed = true;
            continue;
        }
        if (owner != m_intents.constEnd())
            continue;
        Intent carried;
        carried.wanted = wish;
        carried.name = doubt.what;
        carried.lost = act;
        carried.lostDoubt = doubt.id;
        carried.listsAtLoss = list;
        carried.carried = true;
        m_intents.insert(id, std::move(carried));
        changed = true;
    }
    // This session's lost requests, and those carried: a list started after
    // the loss that shows one settles it. This session's newest intent goes
    // on from there; a carried one is told.
    std::vector<std::pair<QString, std::optional<BotInstance>>> resume;
    for (auto it = m_intents.begin(); it != m_intents.end();) {
        if (!it->lost || it->driving || list <= it->listsAtLoss) {
            ++it;
            continue;
        }
        const std::optional<BotInstance> record = listed(it.key());
        if (!showsAct(record, *it->lost)) {
            ++it;
            continue;
        }
        doubts().settle(it->lostDoubt);
        changed = true;
        if (it->carried) {
            if (record)
                lines.append(settledLine(it->name, record, *it->lost, it->wanted));
            it = m_intents.erase(it);
            continue;
        }
        it->lost.reset();
        it->lostDoubt = 0;
        it->driving = true;
        resume.emplace_back(it.key(), record);
        ++it;
    }
    if (!mayRun.isEmpty())
        lines.append(mayStillRun(mayRun));
    if (!lines.isEmpty()) {
        // Said in the window as well: the Files sheet may not be open.
        setNotice(lines.join(QLatin1Char(' ')));
        Q_EMIT told(*m_notice);
    }
    correctRunningNotice();
    if (changed)
        Q_EMIT togglingChanged();
    for (auto& [id, record] : resume) {
        if (!record) {
            endIntent(id);
            continue;
        }
        drive(id, std::move(record)); // detached: it checks the session itself after each reply
    }
    if (!stopAllInDoubt())
        resumeHeldIntents();
    pollWhileInDoubt();
}

void BotsStore::correctRunningNotice()
{
    if (!m_notice || !m_notice->endsWith(QLatin1String(" is running.")))
        return;
    for (const BotInstance& instance : m_instances) {
        if (*m_notice == instance.name + QStringLiteral(" is running.") && shows(instance, Toggle::stopping)) {
            // Stopped since (a Stop All Bots that landed late, another terminal).
            setNotice(instance.name + QStringLiteral(" is stopped."));
            return;
        }
    }
}

void BotsStore::pollWhileInDoubt()
{
    // A lost request waits for a list, and so does a start held by a lost Stop All Bots.
    const bool waits = std::any_of(m_intents.cbegin(), m_intents.cend(), [](const Intent& i) {
        return i.lost.has_value() || (!i.driving && !i.carried);
    });
    if (!waits) {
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
    const bool carried = found->carried;
    found->lost.reset();
    found->lostDoubt = 0;
    found->driving = true;
    found->carried = false;
    Q_EMIT togglingChanged();
    pollWhileInDoubt();
    co_await refresh();
    if (!scope.current() || !m_intents.contains(id))
        co_return;
    const auto at = std::find_if(m_instances.begin(), m_instances.end(),
                                 [&](const BotInstance& instance) { return instance.id == id; });
    std::optional<BotInstance> record = at == m_instances.end() ? std::nullopt : std::optional(*at);
    const Intent intent = m_intents.value(id);
    const bool shown = record && shows(*record, act);
    if (carried || (intent.wanted == act && !shown)) {
        // Not sent again on its own: the trader decides whether to press once
        // more, and the row, now as the platform has it, offers that press.
        endIntent(id);
        const QString line =
            shown || intent.wanted != act
                ? settledLine(intent.name, record, act, intent.wanted)
                : intent.name + (act == Toggle::starting
                                     ? QStringLiteral(" is not shown running: its start may not have gone through.")
                                     : QStringLiteral(" is not shown stopped: its stop may not have gone through."));
        setNotice(line);
        // An earlier session's press: said in the window as well, the Files sheet may not be open.
        if (carried)
            Q_EMIT told(line);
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
        noteWish(*it);
        ++it;
    }
    if (overruled)
        Q_EMIT togglingChanged();
    ++m_stopAllsSent;
    auto flight = std::make_shared<Flight>();
    flight->doubt =
        doubts().enter(account(), DoubtAct::stopAll, QStringLiteral("bots"), QStringLiteral("Stop All Bots"));
    m_stopAllFlights.push_back(flight);
    // Not the session's token: the session's end waits for it rather than cutting it off.
    co_await fly(*transport, QString(), flight, m_alive);
    if (!scope.current())
        co_return; // the session's end carries it on
    std::erase(m_stopAllFlights, flight);
    const std::exception_ptr failure = flight->failure;
    const std::uint64_t doubt = flight->doubt;
    // A lost reply is no answer: it stays in doubt, and holds the starts
    // pressed meanwhile, until a list settles it.
    const bool lost = outcomeUnknown(failure);
    if (lost) {
        doubts().lose(doubt, m_timing.doubtSpanMs);
        // Its own notice names what may still run: a list read meanwhile does not tell it again.
        m_toldEarlier.push_back(doubt);
    } else {
        doubts().settle(doubt);
    }
    if (!stopAllInDoubt())
        resumeHeldIntents();
    if (failure) {
        report(this, scope, failure);
        if (!lost)
            co_return;
    } else {
        setNotice(stoppedNotice(flight->stopped));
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
        // Nothing the list shows settles it: its watch does.
        for (const BotInstance& instance : m_instances) {
            if (instance.running && !mayRun.contains(instance.name))
                mayRun.append(instance.name);
        }
    }
    if (!mayRun.isEmpty())
        setNotice((failure ? QString() : stoppedNotice(flight->stopped) + QLatin1Char(' ')) + mayStillRun(mayRun));
    else if (lost)
        setNotice(QStringLiteral("No bot is running."));
    if (!stopAllInDoubt())
        resumeHeldIntents();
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
    if (found == m_intents.constEnd() || found->carried)
        return std::nullopt;
    return found->wanted;
}

bool BotsStore::anyStarting() const
{
    return std::any_of(m_intents.cbegin(), m_intents.cend(), [](const Intent& intent) {
        return !intent.carried && intent.wanted == Toggle::starting;
    });
}

std::optional<BotsStore::Toggle> BotsStore::inDoubt(const QString& id) const
{
    const auto found = m_intents.constFind(id);
    if (found != m_intents.constEnd()) {
        if (found->lost)
            return found->lost;
        // A start held while a Stop All Bots may still land: the bot may be stopping.
        if (!found->driving && found->wanted == Toggle::starting && stopAllInDoubt())
            return Toggle::stopping;
    }
    const QString record = detail::recordOf(id);
    for (const Doubt& doubt : doubts().of(account())) {
        if (doubt.record == record && doubt.stage == Doubt::Stage::lost &&
            (doubt.act == DoubtAct::start || doubt.act == DoubtAct::stop))
            return detail::toggleOf(doubt.act);
    }
    return std::nullopt;
}

std::optional<BotsStore::Toggle> BotsStore::lastPress(const QString& id) const
{
    const auto found = m_intents.constFind(id);
    if (found == m_intents.constEnd() || !found->carried)
        return std::nullopt;
    return found->wanted;
}

bool BotsStore::stateKnown(const QString& id) const { return !inDoubt(id) && !m_unknown.contains(id); }

QCoro::Task<> BotsStore::start(BotInstance instance) { return press(std::move(instance), Toggle::starting); }

QCoro::Task<> BotsStore::stop(BotInstance instance) { return press(std::move(instance), Toggle::stopping); }

QCoro::Task<> BotsStore::press(BotInstance instance, Toggle toggle)
{
    if (!canSend())
        co_return;
    auto found = m_intents.find(instance.id);
    if (found != m_intents.end() && found->carried && found->lost == toggle) {
        // The earlier session's request pressed again: this press goes out
        // now; it answers for both.
        doubts().settle(found->lostDoubt);
        m_intents.erase(found);
        found = m_intents.end();
    }
    if (found != m_intents.end()) {
        // A request for the bot is on its way, or its reply was lost: the
        // newest intent waits for the answer or the list.
        found->name = instance.name;
        if (found->wanted != toggle || found->carried) {
            found->wanted = toggle;
            found->carried = false;
            noteWish(*found);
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
            if (wanted == Toggle::starting && stopAllInDoubt()) {
                // Goes out once Stop All Bots is answered or a list settles it (resumeHeldIntents()).
                m_intents[id].driving = false;
                Q_EMIT togglingChanged();
                pollWhileInDoubt();
                co_return;
            }
            auto flight = std::make_shared<Flight>();
            flight->act = wanted;
            flight->stopAllsAtSend = m_stopAllsSent;
            flight->doubt = enterDoubt(id, wanted, m_intents.value(id).name);
            doubts().setWish(flight->doubt, detail::doubtAct(wanted));
            m_intents[id].onItsWay = flight;
            reported.reset();
            stopAllsAtWord = m_stopAllsSent;
            // Not the session's token: the session's end waits for it rather than cutting it off.
            co_await fly(*m_transport, id, flight, m_alive);
            if (!scope.current())
                co_return; // the session's end carries it on
            Intent& intent = m_intents[id];
            intent.onItsWay.reset();
            const std::exception_ptr failure = flight->failure;
            reported = flight->reply;
            if (outcomeUnknown(failure)) {
                // It may have gone through, or may yet: only the list of
                // instances tells, and the newest intent waits for it.
                doubts().lose(flight->doubt, m_timing.doubtSpanMs);
                intent.lost = wanted;
                intent.lostDoubt = flight->doubt;
                intent.listsAtLoss = m_listsStarted;
                intent.driving = false;
                noteWish(intent);
                report(this, scope, failure);
                setNotice(doubtNotice(intent.name, wanted));
                Q_EMIT togglingChanged();
                co_await refresh();
                if (scope.current())
                    pollWhileInDoubt();
                co_return;
            }
            doubts().settle(flight->doubt);
            intent.reported = reported;
            intent.reportedStopAlls = stopAllsAtWord;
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
            m_intents[id].reported = reported;
            m_intents[id].reportedStopAlls = stopAllsBefore;
        }
    }
}

void BotsStore::resumeHeldIntents()
{
    QStringList held;
    for (auto it = m_intents.begin(); it != m_intents.end(); ++it) {
        if (!it->driving && !it->lost && !it->carried) {
            it->driving = true;
            held.append(it.key());
        }
    }
    if (!held.isEmpty())
        Q_EMIT togglingChanged();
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
