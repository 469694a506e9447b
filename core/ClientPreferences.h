#pragma once
// The account's client settings and the three notification choices. The
// choices live in the settings store and are mirrored to the platform, so it
// knows which remote notifications to send: every write stores the choice
// and sends all three with PUT "client/settings".
#include "core/SessionRecords.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace velmo {

class Defaults;
class TerminalModel;

class ClientPreferences : public QObject {
    Q_OBJECT
public:
    static inline const QString notifySltpKey = QStringLiteral("velmo.notify.sltp");
    static inline const QString notifyFillsKey = QStringLiteral("velmo.notify.fills");
    static inline const QString notifyOpenCloseKey = QStringLiteral("velmo.notify.openclose");

    // Both must outlive this object.
    ClientPreferences(TerminalModel& model, Defaults& defaults, QObject* parent = nullptr);

    // Read afresh from the store each time; missing or not a Boolean reads true.
    bool notifyStopLossTakeProfit() const;
    bool notifyFills() const;
    bool notifyOpenClose() const;

    // Store the choice, emit notifyChanged() and start one settings update
    // (even when the value is unchanged). The update's outcome is dropped: the
    // stored choice stands and the platform keeps its old values until the
    // next successful update.
    void setNotifyStopLossTakeProfit(bool on);
    void setNotifyFills(bool on);
    void setNotifyOpenClose(bool on);

    // GET "/client/settings"; nothing on any failure (the account sheet then hides deletion).
    QCoro::Task<std::optional<ClientSettings>> loadClientSettings();

Q_SIGNALS:
    // After every write, so the menu and the settings sheet show the same switches.
    void notifyChanged();

private:
    void write(const QString& key, bool on);
    // Starts the update and returns at once; it sends the values current when it runs.
    void pushSettings();

    TerminalModel& m_model;
    Defaults& m_defaults;
};

} // namespace velmo
