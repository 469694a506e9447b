#pragma once
// Shows a notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Without a session bus
// or a notification service it does nothing.
#include <QString>

namespace velmo {

class DesktopNotifier {
public:
    // `busAddress` names a D-Bus bus to use instead of the session bus (tests run a private one).
    explicit DesktopNotifier(QString busAddress = {});
    virtual ~DesktopNotifier() = default;

    // Returns at once; the notification is sent when the service answers.
    // Both texts are shown as plain text.
    virtual void show(const QString& title, const QString& body);

    // The body as the service should receive it: a service that reads markup
    // in bodies gets "&", "<" and ">" escaped, so server text shows literally.
    static QString plainBody(const QString& body, bool serviceReadsMarkup);

private:
    QString m_busAddress;
};

} // namespace velmo
