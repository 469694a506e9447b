// The live side of the bots store: the bot event stream and the periodic
// reload of the selected instance.
#include "bots/BotsStore.h"

#include "core/APIError.h"
#include "core/Transport.h"
#include "core/detail/Json.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmo {

namespace {

// The member `key` when it is a JSON string, else `fallback`.
QString textMember(const nlohmann::json& object, const char* key, QString fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    const auto& text = it->get_ref<const nlohmann::json::string_t&>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void BotsStore::listen()
{
    if (!m_transport || m_listening)
        return;
    m_listening = true;
    m_streamTask.start([self = QPointer<BotsStore>(this), transport = m_transport,
                        reconnectMs = m_timing.reconnectDelayMs](CancelTokenPtr cancel) {
        return streamLoop(self, transport, std::move(cancel), reconnectMs);
    });
}

void BotsStore::stopListening()
{
    m_streamTask.cancel();
    m_journalTask.cancel();
    m_lifetime->cancel();
    m_alive->cancel();
}

QCoro::Task<void> BotsStore::streamLoop(QPointer<BotsStore> self, Transport* transport, CancelTokenPtr cancel,
                                        int reconnectMs)
{
    // The loop's token is cancelled when the session or the store ends.
    AwaitScope scope;
    scope.alive(self).when([cancel] { return !cancel->isCancelled(); });
    while (scope.current()) {
        try {
            std::unique_ptr<EventStream> stream = co_await transport->lines(QString::fromLatin1(kStreamPath), cancel);
            while (std::optional<StreamEvent> event = co_await stream->next()) {
                if (!scope.current())
                    co_return;
                self->handle(event->event, event->data);
            }
        } catch (...) {
            if (isCancellationError(std::current_exception()))
                co_return;
            // Nothing is shown: a refused, failed or unauthorized stream is retried after the wait.
        }
        try {
            co_await velmo::sleep(cancel, reconnectMs);
        } catch (const CancellationError&) {
            // Cut short: the loop condition ends it.
        }
    }
}

void BotsStore::handle(std::string_view event, std::string_view data)
{
    const nlohmann::json object = detail::parseJson(data);
    if (!object.is_object())
        return;
    if (event == "state") {
        // Every state event reloads on its own; the object's content is not read.
        refresh();
        return;
    }
    if (event != "journal")
        return;
    const auto instanceId = object.find("instanceId");
    if (instanceId == object.end() || !instanceId->is_string())
        return;
    if (!m_selectedInstance || m_selectedInstance->toStdString() != instanceId->get_ref<const std::string&>())
        return;
    addJournalLine({
        .id = nextJournalId(),
        .at = textMember(object, "at", QString()),
        .level = textMember(object, "level", QStringLiteral("info")),
        .line = std::nullopt,
        .message = textMember(object, "message", QString()),
    });
}

void BotsStore::addJournalLine(BotJournalLine line)
{
    m_journal.insert(m_journal.begin(), std::move(line));
    if (m_journal.size() > kJournalCap)
        m_journal.resize(kJournalCap);
    Q_EMIT journalChanged();
}

std::int64_t BotsStore::nextJournalId()
{
    m_lastJournalId = std::max<std::int64_t>(QDateTime::currentMSecsSinceEpoch(), m_lastJournalId + 1);
    return m_lastJournalId;
}

void BotsStore::select(std::optional<QString> id)
{
    ++m_selection;
    setSelectedInstance(id);
    setJournal({});
    setStats(std::nullopt);
    setDetail(std::nullopt);
    if (!id) {
        m_journalTask.cancel();
        return;
    }
    loadDetail(*id); // detached: its replies check the selection themselves
    follow(*id);
}

bool BotsStore::isCurrent(const QString& id, std::uint64_t generation) const
{
    return generation == m_selection && m_selectedInstance == id;
}

QCoro::Task<> BotsStore::loadDetail(QString id)
{
    Transport* transport = m_transport;
    if (!canSend())
        co_return;
    AwaitScope scope = sessionScope();
    scope.when([this, id, generation = m_selection] { return isCurrent(id, generation); });
    const CancelTokenPtr cancel = m_lifetime;
    try {
        BotInstanceDetail detail = co_await transport->instance(id, cancel);
        if (!scope.current())
            co_return;
        setDetail(std::move(detail));

        BotJournal journal = co_await transport->journal(id, QString(), std::nullopt, cancel);
        if (!scope.current())
            co_return;
        // The platform's page replaces the whole journal, lines from events included.
        setJournal(std::move(journal.items));

        BotStats stats = co_await transport->stats(id, cancel);
        if (!scope.current())
            co_return;
        setStats(std::move(stats));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (scope.current() && isGone(failure))
            forgetRemoved(id);
        else
            report(this, scope, failure);
    }
}

bool BotsStore::isGone(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.status() == 404 &&
               (error.kind() == APIError::Kind::server || error.kind() == APIError::Kind::http);
    } catch (...) {
        return false;
    }
}

void BotsStore::forgetRemoved(const QString& id)
{
    // Removed elsewhere: the detail closes rather than asking for it every reload.
    QString name = m_detail && m_detail->id == id ? m_detail->name : QString();
    std::vector<BotInstance> instances = m_instances;
    const auto at = std::find_if(instances.begin(), instances.end(), [&](const BotInstance& i) { return i.id == id; });
    if (at != instances.end()) {
        if (name.isEmpty())
            name = at->name;
        instances.erase(at);
    }
    select(std::nullopt);
    setInstances(std::move(instances));
    setNotice(name.isEmpty() ? QStringLiteral("The bot was removed.")
                             : QStringLiteral("\u201C%1\u201D was removed.").arg(name));
}

void BotsStore::follow(QString id)
{
    m_journalTask.start([self = QPointer<BotsStore>(this), id = std::move(id),
                         periodMs = m_timing.reloadPeriodMs](CancelTokenPtr cancel) {
        return reloadLoop(self, id, std::move(cancel), periodMs);
    });
}

QCoro::Task<void> BotsStore::reloadLoop(QPointer<BotsStore> self, QString id, CancelTokenPtr cancel, int periodMs)
{
    // The loop's token is cancelled by another selection and by the end of the
    // session or the store.
    AwaitScope scope;
    scope.alive(self).when([cancel] { return !cancel->isCancelled(); }).when([self, id] {
        return self->m_selectedInstance == id;
    });
    while (scope.current()) {
        try {
            co_await velmo::sleep(cancel, periodMs);
        } catch (const CancellationError&) {
            // Cut short: the check below ends the loop.
        }
        if (!scope.current())
            co_return;
        co_await self->loadDetail(id);
    }
}

} // namespace velmo
