#pragma once
// One terminal per settings folder: two copies on one folder would each
// rewrite the whole settings file from what they read at start, losing the
// other's changes. The first launch locks the folder (a lock file whose
// owner is checked, so a crashed copy's lock is taken over, and one left
// empty or unreadable by a power cut too once no copy answers) and listens on
// a local socket named after the folder, in the user's own runtime folder; a
// later launch asks that copy to come to the front and ends, or, when no copy
// answers, says the folder is in use. Each look at the lock file and each
// change to it is made while the launch holds the folder itself locked
// (flock), so of two launches at once on a stale lock one takes it and the
// other finds it taken. A folder that takes no lock file asks the socket all
// the same, and runs unguarded only when nobody answers.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace velmo::terminal {

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        // This process has the folder (or could not lock it at all, no copy
        // answered, and it runs unguarded: see guarded()).
        first,
        // The copy that has the folder was asked to come to the front.
        handedOver,
        // The folder is locked by a live copy that did not answer.
        inUse,
    };

    struct Options {
        QString settingsFolder;
        // How long a later launch waits for the first to listen and to answer.
        std::chrono::milliseconds answerWait{3000};
    };

    // Decides at once; a first copy keeps listening while this object lives.
    explicit InstanceGuard(Options options, QObject* parent = nullptr);
    ~InstanceGuard() override;

    Outcome outcome() const { return m_outcome; }
    // False for a first copy whose folder takes no lock file.
    bool guarded() const { return m_guarded; }

    // The socket's full path, in a folder only this user can enter: the same
    // for every spelling of one folder, different for every other folder.
    static QString serverName(const QString& settingsFolder);
    // The folder it lies in: the session's runtime folder, else a folder of
    // this user's own under /tmp; empty when neither can be had safely.
    static QString socketFolder();
    // What a launch that found the folder in use tells the trader.
    static QString inUseText(const QString& settingsFolder);
    // What a copy that cannot lock its folder tells the trader.
    static QString unguardedText(const QString& settingsFolder);

Q_SIGNALS:
    // A later launch on the same folder asked for this window.
    void activationRequested();

private:
    // In one step with respect to every other launch: takes the lock file
    // when it is free, or, with `takeOverUnowned`, when it names no owner;
    // otherwise `owner` is the process it names, none when it names nobody.
    bool takeLock(std::optional<qint64>* owner, bool takeOverUnowned);
    bool askRunningCopy(std::chrono::milliseconds wait) const;
    // The process that holds the lock file, when the file names one.
    std::optional<qint64> lockOwner() const;
    void listen();
    void answer();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    Outcome m_outcome = Outcome::first;
    bool m_guarded = true;
};

} // namespace velmo::terminal
