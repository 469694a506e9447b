#include "core/Keychain.h"

#include <gtest/gtest.h>

using velmo::Keychain;
using velmo::MemoryKeychainBackend;

namespace {

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<MemoryKeychainBackend>();
        store = backend.get();
        Keychain::setBackend(std::move(backend));
    }
    void TearDown() override { Keychain::setBackend(nullptr); }

    MemoryKeychainBackend* store = nullptr;
};

} // namespace

TEST_F(KeychainTest, NeverWrittenKeyGivesNoValue) { EXPECT_FALSE(Keychain::get(Keychain::tokenKey)); }

TEST_F(KeychainTest, SetThenSetAgainUpdatesInPlace)
{
    Keychain::set("first", Keychain::tokenKey);
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QString("first"));
    EXPECT_EQ(store->addCalls, 1);

    Keychain::set("second", Keychain::tokenKey);
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QString("second"));
    EXPECT_EQ(store->addCalls, 1) << "replacing goes through update, not delete and add";
    EXPECT_EQ(store->removeCalls, 0);
}

TEST_F(KeychainTest, RemoveForgetsWhetherDeletedOrOverwrittenWithTheTombstone)
{
    Keychain::set("t", Keychain::tokenKey);
    Keychain::remove(Keychain::tokenKey);
    EXPECT_FALSE(store->raw(Keychain::tokenKey));
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));

    Keychain::set("t", Keychain::tokenKey);
    store->setDeleteForbidden(true);
    Keychain::remove(Keychain::tokenKey);
    EXPECT_EQ(store->raw(Keychain::tokenKey), Keychain::removed());
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));

    Keychain::set("again", Keychain::tokenKey);
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QString("again"));
}

TEST_F(KeychainTest, RemovingAMissingKeyWritesNoTombstone)
{
    store->setDeleteForbidden(true);
    Keychain::remove(Keychain::tokenKey);
    EXPECT_FALSE(store->raw(Keychain::tokenKey));
}

TEST_F(KeychainTest, StoredBytesEdgeCases)
{
    Keychain::set(QString(QChar(0)), Keychain::tokenKey);
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey)) << "one NUL byte is the tombstone";

    Keychain::set("", Keychain::tokenKey);
    EXPECT_EQ(store->raw(Keychain::tokenKey), QByteArray());
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QString(""));

    store->add(Keychain::service, Keychain::tokenKey, QByteArray("\xff\xfe", 2));
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey)) << "invalid UTF-8";

    Keychain::set(QString::fromUtf8("tök€n"), Keychain::tokenKey);
    EXPECT_EQ(store->raw(Keychain::tokenKey), QString::fromUtf8("tök€n").toUtf8());
}

TEST(KeychainWithoutSecretService, TokenLivesInMemoryForTheRun)
{
    // Tests run without a session bus, so the desktop's secret service is missing.
    Keychain::setBackend(nullptr);
    Keychain::set("memory-only", "velmo.test.token");
    EXPECT_EQ(Keychain::get("velmo.test.token"), QString("memory-only"));
    Keychain::remove("velmo.test.token");
    EXPECT_FALSE(Keychain::get("velmo.test.token"));
    Keychain::setBackend(nullptr);
}
