#include "app/InstanceGuard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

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

} // namespace

QString InstanceGuard::serverName(const QString& settingsFolder)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalFolder(settingsFolder).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("velmo-terminal-") + QString::fromLatin1(hash.toHex().left(24));
}

QString InstanceGuard::inUseText(const QString& settingsFolder)
{
    return QStringLiteral("The settings folder ") + QDir::toNativeSeparators(settingsFolder)
        + QStringLiteral(" is in use by another Velmo terminal, which did not answer. Quit it, then start again.");
}

InstanceGuard::InstanceGuard(Options options, QObject* parent)
    : QObject(parent), m_folder(std::move(options.settingsFolder))
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    // Only a dead owner makes the lock stale, however long a copy has run.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // A folder that takes no lock file (read-only, full) cannot be
        // guarded; the settings store reports its failing saves.
        qWarning("velmo-terminal: could not lock the settings folder %s", qPrintable(m_folder));
        return;
    }
    m_outcome = askRunningCopy(options.answerWait) ? Outcome::handedOver : Outcome::inUse;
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
    // The lock is ours, so a socket left under this name is a dead copy's.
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
