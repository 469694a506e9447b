// The display can go before any signal comes: a log-out ends the X server or
// the Wayland compositor, and Qt ends the process itself from inside its
// event loop. What the settings hold back is set aside even then, as a
// signal's ending sets it aside, and the exit fails.
#include "app/AbruptEnd.h"
#include "app/EndOfRun.h"
#include "app/QuitSignals.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "support/UserFolders.h"
#include "tools/sim-platform/SimPlatform.h"
#include "TerminalProcess.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// A signed-in window on an X server of its own holds back a change: its
// settings folder stopped taking files while the account loaded, so the
// session the account gave could not be written. The server ends; Qt's X11
// platform then calls exit(1) from inside the event loop, past main's own
// ending and after Qt's statics that the window's dates brought in are gone.
// The copy set aside is named as every other, with its date, and the next
// start tells it.
TEST(AbruptEnd, TheXServerEndingUnderASignedInWindowSetsTheHeldBackChangeAsideDated)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup tests installs it)";
    sim::SimPlatform sim;
    sim.addToken("abrupt-token");
    ASSERT_GT(sim.start(), 0);
    sim.queueRequests("/client/state");
    ConfigHome home;
    ASSERT_TRUE(Defaults(home.settingsFile()).setString("velmo.host", QString::fromStdString(sim.baseUrl())));

    OwnXServer server;
    const QString display = server.display();
    ASSERT_FALSE(display.isEmpty()) << server.said();
    const std::unique_ptr<QProcess> running =
        launch(home, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}, {"VELMO_TOKEN", "abrupt-token"}});
    // The settings are read before the account is asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.queuedRequests("/client/state") > 0; }, kProcessWaitMs))
        << running->readAllStandardError().toStdString();
    const QString working = home.settingsFolder() + ".working";
    ASSERT_TRUE(QDir().rename(home.settingsFolder(), working));
    ASSERT_TRUE(putFileInTheWay(home.settingsFolder()));
    sim.stopQueueing("/client/state");
    // Live: the session was saved (and held back) before the quotes are asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.openStreams(sim::SimPlatform::kQuoteStream) > 0; }, kProcessWaitMs))
        << running->readAllStandardError().toStdString();
    server.end();
    ASSERT_TRUE(finished(*running));
    const QString said = QString::fromUtf8(running->readAllStandardError());
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_NE(running->exitCode(), 0) << "never a quiet exit with the change unwritten";

    const QStringList copies = copiesAside(home.stateFolder() + "/velmo-terminal");
    ASSERT_EQ(copies.size(), 1) << said.toStdString();
    const QString copy = copies.front();
    const QRegularExpression dated(QRegularExpression::anchoredPattern(
        "defaults-" + Defaults::folderTag(home.settingsFolder()) + "\\.json\\.unsaved-[0-9]{8}-[0-9]{6}"));
    EXPECT_TRUE(dated.match(QFileInfo(copy).fileName()).hasMatch()) << copy.toStdString();
    EXPECT_TRUE(said.contains("They were written to " + copy + " instead.")) << said.toStdString();
    const Defaults kept(copy);
    EXPECT_EQ(kept.string("velmo.host"), QString::fromStdString(sim.baseUrl()));
    EXPECT_TRUE(kept.contains(TerminalModel::sessionKey));

    // The folder is back; the next start tells the copy and remembers it told it.
    ASSERT_TRUE(QFile::remove(home.settingsFolder()));
    ASSERT_TRUE(QDir().rename(working, home.settingsFolder()));
    const std::unique_ptr<QProcess> next = launch(home);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Defaults(home.settingsFile()).stringList(Defaults::toldCopiesKey).value_or(QStringList())
                .contains(copy);
        },
        kProcessWaitMs))
        << next->readAllStandardError().toStdString();
    stop(*next);
}

// Qt's Wayland platform says one of these when the compositor is gone and
// then calls _exit(1), which runs no exit handler: its words are the last
// moment to set the change aside. Other words, a store that holds nothing
// back, or a change the run's own ending set aside already leave no new copy.
TEST(AbruptEnd, TheWaylandPlatformsLastWordsSetTheHeldBackChangeAside)
{
    const char* const broke = "The Wayland connection broke. Did the Wayland compositor die?";
    struct Row {
        const char* name;
        const char* words;
        bool heldBack;
        bool runEndedFirst;
        int copies;
    };
    const Row rows[] = {
        {"the compositor is gone", broke, true, false, 1},
        {"a fatal protocol error", "The Wayland connection experienced a fatal error: Protocol error", true, false, 1},
        {"words that end nothing", "Can't create subsurface, not supported by the compositor.", true, false, 0},
        {"nothing held back", broke, false, false, 0},
        {"the run's ending set it aside first", broke, true, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UserFolders folders;
        QTemporaryDir dir;
        if (row.heldBack) {
            ASSERT_TRUE(putFileInTheWay(dir.filePath("velmo-terminal")));
        }
        Defaults defaults(dir.filePath("velmo-terminal/defaults.json"));
        ASSERT_EQ(defaults.setString("velmo.host", "https://a.test"), !row.heldBack);
        {
            terminal::AbruptEnd abruptEnd(defaults);
            if (row.runEndedFirst) {
                terminal::QuitSignals quitSignals;
                ASSERT_EQ(terminal::finishSettings(defaults, quitSignals, false), 1);
            }
            qWarning("%s", row.words);
        }
        // Beside the file when its folder takes one, else in the state folder.
        const QStringList copies =
            copiesAside(dir.filePath("velmo-terminal")) + copiesAside(folders.state() + "/velmo-terminal");
        ASSERT_EQ(copies.size(), row.copies);
        for (const QString& copy : copies)
            EXPECT_EQ(Defaults(copy).string("velmo.host"), QString("https://a.test"));
    }
}

} // namespace
} // namespace velmo::test
