#include "app/InstanceGuard.h"

#include "app/QuitSignals.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::terminal {

namespace {

using std::chrono::milliseconds;

constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
constexpr char kEnding[] = "ending\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxRequestBytes = 64;
// How often a waiting launch looks again; a quit signal ends a look at once.
constexpr milliseconds kPollStep{50};

QString canonicalFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The user at the other end of a connected local socket.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

void say(const QString& text) { std::fprintf(stderr, "velmo-terminal: %s\n", qPrintable(text)); }

// Whether QLockFile may be given the lock at `path`. It opens a lock it
// finds, and the one beside it while it takes a stale lock over, with a
// plain blocking open to read the owner: a FIFO there would hold the launch
// for good, deaf to a quit signal. So each must be absent or a regular file,
// which a look that opens nothing tells.
bool lockOpensWithoutWaiting(const QString& path)
{
    for (const QString& file : {path, path + QStringLiteral(".rmlock")}) {
        struct stat info {};
        if (::stat(QFile::encodeName(file).constData(), &info) != 0 ? errno != ENOENT : !S_ISREG(info.st_mode))
            return false;
    }
    return true;
}

} // namespace

// While it lives, this launch alone asks about the folder, looks at or
// changes its lock and starts listening: the folder itself is locked
// (flock, which needs no free space), so a later launch waits until an
// earlier one listens or has left, and never judges a copy absent that is
// only starting. The kernel lets go when a launch dies. The lock is only
// ever tried, never waited for, so a frozen holder cannot keep a launch
// waiting past its bound.
class FolderHold {
public:
    explicit FolderHold(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~FolderHold()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

    enum class State { held, busy, unlockable };
    State take()
    {
        if (m_fd < 0)
            return State::unlockable;
        int locked;
        while ((locked = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        m_held = locked == 0;
        return m_held ? State::held : errno == EWOULDBLOCK ? State::busy : State::unlockable;
    }
    // False for a folder that cannot be opened or locked.
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

QString InstanceGuard::serverName(const QString& settingsFolder)
{
    // The folder itself, not how a launch spells or reaches it.
    struct stat info {};
    const QByteArray identity =
        ::stat(QFile::encodeName(settingsFolder).constData(), &info) == 0
            ? QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino))
            : canonicalFolder(settingsFolder).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha256);
    return QStringLiteral("velmo-terminal-") + QString::fromLatin1(hash.toHex().left(24));
}

void InstanceGuard::useAbstractName(QLocalSocket& socket)
{
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
}

QString InstanceGuard::inUseText(const QString& settingsFolder)
{
    return QStringLiteral("The settings folder ") + QDir::toNativeSeparators(settingsFolder)
        + QStringLiteral(" is in use by another Velmo terminal, which did not answer. Quit it, then start again. "
                         "If no other terminal runs, delete ")
        + QDir::toNativeSeparators(settingsFolder + QStringLiteral("/instance.lock")) + u'.';
}

QString InstanceGuard::unguardedText(const QString& settingsFolder)
{
    return QStringLiteral("The settings folder ") + QDir::toNativeSeparators(settingsFolder)
        + QStringLiteral(" cannot be locked, so a second terminal on it would not be noticed. Run one terminal "
                         "on it at a time.");
}

QString InstanceGuard::unguardedQuestion(const QString& settingsFolder)
{
    return QStringLiteral("The settings folder ") + QDir::toNativeSeparators(settingsFolder)
        + QStringLiteral(" cannot be locked, so a second terminal on it would not be noticed, and the two would "
                         "write over each other's settings.\n\nStart this terminal only if no other Velmo terminal "
                         "is running on this folder.");
}

QString InstanceGuard::endingText(const QString& settingsFolder)
{
    return QStringLiteral("The Velmo terminal on the settings folder ") + QDir::toNativeSeparators(settingsFolder)
        + QStringLiteral(" is quitting and has not ended yet: it may be asking about settings it could not save. "
                         "Answer it, then start again.");
}

InstanceGuard::InstanceGuard(Options options, QObject* parent)
    : QObject(parent), m_folder(std::move(options.settingsFolder)), m_options(options)
{
    QDir().mkpath(m_folder);
    m_name = serverName(m_folder);
    if (struct stat info {}; ::stat(QFile::encodeName(m_folder).constData(), &info) == 0)
        m_folderOwner = info.st_uid;
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    // Only a dead owner makes the lock stale, however long a copy has run.
    m_lock->setStaleLockTime(0);
    FolderHold hold(m_folder);
    if (awaitHold(hold))
        return;
    // Looked at once the folder is held: no other launch changes the lock meanwhile.
    m_lockUsable = lockOpensWithoutWaiting(m_lock->fileName());
    // A copy that answers has the folder, whatever its lock says: it may have
    // started while the folder took no lock file.
    if (settle(askRunningCopy(milliseconds(0)), true))
        return;
    if (!m_lockUsable) {
        // Left as it is, as a lock file the folder cannot take: the hold and the socket keep it to one copy.
        say(QDir::toNativeSeparators(m_lock->fileName())
            + QStringLiteral(" is not a regular file; it is left as it is and not used as the lock"));
        m_guarded = hold.held();
        listen();
        return;
    }
    if (m_lock->isLocked() || m_lock->tryLock(0)) {
        listen();
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // A folder that takes no lock file (read-only, full): the hold and
        // the socket still keep it to one copy. With neither lock the trader
        // is asked first (see guarded()).
        m_guarded = hold.held();
        listen();
        return;
    }
    // A copy that holds the lock without holding the folder may not listen yet.
    const std::optional<qint64> firstOwner = lockOwner();
    if (settle(askRunningCopy(m_options.answerWait), true))
        return;
    // Nobody answered. A lock with no owner to read (a power cut left it
    // empty) belongs to no copy: take it over. A live owner keeps it.
    const std::optional<qint64> owner = lockOwner();
    if (!owner && m_lock->removeStaleLockFile() && m_lock->tryLock(0)) {
        listen();
        return;
    }
    // Without the hold, another launch may have taken the folder since the first look.
    if (owner && owner != firstOwner && settle(askRunningCopy(m_options.answerWait), true))
        return;
    m_outcome = Outcome::inUse;
}

bool InstanceGuard::awaitHold(FolderHold& hold)
{
    QDeadlineTimer deadline(m_options.answerWait);
    bool told = false;
    while (hold.take() == FolderHold::State::busy) {
        // Another launch decides meanwhile: the copy it finds, or starts, may answer already.
        const Answer answer = askRunningCopy(milliseconds(0));
        if (settle(answer, false))
            return true;
        // A quitting copy has ended: the launch that held the folder for it starts now.
        if (answer == Answer::ending)
            deadline.setRemainingTime(m_options.answerWait.count());
        if (deadline.hasExpired()) {
            m_outcome = Outcome::inUse;
            return true;
        }
        if (!told) {
            told = true;
            say(QStringLiteral("waiting for another launch on the settings folder ") + m_folder);
        }
        if (QuitSignals::pause(kPollStep)) {
            m_outcome = Outcome::ended;
            return true;
        }
    }
    return false;
}

bool InstanceGuard::settle(Answer answer, bool holding)
{
    switch (answer) {
    case Answer::none:
        return false;
    case Answer::raised:
        m_outcome = Outcome::handedOver;
        return true;
    case Answer::silent:
    case Answer::hungUp:
        m_outcome = Outcome::inUse;
        return true;
    case Answer::ending: {
        say(QStringLiteral("the terminal on ") + m_folder
            + QStringLiteral(" is quitting; this launch starts once it has ended"));
        const Answer after = awaitEnd(holding);
        if (after != Answer::ending)
            return settle(after, holding);
        m_outcome = Outcome::ending;
        return true;
    }
    case Answer::interrupted:
        m_outcome = Outcome::ended;
        return true;
    }
    return false;
}

InstanceGuard::Answer InstanceGuard::awaitEnd(bool holding)
{
    const QDeadlineTimer deadline(m_options.endingWait);
    for (;;) {
        if (QuitSignals::pause(kPollStep))
            return Answer::interrupted;
        const Answer answer = askRunningCopy(milliseconds(0));
        // A quitting copy stops listening as it ends, and may hang up on a
        // question then: it is looked at again, as one still quitting is.
        if (answer != Answer::none && answer != Answer::ending && answer != Answer::hungUp)
            return answer;
        // Gone from the socket, and with the hold its lock goes with it:
        // the lock is looked at only while the folder is held.
        if (answer == Answer::none
            && (!holding || !m_lockUsable || m_lock->tryLock(0) || m_lock->error() != QLockFile::LockFailedError))
            return Answer::none;
        // Still quitting; or gone from the socket while its lock still has a live owner.
        if (deadline.hasExpired())
            return answer == Answer::none ? Answer::silent : Answer::ending;
    }
}

std::optional<qint64> InstanceGuard::lockOwner() const
{
    qint64 pid = 0;
    QString host, application;
    if (!m_lock->getLockInfo(&pid, &host, &application))
        return std::nullopt;
    return pid;
}

InstanceGuard::~InstanceGuard()
{
    // Stop answering before the lock goes, so no later launch is answered by a copy that is leaving.
    if (m_server)
        m_server->close();
}

InstanceGuard::Answer InstanceGuard::askRunningCopy(milliseconds listenWait) const
{
    QLocalSocket socket;
    useAbstractName(socket);
    const QDeadlineTimer listening(listenWait);
    for (;;) {
        socket.connectToServer(m_name);
        if (socket.waitForConnected(100))
            break;
        if (listening.hasExpired())
            return Answer::none;
        if (QuitSignals::pause(kPollStep))
            return Answer::interrupted;
    }
    // Anyone may listen on an abstract name: only a copy of this user's, or
    // of the folder's owner, is a copy of ours.
    const std::optional<uid_t> copyUser = peerUser(socket.socketDescriptor());
    if (!copyUser || (*copyUser != ::geteuid() && *copyUser != 0 && copyUser != m_folderOwner)) {
        say(QStringLiteral("another user's program listens under the settings folder's name; it is not asked"));
        return Answer::none;
    }
    // Someone listens: a live copy, which keeps the folder even if it does not answer in time.
    const QDeadlineTimer deadline(m_options.answerWait);
    socket.write(kRaise);
    socket.flush();
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= kMaxRequestBytes) {
        if (deadline.hasExpired())
            return Answer::silent;
        if (QuitSignals::pause(milliseconds(0)))
            return Answer::interrupted;
        const bool ready = socket.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
        reply += socket.readAll();
        if (!ready && socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    if (reply == kRaised)
        return Answer::raised;
    if (reply.isEmpty() && socket.state() != QLocalSocket::ConnectedState)
        return Answer::hungUp;
    return reply == kEnding ? Answer::ending : Answer::silent;
}

bool InstanceGuard::answers(const QString& name)
{
    QLocalSocket socket;
    useAbstractName(socket);
    socket.connectToServer(name);
    return socket.waitForConnected(100);
}

void InstanceGuard::listen()
{
    // Nobody answered while this launch held the folder; one that answers
    // now is never taken from its copy. An abstract name goes with the
    // process that held it, so none is left behind to remove.
    if (answers(m_name)) {
        say(QStringLiteral("another copy answers on the hand-over socket; later launches find that one"));
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!m_server->listen(m_name)) {
        say(QStringLiteral("a later launch cannot reach this window: ") + m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::answer);
}

void InstanceGuard::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only this user's launches (or the superuser's) may raise the window.
        const std::optional<uid_t> launcher = peerUser(socket->socketDescriptor());
        if (!launcher || (*launcher != ::geteuid() && *launcher != 0)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes)
                    socket->abort();
                return;
            }
            if (socket->readLine(kMaxRequestBytes + 1) == kRaise) {
                // A window about to go is not handed to a launch: it waits for the end instead.
                // A signal the loop has not read yet ends this run all the same.
                const bool ending = m_ending || QuitSignals::signalled();
                if (!ending)
                    Q_EMIT activationRequested();
                socket->write(ending ? kEnding : kRaised);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace velmo::terminal
