#pragma once
// One terminal per settings folder: two copies on one folder would each
// write the settings file, each from what it holds. The first launch locks
// the folder (a lock file whose owner is checked, so a crashed copy's lock is
// taken over, and one left empty or unreadable by a power cut too once no
// copy answers) and listens on a local socket named after the folder, in the
// user's own runtime folder; a later launch asks that copy to come to the
// front and ends, or, when a copy listens but does not answer, says the
// folder is in use. From its first question until it listens, a launch
// holds the folder itself locked (flock, which needs no free space), so of
// two launches at once the later one waits and then finds the earlier one,
// whether or not the folder takes a lock file. A socket that still answers
// is never removed. Only a folder that takes neither lock leaves a copy
// unguarded (see guarded()).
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
        // The folder is held by a live copy that did not answer: it holds
        // the lock, or it listens on the folder's socket.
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
    // False for a first copy whose folder can be locked neither way (it
    // cannot be opened, or the file system refuses both locks): a second
    // copy could start beside it unnoticed, so the trader is asked first.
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
    // What it asks before it starts, when someone can be asked.
    static QString unguardedQuestion(const QString& settingsFolder);

Q_SIGNALS:
    // A later launch on the same folder asked for this window.
    void activationRequested();

private:
    enum class Answer {
        // Nobody listens on the folder's socket.
        none,
        // The copy there came to the front.
        raised,
        // Someone listens but gave no answer in time: a live copy all the same.
        silent,
    };
    // Asks the copy on the folder's socket to come to the front, waiting up
    // to `listenWait` for one to listen and `answerWait` for its answer.
    Answer askRunningCopy(std::chrono::milliseconds listenWait, std::chrono::milliseconds answerWait) const;
    // Sets the outcome for an answer; false when nobody listens.
    bool settle(Answer answer);
    // Whether a copy listens on `name` now.
    static bool answers(const QString& name);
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
