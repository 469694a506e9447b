// Saving a file: all of the new bytes or the old file untouched, and the
// reason when not, whatever the file system does.
#include "core/SaveFile.h"

#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
} // namespace velmo::test
