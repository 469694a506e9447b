// One terminal per settings folder, with real processes: a second launch
// hands over to the first and ends, a copy that does not answer keeps the
// folder to itself, and a crashed copy's lock is taken over.
#include "app/InstanceGuard.h"
#include "app/MainWindow.h"
#include "core/Defaults.h"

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

// The real program, offscreen, signed out, on `home`'s settings folder.
std::unique_ptr<QProcess> launch(const ConfigHome& home)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMO_TOKEN_STORE", "memory");
    environment.insert("XDG_CONFIG_HOME", home.dir.path());
    program->setProcessEnvironment(environment);
    program->start(VELMO_TERMINAL_PATH, {});
    return program;
}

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
