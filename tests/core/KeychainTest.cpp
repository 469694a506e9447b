/*
 * Exercises Keychain's static set/get/remove calls, and their queued async forms, against a
 * backend that each fixture installs through setBackend while keeping a raw pointer to read stored
 * bytes and call counts. The synchronous tests pin down the storage rules: a second set goes
 * through update, remove either deletes or writes the removed() tombstone when deletion is
 * refused, and get reports no value for the tombstone or for bytes that are not valid UTF-8. The
 * async tests use SlowBackend, which answers on a timer and logs each call. They check that queued
 * writes return without running events, are visible to get at once, reach the backend one after
 * another, and are finished by finishPendingWrites or when the application quits.
 */
#include "core/Keychain.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using velmo::Keychain;
using velmo::MemoryKeychainBackend;

namespace {

// Gives each test a fresh in-memory backend; Keychain owns it after setBackend, so store is only a
// non-owning view for inspection.
class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<MemoryKeychainBackend>();
        // The pointer is taken before the move, because backend is empty once it has been moved
        // into Keychain.
        store = backend.get();
        Keychain::setBackend(std::move(backend));
    }
    // Replaces the fixture's backend, which store points into, so store is not used past this
    // point.
    void TearDown() override { Keychain::setBackend(nullptr); }

    MemoryKeychainBackend* store = nullptr;
};

} // namespace

// A new memory backend holds no entries, so get returns an empty optional.
TEST_F(KeychainTest, NeverWrittenKeyGivesNoValue) { EXPECT_FALSE(Keychain::get(Keychain::tokenKey)); }

TEST_F(KeychainTest, SetThenSetAgainUpdatesInPlace)
{
    // The store is empty here, so this first set has to add the entry: addCalls goes from 0 to 1.
    Keychain::set("first", Keychain::tokenKey);
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QString("first"));
    EXPECT_EQ(store->addCalls, 1);

    Keychain::set("second", Keychain::tokenKey);
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QString("second"));
    EXPECT_EQ(store->addCalls, 1) << "replacing goes through update, not delete and add";
    EXPECT_EQ(store->removeCalls, 0);
}

// Covers both outcomes of remove: a backend that deletes leaves no raw entry, while one that
// refuses deletion ends up holding removed(). In both cases get reports no value, and a later set
// replaces the tombstone like any other value.
TEST_F(KeychainTest, RemoveForgetsWhetherDeletedOrOverwrittenWithTheTombstone)
{
    Keychain::set("t", Keychain::tokenKey);
    Keychain::remove(Keychain::tokenKey);
    EXPECT_FALSE(store->raw(Keychain::tokenKey));
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));

    Keychain::set("t", Keychain::tokenKey);
    // Makes the backend refuse deletions, which forces Keychain into its tombstone fallback.
    store->setDeleteForbidden(true);
    Keychain::remove(Keychain::tokenKey);
    EXPECT_EQ(store->raw(Keychain::tokenKey), Keychain::removed());
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));

    Keychain::set("again", Keychain::tokenKey);
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QString("again"));
}

// With deletion refused and nothing stored, remove must not create an entry that holds only the
// tombstone.
TEST_F(KeychainTest, RemovingAMissingKeyWritesNoTombstone)
{
    store->setDeleteForbidden(true);
    Keychain::remove(Keychain::tokenKey);
    EXPECT_FALSE(store->raw(Keychain::tokenKey));
}

TEST_F(KeychainTest, StoredBytesEdgeCases)
{
    // A string holding one U+0000 encodes to the same single byte as the tombstone, so it reads
    // back as absent.
    Keychain::set(QString(QChar(0)), Keychain::tokenKey);
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey)) << "one NUL byte is the tombstone";

    // The empty string is stored as an empty byte array yet reads back as a present empty string,
    // so presence, not length, decides whether a value exists.
    Keychain::set("", Keychain::tokenKey);
    EXPECT_EQ(store->raw(Keychain::tokenKey), QByteArray());
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QString(""));

    // Writes bytes straight into the backend, bypassing Keychain's UTF-8 encoding, so that get has
    // to decode raw input.
    store->add(Keychain::service, Keychain::tokenKey, QByteArray("\xff\xfe", 2));
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey)) << "invalid UTF-8";

    // Non-ASCII text is stored as its UTF-8 bytes; here that is two-byte ö and three-byte €.
    Keychain::set(QString::fromUtf8("tök€n"), Keychain::tokenKey);
    EXPECT_EQ(store->raw(Keychain::tokenKey), QString::fromUtf8("tök€n").toUtf8());
}

// No fixture here: the first setBackend(nullptr) clears whatever backend an earlier test left, and
// the last one leaves none behind for later tests.
TEST(KeychainWithoutSecretService, TokenLivesInMemoryForTheRun)
{
    // Tests run without a session bus, so the desktop's secret service is missing.
    Keychain::setBackend(nullptr);
    // Uses its own key rather than tokenKey, so it never touches the token the other tests store.
    Keychain::set("memory-only", "velmo.test.token");
    EXPECT_EQ(Keychain::get("velmo.test.token"), QString("memory-only"));
    Keychain::remove("velmo.test.token");
    EXPECT_FALSE(Keychain::get("velmo.test.token"));
    Keychain::setBackend(nullptr);
}

namespace {

// A store that answers a frame later, as the desktop's secret service does,
// and logs the calls in the order it received them.
class SlowBackend : public velmo::KeychainBackend {
public:
    // The synchronous calls go straight to memory, with no delay and no log entry, so calls
    // records only async traffic.
    Status find(const QString& s, const QString& a, QByteArray* d) override { return memory.find(s, a, d); }
    Status update(const QString& s, const QString& a, const QByteArray& d) override { return memory.update(s, a, d); }
    Status add(const QString& s, const QString& a, const QByteArray& d) override { return memory.add(s, a, d); }
    Status remove(const QString& s, const QString& a) override { return memory.remove(s, a); }

    void updateAsync(const QString& s, const QString& a, const QByteArray& d, Done done) override
    {
        // [=] copies s, a and d into the closure, so the operation can run after the caller's
        // references are gone; this is captured to reach memory.
        later("update " + d, [=, this] { return memory.update(s, a, d); }, std::move(done));
    }
    void addAsync(const QString& s, const QString& a, const QByteArray& d, Done done) override
    {
        later("add " + d, [=, this] { return memory.add(s, a, d); }, std::move(done));
    }
    void removeAsync(const QString& s, const QString& a, Done done) override
    {
        later("remove", [=, this] { return memory.remove(s, a); }, std::move(done));
    }

    MemoryKeychainBackend memory;
    std::vector<QByteArray> calls;

private:
    // Logs the call at submission time, so calls shows the order in which Keychain issued
    // operations, not the order in which they ran.
    void later(const QByteArray& what, std::function<Status()> call, Done done)
    {
        calls.push_back(what);
        // Both the operation and done run only when the event loop fires the 5 ms timer, so no
        // async call changes the store before control returns to the event loop.
        QTimer::singleShot(5, [call = std::move(call), done = std::move(done)] { done(call()); });
    }
};

// Same setup as KeychainTest, but every async operation is answered a timer tick later.
class AsyncKeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<SlowBackend>();
        store = backend.get();
        Keychain::setBackend(std::move(backend));
    }
    void TearDown() override { Keychain::setBackend(nullptr); }

    SlowBackend* store = nullptr;
};

} // namespace

TEST_F(AsyncKeychainTest, QueuedWritesReturnAtOnceAndRunInOrder)
{
    bool otherEventRan = false;
    // A zero-delay timer queued before the calls acts as a probe: if any call spun the event loop,
    // it would have fired.
    QTimer::singleShot(0, [&] { otherEventRan = true; });
    Keychain::setAsync("first", Keychain::tokenKey);
    Keychain::removeAsync(Keychain::tokenKey);
    Keychain::setAsync("second", Keychain::tokenKey);
    EXPECT_FALSE(otherEventRan) << "no event ran inside the calls";
    EXPECT_TRUE(Keychain::writesPending());
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QString("second")) << "reads see the last queued write";

    // Trace from an empty store: update "first" finds nothing, so add "first" follows; remove
    // runs; update "second" again finds nothing, so add "second" follows. Each add is logged only
    // after its update's result arrives, so every queued write waits for the one before it.
    Keychain::finishPendingWrites();
    EXPECT_FALSE(Keychain::writesPending());
    EXPECT_EQ(store->memory.raw(Keychain::tokenKey), QByteArray("second"));
    // Update first and add only when missing; remove; the same for the second value.
    EXPECT_EQ(store->calls,
              (std::vector<QByteArray>{"update first", "add first", "remove", "update second", "add second"}));

    // With deletion refused, an async remove falls back to the tombstone just as the synchronous
    // remove does.
    store->memory.setDeleteForbidden(true);
    Keychain::removeAsync(Keychain::tokenKey);
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));
    Keychain::finishPendingWrites();
    EXPECT_EQ(store->memory.raw(Keychain::tokenKey), Keychain::removed()) << "the tombstone, as remove() writes";
}

TEST_F(AsyncKeychainTest, AWritePendingAtQuitIsFinishedBeforeExit)
{
    Keychain::setAsync("kept", Keychain::tokenKey);
    ASSERT_TRUE(Keychain::writesPending());
    // quit is queued before exec starts, so the event loop stops before SlowBackend's 5 ms timer
    // would normally run.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // The pending write is complete once exec has returned, even though quit came first.
    EXPECT_FALSE(Keychain::writesPending());
    EXPECT_EQ(store->memory.raw(Keychain::tokenKey), QByteArray("kept"));
}
