#pragma once
// Remote notifications: takes the device token from the push provider, hands
// it to the account model, registers it with the platform for the signed-in
// account and removes it again at sign-out, and decides which notifications
// are shown while the terminal is in front.
//
// The application creates one at launch and calls start(); when the main
// window's content is first shown it calls setModel(). A device token that
// arrives before a model is set is dropped. Without a provider nothing ever
// registers. Main thread only (the provider may call back from any thread).
#include "core/DesktopNotifier.h"
#include "core/PushProvider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace velmo {

class TerminalModel;

class RemoteNotifications : public QObject {
    Q_OBJECT
public:
    static inline const QString priceAlertKind = QStringLiteral("price.alert");

    // `provider` may be null (no push service): start() then does nothing.
    // `notifier` shows notifications; null gives the desktop's notification service.
    explicit RemoteNotifications(std::unique_ptr<PushProvider> provider,
                                 std::unique_ptr<DesktopNotifier> notifier = nullptr, QObject* parent = nullptr);
    ~RemoteNotifications() override;

    // Installs the token and notification handlers, then asks the provider for permission.
    void start();

    // The model that receives the device token, held weakly. Installs on it
    // the registration that sends the token at sign-in and removes it at sign-out,
    // and follows its trade watch: a lost request the account shows only later
    // is also shown on the desktop while the terminal is not in front, so a
    // trader away from the window still learns of it.
    void setModel(TerminalModel* model);
    TerminalModel* model() const { return m_model; }

    // Whether the terminal is the active application; by default the
    // application state. Tests fix it.
    void setInFront(std::function<bool()> inFront);

    // Each byte as two lowercase hexadecimal digits, no separators.
    static QString deviceTokenText(const QByteArray& token);
    // A notification arriving while the terminal is in front is shown only
    // when its "kind" is the text "price.alert".
    static bool presentsInFront(const QVariantMap& userInfo);

private:
    void received(const QByteArray& token);
    void deliver(const RemoteNotification& notification);

    std::unique_ptr<PushProvider> m_provider;
    std::unique_ptr<DesktopNotifier> m_notifier;
    QPointer<TerminalModel> m_model;
    std::function<bool()> m_inFront;
};

} // namespace velmo
