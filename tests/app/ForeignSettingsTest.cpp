// A settings file of another user's, met by a real launch: a root run's
// file, mode 600, in the trader's folder. The trader's run cannot read it;
// it is not damaged, so it stays where it is and the trader hears why.
#include "app/ShellRules.h"
#include "core/Defaults.h"
#include "support/FileBytes.h"
#include "TerminalProcess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {
namespace {

// Gives `path` and everything below it to nobody.
bool giveToNobody(const QString& path)
{
    if (::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
        return false;
    for (const QString& entry : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!giveToNobody(QDir(path).filePath(entry)))
            return false;
    }
    return true;
}

TEST(ForeignSettings, ARootRunsFileIsLeftAsItIsAndTheLaunchSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a launch as another user needs the superuser";
    ConfigHome home;
    ASSERT_TRUE(QDir().mkpath(home.settingsFolder()));
    ASSERT_TRUE(QDir().mkpath(home.stateFolder()));
    ASSERT_TRUE(giveToNobody(home.dir.path()));
    // The root run's file, as root's umask and the store's own mode leave it.
    const QByteArray roots = R"({"velmo.host": "https://a.test"})";
    {
        QFile file(home.settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(roots);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(home.settingsFile()).constData(), 0600), 0);

    const std::unique_ptr<QProcess> running = launch(home, {{"HOME", home.dir.path()}}, true);
    QString said;
    const QString told = "The settings file " + home.settingsFile()
        + " could not be read: permission denied. The terminal left it as it is and started from its defaults.";
    const bool saidSo = says(*running, told, said) && listening(home);
    if (!saidSo)
        stop(*running);
    ASSERT_TRUE(saidSo) << said.toStdString();
    sendSignal(*running, SIGTERM);
    const bool ended = finished(*running);
    if (!ended)
        stop(*running);
    ASSERT_TRUE(ended);
    said += QString::fromUtf8(running->readAllStandardError());

    EXPECT_EQ(fileBytes(home.settingsFile()), roots) << "left as it is";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(home.settingsFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(QDir(home.settingsFolder()).entryList({"defaults.json.unreadable-*"}), QStringList())
        << "not set aside as damaged";
    // The run's own settings (the window's frame, saved at the quit) went to a copy aside.
    const QStringList copies = copiesAside(home.settingsFolder());
    ASSERT_EQ(copies.size(), 1) << said.toStdString();
    EXPECT_TRUE(Defaults(copies.front()).contains(terminal::kFrameAutosaveName));
    EXPECT_TRUE(said.contains("The terminal's settings were written to " + copies.front())) << said.toStdString();
}

} // namespace
} // namespace velmo::test
