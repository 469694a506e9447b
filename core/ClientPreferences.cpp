#include "core/ClientPreferences.h"

#include "core/APIError.h"
#include "core/Defaults.h"
#include "core/Envelope.h"
#include "core/TerminalModel.h"

#include <QPointer>

#include <nlohmann/json.hpp>

namespace velmo {

namespace {

bool choice(const Defaults& defaults, const QString& key) { return defaults.boolValue(key).value_or(true); }

const QString kKeys[] = {ClientPreferences::notifySltpKey, ClientPreferences::notifyFillsKey,
                         ClientPreferences::notifyOpenCloseKey};

} // namespace

QCoro::Task<void> ClientPreferences::sendSettings(QPointer<TerminalModel> model, Defaults* defaults,
                                                  QPointer<ClientPreferences> self, std::uint64_t ticket)
{
    if (!model)
        co_return;
    Choices sent;
    for (const QString& key : kKeys)
        sent[key] = choice(*defaults, key);
    const nlohmann::json body{{"notifySltp", sent[notifySltpKey]},
                              {"notifyFills", sent[notifyFillsKey]},
                              {"notifyOpenclose", sent[notifyOpenCloseKey]}};
    std::exception_ptr failure;
    try {
        co_await model->transport().call<VoidPayload>("PUT", QStringLiteral("client/settings"), {}, body);
    } catch (...) {
        failure = std::current_exception();
    }
    // The switches belong to whoever set them: with that object gone (its
    // sheet closed) the stored choices stay and go out with the next change.
    if (!self || isCancellationError(failure))
        co_return;
    if (!failure)
        self->accepted(ticket, std::move(sent));
    else
        self->refused(ticket, localizedDescription(failure));
}

void ClientPreferences::accepted(std::uint64_t ticket, Choices sent)
{
    // An older update answered after a newer one: the platform holds the newer.
    if (ticket < m_acceptedTicket)
        return;
    m_acceptedTicket = ticket;
    m_platform = std::move(sent);
    m_before.clear();
}

void ClientPreferences::refused(std::uint64_t ticket, const QString& message)
{
    // A later update carries newer choices; its own outcome decides.
    if (!m_updates.isLatest(ticket))
        return;
    // Back to what the platform keeps: the last accepted choices, else what
    // each switch read before the changes it never accepted.
    for (const QString& key : kKeys) {
        const bool kept = m_platform ? m_platform->value(key, true) : m_before.value(key, choice(m_defaults, key));
        if (choice(m_defaults, key) != kept)
            m_defaults.setBool(key, kept);
    }
    m_before.clear();
    Q_EMIT notifyChanged();
    Q_EMIT updateFailed(message);
}

ClientPreferences::ClientPreferences(TerminalModel& model, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_defaults(defaults)
{
}

bool ClientPreferences::notifyStopLossTakeProfit() const { return choice(m_defaults, notifySltpKey); }

bool ClientPreferences::notifyFills() const { return choice(m_defaults, notifyFillsKey); }

bool ClientPreferences::notifyOpenClose() const { return choice(m_defaults, notifyOpenCloseKey); }

void ClientPreferences::setNotifyStopLossTakeProfit(bool on) { write(notifySltpKey, on); }

void ClientPreferences::setNotifyFills(bool on) { write(notifyFillsKey, on); }

void ClientPreferences::setNotifyOpenClose(bool on) { write(notifyOpenCloseKey, on); }

void ClientPreferences::write(const QString& key, bool on)
{
    if (!m_before.contains(key))
        m_before.insert(key, choice(m_defaults, key));
    m_defaults.setBool(key, on);
    Q_EMIT notifyChanged();
    pushSettings();
}

void ClientPreferences::pushSettings()
{
    // The task reads the choices when it runs, one event-loop turn from now,
    // and belongs to the model: it goes out even if this object is gone by then.
    TerminalModel* model = &m_model;
    Defaults* defaults = &m_defaults;
    QPointer<ClientPreferences> self(this);
    const std::uint64_t ticket = m_updates.next();
    QMetaObject::invokeMethod(
        model, [model, defaults, self, ticket] { sendSettings(model, defaults, self, ticket); },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<ClientSettings>> ClientPreferences::loadClientSettings()
{
    try {
        co_return co_await m_model.api().get<ClientSettings>(QStringLiteral("/client/settings"), {}, true);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace velmo
