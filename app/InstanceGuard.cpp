#include "app/InstanceGuard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::terminal {

namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxRequestBytes = 64;

QString canonicalFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A folder of this user's alone: a directory (not a link) owned by us with
// no access for anyone else. Made so when missing.
bool userOnlyFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 0077) == 0;
}

// While it lives, this launch alone asks about the folder, looks at or
// changes its lock and starts listening: the folder itself is locked
// (flock, which needs no free space), so a later launch waits here until an
// earlier one listens or has left, and never judges a copy absent that is
// only starting. The kernel lets go when a launch dies.
class FolderHold {
public:
    explicit FolderHold(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        int locked;
        while ((locked = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        m_held = locked == 0;
    }
    ~FolderHold()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

    // False for a folder that cannot be opened or locked.
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

} // namespace

QString InstanceGuard::socketFolder()
{
    // The session's runtime folder (XDG_RUNTIME_DIR) is the user's own and
    // the same whatever TMPDIR a launch has.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && userOnlyFolder(runtime))
        return runtime;
    // Without one: under /tmp itself, not TMPDIR, so every launch finds it.
    const QString own = QStringLiteral("/tmp/velmo-terminal-") + QString::number(::geteuid());
    return userOnlyFolder(own) ? own : QString();
}

QString InstanceGuard::serverName(const QString& settingsFolder)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalFolder(settingsFolder).toUtf8(), QCryptographicHash::Sha256);
    const QString name = QStringLiteral("velmo-terminal-") + QString::fromLatin1(hash.toHex().left(24));
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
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

InstanceGuard::InstanceGuard(Options options, QObject* parent)
    : QObject(parent), m_folder(std::move(options.settingsFolder))
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    // Only a dead owner makes the lock stale, however long a copy has run.
    m_lock->setStaleLockTime(0);
    const FolderHold hold(m_folder);
    // A copy that answers has the folder, whatever its lock says: it may have
    // started while the folder took no lock file.
    if (settle(askRunningCopy(std::chrono::milliseconds(0), options.answerWait)))
        return;
    if (m_lock->tryLock(0)) {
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
    if (settle(askRunningCopy(options.answerWait, options.answerWait)))
        return;
    // Nobody answered. A lock with no owner to read (a power cut left it
    // empty) belongs to no copy: take it over. A live owner keeps it.
    const std::optional<qint64> owner = lockOwner();
    if (!owner && m_lock->removeStaleLockFile() && m_lock->tryLock(0)) {
        listen();
        return;
    }
    // Without the hold, another launch may have taken the folder since the first look.
    if (owner && owner != firstOwner && settle(askRunningCopy(options.answerWait, options.answerWait)))
        return;
    m_outcome = Outcome::inUse;
}

bool InstanceGuard::settle(Answer answer)
{
    switch (answer) {
    case Answer::none:
        return false;
    case Answer::raised:
        m_outcome = Outcome::handedOver;
        return true;
    case Answer::silent:
        m_outcome = Outcome::inUse;
        return true;
    }
    return false;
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

InstanceGuard::Answer InstanceGuard::askRunningCopy(std::chrono::milliseconds listenWait,
                                                   std::chrono::milliseconds answerWait) const
{
    const QString name = serverName(m_folder);
    if (name.isEmpty())
        return Answer::none;
    QLocalSocket socket;
    const QDeadlineTimer listening(listenWait);
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(std::max<qint64>(listening.remainingTime(), 100))))
            break;
        if (listening.hasExpired())
            return Answer::none;
        QThread::msleep(50);
    }
    // Someone listens: a live copy, which keeps the folder even if it does not answer in time.
    const QDeadlineTimer deadline(answerWait);
    socket.write(kRaise);
    socket.flush();
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= kMaxRequestBytes) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Answer::silent;
        reply += socket.readAll();
    }
    return reply == kRaised ? Answer::raised : Answer::silent;
}

bool InstanceGuard::answers(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    return socket.waitForConnected(100);
}

void InstanceGuard::listen()
{
    const QString name = serverName(m_folder);
    if (name.isEmpty()) {
        qWarning("velmo-terminal: no folder of this user's own for the hand-over socket");
        return;
    }
    // Nobody answered while this launch held the folder, so a socket left
    // under this name, in this user's own folder, is a dead copy's; one that
    // answers now is never taken from its copy.
    if (answers(name)) {
        qWarning("velmo-terminal: another copy answers on the hand-over socket; later launches find that one");
        return;
    }
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("velmo-terminal: a later launch cannot reach this window: %s", qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::answer);
}

void InstanceGuard::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes)
                    socket->abort();
                return;
            }
            if (socket->readLine(kMaxRequestBytes + 1) == kRaise) {
                Q_EMIT activationRequested();
                socket->write(kRaised);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace velmo::terminal
