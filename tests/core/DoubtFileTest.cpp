// The register's file as its writer leaves it and its reader finds it: the
// writer writes only what the reader takes, leaving out the least needed
// part past a limit, never the file; a file the reader cannot take is set
// aside and said, and reading one never waits.
#include "core/DoubtFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {
namespace {

// Both the writer and the reader use this account. A file naming any other account is refused
// whole, as the bulk test shows.
const AccountKey kAccount{QStringLiteral("Velmo-Demo"), QStringLiteral("5001")};

// Builds an entry in stage lost with record key "record:<id>". leftMs defaults to 60,000. The
// limit test gives id 300 only 1,000, which makes it the entry with the least time left.
Doubt entry(std::uint64_t id, DoubtAct act, QString what, double leftMs = 60'000)
{
    Doubt doubt{id, kAccount, act, QStringLiteral("record:%1").arg(id), std::move(what), Doubt::Stage::lost};
    doubt.leftMs = leftMs;
    return doubt;
}

// Adds a trade basis that holds the order sent. Rows vary the order's comment or price so that the
// basis is the part the writer drops.
Doubt placed(std::uint64_t id, OrderSent order)
{
    Doubt doubt = entry(id, DoubtAct::place, QStringLiteral("Buy 0.1 EURUSD"));
    doubt.basis = TradeBasis{{std::move(order), 0, std::nullopt}, {}, false, Taken{}};
    return doubt;
}

// Plain concatenation. For example, repeated(kFamily, 90) is 90 × 11 = 990 UTF-16 units.
QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A family of four: eleven UTF-16 units, one character.
const QString kFamily = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                                          "\xE2\x80\x8D\xF0\x9F\x91\xA6");

// Each row: what a run had in its register, and what the file the writer
// wrote gives the reader.
TEST(DoubtFileLimits, TheReaderTakesWhatTheWriterWritesLeavingOutTheLeastNeeded)
{
    using Check = std::function<void(const DoubtFile::Contents& given, const DoubtFile::Contents& read,
                                     const DoubtFile::Contents& leftOut)>;
    // Copies the given entry and applies one change, such as dropping the basis. A row can then
    // compare whole entries except for that field.
    const auto sameBut = [](const Doubt& given, std::function<void(Doubt&)> change) {
        Doubt expected = given;
        change(expected);
        return expected;
    };
    // 501 entries is one more than the 500 the reader takes. Id 7 is a place and the rest are
    // closes. Id 300 has 1,000 ms left against 60,000, so it is expected to be the one left out.
    std::vector<Doubt> closes;
    for (std::uint64_t id = 1; id <= 501; ++id)
        closes.push_back(entry(id, id == 7 ? DoubtAct::place : DoubtAct::close, QStringLiteral("Buy 0.1 EURUSD"),
                               id == 300 ? 1'000 : 60'000));
    // 120 cancels of 1,000 euro signs each, which is three UTF-8 bytes apiece. The last entry is a
    // place. The row checks only that all 120 are either read or left out, and that the last one
    // read is the place.
    std::vector<Doubt> wordy;
    for (std::uint64_t id = 1; id <= 120; ++id)
        wordy.push_back(entry(id, id == 120 ? DoubtAct::place : DoubtAct::cancel, repeated(QStringLiteral("\u20ac"), 1000)));
    // A Close All stopped by the quit, with 600 symbols and more starting at 0. The reader is
    // expected to name the first 500 and count the other 100 in more.
    BulkNotSent many{kAccount, BulkNotSent::Command::closeAll, BulkNotSent::Cause::quit, {}, 0};
    for (int i = 0; i < 600; ++i)
        many.symbols.push_back(QStringLiteral("SYM%1").arg(i));
    const struct {
        const char* name;
        DoubtFile::Contents given;
        Check check;
    } rows[] = {
        {"a comment of 120 family emoji: the basis goes, the entry stays",
         {{placed(1, {"EURUSD", "buy", 0.1, repeated(kFamily, 120), std::nullopt, std::nullopt}),
           placed(2, {"EURUSD", "buy", 0.2, QStringLiteral("short"), std::nullopt, std::nullopt})},
          {}},
         [&](const auto& given, const auto& read, const auto& leftOut) {
             ASSERT_EQ(read.requests.size(), 2u);
             EXPECT_EQ(read.requests[0], sameBut(given.requests[0], [](Doubt& d) { d.basis.reset(); }));
             EXPECT_EQ(read.requests[1], given.requests[1]);
             EXPECT_EQ(leftOut, DoubtFile::Contents{});
         }},
        {"a price below zero in a basis: the basis goes",
         {{placed(1, {"CL", "buy", 1, std::nullopt, QStringLiteral("limit"), -37.5})}, {}},
         [&](const auto& given, const auto& read, const auto&) {
             ASSERT_EQ(read.requests.size(), 1u);
             EXPECT_EQ(read.requests[0], sameBut(given.requests[0], [](Doubt& d) { d.basis.reset(); }));
         }},
        {"a name of 200 family emoji: cut between characters",
         {{entry(1, DoubtAct::start, repeated(kFamily, 200))}, {}},
         [&](const auto&, const auto& read, const auto&) {
             ASSERT_EQ(read.requests.size(), 1u);
             // 200 emoji is 2,200 units. The cut keeps whole characters, 90 × 11 = 990, because 91
             // would be 1,001.
             EXPECT_EQ(read.requests[0].what, repeated(kFamily, 90)) << "990 units: a 91st would pass 1,000";
         }},
        {"501 entries: the least needed one is left out and said",
         {closes, {}},
         [&](const auto& given, const auto& read, const auto& leftOut) {
             ASSERT_EQ(read.requests.size(), 500u);
             ASSERT_EQ(leftOut.requests.size(), 1u);
             EXPECT_EQ(leftOut.requests[0].id, 300u) << "a close with the least time left; the new order stays";
             std::vector<Doubt> expected = given.requests;
             std::erase_if(expected, [](const Doubt& d) { return d.id == 300; });
             EXPECT_EQ(read.requests, expected) << "in their order";
         }},
        {"over the size with no basis left: the least needed entries go, the new order stays",
         {wordy, {}},
         [&](const auto&, const auto& read, const auto& leftOut) {
             ASSERT_FALSE(read.requests.empty());
             EXPECT_EQ(read.requests.size() + leftOut.requests.size(), 120u);
             EXPECT_EQ(read.requests.back().act, DoubtAct::place);
         }},
        {"600 symbols a bulk command did not send: 500 named, the rest counted",
         {{}, {many}},
         [&](const auto& given, const auto& read, const auto&) {
             ASSERT_EQ(read.notSent.size(), 1u);
             EXPECT_EQ(read.notSent[0].symbols,
                       std::vector<QString>(given.notSent[0].symbols.begin(), given.notSent[0].symbols.begin() + 500));
             EXPECT_EQ(read.notSent[0].more, 100u);
         }},
    };
    // Each row is encoded with leftOut gathering what the writer dropped. The bytes must fit
    // kMaxBytes and decode whole before the row's check runs.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DoubtFile::Contents leftOut;
        const QByteArray bytes = DoubtFile::encode(row.given, &leftOut);
        EXPECT_LE(bytes.size(), DoubtFile::kMaxBytes);
        const std::optional<DoubtFile::Contents> read = DoubtFile::decodeContents(bytes, kAccount);
        EXPECT_TRUE(read) << "the file read whole";
        // The check dereferences read, so it runs only when decoding succeeded.
        if (read)
            row.check(row.given, *read, leftOut);
    }
}

TEST(DoubtFileLimits, WhatABulkCommandDidNotSendComesBackAsWrittenAndIsSaid)
{
    const DoubtFile::Contents contents{
        {entry(3, DoubtAct::close, QStringLiteral("Buy 0.1 EURUSD"))},
        {{kAccount, BulkNotSent::Command::closeAll, BulkNotSent::Cause::quit, {"XAUUSD", "USDJPY", "GBPUSD"}, 0},
         {kAccount, BulkNotSent::Command::cancelAll, BulkNotSent::Cause::signOut, {"EURUSD"}, 0},
         {kAccount, BulkNotSent::Command::closeLosing, BulkNotSent::Cause::sessionEnd, {"EURUSD", "US500"}, 4}}};
    // A round trip keeps both the requests and every not-sent list as written, including more = 4.
    EXPECT_EQ(DoubtFile::decodeContents(DoubtFile::encode(contents), kAccount), contents);
    const QStringList said{
        QStringLiteral("XAUUSD, USDJPY and GBPUSD were not closed: Close All was stopped by the quit."),
        QStringLiteral("EURUSD was not cancelled: Cancel All was stopped by the sign-out."),
        QStringLiteral("EURUSD, US500 and 4 more were not closed: Close Losing was stopped by the end of the session."),
    };
    // text() lists the symbols with "and", adds "and N more" when more is above zero, and names
    // the command and the cause.
    for (std::size_t i = 0; i < contents.notSent.size(); ++i)
        EXPECT_EQ(contents.notSent[i].text(), said[qsizetype(i)]);
    // Another account's in this account's file: not this file.
    DoubtFile::Contents foreign = contents;
    // Changing the login of one not-sent entry makes decodeContents refuse the whole file with
    // nullopt.
    foreign.notSent[1].account.login = QStringLiteral("5002");
    EXPECT_EQ(DoubtFile::decodeContents(DoubtFile::encode(foreign), kAccount), std::nullopt);
}

class DoubtFileOnDisk : public ::testing::Test {
protected:
    QString path() const { return DoubtFile::path(folder.path(), kAccount); }
    // Lists the files named after the register's file with ".unreadable-" and a suffix.
    // QDir::System makes special files, such as a FIFO, show up too.
    QStringList aside() const
    {
        return QDir(folder.path()).entryList({QFileInfo(path()).fileName() + QStringLiteral(".unreadable-*")},
                                             QDir::AllEntries | QDir::System);
    }
    // Writes raw bytes at the register's place, bypassing the writer.
    void write(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir folder;
};

// A file that cannot be read as a register is kept aside, never dropped,
// and said; the next write finds the way clear.
TEST_F(DoubtFileOnDisk, AFileThatCannotBeReadIsSetAsideAndSaid)
{
    // A file the writer produced. The rows below are made from it or stand beside it.
    const QByteArray sound = DoubtFile::encode({entry(1, DoubtAct::place, QStringLiteral("Buy 0.1 EURUSD"))});
    QByteArray newer = sound;
    // Marks the bytes as a version the reader does not take.
    newer.replace("\"version\":1", "\"version\":2");
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"cut in half", sound.left(sound.size() / 2)},
        {"from a newer build", newer},
        {"damaged", QByteArray("\0\0\0\0", 4)},
        {"too large", QByteArray(DoubtFile::kMaxBytes + 1, ' ')},
    };
    // Each row expects no register found, exactly one file set aside, a notice naming that file,
    // the bytes kept unchanged and the original place cleared. A save then succeeds there. Both
    // files are removed, so the next row again sees exactly one set aside.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write(row.bytes);
        const DoubtFile::Loaded loaded = DoubtFile::load(folder.path(), kAccount);
        EXPECT_FALSE(loaded.found);
        EXPECT_TRUE(loaded.contents.requests.empty());
        ASSERT_EQ(aside().size(), 1);
        const QString kept = QDir(folder.path()).filePath(aside().front());
        ASSERT_TRUE(loaded.notice);
        EXPECT_EQ(*loaded.notice,
                  QStringLiteral("The register of requests in doubt of an earlier run could not be read and was set "
                                 "aside as %1. A request it held may still go through: look at the account before "
                                 "sending one again.")
                      .arg(kept));
        QFile copy(kept);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), row.bytes) << "kept as it was";
        EXPECT_FALSE(QFile::exists(path()));
        // nullopt from save is expected when the write went through.
        EXPECT_EQ(DoubtFile::save(folder.path(), kAccount, {{entry(2, DoubtAct::close, "x")}, {}}), std::nullopt);
        EXPECT_EQ(DoubtFile::load(folder.path(), kAccount).contents.requests.size(), 1u) << "the next write";
        QFile::remove(path());
        QFile::remove(kept);
    }
    // With no file at all, load finds nothing and says nothing.
    EXPECT_EQ(DoubtFile::load(folder.path(), kAccount).notice, std::nullopt) << "no file: nothing to say";
}

// A FIFO at the file's place would hold a blocking open until a writer
// comes: the read looks before it opens, sets it aside, and goes on.
TEST_F(DoubtFileOnDisk, AFifoAtTheFilesPlaceIsSetAsideWithoutWaiting)
{
    // The path encoded for the POSIX calls below.
    const QByteArray native = QFile::encodeName(path());
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    // Loading on another thread lets a blocked open fail the test after 10 seconds instead of
    // hanging it.
    std::future<DoubtFile::Loaded> loading =
        std::async(std::launch::async, [this] { return DoubtFile::load(folder.path(), kAccount); });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the read waits on the FIFO";
        // A writer lets the blocked open go.
        const int fd = ::open(native.constData(), O_WRONLY);
        ::close(fd);
    }
    // If load was blocked, the writer opened above released it, so get returns in either case.
    const DoubtFile::Loaded loaded = loading.get();
    EXPECT_TRUE(loaded.notice.has_value());
    EXPECT_EQ(aside().size(), 1);
    struct stat info {};
    // lstat fails only when nothing, not even the FIFO, remains at the path.
    EXPECT_NE(::lstat(native.constData(), &info), 0) << "out of the way of the next write";
}

} // namespace
} // namespace velmo::test
