#pragma once
// A push service that gives this device a token for remote notifications and
// delivers the notifications sent to it. Linux desktops have none, so the
// shipped terminal installs no provider and never registers; tests drive a fake.
#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace velmo {

// One remote notification as the push service delivers it. `userInfo` is the
// payload; its "kind" says what the notification is about.
struct RemoteNotification {
    QString title;
    QString body;
    QVariantMap userInfo;
};

class PushProvider {
public:
    // Either may be called on any thread.
    using TokenHandler = std::function<void(const QByteArray& deviceToken)>;
    using NotificationHandler = std::function<void(const RemoteNotification& notification)>;

    virtual ~PushProvider() = default;

    // The platform name sent with the device token, so the platform uses the matching push service.
    virtual QString platform() const = 0;

    // Asks the user for permission (alerts, sounds, badges) and, once granted,
    // registers with the push service; the device token then arrives through
    // `onToken`. When permission is refused or registration fails no token
    // ever arrives. Incoming notifications go to `onNotification`.
    virtual void start(TokenHandler onToken, NotificationHandler onNotification) = 0;
};

} // namespace velmo
