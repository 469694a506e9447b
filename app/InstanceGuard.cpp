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

// While it lives, this launch alone looks at or changes the folder's lock:
// the folder itself is locked (flock), so a launch taking over a stale lock
// never removes one another launch has just made, and never takes one that
// another is taking. The kernel lets go when a launch dies. Without it (a
// folder that cannot be opened or locked) the steps go on unguarded.
class FolderSteps {
public:
    explicit FolderSteps(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderSteps()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderSteps(const FolderSteps&) = delete;
    FolderSteps& operator=(const FolderSteps&) = delete;

private:
    int m_fd;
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

InstanceGuard::InstanceGuard(Options options, QObject* parent)
    : QObject(parent), m_folder(std::move(options.settingsFolder))
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    // Only a dead owner makes the lock stale, however long a copy has run.
    m_lock->setStaleLockTime(0);
    std::optional<qint64> firstOwner;
    if (takeLock(&firstOwner, false)) {
        listen();
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // A folder that takes no lock file (read-only, full): a copy that
        // holds it still answers on the socket; only when none does, run
        // unguarded, listening so that later launches find this one.
        if (askRunningCopy(options.answerWait)) {
            m_outcome = Outcome::handedOver;
            return;
        }
        m_guarded = false;
        listen();
        return;
    }
    if (askRunningCopy(options.answerWait)) {
        m_outcome = Outcome::handedOver;
        return;
    }
    // Nobody answered. A lock with no owner to read (a power cut left it
    // empty) belongs to no copy: take it over. A live owner keeps it. The
    // lock is looked at again: another launch may have taken it meanwhile.
    std::optional<qint64> owner;
    if (takeLock(&owner, true)) {
        listen();
        return;
    }
    // Another launch took the folder since the first look: it answers once it listens.
    if (owner && owner != firstOwner && askRunningCopy(options.answerWait)) {
        m_outcome = Outcome::handedOver;
        return;
    }
    m_outcome = Outcome::inUse;
}

bool InstanceGuard::takeLock(std::optional<qint64>* owner, bool takeOverUnowned)
{
    const FolderSteps steps(m_folder);
    // A dead owner's lock is taken over here too.
    if (m_lock->tryLock(0))
        return true;
    *owner = lockOwner();
    return takeOverUnowned && !*owner && m_lock->removeStaleLockFile() && m_lock->tryLock(0);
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

bool InstanceGuard::askRunningCopy(std::chrono::milliseconds wait) const
{
    const QDeadlineTimer deadline(wait);
    const QString name = serverName(m_folder);
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    // The copy holding the lock may not listen yet: it locks first.
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(kRaise);
    socket.flush();
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= kMaxRequestBytes) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        reply += socket.readAll();
    }
    return reply == kRaised;
}

void InstanceGuard::listen()
{
    const QString name = serverName(m_folder);
    if (name.isEmpty()) {
        qWarning("velmo-terminal: no folder of this user's own for the hand-over socket");
        return;
    }
    // The lock is ours (or nobody answered), so a socket left under this
    // name, in this user's own folder, is a dead copy's.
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
