// One terminal per settings folder, with real processes: a second launch
// hands over to the first and ends, a copy that does not answer keeps the
// folder to itself, and a crashed copy's lock is taken over.
#include "app/InstanceGuard.h"
#include "app/MainWindow.h"
#include "app/ShellRules.h"
#include "core/Defaults.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace velmo::test {
namespace {

using terminal::InstanceGuard;

constexpr int kProcessWaitMs = 60000;

// A config home of its own, as XDG_CONFIG_HOME gives the terminal.
struct ConfigHome {
    QTemporaryDir dir;
    QString settingsFolder() const { return dir.filePath("velmo-terminal"); }
    QString settingsFile() const { return settingsFolder() + "/defaults.json"; }
};

// The real program, offscreen, signed out, on `home`'s settings folder, with
// `extra` in its environment.
std::unique_ptr<QProcess> launch(const ConfigHome& home, const QList<QPair<QString, QString>>& extra = {})
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMO_TOKEN_STORE", "memory");
    environment.insert("XDG_CONFIG_HOME", home.dir.path());
    for (const auto& [name, value] : extra)
        environment.insert(name, value);
    program->setProcessEnvironment(environment);
    program->start(VELMO_TERMINAL_PATH, {});
    return program;
}

// Ends `program` as a log-out or a shutdown does.
void terminate(QProcess& program) { ::kill(pid_t(program.processId()), SIGTERM); }

// True once a copy listens for later launches on `home`'s folder.
bool listening(const ConfigHome& home)
{
    return QTest::qWaitFor(
        [&] {
            QLocalSocket socket;
            socket.connectToServer(InstanceGuard::serverName(home.settingsFolder()));
            return socket.waitForConnected(100);
        },
        kProcessWaitMs);
}

bool finished(QProcess& program)
{
    return QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, kProcessWaitMs);
}

void stop(QProcess& program)
{
    program.kill();
    program.waitForFinished(kProcessWaitMs);
}

TEST(InstanceGuard, ASecondLaunchHandsOverToTheRunningCopyAndEnds)
{
    ConfigHome home;
    const std::unique_ptr<QProcess> first = launch(home);
    ASSERT_TRUE(listening(home)) << first->readAllStandardError().toStdString();

    const std::unique_ptr<QProcess> second = launch(home);
    ASSERT_TRUE(finished(*second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

TEST(InstanceGuard, TheFirstCopyIsBroughtToTheFront)
{
    ConfigHome home;
    InstanceGuard guard({.settingsFolder = home.settingsFolder()});
    ASSERT_EQ(guard.outcome(), InstanceGuard::Outcome::first);
    Defaults defaults(home.settingsFile());
    terminal::MainWindow window(defaults);
    window.showMinimized();
    QObject::connect(&guard, &InstanceGuard::activationRequested, &window, [&window] { window.bringToFront(); });
    QSignalSpy asked(&guard, &InstanceGuard::activationRequested);

    const std::unique_ptr<QProcess> second = launch(home);
    ASSERT_TRUE(finished(*second));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(InstanceGuard, ACopyThatDoesNotAnswerKeepsTheFolderAndTheLaunchSaysSo)
{
    ConfigHome home;
    ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
    // Locked by a live process (this one) that does not listen.
    QLockFile lock(home.settingsFolder() + "/instance.lock");
    lock.setStaleLockTime(0);
    ASSERT_TRUE(lock.tryLock(0));

    const std::unique_ptr<QProcess> second = launch(home);
    ASSERT_TRUE(finished(*second));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second->readAllStandardError())
                    .contains(InstanceGuard::inUseText(home.settingsFolder())));
    EXPECT_FALSE(QFile::exists(home.settingsFile()));
}

TEST(InstanceGuard, ACrashedCopysLockIsTakenOver)
{
    ConfigHome home;
    const std::unique_ptr<QProcess> crashed = launch(home);
    ASSERT_TRUE(listening(home));
    stop(*crashed);
    ASSERT_TRUE(QFile::exists(home.settingsFolder() + "/instance.lock"));

    const std::unique_ptr<QProcess> next = launch(home);
    ASSERT_TRUE(listening(home)) << next->readAllStandardError().toStdString();
    EXPECT_EQ(next->state(), QProcess::Running);
    // And it answers a later launch, as the first copy does.
    InstanceGuard later({.settingsFolder = home.settingsFolder()});
    EXPECT_EQ(later.outcome(), InstanceGuard::Outcome::handedOver);
    stop(*next);
}

// SIGTERM quits as closing the window does: the window's frame is written,
// the lock and the socket go, and the exit is clean. A change that cannot be
// written even then (the disk filled meanwhile) is never lost in silence:
// the exit fails and says so.
TEST(InstanceGuard, ASignalQuitsAsClosingTheWindowDoes)
{
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "the folder takes the file" : "the disk is full");
        ConfigHome home;
        std::unique_ptr<QProcess> running;
        {
            // The program ignores SIGXFSZ as this test does while it starts, so a
            // full disk fails its writes rather than ending it.
            FileSizeLimit ignoreSignal(RLIM_INFINITY);
            running = launch(home);
        }
        ASSERT_TRUE(listening(home)) << running->readAllStandardError().toStdString();
        if (!writable) {
            const rlimit full{0, RLIM_INFINITY};
            ASSERT_EQ(::prlimit(pid_t(running->processId()), RLIMIT_FSIZE, &full, nullptr), 0);
        }
        terminate(*running);
        ASSERT_TRUE(finished(*running));
        const QString said = QString::fromUtf8(running->readAllStandardError());
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << "not killed by the signal";
        EXPECT_FALSE(QFile::exists(home.settingsFolder() + "/instance.lock"));
        QLocalSocket socket;
        socket.connectToServer(InstanceGuard::serverName(home.settingsFolder()));
        EXPECT_FALSE(socket.waitForConnected(200)) << "the socket went with the copy";
        if (writable) {
            EXPECT_EQ(running->exitCode(), 0) << said.toStdString();
            Defaults written(home.settingsFile());
            EXPECT_TRUE(written.contains(terminal::kFrameAutosaveName)) << "the frame was saved at the signal";
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(home.settingsFile()).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u) << "the login and balance are the user's alone";
        } else {
            EXPECT_EQ(running->exitCode(), 1) << "never a quiet exit with the change lost";
            EXPECT_TRUE(said.contains("Your settings could not be saved")) << said.toStdString();
        }
    }
}

// A lock a power cut left empty belongs to no copy: the launch takes it.
TEST(InstanceGuard, AnEmptyLockIsTakenOverWhenNoCopyAnswers)
{
    ConfigHome home;
    ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
    QFile empty(home.settingsFolder() + "/instance.lock");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    const std::unique_ptr<QProcess> next = launch(home);
    ASSERT_TRUE(listening(home)) << next->readAllStandardError().toStdString();
    EXPECT_EQ(next->state(), QProcess::Running);
    EXPECT_GT(QFileInfo(home.settingsFolder() + "/instance.lock").size(), 0) << "the lock is the new copy's";
    stop(*next);
}

// A folder that takes no lock file (here: no file may grow at all) still has
// one terminal: the second launch finds the first on the socket.
TEST(InstanceGuard, AFolderThatTakesNoLockIsStillGuardedByTheSocket)
{
    ConfigHome home;
    ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
    std::unique_ptr<QProcess> first;
    std::unique_ptr<QProcess> second;
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(full.active());
        first = launch(home);
        ASSERT_TRUE(listening(home)) << first->readAllStandardError().toStdString();
        second = launch(home);
        ASSERT_TRUE(finished(*second));
    }
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
    EXPECT_TRUE(QString::fromUtf8(first->readAllStandardError())
                    .contains(InstanceGuard::unguardedText(home.settingsFolder())));
}

// The socket lies in a folder of the user's own, whatever TMPDIR a launch has.
TEST(InstanceGuard, AnotherTemporaryFolderFindsTheSameCopy)
{
    ConfigHome home;
    QTemporaryDir a;
    QTemporaryDir b;
    const std::unique_ptr<QProcess> first = launch(home, {{"TMPDIR", a.path()}});
    ASSERT_TRUE(listening(home)) << first->readAllStandardError().toStdString();
    const std::unique_ptr<QProcess> second = launch(home, {{"TMPDIR", b.path()}});
    ASSERT_TRUE(finished(*second));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);

    const QString name = InstanceGuard::serverName(home.settingsFolder());
    ASSERT_TRUE(QDir::isAbsolutePath(name));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(name).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "nobody else may enter the socket's folder";
    EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST(InstanceGuard, EachFolderHasItsOwnName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a/velmo-terminal")));
    const QString name = InstanceGuard::serverName(dir.filePath("a/velmo-terminal"));
    struct Row {
        const char* name;
        QString folder;
        bool same;
    };
    const Row rows[] = {
        {"the same folder spelled otherwise", dir.filePath("a/../a/velmo-terminal/"), true},
        {"another folder", dir.filePath("b/velmo-terminal"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(InstanceGuard::serverName(row.folder) == name, row.same);
    }
}

} // namespace
} // namespace velmo::test
