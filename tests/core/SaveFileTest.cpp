// Saving a file: all of the new bytes or the old file untouched, and the
// reason when not, whatever the file system does.
#include "core/SaveFile.h"

#include "support/AnotherUser.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {
namespace {

TEST(SaveFile, EitherEveryByteIsSavedOrTheOldFileStaysAsItWas)
{
    const QByteArray old = "{\n  \"velmo.watchlist\": [\"EURUSD\"]\n}\n";
    struct Row {
        const char* name;
        qsizetype bytes;
        rlim_t limit; // 0: no limit
        bool saved;
    };
    // The small document fits the device's write buffer, so its bytes only
    // reach the disk when the file is committed: the case that lost settings.
    const Row rows[] = {
        {"small document", 2816, 0, true},
        {"small document on a full disk", 2816, 64, false},
        {"document past the write buffer on a full disk", 200 * 1024, 64, false},
        {"disk full before the first byte", 2816, 1, false},
        {"empty document", 0, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        const QByteArray bytes(row.bytes, 'x');
        std::optional<QString> failure;
        if (row.limit) {
            FileSizeLimit full(row.limit);
            ASSERT_TRUE(full.active());
            failure = saveFile(path, bytes);
        } else {
            failure = saveFile(path, bytes);
        }
        EXPECT_EQ(!failure, row.saved);
        EXPECT_EQ(fileBytes(path), row.saved ? bytes : old);
        EXPECT_FALSE(failure && failure->isEmpty());
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"defaults.json"});
    }
}

TEST(SaveFile, APlaceThatCannotHoldTheFileGivesTheReason)
{
    QTemporaryDir dir;
    struct Row {
        const char* name;
        QString path;
    };
    const Row rows[] = {
        {"missing folder", dir.filePath("missing/statement.csv")},
        {"a folder", dir.path()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QString> failure = saveFile(row.path, "bytes");
        ASSERT_TRUE(failure);
        EXPECT_FALSE(failure->isEmpty());
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

struct Owner {
    uid_t user;
    gid_t group;
    mode_t mode;
    bool operator==(const Owner&) const = default;
};

std::optional<Owner> ownerOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Owner{info.st_uid, info.st_gid, mode_t(info.st_mode & 07777)};
}

// A file of the trader's, with its owner and mode, beside a folder anyone may write in.
QString tradersFile(const QTemporaryDir& dir, const Owner& owner)
{
    const QString path = dir.filePath("defaults.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("old") != 3)
        return {};
    file.close();
    const QByteArray native = QFile::encodeName(path);
    if (::chown(native.constData(), owner.user, owner.group) != 0 || ::chmod(native.constData(), owner.mode) != 0
        || ::chmod(QFile::encodeName(dir.path()).constData(), 0777) != 0)
        return {};
    return path;
}

// The terminal run as the superuser (sudo keeping the trader's config
// folder) writes the trader's file: it stays the trader's, with its mode.
TEST(SaveFile, AFileKeepsItsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser may give a file to another user";
    const Owner rows[] = {{1234, 1234, 0600}, {1234, 1235, 0640}, {0, 1235, 0664}};
    for (const Owner& owner : rows) {
        SCOPED_TRACE(testing::Message() << owner.user << ':' << owner.group << ' ' << std::oct << owner.mode);
        QTemporaryDir dir;
        const QString path = tradersFile(dir, owner);
        ASSERT_FALSE(path.isEmpty());
        for (const bool userOnly : {false, true})
            ASSERT_EQ(saveFile(path, "new", userOnly), std::nullopt);
        EXPECT_EQ(fileBytes(path), "new");
        EXPECT_EQ(ownerOf(path), owner);
    }
}

// A user who may not give the new file to the old one's owner leaves the
// old file as it is and says why, rather than take it from its owner.
TEST(SaveFile, AFileThatCannotKeepItsOwnerIsLeftAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser may make a file of another user's";
    QTemporaryDir dir;
    const Owner owner{1234, 1234, 0666};
    const QString path = tradersFile(dir, owner);
    ASSERT_FALSE(path.isEmpty());
    const std::optional<std::string> said = asNobody([&path] {
        const std::optional<QString> failure = saveFile(path, "nobody's");
        return failure ? failure->toStdString() : std::string("saved");
    });
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "the file belongs to user 1234, and this run cannot write it without taking it from them");
    EXPECT_EQ(fileBytes(path), "old");
    EXPECT_EQ(ownerOf(path), owner);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"defaults.json"});
}

} // namespace
} // namespace velmo::test
