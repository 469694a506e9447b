#pragma once
// A log-out, a shutdown, a `kill` or Ctrl+C sends SIGTERM, SIGHUP or SIGINT: the terminal
// ends through the same orderly quit as closing its window, so what the
// settings hold back is written and the lock and socket go. The handler only
// writes a byte to a pipe; the event loop reads it.
#include <QObject>

class QSocketNotifier;

namespace velmo::terminal {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for SIGTERM, SIGHUP and SIGINT; at most one at a time.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Whether a signal asked this run to end.
    bool received() const { return m_received; }

Q_SIGNALS:
    void quitRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_received = false;
};

} // namespace velmo::terminal
