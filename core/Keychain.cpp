#include "core/Keychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

namespace velmo {

using Status = KeychainBackend::Status;

namespace {

QString itemKey(const QString& service, const QString& account) { return service + '\n' + account; }

Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return Status::Success;
    case QKeychain::EntryNotFound: return Status::NotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::CouldNotDeleteEntry: return Status::NotPermitted;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return Status::Unavailable;
    case QKeychain::OtherError: break;
    }
    return Status::Failure;
}

// QtKeychain's jobs are asynchronous; the store's calls are not, so each job
// runs in a local event loop that ignores user input meanwhile.
template <typename Job>
Status runJob(Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return statusOf(job.error());
}

class SecretServiceBackend : public KeychainBackend {
public:
    Status find(const QString& service, const QString& account, QByteArray* data) override
    {
        QKeychain::ReadPasswordJob job(service);
        job.setKey(account);
        const Status status = runJob(job);
        if (status == Status::Success)
            *data = job.binaryData();
        return status;
    }
    Status update(const QString& service, const QString& account, const QByteArray& data) override
    {
        QByteArray existing;
        const Status found = find(service, account, &existing);
        return found == Status::Success ? add(service, account, data) : found;
    }
    Status add(const QString& service, const QString& account, const QByteArray& data) override
    {
        QKeychain::WritePasswordJob job(service);
        job.setKey(account);
        job.setBinaryData(data);
        return runJob(job);
    }
    Status remove(const QString& service, const QString& account) override
    {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(account);
        return runJob(job);
    }
};

// Whether a secret service runs or can be started on the session bus. Asking
// QtKeychain instead would only give a generic error without a session bus.
bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const char* name : {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"}) {
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(name)).value()
            || activatable.contains(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

// Wraps the secret service and moves to memory for good once it is missing.
class FallbackBackend : public KeychainBackend {
public:
    Status find(const QString& s, const QString& a, QByteArray* d) override
    {
        return run([&](KeychainBackend& b) { return b.find(s, a, d); });
    }
    Status update(const QString& s, const QString& a, const QByteArray& d) override
    {
        return run([&](KeychainBackend& b) { return b.update(s, a, d); });
    }
    Status add(const QString& s, const QString& a, const QByteArray& d) override
    {
        return run([&](KeychainBackend& b) { return b.add(s, a, d); });
    }
    Status remove(const QString& s, const QString& a) override
    {
        return run([&](KeychainBackend& b) { return b.remove(s, a); });
    }

private:
    template <typename Call>
    Status run(Call call)
    {
        if (!m_probed) {
            m_probed = true;
            if (!secretServiceReachable())
                m_memory = std::make_unique<MemoryKeychainBackend>();
        }
        if (!m_memory) {
            const Status status = call(m_secretService);
            if (status != Status::Unavailable)
                return status;
            m_memory = std::make_unique<MemoryKeychainBackend>();
        }
        return call(*m_memory);
    }

    SecretServiceBackend m_secretService;
    std::unique_ptr<MemoryKeychainBackend> m_memory;
    bool m_probed = false;
};

std::unique_ptr<KeychainBackend>& currentBackend()
{
    static std::unique_ptr<KeychainBackend> backend;
    return backend;
}

} // namespace

Status MemoryKeychainBackend::find(const QString& service, const QString& account, QByteArray* data)
{
    const auto it = m_items.constFind(itemKey(service, account));
    if (it == m_items.constEnd())
        return Status::NotFound;
    *data = *it;
    return Status::Success;
}

Status MemoryKeychainBackend::update(const QString& service, const QString& account, const QByteArray& data)
{
    ++updateCalls;
    const auto it = m_items.find(itemKey(service, account));
    if (it == m_items.end())
        return Status::NotFound;
    *it = data;
    return Status::Success;
}

Status MemoryKeychainBackend::add(const QString& service, const QString& account, const QByteArray& data)
{
    ++addCalls;
    m_items.insert(itemKey(service, account), data);
    return Status::Success;
}

Status MemoryKeychainBackend::remove(const QString& service, const QString& account)
{
    ++removeCalls;
    const QString key = itemKey(service, account);
    if (!m_items.contains(key))
        return Status::NotFound;
    if (m_deleteForbidden)
        return Status::NotPermitted;
    m_items.remove(key);
    return Status::Success;
}

std::optional<QByteArray> MemoryKeychainBackend::raw(const QString& account) const
{
    const auto it = m_items.constFind(itemKey(Keychain::service, account));
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

const QByteArray& Keychain::removed()
{
    static const QByteArray tombstone(1, '\0');
    return tombstone;
}

void Keychain::setBackend(std::unique_ptr<KeychainBackend> backend) { currentBackend() = std::move(backend); }

KeychainBackend& Keychain::backend()
{
    auto& backend = currentBackend();
    if (!backend)
        backend = std::make_unique<FallbackBackend>();
    return *backend;
}

std::optional<QString> Keychain::get(const QString& key)
{
    QByteArray data;
    if (backend().find(service, key, &data) != Status::Success || data == removed())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void Keychain::set(const QString& value, const QString& key)
{
    const QByteArray bytes = value.toUtf8();
    if (backend().update(service, key, bytes) == Status::NotFound)
        backend().add(service, key, bytes);
}

void Keychain::remove(const QString& key)
{
    if (backend().remove(service, key) == Status::NotPermitted)
        backend().update(service, key, removed());
}

} // namespace velmo
