#pragma once
// The application: the four long-lived models made once in their order, the
// snapshot mode's chance to run, the one main window, and the three hooks
// that run when its content is first shown (notifications get the model, the
// saved session is restored, the broker-logo cache gets its host). It also
// offers the About dialog and opening the platform's web pages.
#include "bots/BotsStore.h"
#include "chart/model/ChartViewModel.h"
#include "core/Actions.h"
#include "core/TerminalModel.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace velmo {
class Defaults;
class RemoteNotifications;
} // namespace velmo

namespace velmo::terminal {

class InstanceGuard;
class MainWindow;
class RootView;
class SystemColorScheme;

// The long-lived models' pacing: the program keeps the defaults; tests that
// drive the whole window shorten the waits.
struct VelmoTerminalAppTiming {
    TerminalModelTiming model;
    BotsStoreTiming bots;
};

class VelmoTerminalApp {
public:
    using Timing = VelmoTerminalAppTiming;

    // Before the application object exists: a usable snapshot flag selects
    // the offscreen platform, so the pictures render without a display.
    static void selectPlatform(int argc, char** argv);

    // Makes the models in order, then lets the snapshot mode run (which ends
    // the process when asked for). `defaults` must outlive the application.
    VelmoTerminalApp(Defaults& defaults, const QStringList& arguments, Timing timing = {});
    ~VelmoTerminalApp();

    // Opens the main window, which tells the settings copies an earlier run
    // set aside; the first-show hooks follow.
    void showMainWindow();

    // The platform's default web host: https, no trailing slash.
    static QString defaultHost();

    // The standard About dialog: name, version, credits and copyright.
    void about();
    // Opens the page at "velmo.host" (read now; else the default host)
    // followed by `path` in the browser; nothing when that is no address.
    void open(const QString& path);

    // Answers later launches on the settings folder through `guard` (which
    // outlives the application): one asks for the window and it comes to the
    // front, until the quit's first step (the window's close, by its button,
    // the Quit command or a quit signal); from then on a launch waits for this
    // run to end rather than being handed a window about to go.
    void answerLaunches(InstanceGuard& guard);

    TerminalModel& model() { return m_model; }
    BotsStore& bots() { return m_bots; }
    Actions& actions() { return m_actions; }
    Defaults& defaults() { return m_defaults; }
    chart::ChartViewModel& chart() { return m_chart; }
    MainWindow* window() const { return m_window.get(); }
    RootView* rootView() const { return m_root; }
    SystemColorScheme* systemColorScheme() const { return m_scheme.get(); }

private:
    void runFirstShowHooks();
    // As the window closes: the session ends as at a sign-out, and what that
    // tells (and a register that could not be kept) is said before it goes.
    void endRun();

    Defaults& m_defaults;
    std::unique_ptr<RemoteNotifications> m_push;
    TerminalModel m_model;
    BotsStore m_bots;
    Actions m_actions;
    chart::ChartViewModel m_chart;
    std::unique_ptr<SystemColorScheme> m_scheme;
    std::unique_ptr<MainWindow> m_window;
    // Once a run: a second close while the first waits on the bots' end
    // would otherwise keep the register before that end has marked it.
    bool m_runEnded = false;
    InstanceGuard* m_guard = nullptr;
    QMetaObject::Connection m_raise;
    RootView* m_root = nullptr;
};

} // namespace velmo::terminal
