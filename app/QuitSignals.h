#pragma once
// A log-out, a shutdown, a `kill` or Ctrl+C sends SIGTERM, SIGHUP or SIGINT:
// the terminal ends through the same orderly quit as closing its window, so
// what the settings hold back is written (or set aside) and the lock and
// socket go. The handler only writes a byte to a pipe; whichever event loop
// runs reads it, whatever the terminal is doing then: starting (waiting on
// the secret store), running, asking in a dialog or finishing.
#include <QObject>

class QSocketNotifier;

namespace velmo::terminal {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for SIGTERM, SIGHUP and SIGINT; at most one at a time.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Whether a signal asked this run to end. Once it has, every event loop
    // running then ends (the application's, a dialog's, a wait on the secret
    // store), and so does one started before the application's own loop has
    // run and returned; the code after each loop looks here to end the run.
    bool received() const { return m_received; }

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_received = false;
};

} // namespace velmo::terminal
