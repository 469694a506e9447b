#include "app/VelmoTerminalApp.h"

#include <QCoreApplication>

#include "accounts/BrokerLogoCache.h"
#include "app/AboutPanel.h"
#include "app/EndOfRun.h"
#include "app/InstanceGuard.h"
#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "app/RootView.h"
#include "app/ShellRules.h"
#include "app/SnapshotMode.h"
#include "app/SystemColorScheme.h"
#include "core/APIClient.h"
#include "scripting/VeskLibrary.h"
#include "core/Defaults.h"
#include "core/RemoteNotifications.h"
#include "core/TradeWatch.h"
#include "design/EnvironmentValues.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace velmo::terminal {

void VelmoTerminalApp::selectPlatform(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (snapshotRequest(arguments))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

VelmoTerminalApp::VelmoTerminalApp(Defaults& defaults, const QStringList& arguments, Timing timing)
    : m_defaults(defaults),
      // Linux has no push service: no provider, so nothing registers.
      m_push(std::make_unique<RemoteNotifications>(nullptr)), m_model(defaults, std::move(timing.model)), m_bots(timing.bots), m_actions(defaults),
      m_chart(defaults)
{
    m_push->start();
    // Stop All Bots works from sign-in on, whether or not the files were opened.
    m_bots.attach(m_model);
    SnapshotRunner::runIfAsked(arguments);
}

VelmoTerminalApp::~VelmoTerminalApp()
{
    // A launch from now on finds no window here to raise.
    QObject::disconnect(m_raise);
    // The window's views refer to the models: they go first.
    m_window.reset();
    m_model.stop();
    // A quit without the window's close ends the bots' session here, as a
    // sign-out does: their starts and stops on their way are let land.
    m_bots.endForQuit();
    // The bots stream and the library's downloads use the model's transport:
    // let their cancellation land while it is still there.
    m_bots.stopListening();
    if (VeskLibrary::shared().transport() == &m_model.transport())
        VeskLibrary::shared().setTransport(nullptr);
    // No calculation may outlive main(): exit() frees what it runs on.
    VeskLibrary::quitShared();
    QCoreApplication::sendPostedEvents();
    // The last chance for changes a full disk or a read-only folder held back.
    m_defaults.saveUnsaved();
}

QString VelmoTerminalApp::defaultHost()
{
    QString host = APIClient::defaultBaseURL().toString();
    while (host.endsWith('/'))
        host.chop(1);
    return host;
}

void VelmoTerminalApp::showMainWindow()
{
    m_scheme = std::make_unique<SystemColorScheme>();
    // Said in the window that opens now, once.
    m_defaults.tellCopiesAside();
    m_window = std::make_unique<MainWindow>(m_defaults);
    m_root = new RootView(m_model, m_bots, m_actions, m_chart, m_defaults, *m_scheme);
    m_window->setContent(m_root);
    m_window->setMenus(makeMenus(*this, m_window.get()));
    QObject::connect(m_window.get(), &MainWindow::firstShown, m_window.get(), [this] { runFirstShowHooks(); });
    QObject::connect(m_window.get(), &MainWindow::closing, m_window.get(), [this] { endRun(); });
    m_window->placeAtSavedFrame();
    m_window->show();
}

void VelmoTerminalApp::runFirstShowHooks()
{
    m_push->setModel(&m_model);
    m_model.restore();
    // Read once, here: a later change reaches the help pages but not the logos.
    BrokerLogoCache::shared().setHost(m_defaults.string(TerminalModel::hostKey).value_or(defaultHost()));
}

void VelmoTerminalApp::endRun()
{
    if (std::exchange(m_runEnded, true))
        return;
    // Before anything below can let a launch in: it waits for this run's end.
    if (m_guard)
        m_guard->setEnding();
    // The window shows what a sign-out tells too; it is gathered here as
    // well, for the window is about to go.
    QStringList said;
    QObject gathering;
    const auto gather = [&said](const QString& text) { said.append(text); };
    QObject::connect(&m_model.tradeWatch(), &TradeWatch::told, &gathering, gather);
    QObject::connect(&m_bots, &BotsStore::told, &gathering, gather);
    // The bots' end of the session first, under its token: what it marks in
    // the register (the newest press, what it could not make sure of) is kept
    // for the next launch below, and what it names is said here.
    m_bots.endForQuit();
    // Told in the window too, as the rest is: a line while it closes, never a box that holds the quit.
    if (const std::optional<QString> failure = m_model.endRun())
        m_model.tradeWatch().tell(*failure);
    if (!said.isEmpty())
        sayAtQuit(said.join(u' '));
}

void VelmoTerminalApp::answerLaunches(InstanceGuard& guard)
{
    m_guard = &guard;
    m_raise = QObject::connect(&guard, &InstanceGuard::activationRequested, &guard, [this] {
        if (m_window)
            m_window->bringToFront();
    });
}

void VelmoTerminalApp::about()
{
    auto* panel = new AboutPanel(m_window.get());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    if (RootView* root = m_root) {
        // In the mode the window shows, following it while open.
        const auto follow = [panel, root] { VLDesign::Env::palette.set(panel, VLDesign::Env::palette(root)); };
        follow();
        QObject::connect(root, &RootView::darkChanged, panel, follow);
    }
    panel->open();
}

void VelmoTerminalApp::open(const QString& path)
{
    const QUrl url(pageAddress(m_defaults.string(TerminalModel::hostKey), defaultHost(), path), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return;
    QDesktopServices::openUrl(url);
}

} // namespace velmo::terminal
