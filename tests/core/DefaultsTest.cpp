#include "core/Defaults.h"

#include "core/Actions.h"
#include "support/AnotherUser.h"
#include "support/FileBytes.h"
#include "support/FifoWatch.h"
#include "support/FileSizeLimit.h"
#include "support/OpenPause.h"
#include "support/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

using velmo::Defaults;
using velmo::test::FileSizeLimit;

namespace {

struct DefaultsFolder {
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/velmo-terminal/defaults.json"; }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A plain file where a folder should be: nothing can be written below it,
// whoever runs the test (a read-only folder would not stop the superuser).
void putFileInTheWay(const QString& path) { writeFile(path, ""); }

} // namespace

TEST(Defaults, EveryTypeSurvivesAReload)
{
    DefaultsFolder folder;
    const QByteArray bytes("\x00\xff\x10 raw", 7);
    {
        Defaults d(folder.path());
        EXPECT_TRUE(d.setBool("velmo.oneClick", true));
        EXPECT_TRUE(d.setInteger("velmo.chartTF", std::numeric_limits<std::int64_t>::min()));
        EXPECT_TRUE(d.setDouble("watchWidth", 2.0));
        EXPECT_TRUE(d.setDouble("panelHeight", 0.1));
        EXPECT_TRUE(d.setDouble("nan", std::nan("")));
        EXPECT_TRUE(d.setDouble("inf", -HUGE_VAL));
        EXPECT_TRUE(d.setString("vesk.chart.state", QString::fromUtf8("{\"é\":\"€\"}")));
        EXPECT_TRUE(d.setStringList("velmo.watchlist", {"EURUSD", "", "XAUUSD"}));
        EXPECT_TRUE(d.setStringList("empty", {}));
        EXPECT_TRUE(d.setData("blob", bytes));
    }
    Defaults d(folder.path());
    EXPECT_EQ(d.boolValue("velmo.oneClick"), true);
    EXPECT_EQ(d.integer("velmo.chartTF"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(d.doubleValue("watchWidth"), 2.0);
    EXPECT_EQ(d.doubleValue("panelHeight"), 0.1);
    EXPECT_TRUE(std::isnan(*d.doubleValue("nan")));
    EXPECT_EQ(d.doubleValue("inf"), -HUGE_VAL);
    EXPECT_EQ(d.string("vesk.chart.state"), QString::fromUtf8("{\"é\":\"€\"}"));
    EXPECT_EQ(d.stringList("velmo.watchlist"), QStringList({"EURUSD", "", "XAUUSD"}));
    EXPECT_EQ(d.stringList("empty"), QStringList());
    EXPECT_EQ(d.data("blob"), bytes);
}

TEST(Defaults, GettersGiveNothingForMissingKeysOrOtherTypes)
{
    DefaultsFolder folder;
    Defaults d(folder.path());
    d.setBool("b", false);
    d.setInteger("i", 7);
    d.setDouble("d", 2.5);
    d.setString("s", "text");
    d.setStringList("l", {"a"});
    d.setData("x", "bytes");

    EXPECT_FALSE(d.boolValue("missing"));
    EXPECT_FALSE(d.boolValue("i"));
    EXPECT_FALSE(d.integer("b"));
    EXPECT_FALSE(d.integer("d"));
    EXPECT_FALSE(d.string("l"));
    EXPECT_FALSE(d.string("x"));
    EXPECT_FALSE(d.stringList("s"));
    EXPECT_FALSE(d.data("s"));
    EXPECT_FALSE(d.doubleValue("s"));
    EXPECT_EQ(d.doubleValue("i"), 7.0); // a whole number still reads as a double
}

TEST(Defaults, RemoveAndOverwriteWithAnotherType)
{
    DefaultsFolder folder;
    {
        Defaults d(folder.path());
        d.setInteger("k", 1);
        d.setDouble("k", 1.0);
        d.setString("gone", "x");
        d.remove("gone");
    }
    Defaults d(folder.path());
    EXPECT_FALSE(d.integer("k"));
    EXPECT_EQ(d.doubleValue("k"), 1.0);
    EXPECT_FALSE(d.contains("gone"));
}

TEST(Defaults, MissingFileGivesAnEmptyStoreAndIsNotCreatedByReading)
{
    DefaultsFolder folder;
    Defaults d(folder.path());
    EXPECT_FALSE(d.contains("velmo.session"));
    EXPECT_FALSE(QFile::exists(folder.path()));
}

TEST(Defaults, UnreadableFileIsMovedAsideAtStartAndSaidOnce)
{
    // A file nested past the reader's depth limit is as unreadable as one that is not JSON.
    const QByteArray nested = "{\"a\":" + QByteArray(300, '[') + QByteArray(300, ']') + "}";
    const QByteArray cases[] = {"{not json", "[1,2,3]", "\"text\"", QByteArray("\xff\xfe", 2), nested};
    for (const QByteArray& garbage : cases) {
        SCOPED_TRACE(garbage.toStdString());
        DefaultsFolder folder;
        writeFile(folder.path(), garbage);

        Defaults d(folder.path());
        EXPECT_FALSE(d.contains("a"));
        EXPECT_FALSE(QFile::exists(folder.path()));
        const QStringList aside = QDir(QFileInfo(folder.path()).absolutePath())
                                      .entryList({"defaults.json.unreadable-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile kept(QFileInfo(folder.path()).absolutePath() + '/' + aside.front());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), garbage);
        EXPECT_EQ(d.takeNotices(), QStringList{"The settings file could not be read and was set aside as " + aside.front()
                                               + ". The terminal started from its defaults."});
        EXPECT_EQ(d.takeNotices(), QStringList());

        EXPECT_TRUE(d.setString("a", "b"));
        EXPECT_EQ(Defaults(folder.path()).string("a"), QString("b"));
        EXPECT_EQ(d.takeNotices(), QStringList());
    }
}

// The disk fills up after the store was read: the file keeps what it had,
// the store keeps the change, says so once and writes it when it can.
TEST(Defaults, AChangeThatCannotBeWrittenIsKeptToldOnceAndWrittenLater)
{
    const QString told = "Settings could not be saved: File too large. Your changes are kept until they can be.";
    const QStringList watchlist{"EURUSD", "XAUUSD"};
    struct Row {
        const char* name;
        std::function<bool(Defaults&)> retry;
    };
    const Row rows[] = {
        {"the next change", [](Defaults& d) { return d.setInteger("velmo.chartTF", 60); }},
        {"the same value set again", [&](Defaults& d) { return d.setStringList("velmo.watchlist", watchlist); }},
        {"a removal of nothing", [](Defaults& d) { return d.remove("missing"); }},
        {"quit", [](Defaults& d) { return d.saveUnsaved(); }},
        // Space comes back and nothing else changes: the store tries again by itself.
        {"the retry timer",
         [](Defaults& d) { return QTest::qWaitFor([&] { return !d.hasUnsavedChanges(); }, 3 * Defaults::kFirstRetryMs); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DefaultsFolder folder;
        Defaults d(folder.path());
        ASSERT_TRUE(d.setString("velmo.host", "https://a.test"));
        const QByteArray before = velmo::test::fileBytes(folder.path());
        {
            FileSizeLimit full(16);
            ASSERT_TRUE(full.active());
            EXPECT_FALSE(d.setStringList("velmo.watchlist", watchlist));
            EXPECT_TRUE(d.hasUnsavedChanges());
            EXPECT_EQ(d.takeNotices(), QStringList{told});
            // Still full: tried again, not told again.
            EXPECT_FALSE(d.setBool("velmo.oneClick", true));
            EXPECT_FALSE(d.saveUnsaved());
            EXPECT_EQ(d.takeNotices(), QStringList());
        }
        EXPECT_EQ(velmo::test::fileBytes(folder.path()), before);
        EXPECT_EQ(d.stringList("velmo.watchlist"), watchlist);

        EXPECT_TRUE(row.retry(d));
        EXPECT_FALSE(d.hasUnsavedChanges());
        Defaults reread(folder.path());
        EXPECT_EQ(reread.string("velmo.host"), QString("https://a.test"));
        EXPECT_EQ(reread.stringList("velmo.watchlist"), watchlist);
        EXPECT_EQ(reread.boolValue("velmo.oneClick"), true);

        // A later failure is news again.
        FileSizeLimit full(16);
        EXPECT_FALSE(d.setString("velmo.host", "https://b.test"));
        EXPECT_EQ(d.takeNotices(), QStringList{told});
    }
}

TEST(Defaults, AFailureNotYetToldIsDroppedOnceASaveSucceeds)
{
    DefaultsFolder folder;
    Defaults d(folder.path());
    QSignalSpy posted(&d, &Defaults::noticePosted);
    {
        FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(d.setString("velmo.host", "https://a.test"));
    }
    EXPECT_EQ(posted.count(), 1);
    EXPECT_TRUE(d.setString("velmo.host", "https://b.test"));
    EXPECT_EQ(d.takeNotices(), QStringList());
    EXPECT_EQ(Defaults(folder.path()).string("velmo.host"), QString("https://b.test"));
}

TEST(Defaults, HandEditedValuesOfTheRightShapeAreRead)
{
    DefaultsFolder folder;
    writeFile(folder.path(), R"({"velmo.host":"https://example.test","n":18446744073709551615,"l":["a",1]})");
    Defaults d(folder.path());
    EXPECT_EQ(d.string("velmo.host"), QString("https://example.test"));
    EXPECT_FALSE(d.integer("n")); // beyond a signed 64-bit integer
    EXPECT_FALSE(d.stringList("l"));
}

TEST(Defaults, StandardStoreLivesInTheConfigFolder)
{
    EXPECT_TRUE(Defaults::standardPath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_TRUE(Defaults::standardPath().endsWith("/velmo-terminal/defaults.json"));
}

TEST(Defaults, IntegerMapsReadBackOnlyWhenEveryValueIsAnInteger)
{
    DefaultsFolder folder;
    {
        Defaults d(folder.path());
        EXPECT_TRUE(d.setIntegerMap("velmo.chart.indicatorColors", {{"sma", 0x2F6FEB}, {"rsi", -1}}));
    }
    Defaults d(folder.path());
    const auto map = d.integerMap("velmo.chart.indicatorColors");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->value("sma"), 0x2F6FEB);
    EXPECT_EQ(map->value("rsi"), -1);

    writeFile(folder.path(), R"({"m":{"a":1,"b":"2"},"f":{"a":1.5},"d":{"$data":"AA=="},"l":[1]})");
    Defaults hand(folder.path());
    EXPECT_FALSE(hand.integerMap("m"));
    EXPECT_FALSE(hand.integerMap("f"));
    EXPECT_FALSE(hand.integerMap("d"));
    EXPECT_FALSE(hand.integerMap("l"));
    EXPECT_FALSE(hand.integerMap("missing"));
}

// The file holds the login and the account: made readable by its owner only;
// one that exists keeps the mode its owner gave it.
TEST(Defaults, TheFileIsTheUsersAlone)
{
    DefaultsFolder folder;
    {
        Defaults d(folder.path());
        ASSERT_TRUE(d.setString("velmo.host", "https://a.test"));
    }
    EXPECT_EQ(QFileInfo(folder.path()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                        QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(folder.path(), shared));
    Defaults d(folder.path());
    ASSERT_TRUE(d.setString("velmo.host", "https://b.test"));
    EXPECT_EQ(QFileInfo(folder.path()).permissions(), shared);
}

// The last resort at quit: the whole document where the user's data lasts,
// the best place that takes it first; never the runtime folder, which goes at
// log-out. Where it went is the answer.
TEST(Defaults, ACopyAsideGoesWhereTheUsersDataLasts)
{
    enum class Place { beside, state, home, nowhere };
    struct Row {
        const char* name;
        Place first; // the first place that takes a file: those before it take none
    };
    const Row rows[] = {
        {"beside the file", Place::beside},
        {"the state folder, when the settings folder takes no file", Place::state},
        {"the home folder, when the state folder takes none either", Place::home},
        {"nowhere, when no place takes a file", Place::nowhere},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        velmo::test::UserFolders folders;
        QTemporaryDir dir;
        const QString settingsFolder = dir.filePath("velmo-terminal");
        if (row.first > Place::beside)
            putFileInTheWay(settingsFolder);
        if (row.first > Place::state)
            putFileInTheWay(folders.state());
        if (row.first > Place::home)
            putFileInTheWay(folders.home());

        Defaults d(settingsFolder + "/defaults.json");
        EXPECT_EQ(d.setString("velmo.host", "https://a.test"), row.first == Place::beside);
        const std::optional<QString> copy = d.saveCopyAside();
        const QString folder = row.first == Place::beside  ? settingsFolder
                             : row.first == Place::state ? folders.state() + "/velmo-terminal"
                                                            : folders.home();
        // In the shared places the name says which settings folder the copy belongs to.
        const QString tag = Defaults::folderTag(settingsFolder);
        const QString name = row.first == Place::beside  ? "defaults.json"
                           : row.first == Place::state ? "defaults-" + tag + ".json"
                                                        : "velmo-terminal-defaults-" + tag + ".json";
        if (row.first == Place::nowhere) {
            EXPECT_EQ(copy, std::nullopt);
            continue;
        }
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->startsWith(QDir(folder).absoluteFilePath(name) + ".unsaved-")) << copy->toStdString();
        Defaults aside(*copy);
        EXPECT_EQ(aside.string("velmo.host"), QString("https://a.test"));
        EXPECT_EQ(QFileInfo(*copy).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Each failed ending sets its own copy aside, however close together: an
// earlier copy, one of this very second included, is never written over.
TEST(Defaults, EveryCopyAsideIsKept)
{
    DefaultsFolder folder;
    Defaults d(folder.path());
    // Copies made a moment ago, in this second and the next one.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    for (const QDateTime& when : {now, now.addSecs(1)}) {
        earlier.append(folder.path() + ".unsaved-" + when.toString("yyyyMMdd-hhmmss"));
        writeFile(earlier.back(), "earlier");
    }
    ASSERT_TRUE(d.setString("velmo.host", "https://a.test"));
    const std::optional<QString> first = d.saveCopyAside();
    ASSERT_TRUE(d.setString("velmo.host", "https://b.test"));
    const std::optional<QString> second = d.saveCopyAside();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(earlier.contains(*first));
    EXPECT_FALSE(earlier.contains(*second));
    for (const QString& copy : earlier)
        EXPECT_EQ(velmo::test::fileBytes(copy), "earlier");
    EXPECT_EQ(Defaults(*first).string("velmo.host"), QString("https://a.test"));
    EXPECT_EQ(Defaults(*second).string("velmo.host"), QString("https://b.test"));
}

// What the next start says of a copy aside: where it is and how to use it.
QString toldText(const QStringList& copies, const QString& settingsFile)
{
    return copies.size() == 1
        ? "A change to your settings from an earlier run could not be saved. It was kept aside in " + copies.front()
            + ". To use it, copy it over " + settingsFile + "; the terminal takes it up at its next start."
        : "Changes to your settings from earlier runs could not be saved. They were kept aside in "
            + copies.join(", ") + ". To use one, copy it over " + settingsFile
            + "; the terminal takes it up at its next start.";
}

// The next start says once which copies an earlier run set aside, wherever
// they are; the copies stay for the trader to use or remove.
TEST(Defaults, ACopyAsideIsToldOnceAtTheNextStart)
{
    velmo::test::UserFolders folders;
    DefaultsFolder folder;
    const QString tag = Defaults::folderTag(QFileInfo(folder.path()).absolutePath());
    const QString beside = folder.path() + ".unsaved-20261214-231502";
    const QString older = folder.path() + ".unsaved"; // as an older terminal named it
    const QString inState = folders.state() + "/velmo-terminal/defaults-" + tag + ".json.unsaved-20261215-080000-2";
    const QByteArray change = R"({"velmo.appearance": "dark"})";
    writeFile(beside, change);
    writeFile(older, change);
    writeFile(inState, change);
    writeFile(folder.path() + ".unsaved-draft", change); // not one of ours
    {
        Defaults d(folder.path());
        d.tellCopiesAside();
        EXPECT_EQ(d.takeNotices(), QStringList{toldText({older, beside, inState}, folder.path())});
    }
    {
        Defaults d(folder.path());
        d.tellCopiesAside();
        EXPECT_EQ(d.takeNotices(), QStringList()) << "told already";
    }
    // A later run sets another copy aside; the trader removed one.
    const QString later = folders.home() + "/velmo-terminal-defaults-" + tag + ".json.unsaved-20261216-120000";
    writeFile(later, change);
    ASSERT_TRUE(QFile::remove(beside));
    Defaults d(folder.path());
    d.tellCopiesAside();
    EXPECT_EQ(d.takeNotices(), QStringList{toldText({later}, folder.path())});
    for (const QString& copy : {older, inState, later})
        EXPECT_TRUE(QFile::exists(copy)) << copy.toStdString();
}

// The state and home folders are shared by every settings folder (a trial
// run on the simulator has one of its own): a copy there is told only to a
// terminal on the folder it came from. Copies an older terminal left there
// name no folder and are left alone.
TEST(Defaults, ACopyAsideIsToldOnlyToItsOwnFolder)
{
    velmo::test::UserFolders folders;
    DefaultsFolder ours;
    DefaultsFolder trial;
    const auto copyFor = [&](const DefaultsFolder& of, const QString& place) {
        const QString tag = Defaults::folderTag(QFileInfo(of.path()).absolutePath());
        const QString copy = place == "state"
            ? folders.state() + "/velmo-terminal/defaults-" + tag + ".json.unsaved-20261215-080000"
            : folders.home() + "/velmo-terminal-defaults-" + tag + ".json.unsaved-20261215-080000";
        writeFile(copy, R"({"velmo.host": "http://127.0.0.1:1"})");
        return copy;
    };
    const QString trialInState = copyFor(trial, "state");
    const QString trialInHome = copyFor(trial, "home");
    const QString oursInState = copyFor(ours, "state");
    writeFile(folders.state() + "/velmo-terminal/defaults.json.unsaved-20261214-231502", "{\"a\": 1}");
    writeFile(folders.home() + "/velmo-terminal-defaults.json.unsaved-20261214-231502", "{\"a\": 1}");

    Defaults mine(ours.path());
    mine.tellCopiesAside();
    EXPECT_EQ(mine.takeNotices(), QStringList{toldText({oursInState}, ours.path())});
    Defaults theirs(trial.path());
    theirs.tellCopiesAside();
    EXPECT_EQ(theirs.takeNotices(), QStringList{toldText({trialInState, trialInHome}, trial.path())});
}

// A copy the trader already put in place is no news at the next start.
TEST(Defaults, ACopyAlreadyInPlaceIsNotTold)
{
    velmo::test::UserFolders folders;
    DefaultsFolder folder;
    const QString copy = folder.path() + ".unsaved-20261214-231502";
    writeFile(copy, R"({"velmo.appearance": "dark"})");
    writeFile(folder.path(), R"({"velmo.appearance": "dark"})");
    Defaults d(folder.path());
    d.tellCopiesAside();
    EXPECT_EQ(d.takeNotices(), QStringList());
}

// The file changed on disk while the terminal ran: a hand edit, another
// program, a copy aside put over it, a removal. The store's next write (a
// change, then the close) keeps what the file holds now and puts on top only
// what the store changed since it last read or wrote it.
TEST(Defaults, TheFileChangedOnDiskKeepsItsChangeUnderTheStoresNextWrite)
{
    using nlohmann::json;
    struct Row {
        const char* name;
        std::function<void(const QString& path)> edit;
        json expected; // after the store sets "velmo.appearance" to "dark"
    };
    const Row rows[] = {
        {"a hand edit, written in place",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(R"({"velmo.host": "https://b.test", "watchWidth": 1, "velmo.appearance": "light"})");
         },
         {{"velmo.host", "https://b.test"}, {"watchWidth", 1}, {"velmo.appearance", "dark"}}},
        {"another program's edit, renamed into place",
         [](const QString& path) {
             writeFile(path + ".new", R"({"velmo.host": "https://c.test", "velmo.symbol": "XAUUSD"})");
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(path + ".new", path));
         },
         {{"velmo.host", "https://c.test"}, {"velmo.symbol", "XAUUSD"}, {"velmo.appearance", "dark"}}},
        {"a copy aside put over it",
         [](const QString& path) {
             writeFile(path + ".unsaved-20261214-231502", R"({"velmo.host": "https://kept.test", "watchWidth": 3})");
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::copy(path + ".unsaved-20261214-231502", path));
         },
         {{"velmo.host", "https://kept.test"}, {"watchWidth", 3}, {"velmo.appearance", "dark"}}},
        // Two terminals on one folder (a lock that could not hold): neither drops the other's change.
        {"another store's change",
         [](const QString& path) { ASSERT_TRUE(Defaults(path).setString("velmo.symbol", "XAUUSD")); },
         {{"velmo.host", "https://a.test"}, {"watchWidth", 1}, {"velmo.symbol", "XAUUSD"}, {"velmo.appearance", "dark"}}},
        {"removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); },
         {{"velmo.appearance", "dark"}}},
        {"left alone", [](const QString&) {},
         {{"velmo.host", "https://a.test"}, {"watchWidth", 1}, {"velmo.appearance", "dark"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DefaultsFolder folder;
        {
            Defaults d(folder.path());
            ASSERT_TRUE(d.setString("velmo.host", "https://a.test"));
            ASSERT_TRUE(d.setInteger("watchWidth", 1));
            row.edit(folder.path());
            ASSERT_TRUE(d.setString("velmo.appearance", "dark"));
            // The close: nothing more to write, nothing written over the edit.
            EXPECT_TRUE(d.saveUnsaved());
            EXPECT_EQ(d.takeNotices(), QStringList());
        }
        const QByteArray bytes = velmo::test::fileBytes(folder.path());
        EXPECT_EQ(json::parse(bytes.toStdString()), row.expected) << bytes.toStdString();
    }
}

// A file that no longer reads as settings (the trader is halfway through an
// edit) is left as it is: the store's settings go to a copy aside, and the
// trader is told where, once. When the file reads again, the store's changes
// go on top of it.
TEST(Defaults, AFileThatNoLongerReadsIsLeftAndTheStoresSettingsGoAside)
{
    velmo::test::UserFolders folders;
    DefaultsFolder folder;
    Defaults d(folder.path());
    ASSERT_TRUE(d.setString("velmo.host", "https://a.test"));
    writeFile(folder.path(), R"({"velmo.host": "https://b.test",)");

    EXPECT_TRUE(d.setString("velmo.appearance", "dark"));
    EXPECT_EQ(velmo::test::fileBytes(folder.path()), R"({"velmo.host": "https://b.test",)");
    const QStringList copies = QDir(QFileInfo(folder.path()).absolutePath()).entryList({"defaults.json.unsaved-*"});
    ASSERT_EQ(copies.size(), 1);
    const QString copy = QFileInfo(folder.path()).absolutePath() + '/' + copies.front();
    EXPECT_EQ(d.takeNotices(),
              QStringList{"The settings file was changed outside the terminal and cannot be read as settings, so it "
                          "was left as it is. The terminal's settings were written to " + copy + " instead."});
    // Still in the way: the same copy follows the store, told once.
    EXPECT_TRUE(d.setInteger("watchWidth", 2));
    EXPECT_EQ(d.takeNotices(), QStringList());
    EXPECT_EQ(Defaults(copy).integer("watchWidth"), 2);
    EXPECT_EQ(Defaults(copy).string("velmo.appearance"), QString("dark"));

    writeFile(folder.path(), R"({"velmo.host": "https://b.test"})");
    EXPECT_TRUE(d.setString("velmo.symbol", "EURUSD"));
    const Defaults reread(folder.path());
    EXPECT_EQ(reread.string("velmo.host"), QString("https://b.test"));
    EXPECT_EQ(reread.string("velmo.appearance"), QString("dark"));
    EXPECT_EQ(reread.integer("watchWidth"), 2);
    EXPECT_EQ(reread.string("velmo.symbol"), QString("EURUSD"));
    Defaults next(folder.path());
    next.tellCopiesAside();
    EXPECT_EQ(next.takeNotices(), QStringList()) << "told when it was made";
}

namespace {

// Something at `path` that is no regular file.
using Thing = std::function<void(const QString& path)>;

void makeFifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }

void makeFolder(const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }

void linkToEndlessDevice(const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); }

void bindSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(std::size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

struct NotAFile {
    const char* name;
    Thing make;
    // The kind of file, as st_mode gives it, that must still be there.
    mode_t kind;
};

const NotAFile kNotAFile[] = {
    {"a FIFO", makeFifo, S_IFIFO},
    {"a socket", bindSocket, S_IFSOCK},
    {"a folder", makeFolder, S_IFDIR},
    {"a link to an endless device", linkToEndlessDevice, S_IFCHR},
};

void expectLeftAlone(const QString& path, mode_t kind)
{
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, kind) << "left as it is";
}

// The one copy aside beside the file, with the store's change in it.
void expectTheSettingsAside(const QString& path, Defaults& d, const QString& key)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList copies = QDir(folder).entryList({"defaults.json.unsaved-*"});
    ASSERT_EQ(copies.size(), 1);
    const QString copy = folder + '/' + copies.front();
    EXPECT_TRUE(Defaults(copy).contains(key));
    EXPECT_TRUE(d.takeNotices().contains(
        "The settings file was changed outside the terminal and cannot be read as settings, so it was left as it "
        "is. The terminal's settings were written to " + copy + " instead."));
}

} // namespace

// Nothing at the settings file's path may hold the terminal: no regular file
// there, at start or put in place while it runs, is left as it is, the
// settings go to a copy aside, and the trader is told.
TEST(Defaults, SomethingThatIsNoRegularFileIsLeftAloneAndNeverWaitedOn)
{
    velmo::test::UserFolders folders;
    for (const NotAFile& row : kNotAFile) {
        SCOPED_TRACE(row.name);
        {
            SCOPED_TRACE("at start");
            DefaultsFolder folder;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(folder.path()).absolutePath()));
            row.make(folder.path());
            const velmo::test::FifoWatch watch(folder.path());
            Defaults d(folder.path());
            EXPECT_EQ(d.takeNotices(), QStringList{"The settings file " + folder.path()
                                                   + " is not a regular file, so the terminal left it as it is and "
                                                     "started from its defaults."});
            EXPECT_TRUE(d.setString("velmo.appearance", "dark"));
            expectTheSettingsAside(folder.path(), d, "velmo.appearance");
            expectLeftAlone(folder.path(), row.kind);
            EXPECT_FALSE(watch.waitedOn());
        }
        {
            SCOPED_TRACE("while the terminal runs");
            DefaultsFolder folder;
            Defaults d(folder.path());
            ASSERT_TRUE(d.setString("velmo.host", "https://a.test"));
            ASSERT_TRUE(QFile::remove(folder.path()));
            row.make(folder.path());
            const velmo::test::FifoWatch watch(folder.path());
            EXPECT_TRUE(d.setString("velmo.appearance", "dark"));
            expectTheSettingsAside(folder.path(), d, "velmo.appearance");
            expectLeftAlone(folder.path(), row.kind);
            EXPECT_FALSE(watch.waitedOn());
        }
    }
}

namespace {

std::int64_t clockNs(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

// The disk is full, the trader picks Dark (held), then frees space and
// writes the appearance, and a key of their own, into the file: the later
// act wins, key by key. Their appearance stands, the store's other held
// change goes on top, and the trader hears which change of theirs gave way.
TEST(Defaults, AKeyTheFileChangedAfterAHeldChangeKeepsTheFilesValue)
{
    using nlohmann::json;
    DefaultsFolder folder;
    writeFile(folder.path(), R"({"velmo.host": "https://a.test"})");
    Defaults d(folder.path());
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(full.active());
        ASSERT_FALSE(d.setString("velmo.appearance", "dark"));
        ASSERT_FALSE(d.setInteger("watchWidth", 3));
        // The edit comes on a later tick of the clock the file's times are taken from.
        const std::int64_t held = clockNs(CLOCK_REALTIME);
        ASSERT_TRUE(QTest::qWaitFor([&] { return clockNs(CLOCK_REALTIME_COARSE) > held; }, 60000));
    }
    (void)d.takeNotices();
    writeFile(folder.path(), R"({"velmo.host": "https://a.test", "velmo.appearance": "light", "traderKey": 1})");

    EXPECT_TRUE(d.saveUnsaved());
    const QByteArray bytes = velmo::test::fileBytes(folder.path());
    EXPECT_EQ(json::parse(bytes.toStdString()),
              (json{{"velmo.host", "https://a.test"}, {"velmo.appearance", "light"}, {"traderKey", 1},
                    {"watchWidth", 3}}))
        << bytes.toStdString();
    EXPECT_EQ(d.string("velmo.appearance"), QString("light"));
    EXPECT_EQ(d.takeNotices(), QStringList{"The settings file was changed after your change to velmo.appearance in "
                                           "the terminal, so the file's value was kept."});
}

// A settings file this run may not read (a root run's, mode 600, met by the
// trader's next run) is not damaged: it is left where it is, the trader is
// told why it was not read, the run starts from the defaults, and its
// changes go to a copy aside.
TEST(Defaults, AFileThisRunMayNotReadIsLeftAsItIsAndSaidSo)
{
    using nlohmann::json;
    velmo::test::UserFolders folders;
    DefaultsFolder folder;
    const QByteArray roots = R"({"velmo.host": "https://a.test"})";
    writeFile(folder.path(), roots);
    const QString settingsFolder = QFileInfo(folder.path()).absolutePath();
    // The superuser's file, the folder the trader's (anyone's, here).
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), ::geteuid() == 0 ? 0600 : 0), 0);
    for (const QString& open : {folder.dir.path(), settingsFolder})
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const std::optional<std::string> said = velmo::test::asNobody([&] {
        Defaults d(folder.path());
        json out{{"atStart", d.takeNotices().join('\n').toStdString()}, {"host", d.contains("velmo.host")}};
        out["saved"] = d.setString("velmo.appearance", "dark");
        out["afterWrite"] = d.takeNotices().join('\n').toStdString();
        return out.dump();
    });
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0600), 0);
    ASSERT_TRUE(said);
    const json out = json::parse(*said);
    EXPECT_EQ(out["atStart"], ("The settings file " + folder.path()
                               + " could not be read: permission denied. The terminal left it as it is and started "
                                 "from its defaults.")
                                  .toStdString());
    EXPECT_EQ(out["host"], false);
    EXPECT_EQ(out["saved"], true);
    EXPECT_EQ(velmo::test::fileBytes(folder.path()), roots) << "left as it is";
    EXPECT_EQ(QDir(settingsFolder).entryList({"defaults.json.unreadable-*"}), QStringList());
    const QStringList copies = QDir(settingsFolder).entryList({"defaults.json.unsaved-*"});
    ASSERT_EQ(copies.size(), 1);
    const QString copy = settingsFolder + '/' + copies.front();
    EXPECT_EQ(Defaults(copy).string("velmo.appearance"), QString("dark"));
    EXPECT_EQ(out["afterWrite"], ("The settings file cannot be read: permission denied, so it was left as it is. The "
                                  "terminal's settings were written to " + copy + " instead.")
                                     .toStdString());
}

// A run as another user (root) that may give the file back keeps the
// trader's ownership (SaveFileTest); one that may not leaves the file as it
// is, keeps the change and says why.
TEST(Defaults, AFileThatCannotStayItsOwnersIsLeftAndTheChangeHeld)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser may make a file of another user's";
    using nlohmann::json;
    DefaultsFolder folder;
    const QByteArray traders = R"({"velmo.host": "https://a.test"})";
    writeFile(folder.path(), traders);
    const QString settingsFolder = QFileInfo(folder.path()).absolutePath();
    ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), 1234, 1234), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0666), 0);
    for (const QString& open : {folder.dir.path(), settingsFolder})
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const std::optional<std::string> said = velmo::test::asNobody([&] {
        Defaults d(folder.path());
        json out{{"host", d.string("velmo.host").value_or(QString()).toStdString()}};
        out["saved"] = d.setString("velmo.appearance", "dark");
        out["held"] = d.hasUnsavedChanges();
        out["notices"] = d.takeNotices().join('\n').toStdString();
        return out.dump();
    });
    ASSERT_TRUE(said);
    const json out = json::parse(*said);
    EXPECT_EQ(out["host"], "https://a.test");
    EXPECT_EQ(out["saved"], false);
    EXPECT_EQ(out["held"], true);
    EXPECT_EQ(out["notices"], "Settings could not be saved: the file belongs to user 1234, and this run cannot write "
                              "it without taking it from them. Your changes are kept until they can be.");
    EXPECT_EQ(velmo::test::fileBytes(folder.path()), traders);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.path()).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
}

// The window shows Dark; the trader writes "light" into the file by hand,
// then picks Dark in the window: the pick is the later act and is written,
// though the store held dark all along. The hand edit's other keys stay.
TEST(Defaults, APickEqualToTheStoresValueIsWrittenOverAnEarlierHandEdit)
{
    using nlohmann::json;
    struct Row {
        const char* name;
        bool heldByAFullDisk;
    };
    const Row rows[] = {{"written", false}, {"held by a full disk", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DefaultsFolder folder;
        writeFile(folder.path(), R"({"velmo.host": "https://a.test"})");
        Defaults d(folder.path());
        velmo::Actions actions(d);
        if (row.heldByAFullDisk) {
            FileSizeLimit full(0);
            ASSERT_TRUE(full.active());
            actions.setAppearance(velmo::Appearance::dark);
            ASSERT_TRUE(d.hasUnsavedChanges());
        } else {
            actions.setAppearance(velmo::Appearance::dark);
            ASSERT_FALSE(d.hasUnsavedChanges());
        }
        // The edit comes on a later tick of the clock the file's times are taken from.
        const std::int64_t picked = clockNs(CLOCK_REALTIME);
        ASSERT_TRUE(QTest::qWaitFor([&] { return clockNs(CLOCK_REALTIME_COARSE) > picked; }, 60000));
        writeFile(folder.path(), R"({"velmo.host": "https://a.test", "velmo.appearance": "light", "traderKey": 1})");
        (void)d.takeNotices();

        actions.setAppearance(velmo::Appearance::dark);
        EXPECT_FALSE(d.hasUnsavedChanges());
        const QByteArray bytes = velmo::test::fileBytes(folder.path());
        EXPECT_EQ(json::parse(bytes.toStdString()),
                  (json{{"velmo.host", "https://a.test"}, {"velmo.appearance", "dark"}, {"traderKey", 1}}))
            << bytes.toStdString();
        EXPECT_EQ(d.takeNotices(), QStringList());
    }
    // The picks gave the application a dark palette.
    QGuiApplication::setPalette(QPalette());
}

// A pick equal to what the store holds, with the file as the store left
// it, writes nothing: the file is the same one.
TEST(Defaults, APickEqualToAnUnchangedFileWritesNothing)
{
    DefaultsFolder folder;
    Defaults d(folder.path());
    ASSERT_TRUE(d.setString("velmo.appearance", "dark"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.path()).constData(), &before), 0);
    ASSERT_TRUE(d.setString("velmo.appearance", "dark"));
    ASSERT_TRUE(d.remove("watchWidth"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.path()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not written again";
}

namespace {

// An editor's save by rename: its file, made outside the settings folder
// (opening nothing in it), put in place of the settings file.
void editorSaves(const QString& settingsFile, const QString& scratch, int n)
{
    const QString made = scratch + "/defaults.json.editor";
    {
        QFile file(made);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QByteArray(R"({"velmo.host": "https://a.test", "traderKey": )") + QByteArray::number(n) + "}");
    }
    ::rename(QFile::encodeName(made).constData(), QFile::encodeName(settingsFile).constData());
}

// The temporary file the store writes its new document to, beside the
// settings file: unnamed until it takes the file's place where the file
// system allows ("#<inode> (deleted)"), else named after the file.
bool isTheStoresNewFile(const QString& opened, const QString& settingsFile)
{
    return opened.startsWith(QFileInfo(settingsFile).absolutePath() + "/#")
        || (opened.startsWith(settingsFile + '.') && !opened.contains(".unsaved"));
}

} // namespace

// An editor saves the file by rename while the store writes its own change:
// the save lands after the store's look at the file and before its rename
// (held there by the test, every time). It is kept and merged as any other
// edit; a file that keeps changing ends the tries, and the change is held.
TEST(Defaults, AHandSaveDuringTheStoresWriteIsKept)
{
    using nlohmann::json;
    struct Row {
        const char* name;
        bool everyTry;
    };
    const Row rows[] = {{"once", false}, {"at every try", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DefaultsFolder folder;
        const QString scratch = folder.dir.filePath("editor");
        ASSERT_TRUE(QDir().mkpath(scratch));
        Defaults d(folder.path());
        ASSERT_TRUE(d.setString("velmo.host", "https://a.test"));
        std::atomic<int> saves = 0;
        bool saved = false;
        {
            velmo::test::OpenPause pause(QFileInfo(folder.path()).absolutePath(), [&](const QString& opened) {
                if (isTheStoresNewFile(opened, folder.path()) && (row.everyTry || saves == 0))
                    editorSaves(folder.path(), scratch, ++saves);
            });
            if (!pause.active())
                GTEST_SKIP() << "fanotify permission events are not open to this process";
            saved = d.setString("velmo.appearance", "dark");
        }
        const QByteArray bytes = velmo::test::fileBytes(folder.path());
        if (!row.everyTry) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(saves, 1);
            EXPECT_EQ(json::parse(bytes.toStdString()),
                      (json{{"velmo.host", "https://a.test"}, {"traderKey", 1}, {"velmo.appearance", "dark"}}))
                << bytes.toStdString();
            EXPECT_EQ(d.takeNotices(), QStringList());
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(json::parse(bytes.toStdString()), (json{{"velmo.host", "https://a.test"}, {"traderKey", int(saves)}}))
            << "the editor's last save stands: " << bytes.toStdString();
        EXPECT_EQ(d.takeNotices(), QStringList{"Settings could not be saved: the settings file kept changing while the "
                                               "terminal wrote it. Your changes are kept until they can be."});
        EXPECT_TRUE(d.saveUnsaved());
        EXPECT_EQ(json::parse(velmo::test::fileBytes(folder.path()).toStdString()),
                  (json{{"velmo.host", "https://a.test"}, {"traderKey", int(saves)}, {"velmo.appearance", "dark"}}));
    }
}
