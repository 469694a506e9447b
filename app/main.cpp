// velmo-terminal: the trading terminal's one main window.
#include "accounts/SignInParts.h"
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
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <optional>

namespace {

// Whether a person can be asked: a real display, not the offscreen platform.
bool canAsk()
{
    const QString platform = QApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void sayFolderInUse(const QString& folder)
{
    const QString text = velmo::terminal::InstanceGuard::inUseText(folder);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (canAsk()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmo"), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

// The last word on a change the settings held back: never a quiet exit. With
// someone to ask (the window was closed) the trader may try again once space
// is back; otherwise, or when they quit anyway, the settings are set aside
// where the user's data lasts and the terminal says where.
int finishSettings(velmo::Defaults& defaults, bool signalled)
{
    if (defaults.saveUnsaved())
        return 0;
    const auto reason = [&defaults] { return defaults.saveFailure().value_or(QStringLiteral("unknown error")); };
    while (!signalled && canAsk()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmo"),
                        QStringLiteral("Your settings could not be saved: ") + reason() +
                            QStringLiteral(".\n\nFree some space or make the folder writable, then try again."),
                        QMessageBox::NoButton);
        box.setTextFormat(Qt::PlainText);
        QPushButton* again = box.addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
        box.exec();
        if (box.clickedButton() != again)
            break;
        if (defaults.saveUnsaved())
            return 0;
    }
    const std::optional<QString> copy = defaults.saveCopyAside();
    const QString text = copy ? QStringLiteral("Your settings could not be saved (") + reason() +
                                    QStringLiteral("). They were written to ") + *copy + QStringLiteral(" instead.")
                              : QStringLiteral("Your settings could not be saved (") + reason() +
                                    QStringLiteral(") and could not be written anywhere else.");
    std::fprintf(stderr, "velmo-terminal: %s\n", qPrintable(text));
    if (!signalled && canAsk()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmo"), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    return 1;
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

    // A log-out or shutdown ends the terminal as closing its window does.
    velmo::terminal::QuitSignals quitSignals;

    // Before the settings are read: a second copy must not touch them. The
    // snapshot mode writes no settings and may run beside the window.
    const QStringList arguments = QApplication::arguments();
    std::unique_ptr<velmo::terminal::InstanceGuard> guard;
    const QString folder = QFileInfo(velmo::Defaults::standardPath()).absolutePath();
    if (!velmo::terminal::snapshotRequest(arguments)) {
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

    {
        velmo::terminal::VelmoTerminalApp app(velmo::Defaults::standard(), arguments);
        app.showMainWindow();
        if (guard) {
            QObject::connect(guard.get(), &velmo::terminal::InstanceGuard::activationRequested, app.window(),
                             [&app] { app.window()->bringToFront(); });
            if (!guard->guarded()) {
                const QString text = velmo::terminal::InstanceGuard::unguardedText(folder);
                std::fprintf(stderr, "velmo-terminal: %s\n", qPrintable(text));
                velmo::Defaults::standard().tell(text);
            }
        }
        QObject::connect(&quitSignals, &velmo::terminal::QuitSignals::quitRequested, app.window(), [&app] {
            app.window()->close(); // saves the window's frame, as a click on its close button does
            QApplication::quit();
        });
        QApplication::exec();
    } // the application's teardown writes what it can
    return finishSettings(velmo::Defaults::standard(), quitSignals.received());
}
