/*
 * Connects a push provider, the account model and a notifier. start() queues the provider's
 * callbacks back onto this object's thread. A token becomes hex text on the model, which registers
 * it through the ModelPushRegistration that setModel() installed. Each registration request runs
 * in a coroutine on its own APIClient. Incoming notifications and the trade watch's watched texts
 * reach the notifier only as the in-front test allows.
 */
#include "core/RemoteNotifications.h"

#include "core/APIClient.h"
#include "core/PushRegistration.h"
#include "core/TerminalModel.h"
#include "core/TradeWatch.h"

#include <QGuiApplication>

namespace velmo {

namespace {

// Sends one request on a client of its own that carries `bearer`, so the
// request neither depends on the model living on nor sees a later sign-out.
QCoro::Task<void> registration(QUrl baseURL, QString bearer, QString deviceToken, std::optional<QString> platform)
{
    APIClient client(std::move(baseURL), std::move(bearer));
    try {
        if (platform)
            co_await client.registerPush(deviceToken, *platform);
        else
            co_await client.unregisterPush(deviceToken);
    } catch (...) {
        // Dropped: no retry; the next sign-in or device token registers again.
    }
}

class ModelPushRegistration : public PushRegistration {
public:
    explicit ModelPushRegistration(QString platform)
        : m_platform(std::move(platform))
    {
    }

    void registerIfPossible(TerminalModel& model) override
    {
        const std::optional<QString>& device = model.pushToken();
        const std::optional<QString>& bearer = model.api().token();
        // Both are needed: without a device token or a signed-in bearer nothing is sent, and a
        // later call, once both exist, sends it.
        if (!device || !bearer)
            return;
        // The task is neither awaited nor kept here.
        registration(model.api().baseURL(), *bearer, *device, m_platform);
    }

    void unregisterBeforeSignOut(TerminalModel& model) override
    {
        const std::optional<QString>& device = model.pushToken();
        const std::optional<QString>& bearer = model.api().token();
        if (!device || !bearer)
            return;
        // The outgoing account's token, taken now: sign-out clears the client's right after this.
        registration(model.api().baseURL(), *bearer, *device, std::nullopt);
    }

private:
    QString m_platform;
};

bool applicationActive()
{
    // False without a QGuiApplication, so a run without one never counts as in front.
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace

RemoteNotifications::RemoteNotifications(std::unique_ptr<PushProvider> provider,
                                         std::unique_ptr<DesktopNotifier> notifier, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_notifier(notifier ? std::move(notifier) : std::make_unique<DesktopNotifier>())
    , m_inFront(applicationActive)
{
}

RemoteNotifications::~RemoteNotifications() = default;

void RemoteNotifications::start()
{
    if (!m_provider)
        return;
    // The provider may answer on any thread: hop to ours, and drop the answer if we are gone.
    QPointer<RemoteNotifications> self(this);
    m_provider->start(
        [self](const QByteArray& token) {
            // The token is captured by value for the queued call, and the inner check drops it if
            // this object is gone when that call runs.
            QMetaObject::invokeMethod(
                self, [self, token] { if (self) self->received(token); }, Qt::QueuedConnection);
        },
        [self](const RemoteNotification& notification) {
            QMetaObject::invokeMethod(
                self, [self, notification] { if (self) self->deliver(notification); }, Qt::QueuedConnection);
        });
}

void RemoteNotifications::setModel(TerminalModel* model)
{
    // Stops the previous model's trade watch from reaching this object; a destroyed model reads
    // null through the QPointer and is skipped.
    if (m_model)
        disconnect(&m_model->tradeWatch(), nullptr, this, nullptr);
    m_model = model;
    if (!model)
        return;
    // Each setModel() installs a fresh registration; without a provider the platform name is an
    // empty string.
    model->setPushRegistration(
        std::make_unique<ModelPushRegistration>(m_provider ? m_provider->platform() : QString()));
    connect(&model->tradeWatch(), &TradeWatch::told, this, [this](const QString& text, bool watched) {
        if (watched && !m_inFront())
            m_notifier->show(text, QString());
    });
}

void RemoteNotifications::setInFront(std::function<bool()> inFront)
{
    m_inFront = inFront ? std::move(inFront) : std::function<bool()>(applicationActive);
}

QString RemoteNotifications::deviceTokenText(const QByteArray& token)
{
    // Example: bytes 0x0a 0xff give "0aff"; an empty token gives an empty string.
    return QString::fromLatin1(token.toHex());
}

bool RemoteNotifications::presentsInFront(const QVariantMap& userInfo)
{
    const QVariant kind = userInfo.value(QStringLiteral("kind"));
    // The type must be QString itself: a QByteArray holding "price.alert" fails, and a missing key
    // gives an invalid QVariant, so false.
    return kind.metaType() == QMetaType::fromType<QString>() && kind.toString() == priceAlertKind;
}

void RemoteNotifications::received(const QByteArray& token)
{
    // With no model, whether not set yet or destroyed, the token is dropped, not kept for later.
    if (!m_model)
        return;
    m_model->setPushToken(deviceTokenText(token));
    m_model->registerPushIfPossible();
}

void RemoteNotifications::deliver(const RemoteNotification& notification)
{
    // Out of front every notification is shown; in front, all but price alerts are dropped.
    if (m_inFront() && !presentsInFront(notification.userInfo))
        return;
    m_notifier->show(notification.title, notification.body);
}

} // namespace velmo
