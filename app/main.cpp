// velmo-terminal: the trading terminal's one main window.
#include "app/VelmoTerminalApp.h"
#include "core/Defaults.h"
#include "core/Keychain.h"
#include "design/VLMenuStyle.h"

#include <QApplication>

int main(int argc, char** argv)
{
    velmo::terminal::VelmoTerminalApp::selectPlatform(argc, argv);
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmo"));
    QApplication::setApplicationName(QStringLiteral("velmo-terminal"));
    // Qt's own menus too (a text field's context menu), not only ours.
    VLDesign::VLMenuStyle::applyToEveryMenu();
    // A trial run against the simulator keeps its token in memory, so the
    // user's own remembered session in the secret store is never touched.
    if (qEnvironmentVariable("VELMO_TOKEN_STORE") == QLatin1String("memory"))
        velmo::Keychain::setBackend(std::make_unique<velmo::MemoryKeychainBackend>());

    velmo::terminal::VelmoTerminalApp app(velmo::Defaults::standard(), QApplication::arguments());
    app.showMainWindow();
    QApplication::exec();
    return 0;
}
