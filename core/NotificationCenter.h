#pragma once
// The process's one route for named in-process notifications: a sender posts
// a name, every receiver connected to posted() hears it, on the main thread.
// It lets a module tell another one above it something (the account sheet
// asking the root view for the password sheet) without knowing it.
#include <QObject>
#include <QString>

namespace velmo {

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& instance();

    // Delivers `name` to the receivers at once.
    static void post(const QString& name);

Q_SIGNALS:
    void posted(const QString& name);

private:
    NotificationCenter() = default;
};

// Asks the root view for the change-password sheet.
inline const QString openPasswordNotification = QStringLiteral("VelmoTerminal.openPassword");

} // namespace velmo
