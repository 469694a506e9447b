// A log-out, a shutdown, `kill`, Ctrl+C or Ctrl+\ ends the terminal in every state it
// can be in: starting (waiting on a locked secret store), running, asking
// about settings it could not save, saying that its folder is in use. A
// change the settings cannot take is set aside where the user's data lasts,
// and the exit fails.
#include "app/EndOfRun.h"
#include "app/QuitSignals.h"
#include "app/ShellRules.h"
#include "core/Defaults.h"
#include "support/FileSizeLimit.h"
#include "support/UserFolders.h"
#include "TerminalProcess.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {
namespace {

using terminal::QuitSignals;

struct Signal {
    int number;
    const char* name;
};
constexpr Signal kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}};

// A signal's end is an orderly one: the program was not killed by it, and
// its lock and socket are gone.
void expectAnOrderlyEnd(QProcess& program, const ConfigHome& home)
{
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "not killed by the signal";
    EXPECT_FALSE(QFile::exists(home.settingsFolder() + "/instance.lock"));
    EXPECT_FALSE(listensNow(home)) << "the socket went with the copy";
}

// The window is up; the disk is as the row says. The window's frame, saved
// at the signal, is the change to keep.
TEST(QuitSignals, ASignalAfterStartUpQuitsAsClosingTheWindowDoes)
{
    enum class Disk { writable, settingsFolderBlocked, full };
    struct Row {
        Signal signal;
        Disk disk;
    };
    const Row rows[] = {
        {kSignals[0], Disk::writable},
        {kSignals[1], Disk::settingsFolderBlocked},
        {kSignals[2], Disk::full},
        {kSignals[3], Disk::settingsFolderBlocked},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.signal.name);
        ConfigHome home;
        // The folder takes no file: the terminal runs unguarded and holds
        // back its settings from the first change.
        if (row.disk == Disk::settingsFolderBlocked) {
            ASSERT_TRUE(putFileInTheWay(home.settingsFolder()));
        }
        std::unique_ptr<QProcess> running;
        {
            // The program ignores SIGXFSZ as this test does while it starts, so a
            // full disk fails its writes rather than ending it.
            FileSizeLimit ignoreSignal(RLIM_INFINITY);
            running = launch(home);
        }
        ASSERT_TRUE(listening(home)) << running->readAllStandardError().toStdString();
        if (row.disk == Disk::full) {
            const rlimit full{0, RLIM_INFINITY};
            ASSERT_EQ(::prlimit(pid_t(running->processId()), RLIMIT_FSIZE, &full, nullptr), 0);
        }
        sendSignal(*running, row.signal.number);
        ASSERT_TRUE(finished(*running));
        const QString said = QString::fromUtf8(running->readAllStandardError());
        expectAnOrderlyEnd(*running, home);
        switch (row.disk) {
        case Disk::writable: {
            EXPECT_EQ(running->exitCode(), 0) << said.toStdString();
            Defaults written(home.settingsFile());
            EXPECT_TRUE(written.contains(terminal::kFrameAutosaveName)) << "the frame was saved at the signal";
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(home.settingsFile()).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u) << "the login and balance are the user's alone";
            break;
        }
        case Disk::settingsFolderBlocked: {
            EXPECT_EQ(running->exitCode(), 1) << "never a quiet exit with the change unwritten";
            const QStringList copies = copiesAside(home.stateFolder() + "/velmo-terminal");
            ASSERT_EQ(copies.size(), 1) << said.toStdString();
            EXPECT_TRUE(Defaults(copies.front()).contains(terminal::kFrameAutosaveName));
            EXPECT_TRUE(said.contains("They were written to " + copies.front())) << said.toStdString();
            break;
        }
        case Disk::full:
            EXPECT_EQ(running->exitCode(), 1) << "never a quiet exit with the change lost";
            EXPECT_TRUE(said.contains("Your settings could not be saved")) << said.toStdString();
            break;
        }
    }
}

// The first show reads the remembered sign-in, and a locked keyring keeps
// that read waiting for as long as nobody unlocks it. A signal then ends the
// start, and the change held back is set aside.
TEST(QuitSignals, ASignalWhileTheSecretStoreIsLockedEndsTheStart)
{
    for (const Signal& signal : kSignals) {
        SCOPED_TRACE(signal.name);
        ConfigHome home;
        ASSERT_TRUE(putFileInTheWay(home.settingsFolder()));
        const std::unique_ptr<QProcess> starting = launch(home, {{"VELMO_TOKEN_STORE", "locked"}});
        QString said;
        ASSERT_TRUE(says(*starting, "waiting for the secret store to be unlocked", said)) << said.toStdString();
        sendSignal(*starting, signal.number);
        ASSERT_TRUE(finished(*starting)) << said.toStdString();
        said += QString::fromUtf8(starting->readAllStandardError());
        expectAnOrderlyEnd(*starting, home);
        EXPECT_EQ(starting->exitCode(), 1) << said.toStdString();
        const QStringList copies = copiesAside(home.stateFolder() + "/velmo-terminal");
        ASSERT_EQ(copies.size(), 1) << said.toStdString();
        EXPECT_TRUE(Defaults(copies.front()).contains(terminal::kFrameAutosaveName)) << "the window closed as it ended";
        EXPECT_TRUE(said.contains("They were written to " + copies.front())) << said.toStdString();
    }
}

// A FIFO where the settings file should be (a program "watching" it) holds
// neither the start nor the quit: the terminal starts from its defaults,
// says so (in the window and in the log), and at the signal writes its
// settings to a copy aside, leaving the FIFO as it is.
TEST(QuitSignals, AFifoAtTheSettingsFileHoldsNeitherTheStartNorTheQuit)
{
    ConfigHome home;
    ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
    const QByteArray fifo = QFile::encodeName(home.settingsFile());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const std::unique_ptr<QProcess> running = launch(home);
    QString said;
    ASSERT_TRUE(says(*running, "is not a regular file, so the terminal left it as it is", said)) << said.toStdString();
    ASSERT_TRUE(listening(home)) << said.toStdString();
    sendSignal(*running, SIGTERM);
    const bool ended = finished(*running);
    if (!ended)
        stop(*running);
    ASSERT_TRUE(ended) << "the quit was held";
    said += QString::fromUtf8(running->readAllStandardError());
    expectAnOrderlyEnd(*running, home);
    EXPECT_EQ(running->exitCode(), 0) << said.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(fifo.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it is";
    const QStringList copies = copiesAside(home.settingsFolder());
    ASSERT_EQ(copies.size(), 1) << said.toStdString();
    EXPECT_TRUE(Defaults(copies.front()).contains(terminal::kFrameAutosaveName));
    EXPECT_TRUE(said.contains("The terminal's settings were written to " + copies.front())) << said.toStdString();
}

// Sends `signal` to this process once a box asks. A later box is counted and
// dismissed; a box still asking at the deadline is dismissed too, so a
// signal that is ignored fails the test rather than hanging it.
class SignalWhenAsked {
public:
    explicit SignalWhenAsked(int signal)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this, signal] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            if (!m_asked) {
                m_asked = box;
                ++m_boxes;
                m_deadline = QDeadlineTimer(kProcessWaitMs);
                ::kill(::getpid(), signal);
            } else if (box != m_asked) {
                ++m_boxes;
                dismiss(box);
            } else if (m_deadline.hasExpired()) {
                m_ignored = true;
                dismiss(box);
            }
        });
        m_poll.start();
    }

    int boxes() const { return m_boxes; }
    bool ignored() const { return m_ignored; }

private:
    static void dismiss(QWidget* box)
    {
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->reject();
    }

    QTimer m_poll;
    QPointer<QWidget> m_asked;
    QDeadlineTimer m_deadline;
    int m_boxes = 0;
    bool m_ignored = false;
};

// A signal ends every event loop, which Qt keeps in mind until the
// application's own loop runs: it runs once, so what follows waits as before.
void settle()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(); });
    QCoreApplication::exec();
}

// The window was closed on a full disk: "Your settings could not be saved"
// asks Try Again or Quit Anyway, and the log-out's signal comes. The
// settings go where they last, the exit fails, and nothing more is asked.
TEST(QuitSignals, ASignalWhileTheSettingsQuestionAsksSetsTheChangeAside)
{
    for (const Signal& signal : kSignals) {
        SCOPED_TRACE(signal.name);
        UserFolders folders;
        QTemporaryDir dir;
        ASSERT_TRUE(putFileInTheWay(dir.filePath("full")));
        Defaults defaults(dir.filePath("full/defaults.json"));
        ASSERT_FALSE(defaults.setString("velmo.host", "https://a.test"));
        {
            QuitSignals quitSignals;
            SignalWhenAsked asker(signal.number);
            EXPECT_EQ(terminal::finishSettings(defaults, quitSignals, true), 1);
            EXPECT_TRUE(quitSignals.received());
            EXPECT_FALSE(asker.ignored()) << "the question stayed up";
            EXPECT_EQ(asker.boxes(), 1) << "no box after the signal";
        }
        settle();
        const QStringList copies = copiesAside(folders.state() + "/velmo-terminal");
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(Defaults(copies.front()).string("velmo.host"), QString("https://a.test"));
    }
}

// A launch found the folder held by a copy that did not answer, and says so
// in a box; a signal ends it.
TEST(QuitSignals, ASignalWhileTheFolderInUseBoxShowsEndsIt)
{
    for (const Signal& signal : kSignals) {
        SCOPED_TRACE(signal.name);
        ConfigHome home;
        {
            QuitSignals quitSignals;
            SignalWhenAsked asker(signal.number);
            terminal::sayFolderInUse(home.settingsFolder(), quitSignals, true);
            EXPECT_TRUE(quitSignals.received());
            EXPECT_FALSE(asker.ignored()) << "the box stayed up";
            EXPECT_EQ(asker.boxes(), 1);
        }
        settle();
    }
}

} // namespace
} // namespace velmo::test
