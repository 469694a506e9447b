// A quit never waits on a box. The real program on a display of the test's
// own, signed in to the simulator with a Buy in doubt that an earlier run
// left: a log-out's signal or the window's close ends it, the Buy is said on
// the way out and the next launch still has it, a launch that comes during
// the quit waits for the end and then starts, and Ctrl+\ while the settings
// question asks sets the held change aside.
#include "core/Defaults.h"
#include "core/RequestsInDoubt.h"
#include "core/TerminalModel.h"
#include "support/FileSizeLimit.h"
#include "tools/sim-platform/SimPlatform.h"
#include "TerminalProcess.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace velmo::test {
namespace {

constexpr char kQuitToken[] = "quit-token";
const QString kBuyUnknown = QStringLiteral("Buy 0.1 EURUSD was sent and its outcome is not known yet.");

// A mapped window of the terminal's (the main window, or a box it shows)
// other than `except`, as a window manager finds it: by its class, for the
// main window's title follows the account.
std::optional<xcb_window_t> terminalWindow(xcb_connection_t* connection, xcb_window_t except = XCB_WINDOW_NONE)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr),
            &std::free);
        if (children[i] == except || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> kind(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_CLASS,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                   nullptr),
            &std::free);
        if (kind && QByteArray(static_cast<const char*>(xcb_get_property_value(kind.get())),
                               xcb_get_property_value_length(kind.get()))
                            .startsWith("velmo-terminal"))
            return children[i];
    }
    return std::nullopt;
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool viewable(xcb_connection_t* connection, xcb_window_t window)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Closes the terminal's window as a window manager's close button does
// (WM_DELETE_WINDOW), once it is mapped; none when it never was. A window
// still starting may pass a close by, as it may a trader's click: the close
// is asked again until the window goes or a box of the terminal's shows.
std::optional<xcb_window_t> closeWindow(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    std::optional<xcb_window_t> window;
    if (!xcb_connection_has_error(connection))
        (void)QTest::qWaitFor([&] { return (window = terminalWindow(connection)).has_value(); }, kProcessWaitMs);
    bool gone = false;
    const QDeadlineTimer deadline(kProcessWaitMs);
    while (window && !gone && !deadline.hasExpired()) {
        xcb_client_message_event_t close{};
        close.response_type = XCB_CLIENT_MESSAGE;
        close.format = 32;
        close.window = *window;
        close.type = atomNamed(connection, "WM_PROTOCOLS");
        close.data.data32[0] = atomNamed(connection, "WM_DELETE_WINDOW");
        close.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, *window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
        xcb_flush(connection);
        gone = QTest::qWaitFor(
            [&] { return !viewable(connection, *window) || terminalWindow(connection, *window).has_value(); }, 1000);
    }
    xcb_disconnect(connection);
    return gone ? window : std::nullopt;
}

// True once the terminal shows a window other than `closed` (a box), or has ended.
bool showsAnotherWindow(const QString& display, xcb_window_t closed, const QProcess& program)
{
    return QTest::qWaitFor(
        [&] {
            xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
            const bool shown = !xcb_connection_has_error(connection) && terminalWindow(connection, closed).has_value();
            xcb_disconnect(connection);
            return shown || program.state() == QProcess::NotRunning;
        },
        kProcessWaitMs);
}

// An earlier run left a Buy in doubt on the simulator's account: the
// register as that run's model kept it, on `home`'s folders.
void leaveABuyInDoubt(const ConfigHome& home, const sim::SimPlatform& sim)
{
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", home.stateFolder().toLocal8Bit());
    {
        Defaults defaults(home.settingsFile());
        defaults.setString(TerminalModel::hostKey, QString::fromStdString(sim.baseUrl()));
        TerminalModel model(defaults);
        const nlohmann::json account = sim.accountState().at("account");
        const AccountKey key{QString::fromStdString(account.value("serverName", "VelmoMarkets-Demo")),
                             QString::fromStdString(account.value("login", ""))};
        RequestsInDoubt& doubts = model.requestsInDoubt();
        doubts.lose(doubts.enter(key, DoubtAct::place, RequestsInDoubt::newOrderRecord("EURUSD", "buy", 0.1),
                                 QStringLiteral("Buy 0.1 EURUSD")),
                    600'000);
    }
    qputenv("XDG_STATE_HOME", stateBefore);
}

class QuitEndsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup tests installs it)";
        sim.addToken(kQuitToken);
        ASSERT_GT(sim.start(), 0);
        display = server.display();
        ASSERT_FALSE(display.isEmpty()) << server.said();
    }

    // Signed in, on the display: someone could be asked there.
    std::unique_ptr<QProcess> launchSignedIn(const ConfigHome& on)
    {
        return launch(on, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}, {"VELMO_TOKEN", kQuitToken}});
    }

    bool live() const
    {
        return QTest::qWaitFor([&] { return sim.openStreams(sim::SimPlatform::kQuoteStream) > 0; }, kProcessWaitMs);
    }

    // Ends `program`, and fails, when it did not end by itself.
    static bool ended(QProcess& program)
    {
        if (finished(program))
            return true;
        stop(program);
        return false;
    }

    ConfigHome home;
    sim::SimPlatform sim;
    OwnXServer server;
    QString display;
};

// The run with the Buy in doubt ends by SIGTERM (a log-out), by two of them
// at once (the session manager insisting), or by SIGKILL. A signal the
// terminal can take is answered at once: it says the Buy on the way out and
// ends, with nobody answering anything. Whatever the ending, the next launch
// still has the Buy, and says it again at its own quit.
TEST_F(QuitEndsTest, AQuitWithARequestInDoubtEndsAndTheNextLaunchStillHasIt)
{
    struct Ending {
        const char* name;
        std::vector<int> sent;
        // Said on the way out: a SIGKILL lets nothing be said.
        bool says;
    };
    const Ending endings[] = {
        {"SIGTERM", {SIGTERM}, true},
        {"SIGTERM twice", {SIGTERM, SIGTERM}, true},
        {"SIGKILL", {SIGKILL}, false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        ConfigHome own;
        leaveABuyInDoubt(own, sim);
        for (const bool next : {false, true}) {
            SCOPED_TRACE(next ? "the next launch" : "the run that ends");
            const std::unique_ptr<QProcess> running = launchSignedIn(own);
            ASSERT_TRUE(live()) << running->readAllStandardError().toStdString();
            for (const int signal : next ? std::vector<int>{SIGTERM} : ending.sent)
                sendSignal(*running, signal);
            QString said;
            const bool told = says(*running, kBuyUnknown, said);
            ASSERT_TRUE(ended(*running)) << "the quit waited on a box: " << said.toStdString();
            said += QString::fromUtf8(running->readAllStandardError());
            if (next || ending.says) {
                EXPECT_TRUE(told) << said.toStdString();
                EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(running->exitCode(), 0) << said.toStdString();
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return sim.openStreams(sim::SimPlatform::kQuoteStream) == 0; },
                                        kProcessWaitMs));
        }
    }
}

// The window is closed with the Buy in doubt, and a launch comes while the
// quit is under way: the launch is not handed the closing window, it waits
// for the quit to end and then starts.
TEST_F(QuitEndsTest, ALaunchDuringTheQuitWaitsForItsEndAndThenStarts)
{
    leaveABuyInDoubt(home, sim);
    const std::unique_ptr<QProcess> quitting = launchSignedIn(home);
    ASSERT_TRUE(live()) << quitting->readAllStandardError().toStdString();
    ASSERT_TRUE(closeWindow(display));
    QString said;
    // Said as the quit runs: it has begun.
    ASSERT_TRUE(says(*quitting, kBuyUnknown, said)) << said.toStdString();
    const std::unique_ptr<QProcess> next = launch(home);
    ASSERT_TRUE(ended(*quitting)) << "the quit waited on a box: " << said.toStdString();
    EXPECT_EQ(quitting->exitCode(), 0) << said.toStdString();
    ASSERT_TRUE(listening(home)) << next->readAllStandardError().toStdString();
    EXPECT_EQ(next->state(), QProcess::Running) << "handed to the window that was closing";
    sendSignal(*next, SIGTERM);
    ASSERT_TRUE(ended(*next));
}

// The window was closed on a full disk: "Your settings could not be saved"
// asks Try Again or Quit Anyway. Ctrl+\ (SIGQUIT), as every other quit
// signal, ends the question and sets the held change aside: the program is
// not killed by it, and says what became of the change.
TEST_F(QuitEndsTest, AQuitSignalWhileTheSettingsQuestionAsksSetsTheChangeAside)
{
    struct QuitSignal {
        int number;
        const char* name;
    };
    for (const QuitSignal signal : {QuitSignal{SIGQUIT, "SIGQUIT"}, QuitSignal{SIGTERM, "SIGTERM"}}) {
        SCOPED_TRACE(signal.name);
        ConfigHome full;
        std::unique_ptr<QProcess> running;
        {
            // The program ignores SIGXFSZ as this test does while it starts, so a
            // full disk fails its writes rather than ending it.
            FileSizeLimit ignoreSignal(RLIM_INFINITY);
            running = launch(full, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}});
        }
        ASSERT_TRUE(listening(full)) << running->readAllStandardError().toStdString();
        const rlimit noSpace{0, RLIM_INFINITY};
        ASSERT_EQ(::prlimit(pid_t(running->processId()), RLIMIT_FSIZE, &noSpace, nullptr), 0);
        const std::optional<xcb_window_t> closed = closeWindow(display);
        ASSERT_TRUE(closed);
        const bool shows = showsAnotherWindow(display, *closed, *running);
        ASSERT_TRUE(shows) << running->readAllStandardError().toStdString();
        ASSERT_EQ(running->state(), QProcess::Running) << running->readAllStandardError().toStdString();
        sendSignal(*running, signal.number);
        ASSERT_TRUE(ended(*running)) << "the question stayed up";
        const QString said = QString::fromUtf8(running->readAllStandardError());
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << "killed by the signal";
        EXPECT_EQ(running->exitCode(), 1) << said.toStdString();
        EXPECT_TRUE(said.contains("Your settings could not be saved (")) << said.toStdString();
    }
}

} // namespace
} // namespace velmo::test
