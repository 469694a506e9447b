#pragma once
// The application as it starts, on a temporary settings store and an
// in-memory keychain, pointed at a simulator on loopback: the real models,
// the real main window (offscreen) and the real root view.
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/ShellRules.h"
#include "app/VelmoTerminalApp.h"
#include "core/ModelTestSupport.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace velmo::test {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Keychain::setBackend(std::make_unique<MemoryKeychainBackend>());
        ASSERT_GT(sim.start(), 0);
        sim.addToken(kModelToken);
        sim.setAccountState(stateJson());
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
        defaults->setString(TerminalModel::hostKey, QString::fromStdString(sim.baseUrl()));
        defaults->setString(QStringLiteral("velmo.appearance"), QStringLiteral("dark"));
    }

    void TearDown() override
    {
        if (app) {
            app->model().stop();
            QTest::qWait(30);
            app.reset();
        }
        QApplication::processEvents();
    }

    // A remembered session, as a previous run with "Keep Me Signed In" left it.
    void rememberToken() { Keychain::set(QString::fromLatin1(kModelToken), Keychain::tokenKey); }

    // The offscreen screen (800 × 800) is smaller than the default window,
    // which the window fits itself into; the tests lay the terminal out as on
    // a screen that holds the default window, unless they ask for the
    // offscreen screen's own frame.
    enum class Screen { holdsTheDefault, offscreen };

    terminal::VelmoTerminalApp& start(Screen screen = Screen::holdsTheDefault)
    {
        app = std::make_unique<terminal::VelmoTerminalApp>(*defaults, QStringList{QStringLiteral("velmo-terminal")});
        app->showMainWindow();
        if (screen == Screen::holdsTheDefault) {
            app->window()->setMinimumSize(terminal::kMinimumWindowSize);
            app->window()->resize(terminal::kDefaultWindowSize);
        }
        return *app;
    }

    terminal::RootView& root() { return *app->rootView(); }

    bool waitForPhase(TerminalModel::Phase phase)
    {
        return QTest::qWaitFor([&] { return app->model().phase() == phase && root().facePhase() == phase; }, 30000);
    }

    QTemporaryDir dir;
    sim::SimPlatform sim;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<terminal::VelmoTerminalApp> app;
};

} // namespace velmo::test
