#include "core/ClientPreferences.h"

#include "core/Defaults.h"
#include "core/Envelope.h"
#include "core/TerminalModel.h"

#include <QPointer>

#include <nlohmann/json.hpp>

namespace velmo {

namespace {

bool choice(const Defaults& defaults, const QString& key) { return defaults.boolValue(key).value_or(true); }

QCoro::Task<void> sendSettings(QPointer<TerminalModel> model, const Defaults* defaults)
{
    if (!model)
        co_return;
    const nlohmann::json body{{"notifySltp", choice(*defaults, ClientPreferences::notifySltpKey)},
                              {"notifyFills", choice(*defaults, ClientPreferences::notifyFillsKey)},
                              {"notifyOpenclose", choice(*defaults, ClientPreferences::notifyOpenCloseKey)}};
    try {
        co_await model->transport().call<VoidPayload>("PUT", QStringLiteral("client/settings"), {}, body);
    } catch (...) {
        // Dropped: the choice is stored locally and goes out with the next change.
    }
}

} // namespace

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
    m_defaults.setBool(key, on);
    Q_EMIT notifyChanged();
    pushSettings();
}

void ClientPreferences::pushSettings()
{
    // The task reads the choices when it runs, one event-loop turn from now,
    // and belongs to the model: it goes out even if this object is gone by then.
    TerminalModel* model = &m_model;
    const Defaults* defaults = &m_defaults;
    QMetaObject::invokeMethod(
        model, [model, defaults] { sendSettings(model, defaults); }, Qt::QueuedConnection);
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
