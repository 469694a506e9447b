// One terminal per settings folder, with real processes: a second launch
// hands over to the first and ends, a copy that does not answer keeps the
// folder to itself, a crashed copy's lock is taken over, and of two launches
// taking over a stale lock at once one runs.
#include "app/EndOfRun.h"
#include "app/InstanceGuard.h"
#include "app/MainWindow.h"
#include "app/QuitSignals.h"
#include "app/ShellRules.h"
#include "core/Defaults.h"
#include "support/FileSizeLimit.h"
#include "TerminalProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {
namespace {

using terminal::InstanceGuard;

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
    // And it answers a later launch, as the first copy does: given the time a copy still
    // starting under the sanitizers on a loaded machine may take to answer.
    InstanceGuard later({.settingsFolder = home.settingsFolder(), .answerWait = std::chrono::seconds(30)});
    EXPECT_EQ(later.outcome(), InstanceGuard::Outcome::handedOver);
    stop(*next);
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

// Whether no launch holds the settings folder itself (it is let go just after listening).
bool folderFree(const QString& settingsFolder)
{
    const int fd = ::open(QFile::encodeName(settingsFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Two launches at one moment on a lock a power cut left empty. This test is
// the first, held between the steps of taking it over: it holds the folder
// (as every launch does while it looks at or changes the lock), has removed
// the empty lock and made its own file, not yet locked or written, as Qt's
// lock file is made. The second launch must wait for it rather than judge
// the new, still empty file a stale one and remove it: then both would run.
TEST(InstanceGuard, OfTwoLaunchesTakingOverAStaleLockOneRunsAndTheOtherHandsOver)
{
    ConfigHome home;
    ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
    const QString lockPath = home.settingsFolder() + "/instance.lock";
    const QByteArray nativeLock = QFile::encodeName(lockPath);
    {
        QFile empty(lockPath);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    const int folder = ::open(QFile::encodeName(home.settingsFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    ASSERT_TRUE(QFile::remove(lockPath));
    const int made = ::open(nativeLock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);

    // No bound of its own decides here: only this test lets go of the folder.
    const std::unique_ptr<QProcess> second = launch(home, {{"VELMO_ANSWER_WAIT_MS", "600000"}});
    QString said;
    ASSERT_TRUE(says(*second, "waiting for another launch on the settings folder", said)) << said.toStdString();
    struct stat ours {}, there {};
    ASSERT_EQ(::fstat(made, &ours), 0);
    const bool stillOurs = ::stat(nativeLock.constData(), &there) == 0 && there.st_ino == ours.st_ino;
    EXPECT_TRUE(stillOurs) << "the second launch removed the lock the first was making";
    EXPECT_EQ(second->state(), QProcess::Running);
    if (!stillOurs) {
        stop(*second);
        ::close(made);
        ::close(folder);
        return;
    }

    // The first launch finishes its step and lets go of the folder. Which
    // of the two then holds the lock is theirs to settle; one runs and the
    // other hands over to it.
    ::close(made);
    ASSERT_TRUE(QFile::remove(lockPath));
    ::close(folder);
    InstanceGuard first({.settingsFolder = home.settingsFolder()});
    if (first.outcome() == InstanceGuard::Outcome::first) {
        ASSERT_TRUE(finished(*second));
        EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    } else {
        EXPECT_EQ(first.outcome(), InstanceGuard::Outcome::handedOver);
        EXPECT_EQ(second->state(), QProcess::Running);
        stop(*second);
    }
}

// Two launches a moment apart on a folder that takes no lock file, as a
// log-in's autostart and session restore do on a full disk. The limit on
// file size is what makes the lock file fail here, for any user: a
// read-only folder would not stop the superuser the tests may run as, and
// the folder's own lock (flock) needs no file. Each launch holds the folder
// from its first question until it listens, so the later one finds the
// earlier one rather than both waiting for a copy that is not listening yet
// and then taking the socket from each other. One runs; the other hands
// over to it, or, should it not answer in time, says the folder is in use.
TEST(InstanceGuard, TwoLaunchesAMomentApartOnAFolderThatTakesNoLockFileEndWithOneRunning)
{
    for (const int gapMs : {10, 200}) {
        SCOPED_TRACE(gapMs);
        ConfigHome home;
        ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
        std::unique_ptr<QProcess> launches[2];
        {
            FileSizeLimit full(0);
            ASSERT_TRUE(full.active());
            launches[0] = launch(home);
            QTest::qWait(gapMs);
            launches[1] = launch(home);
        }
        const QString unguarded = InstanceGuard::unguardedText(home.settingsFolder());
        QString said[2];
        // Until one of them ends, or both run (each says it could lock nothing).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int i = 0; i < 2; ++i)
                    said[i] += QString::fromUtf8(launches[i]->readAllStandardError());
                return launches[0]->state() == QProcess::NotRunning || launches[1]->state() == QProcess::NotRunning
                    || (said[0].contains(unguarded) && said[1].contains(unguarded));
            },
            kProcessWaitMs));
        const int running =
            int(launches[0]->state() == QProcess::Running) + int(launches[1]->state() == QProcess::Running);
        EXPECT_EQ(running, 1) << said[0].toStdString() << said[1].toStdString();
        // The one running still answers: its socket was not taken from it.
        InstanceGuard later({.settingsFolder = home.settingsFolder(), .answerWait = std::chrono::seconds(30)});
        EXPECT_EQ(later.outcome(), InstanceGuard::Outcome::handedOver);
        for (const std::unique_ptr<QProcess>& program : launches)
            stop(*program);
    }
}

// The copy on a folder that takes no lock file listens but does not answer
// in time (a machine under load; here it is stopped). A later launch must
// not take its socket and run beside it: the folder is in use.
TEST(InstanceGuard, ACopyThatListensButDoesNotAnswerKeepsAFolderThatTakesNoLockFile)
{
    ConfigHome home;
    ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
    std::unique_ptr<QProcess> first;
    std::unique_ptr<QProcess> second;
    QString said;
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(full.active());
        first = launch(home);
        ASSERT_TRUE(listening(home)) << first->readAllStandardError().toStdString();
        // Stopped once it has let go of the folder: a copy stopped while it
        // holds it would keep every later launch waiting, not this case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return folderFree(home.settingsFolder()); }, kProcessWaitMs));
        sendSignal(*first, SIGSTOP);
        second = launch(home);
        // It ends, or it runs beside the stopped copy and says it could lock nothing.
        (void)says(*second, InstanceGuard::unguardedText(home.settingsFolder()), said);
    }
    EXPECT_EQ(second->state(), QProcess::NotRunning) << said.toStdString();
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(said.contains(InstanceGuard::inUseText(home.settingsFolder()))) << said.toStdString();
    stop(*second);

    sendSignal(*first, SIGCONT);
    InstanceGuard later({.settingsFolder = home.settingsFolder(), .answerWait = std::chrono::seconds(30)});
    EXPECT_EQ(later.outcome(), InstanceGuard::Outcome::handedOver) << "the stopped copy's socket is still its own";
    stop(*first);
}

// A folder that can be locked neither way (here it cannot even be opened: a
// file is in its place): a second copy would not be noticed, so with someone
// to ask the launch asks before it starts, and starts only when told to.
TEST(InstanceGuard, AFolderThatTakesNoLockOfAnyKindAsksBeforeStarting)
{
    ConfigHome home;
    ASSERT_TRUE(putFileInTheWay(home.settingsFolder()));
    InstanceGuard guard({.settingsFolder = home.settingsFolder()});
    ASSERT_EQ(guard.outcome(), InstanceGuard::Outcome::first);
    EXPECT_FALSE(guard.guarded());
    for (const char* answer : {"Start Anyway", "Quit"}) {
        SCOPED_TRACE(answer);
        QString asked;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked = box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
        });
        poll.start();
        terminal::QuitSignals quitSignals;
        EXPECT_EQ(terminal::startUnguarded(home.settingsFolder(), quitSignals, true),
                  answer == QString("Start Anyway"));
        EXPECT_EQ(asked, InstanceGuard::unguardedQuestion(home.settingsFolder()));
    }
}

// A folder that takes no lock file (here: no file may grow at all) still has
// one terminal: the second launch finds the first on the socket, and the
// first, which held the folder itself while it started, runs guarded. Every
// launch finds it, whatever its environment: another runtime folder (sudo,
// another session), none at all (cron), another TMPDIR.
TEST(InstanceGuard, AFolderThatTakesNoLockIsStillGuardedByTheSocketWhateverTheEnvironment)
{
    QTemporaryDir runtimeA;
    QTemporaryDir runtimeB;
    struct Row {
        const char* name;
        QList<QPair<QString, QString>> first;
        QList<QPair<QString, QString>> second;
    };
    const Row rows[] = {
        {"the same environment", {}, {}},
        {"another runtime folder", {{"XDG_RUNTIME_DIR", runtimeA.path()}}, {{"XDG_RUNTIME_DIR", runtimeB.path()}}},
        {"no runtime folder", {{"XDG_RUNTIME_DIR", runtimeA.path()}}, {{"XDG_RUNTIME_DIR", ""}}},
        {"another temporary folder", {{"TMPDIR", runtimeA.path()}}, {{"TMPDIR", runtimeB.path()}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConfigHome home;
        ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
        std::unique_ptr<QProcess> first;
        std::unique_ptr<QProcess> second;
        {
            FileSizeLimit full(0);
            ASSERT_TRUE(full.active());
            first = launch(home, row.first);
            ASSERT_TRUE(listening(home)) << first->readAllStandardError().toStdString();
            second = launch(home, row.second);
            ASSERT_TRUE(finished(*second));
        }
        EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
        EXPECT_EQ(first->state(), QProcess::Running);
        stop(*first);
        EXPECT_FALSE(QString::fromUtf8(first->readAllStandardError())
                         .contains(InstanceGuard::unguardedText(home.settingsFolder())));
    }
}

// A launch stopped while it holds the folder (here: this test holding it)
// keeps a later launch waiting no longer than the bound: it then says the
// folder is in use. A quit signal ends the wait before that.
TEST(InstanceGuard, AHeldFolderIsInUseAfterTheBoundAndASignalEndsTheWait)
{
    struct Row {
        const char* name;
        int signal; // 0: none, the bound ends the wait
        const char* waitMs;
    };
    const Row rows[] = {
        {"the bound", 0, "3000"},
        {"SIGTERM", SIGTERM, "600000"},
        {"SIGINT", SIGINT, "600000"},
        {"SIGHUP", SIGHUP, "600000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConfigHome home;
        ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
        const int folder =
            ::open(QFile::encodeName(home.settingsFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        ASSERT_EQ(::flock(folder, LOCK_EX), 0);
        const std::unique_ptr<QProcess> waiting = launch(home, {{"VELMO_ANSWER_WAIT_MS", row.waitMs}});
        QString said;
        ASSERT_TRUE(says(*waiting, "waiting for another launch on the settings folder", said)) << said.toStdString();
        if (row.signal != 0)
            sendSignal(*waiting, row.signal);
        const bool ended = finished(*waiting);
        said += QString::fromUtf8(waiting->readAllStandardError());
        ::close(folder);
        if (!ended)
            stop(*waiting);
        ASSERT_TRUE(ended) << said.toStdString();
        EXPECT_EQ(waiting->exitStatus(), QProcess::NormalExit);
        if (row.signal == 0) {
            EXPECT_EQ(waiting->exitCode(), 1);
            EXPECT_TRUE(said.contains(InstanceGuard::inUseText(home.settingsFolder()))) << said.toStdString();
        } else {
            EXPECT_EQ(waiting->exitCode(), 0) << said.toStdString();
            EXPECT_FALSE(said.contains(InstanceGuard::inUseText(home.settingsFolder()))) << said.toStdString();
        }
        EXPECT_FALSE(QFile::exists(home.settingsFile())) << "the settings were not touched";
    }
}

// The copy on the folder is quitting (its window closed, it may be asking
// about settings it could not save) when a launch comes. The launch is not
// handed a window about to go: it waits, and starts once the copy has ended;
// if the copy does not end within the bound, it says why it does not start.
TEST(InstanceGuard, ALaunchWhileTheCopyQuitsStartsOnceItHasEnded)
{
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "the copy ends" : "the copy stays");
        ConfigHome home;
        auto quitting = std::make_unique<InstanceGuard>(InstanceGuard::Options{.settingsFolder = home.settingsFolder()});
        ASSERT_EQ(quitting->outcome(), InstanceGuard::Outcome::first);
        quitting->setEnding();
        QSignalSpy raised(quitting.get(), &InstanceGuard::activationRequested);

        const std::unique_ptr<QProcess> next =
            launch(home, {{"VELMO_ENDING_WAIT_MS", ends ? "600000" : "500"}});
        QString said;
        ASSERT_TRUE(says(*next, "is quitting; this launch starts once it has ended", said)) << said.toStdString();
        if (ends) {
            quitting.reset();
            ASSERT_TRUE(listening(home)) << said.toStdString() << next->readAllStandardError().toStdString();
            EXPECT_EQ(next->state(), QProcess::Running);
            stop(*next);
        } else {
            ASSERT_TRUE(says(*next, InstanceGuard::endingText(home.settingsFolder()), said)) << said.toStdString();
            ASSERT_TRUE(finished(*next));
            EXPECT_EQ(next->exitCode(), 1);
            EXPECT_EQ(raised.count(), 0) << "no window raised by a copy about to go";
        }
    }
}

// A FIFO where the lock file goes, or where the lock's own lock goes while
// a crashed copy's lock is taken over: opened to read an owner, it would
// hold the launch for good, deaf to a quit signal. The launch leaves it as
// it is, starts guarded by the folder's hold and socket alone (a later
// launch still hands over), and ends at a signal.
TEST(InstanceGuard, AFifoAtTheLockHoldsNoLaunch)
{
    struct Row {
        const char* name;
        const char* fifo;
        bool crashedCopy;
    };
    const Row rows[] = {
        {"at the lock", "instance.lock", false},
        {"beside a crashed copy's lock", "instance.lock.rmlock", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConfigHome home;
        ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
        if (row.crashedCopy) {
            const std::unique_ptr<QProcess> crashed = launch(home);
            ASSERT_TRUE(listening(home));
            stop(*crashed);
        }
        const QByteArray fifo = QFile::encodeName(home.settingsFolder() + '/' + row.fifo);
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

        const std::unique_ptr<QProcess> running = launch(home);
        QString said;
        const bool started = says(*running, "is not a regular file; it is left as it is", said) && listening(home);
        EXPECT_TRUE(started) << said.toStdString();
        if (!started) {
            stop(*running);
            continue;
        }
        const std::unique_ptr<QProcess> later = launch(home);
        ASSERT_TRUE(finished(*later));
        EXPECT_EQ(later->exitCode(), 0) << "handed over: " << later->readAllStandardError().toStdString();

        sendSignal(*running, SIGTERM);
        const bool ended = finished(*running);
        if (!ended)
            stop(*running);
        EXPECT_TRUE(ended) << "the quit was held";
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
        struct stat info {};
        ASSERT_EQ(::stat(fifo.constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it is";
    }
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
