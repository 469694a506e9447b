#pragma once
// The account's client settings and the three notification choices. The
// choices live in the settings store and are mirrored to the platform, so it
// knows which remote notifications to send: every write stores the choice
// and sends all three with PUT "client/settings".
#include "core/AwaitScope.h"
#include "core/SessionRecords.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <cstdint>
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
    // (even when the value is unchanged). When the platform refuses the latest
    // update, the choices go back to what the platform keeps (its last
    // accepted update, else what they were before the unaccepted changes),
    // notifyChanged() follows and updateFailed() says why.
    void setNotifyStopLossTakeProfit(bool on);
    void setNotifyFills(bool on);
    void setNotifyOpenClose(bool on);

    // GET "/client/settings"; nothing on any failure (the account sheet then hides deletion).
    QCoro::Task<std::optional<ClientSettings>> loadClientSettings();

Q_SIGNALS:
    // After every write, so the menu and the settings sheet show the same switches.
    void notifyChanged();
    // The latest update was refused; its choice has been put back.
    void updateFailed(const QString& message);

private:
    // The three choices by settings key.
    using Choices = QHash<QString, bool>;
    void write(const QString& key, bool on);
    // Starts the update and returns at once; it sends the values current when it runs.
    void pushSettings();
    static QCoro::Task<void> sendSettings(QPointer<TerminalModel> model, Defaults* defaults,
                                          QPointer<ClientPreferences> self, std::uint64_t ticket);
    void accepted(std::uint64_t ticket, Choices sent);
    void refused(std::uint64_t ticket, const QString& message);

    TerminalModel& m_model;
    Defaults& m_defaults;
    RequestCounter m_updates;
    // What the platform holds since it last accepted an update (none yet),
    // and that update's ticket.
    std::optional<Choices> m_platform;
    std::uint64_t m_acceptedTicket = 0;
    // Each choice as it read before its first change the platform has not accepted.
    Choices m_before;
};

} // namespace velmo
