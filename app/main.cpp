// velmo-terminal: the trading terminal's one main window.
#include "accounts/SignInParts.h"
#include "app/AbruptEnd.h"
#include "app/EndOfRun.h"
#include "app/InstanceGuard.h"
#include "app/MainWindow.h"
#include "app/QuitSignals.h"
#include "app/ShellRules.h"
#include "app/VelmoTerminalApp.h"
#include "core/Defaults.h"
#include "core/Keychain.h"
#include "design/ToolTipStyle.h"
#include "design/VLMenuStyle.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>

#include <chrono>
#include <cstdio>

namespace {

using velmo::KeychainBackend;

// A secret store whose unlock prompt is never answered: every call waits in
// an event loop of its own, as a read of a locked keyring does, until the run
// ends. Tests use it to end the terminal while it starts.
class LockedKeychainBackend : public KeychainBackend {
public:
    Status find(const QString&, const QString&, QByteArray*) override { return wait(); }
    Status update(const QString&, const QString&, const QByteArray&) override { return wait(); }
    Status add(const QString&, const QString&, const QByteArray&) override { return wait(); }
    Status remove(const QString&, const QString&) override { return wait(); }

private:
    static Status wait()
    {
        std::fprintf(stderr, "velmo-terminal: waiting for the secret store to be unlocked\n");
        QEventLoop loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return Status::Unavailable;
    }
};

// A wait the environment sets, for tests that must not race a bound: the
// given milliseconds, else `fallback`.
std::chrono::milliseconds waitFromEnvironment(const char* name, std::chrono::milliseconds fallback)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(name, &ok);
    return ok && ms >= 0 ? std::chrono::milliseconds(ms) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    velmo::terminal::VelmoTerminalApp::selectPlatform(argc, argv);
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmo"));
    QApplication::setApplicationName(QStringLiteral("velmo-terminal"));
    // The application's icon: the window list's, and the About panel's.
    if (const QImage& mark = velmo::signin::VLMark::image(); !mark.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(mark)));
    // Qt's own menus too (a text field's context menu), not only ours.
    VLDesign::VLMenuStyle::applyToEveryMenu();
    VLDesign::ToolTipStyle::applyToEveryToolTip();
    // A trial run against the simulator keeps its token in memory, so the
    // user's own remembered session in the secret store is never touched.
    const QString tokenStore = qEnvironmentVariable("VELMO_TOKEN_STORE");
    if (tokenStore == QLatin1String("memory")) {
        velmo::Keychain::setBackend(std::make_unique<velmo::MemoryKeychainBackend>());
        // Tests start the terminal signed in to the simulator: the token a
        // remembered session would have left, for this run only.
        if (const QString token = qEnvironmentVariable("VELMO_TOKEN"); !token.isEmpty())
            velmo::Keychain::set(token, velmo::Keychain::tokenKey);
    } else if (tokenStore == QLatin1String("locked")) {
        velmo::Keychain::setBackend(std::make_unique<LockedKeychainBackend>());
    }

    const QStringList arguments = QApplication::arguments();
    if (velmo::terminal::snapshotRequest(arguments)) {
        // Renders the pictures and ends the process. It writes no settings
        // and may run beside the window; a signal ends it as it ends any program.
        velmo::terminal::VelmoTerminalApp snapshot(velmo::Defaults::standard(), arguments);
        return 0;
    }

    // A log-out or shutdown ends the terminal as closing its window does, from here on.
    velmo::terminal::QuitSignals quitSignals;

    // Before the settings are read: a second copy must not touch them.
    const QString folder = QFileInfo(velmo::Defaults::standardPath()).absolutePath();
    const velmo::terminal::InstanceGuard::Options waits;
    velmo::terminal::InstanceGuard guard(
        {.settingsFolder = folder,
         .answerWait = waitFromEnvironment("VELMO_ANSWER_WAIT_MS", waits.answerWait),
         .endingWait = waitFromEnvironment("VELMO_ENDING_WAIT_MS", waits.endingWait)});
    switch (guard.outcome()) {
    case velmo::terminal::InstanceGuard::Outcome::first:
        break;
    case velmo::terminal::InstanceGuard::Outcome::handedOver:
        return 0;
    case velmo::terminal::InstanceGuard::Outcome::inUse:
        velmo::terminal::sayFolderInUse(folder, quitSignals, velmo::terminal::canAsk());
        return 1;
    case velmo::terminal::InstanceGuard::Outcome::ending:
        velmo::terminal::sayFolderEnding(folder, quitSignals, velmo::terminal::canAsk());
        return 1;
    case velmo::terminal::InstanceGuard::Outcome::ended:
        // Before the settings were read: nothing is held back.
        return 0;
    }
    // It listens already: a launch meanwhile hands over to this one rather than asking too.
    if (!guard.guarded() && !velmo::terminal::startUnguarded(folder, quitSignals, velmo::terminal::canAsk()))
        return 1;

    // The display may go before any signal comes, and Qt then ends the
    // process itself: what the settings hold back is set aside even so.
    velmo::terminal::AbruptEnd abruptEnd(velmo::Defaults::standard());
    {
        velmo::terminal::VelmoTerminalApp app(velmo::Defaults::standard(), arguments);
        // Before the first show, which may wait: a close taken meanwhile marks the run as ending too.
        app.answerLaunches(guard);
        // The first show reads the remembered sign-in, which may wait on the secret store.
        app.showMainWindow();
        // Asked already when someone could be asked; otherwise the window says it.
        if (!guard.guarded() && !velmo::terminal::canAsk())
            velmo::Defaults::standard().tell(velmo::terminal::InstanceGuard::unguardedText(folder));
        if (!quitSignals.received())
            QApplication::exec();
        // Quitting from here on, whatever ended the loop.
        guard.setEnding();
        // Ended by a signal: the window's frame is saved as a click on its close button saves it.
        if (quitSignals.received() && app.window()->isVisible())
            app.window()->close();
    } // the application's teardown writes what it can
    return velmo::terminal::finishSettings(velmo::Defaults::standard(), quitSignals, velmo::terminal::canAsk());
}
