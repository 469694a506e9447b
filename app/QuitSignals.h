#pragma once
// A log-out, a shutdown, a `kill`, Ctrl+C or Ctrl+\ sends SIGTERM, SIGHUP,
// SIGINT or SIGQUIT: the terminal ends through the same orderly quit as
// closing its window, so
// what the settings hold back is written (or set aside) and the lock and
// socket go. The handler only notes the signal and writes a byte to a pipe;
// whichever event loop runs reads it, whatever the terminal is doing then:
// starting (waiting on the secret store), running, asking in a dialog or
// finishing. A wait outside any event loop (a launch waiting for its
// settings folder) waits through pause(), which the same byte ends. Every
// signal counts, not only the first: one that comes while the quit waits
// (the bots' end, a box) ends that wait too, so a second signal ends the
// run at once, through the same path.
#include <QObject>

#include <chrono>

class QSocketNotifier;

namespace velmo::terminal {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for SIGTERM, SIGHUP, SIGINT and SIGQUIT; at most one at a time.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Whether a signal asked this run to end. At each signal every event
    // loop running then ends (the application's, a dialog's, the bots' end,
    // a wait on the secret store), and so does one started before the
    // application's own loop has run and returned, or, after a second
    // signal, any started later; the code after each loop looks here to end
    // the run.
    bool received() const;

    // Whether a signal came, though no event loop may have read it yet:
    // for a decision that must not wait for the loop (a launch's question).
    static bool signalled();

    // Waits up to `wait` outside an event loop; true when a quit signal came
    // (before or during the wait), which ends the wait at once. Without
    // handlers installed it only waits.
    static bool pause(std::chrono::milliseconds wait);

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_handled = false;
};

} // namespace velmo::terminal
