#pragma once
// Keeps the session token between launches in the user's secret store.
// No call fails loudly: a failed read is no value, a failed write leaves the
// store as it was and the caller carries on with the token it holds in
// memory. get(), set() and remove() are synchronous; setAsync() and
// removeAsync() queue the same writes, done in order without blocking the
// caller (a sign-in click must not run other events inside its handler).
#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo {

// The four calls a per-user secret store must offer, keyed by service and account.
class KeychainBackend {
public:
    enum class Status { Success, NotFound, NotPermitted, Unavailable, Failure };

    virtual ~KeychainBackend() = default;
    virtual Status find(const QString& service, const QString& account, QByteArray* data) = 0;
    virtual Status update(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual Status add(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual Status remove(const QString& service, const QString& account) = 0;

    // The writes without waiting: `done` gets the outcome later, or at once
    // for a store that answers at once (the default calls the above).
    using Done = std::function<void(Status)>;
    virtual void updateAsync(const QString& service, const QString& account, const QByteArray& data, Done done)
    {
        done(update(service, account, data));
    }
    virtual void addAsync(const QString& service, const QString& account, const QByteArray& data, Done done)
    {
        done(add(service, account, data));
    }
    virtual void removeAsync(const QString& service, const QString& account, Done done)
    {
        done(remove(service, account));
    }
};

// An in-process store: the stand-in when no secret service runs, and the tests' store.
class MemoryKeychainBackend : public KeychainBackend {
public:
    Status find(const QString& service, const QString& account, QByteArray* data) override;
    Status update(const QString& service, const QString& account, const QByteArray& data) override;
    Status add(const QString& service, const QString& account, const QByteArray& data) override;
    Status remove(const QString& service, const QString& account) override;

    // Makes remove() answer NotPermitted, as an item this process may not delete.
    void setDeleteForbidden(bool forbidden) { m_deleteForbidden = forbidden; }
    std::optional<QByteArray> raw(const QString& account) const;
    int removeCalls = 0;
    int addCalls = 0;
    int updateCalls = 0;

private:
    QHash<QString, QByteArray> m_items; // service + '\n' + account
    bool m_deleteForbidden = false;
};

class Keychain {
public:
    Keychain() = delete;

    static inline const QString service = QStringLiteral("com.velmo.terminal");
    static inline const QString tokenKey = QStringLiteral("velmo.token");

    static std::optional<QString> get(const QString& key);
    static void set(const QString& value, const QString& key);
    static void remove(const QString& key);

    // set() and remove() queued: each starts when the ones before it finished.
    // get() already answers with the last queued write of its key.
    static void setAsync(const QString& value, const QString& key);
    static void removeAsync(const QString& key);
    static bool writesPending();
    // Waits (running events) until the queued writes are done or `timeoutMs`
    // passed. Runs by itself when the application is about to quit.
    static void finishPendingWrites(int timeoutMs = 5000);

    // Written into an item the store may not delete; reads back as no value.
    static const QByteArray& removed();

    // The backend in use: the desktop's secret service unless replaced. Once
    // the secret service turns out to be missing, the store switches to memory
    // for the rest of the run (never to a plaintext file). Replacing it drops
    // the queued writes.
    static void setBackend(std::unique_ptr<KeychainBackend> backend);
    static KeychainBackend& backend();
};

} // namespace velmo
