// velmo-terminal: the trading terminal's one main window.
#include "accounts/SignInParts.h"
#include "app/InstanceGuard.h"
#include "app/MainWindow.h"
#include "app/ShellRules.h"
#include "app/VelmoTerminalApp.h"
#include "core/Defaults.h"
#include "core/Keychain.h"
#include "design/ToolTipStyle.h"
#include "design/VLMenuStyle.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QMessageBox>

#include <cstdio>

namespace {

void sayFolderInUse(const QString& folder)
{
    const QString text = velmo::terminal::InstanceGuard::inUseText(folder);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    const QString platform = QApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmo"), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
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
    if (qEnvironmentVariable("VELMO_TOKEN_STORE") == QLatin1String("memory"))
        velmo::Keychain::setBackend(std::make_unique<velmo::MemoryKeychainBackend>());

    // Before the settings are read: a second copy must not touch them. The
    // snapshot mode writes no settings and may run beside the window.
    const QStringList arguments = QApplication::arguments();
    std::unique_ptr<velmo::terminal::InstanceGuard> guard;
    if (!velmo::terminal::snapshotRequest(arguments)) {
        const QString folder = QFileInfo(velmo::Defaults::standardPath()).absolutePath();
        guard = std::make_unique<velmo::terminal::InstanceGuard>(velmo::terminal::InstanceGuard::Options{folder});
        switch (guard->outcome()) {
        case velmo::terminal::InstanceGuard::Outcome::first:
            break;
        case velmo::terminal::InstanceGuard::Outcome::handedOver:
            return 0;
        case velmo::terminal::InstanceGuard::Outcome::inUse:
            sayFolderInUse(folder);
            return 1;
        }
    }

    velmo::terminal::VelmoTerminalApp app(velmo::Defaults::standard(), arguments);
    app.showMainWindow();
    if (guard) {
        QObject::connect(guard.get(), &velmo::terminal::InstanceGuard::activationRequested, app.window(),
                         [&app] { app.window()->bringToFront(); });
    }
    QApplication::exec();
    return 0;
}
