#pragma once
// A log-out, a shutdown, a `kill` or Ctrl+C sends SIGTERM, SIGHUP or SIGINT:
// the terminal ends through the same orderly quit as closing its window, so
// what the settings hold back is written (or set aside) and the lock and
// socket go. The handler only notes the signal and writes a byte to a pipe;
// whichever event loop runs reads it, whatever the terminal is doing then:
// starting (waiting on the secret store), running, asking in a dialog or
// finishing. A wait outside any event loop (a launch waiting for its
// settings folder) waits through pause(), which the same byte ends.
#include <QObject>

#include <chrono>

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
    bool received() const;

    // Waits up to `wait` outside an event loop; true when a quit signal came
    // (before or during the wait), which ends the wait at once. Without
    // handlers installed it only waits.
    static bool pause(std::chrono::milliseconds wait);

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_handled = false;
};

} // namespace velmo::terminal
