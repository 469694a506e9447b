#pragma once
// One terminal per settings folder: two copies on one folder would each
// write the settings file, each from what it holds. The first launch locks
// the folder (a lock file whose owner is checked, so a crashed copy's lock is
// taken over, and one left empty or unreadable by a power cut too once no
// copy answers) and listens on a local socket named after the folder's
// identity (its device and inode), in the abstract namespace: every launch on
// that folder finds it, whatever its environment (sudo, cron, another
// session's runtime folder), on a full or read-only disk too. Any user may
// connect to an abstract name, so each end checks the other's user id: a
// copy answers only its own user (or the superuser), and a launch believes
// only a copy of its own user or of the folder's owner. A later launch asks
// that copy to come to the front and ends; a copy that is quitting says so,
// and the launch waits for it to end and then starts; a copy that listens
// but does not answer keeps the folder in use. From its first question until
// it listens, a launch holds the folder itself locked (flock, which needs no
// free space), so of two launches at once the later one waits and then finds
// the earlier one, whether or not the folder takes a lock file. Every wait
// has an end (answerWait, endingWait) and a quit signal ends it. Only a
// folder that takes neither lock leaves a copy unguarded (see guarded()).
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace velmo::terminal {

class FolderHold;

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
        // the lock, or it listens on the folder's socket, or a launch held
        // the folder itself for all of answerWait.
        inUse,
        // The copy on the folder is quitting and did not end within endingWait.
        ending,
        // A quit signal ended the wait.
        ended,
    };

    struct Options {
        QString settingsFolder;
        // How long a later launch waits for the first to listen and to answer.
        std::chrono::milliseconds answerWait{3000};
        // How long a launch waits for a quitting copy to end: it may be asking the trader.
        std::chrono::milliseconds endingWait{30000};
    };

    // Decides at once; a first copy keeps listening while this object lives.
    explicit InstanceGuard(Options options, QObject* parent = nullptr);
    ~InstanceGuard() override;

    Outcome outcome() const { return m_outcome; }
    // False for a first copy whose folder can be locked neither way (it
    // cannot be opened, or the file system refuses both locks): a second
    // copy could start beside it unnoticed, so the trader is asked first.
    bool guarded() const { return m_guarded; }

    // From now on a later launch is told that this copy is ending, and
    // waits for it to end, rather than being handed a window about to go.
    // A quit signal, once it came, counts as this too.
    void setEnding() { m_ending = true; }

    // The socket's abstract name: the same for every spelling of one folder
    // and in every environment, different for every other folder.
    static QString serverName(const QString& settingsFolder);
    // Prepares `socket` to reach a copy at serverName().
    static void useAbstractName(QLocalSocket& socket);
    // What a launch that found the folder in use tells the trader.
    static QString inUseText(const QString& settingsFolder);
    // What a launch tells when the copy on the folder is quitting and did not end in time.
    static QString endingText(const QString& settingsFolder);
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
        // The copy closed the connection without a word: one that is leaving
        // does so as it stops listening; any other is taken as silent.
        hungUp,
        // The copy there is quitting.
        ending,
        // A quit signal came while asking.
        interrupted,
    };
    // Asks the copy on the folder's socket to come to the front, waiting up
    // to `listenWait` for one to listen and answerWait for its answer.
    Answer askRunningCopy(std::chrono::milliseconds listenWait) const;
    // Waits up to answerWait for the folder's hold, asking the copy on the
    // folder meanwhile; true when that settled the outcome.
    bool awaitHold(FolderHold& hold);
    // Waits for a quitting copy to end; with the hold, until its lock can be
    // taken too. None once it has ended.
    Answer awaitEnd(bool holding);
    // Sets the outcome for an answer; false when nobody listens (any more).
    bool settle(Answer answer, bool holding);
    // Whether a copy listens on `name` now.
    static bool answers(const QString& name);
    // The process that holds the lock file, when the file names one.
    std::optional<qint64> lockOwner() const;
    void listen();
    void answer();

    QString m_folder;
    // serverName(), taken once the folder is made.
    QString m_name;
    Options m_options;
    // Who owns the folder: a copy of theirs is believed too.
    std::optional<uid_t> m_folderOwner;
    bool m_ending = false;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    Outcome m_outcome = Outcome::first;
    bool m_guarded = true;
    // The lock file, and the one beside it, open without waiting (see lockOpensWithoutWaiting).
    bool m_lockUsable = true;
};

} // namespace velmo::terminal
