/*
 * Provides the fixture for end-to-end trader sessions. SetUp starts the simulator, writes a
 * settings file with its address and a watchlist, then builds and shows the terminal. It then
 * points a process-wide failure listener at this fixture's shot(). The lookup helpers reach each
 * screen through the root view's face or sheets and return null when that screen is not shown.
 * Actions work only on shown, enabled widgets, and waits spin the event loop. Every failure these
 * helpers report carries a window picture named after the test, the step and the reason.
 */
#include "TraderSession.h"

#include "ScriptIndicator.h"

#include "accounts/SignInView.h"
#include "accounts/TopBar.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/TerminalLayout.h"
#include "bots/ui/FilesSheet.h"
#include "chart/pane/ChartPane.h"
#include "chart/ui/ChartCommits.h"
#include "chart/ui/ChartInteraction.h"
#include "design/ToastCenter.h"
#include "scripting/VeskLibrary.h"
#include "trading/AlertsTab.h"
#include "trading/MarketWatch.h"
#include "trading/OrderTicket.h"
#include "trading/TerminalPanel.h"
#include "trading/TicketBlocks.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <iostream>

namespace velmo::e2e {

namespace {

// Pictures the window for any failed check that has not pictured it itself.
class ShotOnFailure : public ::testing::EmptyTestEventListener {
public:
    using Shooter = std::function<QString(const std::string&)>;
    // Function-local static holding the callback: one per process, shared by the single listener
    // and by whichever fixture set it last.
    static Shooter& shooter()
    {
        static Shooter s;
        return s;
    }

    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        // Skips passes and unbound sessions. It also skips failures whose message already holds
        // kSaw; those came from click, reached or quietlyReached, which took their own picture, so
        // each failure yields one picture.
        if (!result.failed() || !shooter() || std::string(result.message()).find(kSaw) != std::string::npos)
            return;
        const QString path = shooter()("check");
        if (!path.isEmpty())
            std::cout << "  " << kSaw << path.toStdString() << '\n';
    }

    static constexpr const char* kSaw = "the trader saw: ";
};

void installListenerOnce()
{
    // gtest owns appended listeners for the whole run, so a second append would picture every
    // failure twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShotOnFailure);
}

// Turns every byte that is not an ASCII letter or digit into '-', so "open ticket/1" becomes
// "open-ticket-1". The unsigned cast keeps isalnum defined for bytes above 127, each of which also
// becomes '-'.
QString fileSafe(std::string text)
{
    for (char& c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '-';
    }
    return QString::fromStdString(text);
}

} // namespace

void TraderSession::SetUp()
{
    // The settings file lives in this folder, so without it nothing below can run.
    ASSERT_TRUE(dir.isValid());
    // Set only here and not in restartTerminal, so tokens a stay-signed-in session stored survive
    // a restart.
    Keychain::setBackend(std::make_unique<MemoryKeychainBackend>());
    ASSERT_GT(sim.start(), 0);
    // The account's uploaded indicator, as the platform serves its bytes.
    sim.setBundleBytes("bnd-rsi", closePlotBundle());
    // The file is inside the temporary folder, so each test starts from these settings alone.
    defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
    defaults->setString(TerminalModel::hostKey, QString::fromStdString(sim.baseUrl()));
    // A trader who has watched these before.
    defaults->setStringList(TerminalModel::watchlistKey,
                            {QStringLiteral("EURUSD"), QStringLiteral("GBPUSD"), QStringLiteral("XAUUSD")});

    // startTerminal's ASSERTs only return from it; this stops SetUp too.
    ASSERT_NO_FATAL_FAILURE(startTerminal());

    // Read here: gtest holds its lock while it reports a failure.
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
        m_testName = test->name();
    // Installed after startTerminal, so a failure while the terminal starts is not pictured by the
    // listener.
    installListenerOnce();
    ShotOnFailure::shooter() = [this](const std::string& why) { return shot(why); };
}

void TraderSession::startTerminal()
{
    terminal::VelmoTerminalApp::Timing timing;
    // Shortened loop waits, so polls and reconnects happen well inside kWaitMs.
    timing.model.pollIntervalMs = 200;
    timing.model.reconnectDelayMs = 100;
    timing.bots.reconnectDelayMs = 100;
    timing.bots.reloadPeriodMs = 400;
    app = std::make_unique<terminal::VelmoTerminalApp>(*defaults, QStringList{QStringLiteral("velmo-terminal")},
                                                       std::move(timing));
    app->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
    // Keys reach the active window only. The offscreen platform activates a
    // window as it shows; on X11 the window manager or the trader's first
    // click does, and the events sent here go straight to Qt, never through
    // the X server: the window is activated as that click would.
    app->window()->activateWindow();
    // Waits until activation lands before any test sends keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->window()));
}

void TraderSession::restartTerminal()
{
    // The model is stopped and pending events are delivered before and after the app is destroyed.
    // This makes queued work run while its objects still exist.
    app->model().stop();
    QApplication::processEvents();
    app.reset();
    QApplication::processEvents();
    // A new run reads its settings from the file and starts its indicator
    // library afresh from the state stored there.
    VeskLibrary::restartShared();
    // Copied before the reset, because the path belongs to the Defaults object being destroyed.
    const QString settings = defaults->filePath();
    defaults.reset();
    // A fresh Defaults reads the file as written by the previous run.
    defaults = std::make_unique<Defaults>(settings);
    ASSERT_NO_FATAL_FAILURE(startTerminal());
}

void TraderSession::TearDown()
{
    // Cleared first, so a failure after teardown never renders a destroyed window.
    ShotOnFailure::shooter() = nullptr;
    if (app) {
        app->model().stop();
        QApplication::processEvents();
        app.reset();
    }
    QApplication::processEvents();
}

// Null whenever the root view's face is another view, e.g. once signed in.
SignInView* TraderSession::signIn() const { return qobject_cast<SignInView*>(app->rootView()->face()); }

terminal::TerminalLayout* TraderSession::live() const
{
    return qobject_cast<terminal::TerminalLayout*>(app->rootView()->face());
}

// Each returns null while the terminal layout is not the face, so tests can poll for it.
TerminalPanel* TraderSession::panel() const { return live() ? live()->findChild<TerminalPanel*>() : nullptr; }
MarketWatch* TraderSession::watch() const { return live() ? live()->findChild<MarketWatch*>() : nullptr; }
chart::ChartPane* TraderSession::chartPane() const { return live() ? live()->chartPane() : nullptr; }
TopBar* TraderSession::topBar() const { return live() ? live()->topBar() : nullptr; }

OrderTicket* TraderSession::ticket() const
{
    // The sheet may be the ticket itself or a container holding one.
    QWidget* sheet = app->rootView()->sheet(terminal::RootView::Sheet::ticket);
    if (!sheet)
        return nullptr;
    if (auto* own = qobject_cast<OrderTicket*>(sheet))
        return own;
    return sheet->findChild<OrderTicket*>();
}

FilesSheet* TraderSession::files() const
{
    QWidget* sheet = app->rootView()->sheet(terminal::RootView::Sheet::files);
    if (!sheet)
        return nullptr;
    if (auto* own = qobject_cast<FilesSheet*>(sheet))
        return own;
    return sheet->findChild<FilesSheet*>();
}

AlertsBar* TraderSession::alertsBar() const
{
    // Null when there is no panel or the bar is of another type.
    return panel() ? qobject_cast<AlertsBar*>(panel()->alertsBar()) : nullptr;
}
AlertsTable* TraderSession::alertsTable() const { return panel() ? panel()->findChild<AlertsTable*>() : nullptr; }

QList<QWidget*> TraderSession::topLevels() const
{
    // The main window goes first, so findShown prefers it over visible pop-ups.
    QList<QWidget*> tops{app->window()};
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != app->window() && top->isVisible())
            tops.append(top);
    }
    return tops;
}

::testing::AssertionResult TraderSession::click(QWidget* widget, std::optional<QPointF> at)
{
    if (!widget)
        return ::testing::AssertionFailure() << "nothing to click";
    // The failure carries kSaw and its own picture, so the listener takes no second one.
    if (!widget->isVisible() || !widget->isEnabled()) {
        return ::testing::AssertionFailure() << widget->metaObject()->className() << " is "
                                             << (widget->isVisible() ? "disabled" : "hidden") << "; "
                                             << ShotOnFailure::kSaw << shot("click").toStdString();
    }
    // For example, a 100×30 button without `at` is clicked at (50, 15).
    const QPoint point = at ? at->toPoint() : widget->rect().center();
    // The pointer's arrival runs events, which may rebuild what holds the widget.
    QPointer<QWidget> target(widget);
    QTest::mouseMove(widget, point);
    if (!target)
        return ::testing::AssertionFailure() << "the widget went away under the pointer";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TraderSession::type(QWidget* field, const QString& text)
{
    // The click must succeed first; it gives the field focus for the keys below.
    if (auto result = click(field); !result)
        return result;
    // Ctrl+A then Backspace empties what the field holds before typing.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TraderSession::clickTab(const QString& title)
{
    TerminalPanel* p = panel();
    if (!p)
        return ::testing::AssertionFailure() << "no terminal panel";
    // The first tab whose text matches exactly is clicked.
    for (TermTab* tab : p->tabs()) {
        if (tab->text() == title)
            return click(tab);
    }
    return ::testing::AssertionFailure() << "no tab \"" << title.toStdString() << '"';
}

::testing::AssertionResult TraderSession::reached(const std::function<bool()>& condition, const std::string& what,
                                                  int timeoutMs)
{
    // qWaitFor keeps processing events and polling the condition until it holds or time runs out.
    if (QTest::qWaitFor(condition, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "step \"" << m_step << "\": not reached in " << timeoutMs
                                         << " ms: " << what << "; " << ShotOnFailure::kSaw
                                         << shot(what).toStdString();
}

::testing::AssertionResult TraderSession::quietlyReached(const std::function<bool()>& until,
                                                          const std::function<bool()>& invariant,
                                                          const std::string& what, int timeoutMs)
{
    bool broken = false;
    // The wait ends at the first poll where the invariant fails or `until` holds. `broken` keeps
    // the value from that final poll, so a time-out leaves it false and reports "not reached".
    const bool done = QTest::qWaitFor([&] { return (broken = !invariant()) || until(); }, timeoutMs);
    if (done && !broken)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "step \"" << m_step << "\": " << what
                                         << (broken ? ": broken on the way" : ": not reached") << "; "
                                         << ShotOnFailure::kSaw << shot(what).toStdString();
}

void TraderSession::step(const std::string& name) { m_step = name; }

QString TraderSession::shot(const std::string& why)
{
    // Without a window it returns an empty path, and the listener then prints nothing.
    QWidget* window = app ? app->window() : nullptr;
    if (!window)
        return {};
    // The environment variable picks the folder; otherwise it is e2e-shots beside the test binary.
    QString folder = qEnvironmentVariable("VELMO_E2E_SHOTS");
    if (folder.isEmpty())
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("e2e-shots"));
    QDir().mkpath(folder);
    // The first arg fills %1 to %3 and the second fills %4. For test "SignsIn", step "open
    // ticket", why "check" and the third shot, this gives "SignsIn-open-ticket-check-3.png".
    const QString name = QStringLiteral("%1-%2-%3-%4.png")
                             .arg(fileSafe(m_testName), fileSafe(m_step), fileSafe(why))
                             .arg(++m_shots);
    // Twice the window's size with a device pixel ratio of 2, so render draws at scale 2. The
    // transparent fill covers whatever is not painted.
    QImage image(window->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    window->render(&image);
    const QString path = QDir(folder).filePath(name);
    // If saving fails, the text still names where the picture was meant to go, so the failure
    // message stays readable.
    return image.save(path) ? path : QStringLiteral("(the picture could not be written to %1)").arg(path);
}

QStringList TraderSession::shownMessages() const
{
    QStringList messages;
    // Empty texts are left out, so only shown messages are listed.
    const auto add = [&messages](const QString& text) {
        if (!text.isEmpty())
            messages.append(text);
    };
    if (terminal::RootView* root = app->rootView(); root && root->toasts().current())
        add(root->toasts().current()->text);
    if (SignInView* view = signIn())
        add(view->problem());
    if (TerminalPanel* p = panel())
        add(p->message());
    if (AlertsBar* bar = alertsBar())
        add(bar->message());
    // Listed only while the problem line is visible.
    if (OrderTicket* t = ticket(); t && t->problemLine() && t->problemLine()->isVisible())
        add(t->problemLine()->text());
    if (FilesSheet* f = files())
        add(f->outcomeText());
    if (chart::ChartPane* pane = chartPane(); pane && pane->interaction())
        add(pane->interaction()->commits().notice().value_or(QString()));
    return messages;
}

} // namespace velmo::e2e
