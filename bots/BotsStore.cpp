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
    , m_lifetime(std::make_shared<CancelToken>())
{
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

void BotsStore::followSession(const TerminalModel& model)
{
    if (m_sessionModel)
        return;
    m_sessionModel = &model;
    m_modelGeneration = model.sessionGeneration();
    // Sign-out, expiry and another account each start a new generation and
    // change the session or the phase with it.
    const auto check = [this] {
        if (!m_sessionModel || m_sessionModel->sessionGeneration() == m_modelGeneration)
            return;
        m_modelGeneration = m_sessionModel->sessionGeneration();
        endSession();
    };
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

void BotsStore::endSession()
{
    ++m_session;
    ++m_selection;
    m_streamTask.cancel();
    m_journalTask.cancel();
    m_listening = false;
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
}

QCoro::Task<> BotsStore::stopAll()
{
    Transport* transport = m_transport;
    if (!canSend())
        co_return;
    const AwaitScope scope = sessionScope();
    // Every start on its way or waiting is overruled: one held back never
    // goes out, one behind another request or already sent becomes a stop
    // (drive() sends it once the request on its way is answered).
    bool overruled = false;
    for (auto it = m_intents.begin(); it != m_intents.end();) {
        if (it->wanted != Toggle::starting) {
            ++it;
            continue;
        }
        overruled = true;
        if (!it->driving) {
            it = m_intents.erase(it);
            continue;
        }
        it->wanted = Toggle::stopping;
        ++it;
    }
    if (overruled)
        Q_EMIT togglingChanged();
    ++m_stopAllsOnTheirWay;
    std::optional<BotStopped> stopped;
    std::exception_ptr failure;
    try {
        // Built from the transport's client like any other call: POST, "Accept"
        // JSON, the bearer token when there is one, no body.
        stopped = co_await transport->call<BotStopped>("POST", QStringLiteral("client/bots/stop-all"), {},
                                                       std::nullopt, std::nullopt, m_lifetime);
    } catch (...) {
        failure = std::current_exception();
    }
    // An ended session took its count and its held intents with it.
    if (!scope.current())
        co_return;
    if (--m_stopAllsOnTheirWay == 0)
        resumeHeldIntents();
    if (failure) {
        report(this, scope, failure);
        co_return;
    }
    setNotice(stoppedNotice(stopped->stopped));
    co_await refresh();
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

QCoro::Task<> BotsStore::start(BotInstance instance) { return press(std::move(instance), Toggle::starting); }

QCoro::Task<> BotsStore::stop(BotInstance instance) { return press(std::move(instance), Toggle::stopping); }

QCoro::Task<> BotsStore::press(BotInstance instance, Toggle toggle)
{
    if (!canSend())
        co_return;
    const auto found = m_intents.find(instance.id);
    if (found != m_intents.end()) {
        // A request for the bot is on its way: the newest intent waits for it.
        found->name = instance.name;
        if (found->wanted != toggle) {
            found->wanted = toggle;
            Q_EMIT togglingChanged();
        }
        co_return;
    }
    m_intents.insert(instance.id, Intent{.wanted = toggle, .name = instance.name, .driving = true});
    Q_EMIT togglingChanged();
    co_await drive(instance.id);
}

namespace {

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

} // namespace

QCoro::Task<> BotsStore::drive(QString id)
{
    const AwaitScope scope = sessionScope();
    // What the platform said of the bot last: the answer to this run's last
    // request, or the list read after it; none after a failure.
    std::optional<BotInstance> reported;
    while (m_intents.contains(id)) {
        const Toggle wanted = m_intents.value(id).wanted;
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
            std::exception_ptr failure;
            reported.reset();
            try {
                reported = co_await send(*m_transport, id, wanted, m_lifetime);
            } catch (...) {
                failure = std::current_exception();
            }
            // An ended session dropped its intents.
            if (!scope.current())
                co_return;
            // Pressed otherwise meanwhile: that goes out next, unless the
            // answer shows it already. Only the end is told.
            if (m_intents.value(id).wanted != wanted)
                continue;
            if (failure) {
                report(this, scope, failure);
                endIntent(id);
                co_return;
            }
        }
        setNotice(settledNotice(m_intents.value(id).name, wanted));
        const std::uint64_t listsBefore = m_instanceListsRead;
        co_await refresh();
        if (!scope.current())
            co_return;
        if (m_intents.value(id).wanted == wanted) {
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
        }
    }
}

void BotsStore::resumeHeldIntents()
{
    QStringList held;
    for (auto it = m_intents.begin(); it != m_intents.end(); ++it) {
        if (!it->driving) {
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
