#pragma once
// The real program, started by a test: offscreen unless the test names a
// display, signed out, on a config home of the test's own, its output read
// as it comes; and the folders it writes to.
#include "app/InstanceGuard.h"
#include "support/AnotherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace velmo::test {

inline constexpr int kProcessWaitMs = 60000;

// A config home of its own, as XDG_CONFIG_HOME gives the terminal, and a
// state folder (XDG_STATE_HOME) for what it sets aside.
struct ConfigHome {
    QTemporaryDir dir;
    QString settingsFolder() const { return dir.filePath("velmo-terminal"); }
    QString settingsFile() const { return settingsFolder() + "/defaults.json"; }
    QString stateFolder() const { return dir.filePath("state"); }
};

// A plain file where a folder should be: nothing can be written below it,
// whoever runs the test (a read-only folder would not stop the superuser).
[[nodiscard]] inline bool putFileInTheWay(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The copies of the settings set aside in `folder`: "defaults.json.unsaved-..."
// beside the file, "defaults-<folder's tag>.json.unsaved-..." in the state folder.
inline QStringList copiesAside(const QString& folder)
{
    QStringList copies;
    for (const QString& copy : QDir(folder).entryList({"defaults*.json.unsaved*"}, QDir::Files))
        copies.append(QDir(folder).absoluteFilePath(copy));
    return copies;
}

// The real program, offscreen, signed out, on `home`'s settings folder, with
// `extra` in its environment; with `asNobody` it runs as the user nobody
// (which the superuser running the tests may become), so that the files
// of another user (root's) are closed to it.
inline std::unique_ptr<QProcess> launch(const ConfigHome& home, const QList<QPair<QString, QString>>& extra = {},
                                        bool asNobody = false)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMO_TOKEN_STORE", "memory");
    environment.insert("XDG_CONFIG_HOME", home.dir.path());
    environment.insert("XDG_STATE_HOME", home.stateFolder());
    for (const auto& [name, value] : extra)
        environment.insert(name, value);
    program->setProcessEnvironment(environment);
    if (asNobody) {
        program->setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(126);
        });
    }
    program->start(VELMO_TERMINAL_PATH, {});
    return program;
}

// Whether a copy listens for later launches on `home`'s folder now.
inline bool listensNow(const ConfigHome& home)
{
    QLocalSocket socket;
    terminal::InstanceGuard::useAbstractName(socket);
    socket.connectToServer(terminal::InstanceGuard::serverName(home.settingsFolder()));
    return socket.waitForConnected(100);
}

// True once a copy listens for later launches on `home`'s folder.
inline bool listening(const ConfigHome& home)
{
    return QTest::qWaitFor([&] { return listensNow(home); }, kProcessWaitMs);
}

inline bool finished(QProcess& program)
{
    return QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, kProcessWaitMs);
}

// Collects what `program` writes to stderr until `text` shows (true), or it
// ends or the deadline passes (false); `said` keeps all of it.
inline bool says(QProcess& program, const QString& text, QString& said)
{
    // Ended or not, what it said is read once more below.
    (void)QTest::qWaitFor(
        [&] {
            said += QString::fromUtf8(program.readAllStandardError());
            return said.contains(text) || program.state() == QProcess::NotRunning;
        },
        kProcessWaitMs);
    said += QString::fromUtf8(program.readAllStandardError());
    return said.contains(text);
}

// An X server of the test's own, on a display number the server picks, so
// parallel runs never share one. It ends with the object at the latest.
class OwnXServer {
public:
    OwnXServer()
    {
        m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    }
    ~OwnXServer()
    {
        if (m_server.state() != QProcess::NotRunning)
            end();
    }

    // ":<number>" once the server takes connections; empty when it ended first.
    QString display()
    {
        QByteArray number;
        (void)QTest::qWaitFor(
            [&] {
                number += m_server.readAllStandardOutput();
                return number.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            kProcessWaitMs);
        return number.contains('\n') ? ':' + QString::fromLatin1(number.trimmed()) : QString();
    }

    std::string said() { return m_server.readAllStandardError().toStdString(); }

    void end()
    {
        m_server.terminate();
        m_server.waitForFinished(kProcessWaitMs);
    }

private:
    QProcess m_server;
};

// Only to a program still running: pid 0 would signal the test's own group.
inline void sendSignal(QProcess& program, int signal)
{
    if (const qint64 pid = program.processId(); pid > 0)
        ::kill(pid_t(pid), signal);
}

inline void stop(QProcess& program)
{
    program.kill();
    program.waitForFinished(kProcessWaitMs);
}

} // namespace velmo::test
