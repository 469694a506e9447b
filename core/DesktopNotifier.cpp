/*
 * Sends one desktop notification through two asynchronous D-Bus calls: GetCapabilities first, then
 * Notify from that call's answer handler, with the body escaped when the service reads markup.
 * show() returns before either call completes. The handler holds the connection and both texts by
 * value. The watcher deletes itself once the first answer or its timeout arrives.
 */
#include "core/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace velmo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 2000;

} // namespace

DesktopNotifier::DesktopNotifier(QString busAddress)
    : m_busAddress(std::move(busAddress))
{
}

QString DesktopNotifier::plainBody(const QString& body, bool serviceReadsMarkup)
{
    return serviceReadsMarkup ? body.toHtmlEscaped() : body;
}

void DesktopNotifier::show(const QString& title, const QString& body)
{
    // An empty address means the session bus. Otherwise a connection is named after the address,
    // and Qt hands back the existing connection of that name, so repeated calls share one
    // connection.
    const QDBusConnection bus = m_busAddress.isEmpty()
        ? QDBusConnection::sessionBus()
        : QDBusConnection::connectToBus(m_busAddress, QStringLiteral("velmo-notifier:") + m_busAddress);
    if (!bus.isConnected())
        return;
    // Ask first whether bodies are read as markup; this also starts a service
    // that is only activatable. No answer means no service: nothing is shown.
    const QDBusMessage capabilities =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(capabilities, kCallTimeoutMs));
    // The bus is captured by value, so Notify goes out on the same connection after show() has
    // returned.
    const auto answered = [bus, title, body](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError())
            return;
        // For example, a body "a<b" reaches a service listing "body-markup" as "a&lt;b", and
        // reaches any other service unchanged.
        const bool markup = reply.value().contains(QStringLiteral("body-markup"));
        QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        // Notify's arguments in order: app name, replaces-id 0 (a new notification), no icon,
        // summary, body, no actions, no hints, and expire timeout -1 (the server's default).
        notify << QStringLiteral("Velmo Terminal") << uint(0) << QString() << title << plainBody(body, markup)
               << QStringList() << QVariantMap() << int(-1);
        // Notify's answer is not awaited; a failure there goes unseen.
        bus.asyncCall(notify, kCallTimeoutMs);
    };
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, answered);
}

} // namespace velmo
