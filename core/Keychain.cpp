/*
 * Stores string secrets as UTF-8 under one service name, through a backend that can be replaced.
 * backend() lazily makes a FallbackBackend: it sends calls to the desktop secret service through
 * QtKeychain jobs, and it moves to an in-memory store for good once that service is unreachable or
 * answers Unavailable. The synchronous calls wait for each job in a nested event loop. setAsync()
 * and removeAsync() go through one process-wide queue that runs a single write at a time; each
 * write is stamped with an epoch, so setBackend() can drop answers still in flight.
 */
#include "core/Keychain.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <deque>

#include <qt6keychain/keychain.h>

namespace velmo {

using Status = KeychainBackend::Status;

namespace {

// Example: service "s" and account "a" give "s\na"; the memory store keys its hash this way.
QString itemKey(const QString& service, const QString& account) { return service + '\n' + account; }

// CouldNotDeleteEntry counts as NotPermitted, which makes Keychain::remove() overwrite the item
// with the tombstone; OtherError, and any value not listed, end as Failure.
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
    // The job lives on the caller's stack, so it must not delete itself; the insecure fallback
    // stays off so a secret is never written to QtKeychain's unencrypted storage.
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
    // The job API has no update-only write, so the item is read first: a missing one returns
    // NotFound for the caller to add, any other failure passes through, and only a present item is
    // rewritten.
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

    // The same read-then-write as update(), chained through the read job's answer, with the write
    // started from inside that callback.
    void updateAsync(const QString& service, const QString& account, const QByteArray& data, Done done) override
    {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        startJob(job, [service, account, data, done = std::move(done)](Status found) mutable {
            if (found == Status::Success)
                write(service, account, data, std::move(done));
            else
                done(found);
        });
    }
    void addAsync(const QString& service, const QString& account, const QByteArray& data, Done done) override
    {
        write(service, account, data, std::move(done));
    }
    void removeAsync(const QString& service, const QString& account, Done done) override
    {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        startJob(job, std::move(done));
    }

private:
    // Static, so the callbacks of updateAsync() can start it without holding this object.
    static void write(const QString& service, const QString& account, const QByteArray& data, Done done)
    {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setBinaryData(data);
        startJob(job, std::move(done));
    }

    // The job deletes itself once `done` ran.
    static void startJob(QKeychain::Job* job, Done done)
    {
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [done = std::move(done)](QKeychain::Job* finished) { done(statusOf(finished->error())); });
        job->start();
    }
};

// Whether a secret service runs or can be started on the session bus. Asking
// QtKeychain instead would only give a generic error without a session bus.
bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus or its bus interface nothing can be asked, so the service counts as
    // missing.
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
    void updateAsync(const QString& s, const QString& a, const QByteArray& d, Done done) override
    {
        runAsync([=](KeychainBackend& b, Done next) { b.updateAsync(s, a, d, std::move(next)); }, std::move(done));
    }
    void addAsync(const QString& s, const QString& a, const QByteArray& d, Done done) override
    {
        runAsync([=](KeychainBackend& b, Done next) { b.addAsync(s, a, d, std::move(next)); }, std::move(done));
    }
    void removeAsync(const QString& s, const QString& a, Done done) override
    {
        runAsync([=](KeychainBackend& b, Done next) { b.removeAsync(s, a, std::move(next)); }, std::move(done));
    }

private:
    void probe()
    {
        // The reachability check is made at the first call only; a missing service moves every
        // later call to memory.
        if (m_probed)
            return;
        m_probed = true;
        if (!secretServiceReachable())
            m_memory = std::make_unique<MemoryKeychainBackend>();
    }

    // As run(), with the answer coming later.
    template <typename Call>
    void runAsync(Call call, Done done)
    {
        probe();
        // The memory store does not override the async calls, so KeychainBackend's defaults answer
        // within this call.
        if (m_memory)
            return call(*m_memory, std::move(done));
        // The answer may come after this store was replaced (tests do that).
        std::weak_ptr<bool> alive = m_alive;
        call(m_secretService, [this, alive, call, done = std::move(done)](Status status) {
            // Only Unavailable from the secret service switches to memory and repeats the same
            // call there; an expired weak pointer means this wrapper is gone, so this is not
            // touched and done gets the secret service's answer.
            if (status != Status::Unavailable || alive.expired())
                return done(status);
            if (!m_memory)
                m_memory = std::make_unique<MemoryKeychainBackend>();
            call(*m_memory, done);
        });
    }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    template <typename Call>
    Status run(Call call)
    {
        probe();
        if (!m_memory) {
            const Status status = call(m_secretService);
            // Any status but Unavailable is the answer, NotFound and Failure included; Unavailable
            // switches to memory for good and the call is repeated there, so a find then answers
            // NotFound from the empty store.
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

// The queued writes, oldest first; the front one is running when `busy`.
struct Write {
    QString key;
    std::optional<QString> value; // none: remove
};

struct WriteQueue {
    std::deque<Write> writes;
    bool busy = false;
    // Bumped when the backend is replaced, so a late answer of a dropped
    // write touches nothing.
    quint64 epoch = 0;
    std::function<void()> drained;
    bool quitHooked = false;
};

WriteQueue& queue()
{
    static WriteQueue q;
    return q;
}

void runNextWrite();

void finishWrite(quint64 epoch)
{
    WriteQueue& q = queue();
    // An answer from before setBackend() is dropped: its write is no longer in the queue.
    if (epoch != q.epoch)
        return;
    // The finished write leaves the queue only now, so until its answer came get() treats it as
    // the store's value.
    q.writes.pop_front();
    q.busy = false;
    if (q.writes.empty()) {
        if (q.drained)
            q.drained();
        return;
    }
    // With a store that answers at once, this recursion drains the whole queue inside the
    // enqueue() call that started it.
    runNextWrite();
}

// The same steps as set() and remove(), one answer at a time.
void runNextWrite()
{
    WriteQueue& q = queue();
    // busy keeps one write in flight at a time; later writes wait for finishWrite().
    if (q.busy || q.writes.empty())
        return;
    q.busy = true;
    // A copy, since setBackend() may clear the queue while this write is still running.
    const Write write = q.writes.front();
    const quint64 epoch = q.epoch;
    KeychainBackend& backend = Keychain::backend();
    const QString& service = Keychain::service;
    if (write.value) {
        const QByteArray bytes = write.value->toUtf8();
        // The callbacks call Keychain::backend() again rather than keep this reference, and they
        // check the epoch first, because the backend may be replaced before they run.
        backend.updateAsync(service, write.key, bytes, [epoch, key = write.key, bytes](Status status) {
            if (epoch != queue().epoch)
                return;
            // As in set(), a missing item is added; the add's outcome is not checked, and the
            // queue moves on either way.
            if (status == Status::NotFound)
                Keychain::backend().addAsync(Keychain::service, key, bytes, [epoch](Status) { finishWrite(epoch); });
            else
                finishWrite(epoch);
        });
    } else {
        backend.removeAsync(service, write.key, [epoch, key = write.key](Status status) {
            if (epoch != queue().epoch)
                return;
            // As in remove(), an item that may not be deleted is overwritten with the tombstone.
            if (status == Status::NotPermitted)
                Keychain::backend().updateAsync(Keychain::service, key, Keychain::removed(),
                                                [epoch](Status) { finishWrite(epoch); });
            else
                finishWrite(epoch);
        });
    }
}

void enqueue(Write write)
{
    WriteQueue& q = queue();
    // Hooked on the first write made while an application object exists; before that, each enqueue
    // tries again.
    if (!q.quitHooked && QCoreApplication::instance()) {
        q.quitHooked = true;
        // A token written just before quitting is still saved.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { Keychain::finishPendingWrites(); });
    }
    q.writes.push_back(std::move(write));
    runNextWrite();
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
    // Presence is checked before the forbidden flag, so a missing item answers NotFound even when
    // deleting is forbidden.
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
    // One zero byte; get() reads any item holding exactly this as no value.
    static const QByteArray tombstone(1, '\0');
    return tombstone;
}

void Keychain::setBackend(std::unique_ptr<KeychainBackend> backend)
{
    WriteQueue& q = queue();
    // The epoch bump turns the running write's late answer into a no-op, and busy is cleared so
    // the next enqueue starts at once on the new backend.
    ++q.epoch;
    q.writes.clear();
    q.busy = false;
    currentBackend() = std::move(backend);
}

KeychainBackend& Keychain::backend()
{
    auto& backend = currentBackend();
    // This also runs after setBackend(nullptr): a fresh wrapper is made, which probes the secret
    // service again.
    if (!backend)
        backend = std::make_unique<FallbackBackend>();
    return *backend;
}

std::optional<QString> Keychain::get(const QString& key)
{
    // A queued write is what the store will hold.
    const std::deque<Write>& writes = queue().writes;
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
        if (it->key == key)
            return it->value;
    }
    QByteArray data;
    // Every failing status, not just NotFound, reads as no value, and so does the tombstone.
    if (backend().find(service, key, &data) != Status::Success || data == removed())
        return std::nullopt;
    // Invalid UTF-8 counts as an error and gives no value, not a text with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void Keychain::set(const QString& value, const QString& key)
{
    const QByteArray bytes = value.toUtf8();
    // Update first so an existing item is overwritten in place; add only when the item is missing,
    // with the add's outcome unchecked.
    if (backend().update(service, key, bytes) == Status::NotFound)
        backend().add(service, key, bytes);
}

void Keychain::remove(const QString& key)
{
    if (backend().remove(service, key) == Status::NotPermitted)
        backend().update(service, key, removed());
}

void Keychain::setAsync(const QString& value, const QString& key) { enqueue({key, value}); }

void Keychain::removeAsync(const QString& key) { enqueue({key, std::nullopt}); }

bool Keychain::writesPending() { return !queue().writes.empty(); }

void Keychain::finishPendingWrites(int timeoutMs)
{
    WriteQueue& q = queue();
    if (q.writes.empty())
        return;
    QEventLoop loop;
    // The timer quits the loop when nothing answers in time; any writes left stay queued.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    q.drained = [&loop] { loop.quit(); };
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Cleared so a later drain does not quit a loop that no longer exists.
    q.drained = nullptr;
}

} // namespace velmo
