// The menu table without widgets (titles, enable rules, check marks,
// shortcuts, effects) and its shortcuts on the real window, fed by the
// physical keys' events.
#include "ShellFixture.h"

#include "app/MenuCommands.h"
#include "accounts/AccountText.h"
#include "bots/BotsStore.h"
#include "core/ClientPreferences.h"
#include "core/StatementExport.h"

#include "design/ToastCenter.h"
#include "design/VLToastLayer.h"
#include "support/Await.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

using namespace velmo;
using namespace velmo::test;
using terminal::MenuCommands;
using terminal::MenuItem;
using Phase = TerminalModel::Phase;

// Declared inside Qt's namespace so GoogleTest finds this printer by argument-dependent lookup and
// shows a failing QString as quoted text instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The single ellipsis character the titles of sheet-opening items end with, so "Settings" +
// ellipsis matches the table's title exactly.
const QString ellipsis = QString::fromUtf8("\u2026");
// Simulator path of the request that stops every bot, used to count and queue those requests.
constexpr const char* kStopAll = "/client/bots/stop-all";

// Fixture that builds a MenuCommands table over the app's models, with hooks that count About and
// record the paths asked to open, and a save location that answers without a dialog.
class MenuTest : public ShellTest {
protected:
    MenuCommands& commands()
    {
        // Built lazily on first use, since it reads app's models, so a test must call start before
        // it.
        if (!m_commands) {
            // The export saves to statement.csv in the test's folder, so no save dialog is shown.
            m_picker = std::make_shared<FixedSaveLocation>(dir.filePath(QStringLiteral("statement.csv")));
            m_commands = std::make_unique<MenuCommands>(MenuCommands::Inputs{
                app->model(), app->actions(), app->chart(), app->bots(), *defaults, [this] { ++abouts; },
                [this](const QString& path) { opened.append(path); }, m_picker,
                app && app->rootView() ? &root().toasts() : nullptr});
        }
        return *m_commands;
    }

    const MenuItem& item(const QString& path)
    {
        // The path is split on each '/', so "View/Timeframe/H4" names H4 inside Timeframe inside
        // View.
        const MenuItem* found = commands().find(path.split(QLatin1Char('/')));
        // A missing item throws; GoogleTest reports the exception as a failure of the running
        // test.
        if (!found)
            throw std::runtime_error("no menu item " + path.toStdString());
        return *found;
    }

    void trigger(const QString& path) { item(path).trigger(); }

    // Every item with keys, by its path of titles.
    std::vector<std::pair<QString, const MenuItem*>> itemsWithKeys()
    {
        std::vector<std::pair<QString, const MenuItem*>> found;
        // Walks every menu and submenu; each item's path is its parent's path plus its current
        // title, so an item whose title changes is listed under its present text.
        std::function<void(const QString&, const std::vector<MenuItem>&)> walk = [&](const QString& at,
                                                                                     const std::vector<MenuItem>& items) {
            for (const MenuItem& i : items) {
                const QString path = at + QLatin1Char('/') + i.currentTitle();
                // Items without keys are still descended into, since a submenu can hold items that
                // have them.
                if (!i.shortcuts.isEmpty())
                    found.emplace_back(path, &i);
                walk(path, i.children);
            }
        };
        for (const auto& menu : commands().menus())
            walk(menu.title, menu.items);
        return found;
    }

    // A window holding the menus' shortcuts as the main window does, over the
    // test's table (its statement export saves without a dialog); the app's
    // own window is hidden, so its shortcuts match nothing.
    QWidget& menuWindow()
    {
        app->window()->hide();
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 300);
        // The menus are built with this window as parent and their shortcuts registered on it, as
        // the main window holds them.
        terminal::addMenuShortcuts(m_window.get(), terminal::makeMenus(commands(), m_window.get()));
        m_window->show();
        m_window->activateWindow();
        // EXPECT rather than ASSERT because the helper returns a reference; a window that fails to
        // activate lets the test go on to fail at its key presses.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        return *m_window;
    }

    // The window's action for the item at `path`.
    QAction* windowAction(const QString& path)
    {
        // menuText turns the table's title into the action's text, doubling a literal & as checked
        // in the first test, so the comparison is against the stored action text.
        const QString text = terminal::menuText(item(path).currentTitle());
        // The first shortcut must match as well, which tells apart actions with the same text;
        // null is returned when none matches.
        for (QAction* action : m_window->actions())
            if (action->text() == text && action->shortcut() == item(path).shortcuts.value(0))
                return action;
        return nullptr;
    }

    // Runs the simulator's bots as given (by id) and reads them into the store.
    void runBots(std::map<std::string, bool> running)
    {
        // Copies the simulator's bot list, sets each instance's running flag and state from the
        // map, writes it back and reads it into the store.
        nlohmann::json bots = sim.bots();
        for (nlohmann::json& instance : bots["instances"]) {
            // The map's operator[] gives false for any id not named, so every instance missing
            // from the map is stopped; an empty map stops them all.
            const bool on = running[instance.value("id", "")];
            instance["running"] = on;
            instance["state"] = on ? "running" : "stopped";
        }
        sim.setBots(bots);
        // Waits for the store's refresh, so the enable rules see the new list before the caller
        // goes on.
        await(app->bots().refresh());
    }

    // The extra window and the table are released first, since they refer to the app that the base
    // tear-down removes.
    void TearDown() override
    {
        m_window.reset();
        m_commands.reset();
        ShellTest::TearDown();
    }

    int abouts = 0;
    QStringList opened;
    std::shared_ptr<FixedSaveLocation> m_picker;
    std::unique_ptr<MenuCommands> m_commands;
    std::unique_ptr<QWidget> m_window;
};

// Collects Qt's warnings of a key press that matched more than one shortcut.
class AmbiguityWatch {
public:
    // Clears what an earlier watch saw and puts this handler in front of the previous one; the
    // destructor puts the previous one back.
    AmbiguityWatch()
    {
        s_seen.clear();
        s_previous = qInstallMessageHandler(&AmbiguityWatch::handle);
    }
    ~AmbiguityWatch() { qInstallMessageHandler(s_previous); }
    const QStringList& seen() const { return s_seen; }

private:
    // Static because qInstallMessageHandler takes a plain function pointer; the list and the
    // previous handler are thus shared by all instances, so one watch at a time is what works.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QLatin1String("Ambiguous shortcut")))
            s_seen.append(message);
        // Every message is passed on to the previous handler, so the test's usual logging still
        // happens.
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList s_seen;
    static inline QtMessageHandler s_previous = nullptr;
};

// Account state with two positions: position 1 at a profit of 0 and position 2 at -3, which the
// profitable and losing rules read.
nlohmann::json stateWithPositions()
{
    nlohmann::json state = stateJson();
    state["positions"] = nlohmann::json::array({positionJson(1, 0.0), positionJson(2, -3.0)});
    return state;
}

} // namespace

// Checks the menus' order, each menu's titles with separators shown as "-", the submenu sizes, the
// escaping of a literal & and the first shortcut of each command.
TEST_F(MenuTest, TheMenusAndTheirItemsInOrder)
{
    start();
    QStringList menus;
    for (const auto& menu : commands().menus())
        menus.append(menu.title);
    EXPECT_EQ(menus, (QStringList{"Velmo", "File", "View", "Trade", "Account", "Files", "Help"}));

    const auto titles = [&](const std::vector<MenuItem>& items) {
        QStringList out;
        for (const MenuItem& i : items)
            out.append(i.kind == MenuItem::Kind::separator ? QStringLiteral("-") : i.currentTitle());
        return out;
    };
    // The menus are indexed by position, so these checks rely on the order asserted just above: 0
    // is the first menu, 2 View, 3 Trade, 6 Help.
    EXPECT_EQ(titles(commands().menus()[0].items),
              (QStringList{"About Velmo", "-", "Settings" + ellipsis, "Account" + ellipsis, "-", "Sign Out"}));
    EXPECT_EQ(titles(commands().menus()[2].items),
              (QStringList{"Hide Market Watch", "-", "Trade", "History", "Alerts", "-", "Chart Type", "Timeframe",
                           "Indicators", "Drawing Tools", "-", "Zoom In", "Zoom Out", "Reset Chart View", "Free Move",
                           "-", "Appearance", "-", "Refresh"}));
    EXPECT_EQ(titles(item("View/Timeframe").children), (QStringList{"M1", "M5", "M15", "M30", "H1", "H4", "D1"}));
    EXPECT_EQ(titles(item("View/Chart Type").children),
              (QStringList{"Candlesticks", "Heikin-Ashi", "Bars", "Line", "Area"}));
    EXPECT_EQ(item("View/Indicators").children.size(), 18u);
    EXPECT_EQ(item("View/Drawing Tools").children.size(), 17u);
    EXPECT_EQ(titles(commands().menus()[3].items),
              (QStringList{"New Order" + ellipsis, "-", "Close All Positions", "Close Profitable", "Close Losing",
                           "Cancel All Pending Orders", "-", "One-Click Trading"}));
    EXPECT_EQ(titles(item("Account/Notifications").children),
              (QStringList{"Stop Loss / Take Profit", "Order Fills", "Opened and Closed"}));
    EXPECT_EQ(titles(commands().menus()[6].items), (QStringList{"Velmo Help", "Terms & Policies"}));
    EXPECT_EQ(terminal::menuText("Terms & Policies"), "Terms && Policies") << "a literal &, never a mnemonic";

    // Cmd becomes Ctrl, Option becomes Alt.
    const struct {
        const char* path;
        QKeySequence shortcut;
    } shortcuts[] = {
        {"Velmo/Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"Velmo/Account…", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"File/Export Statement…", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"File/Open File…", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"View/Hide Market Watch", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M)},
        {"View/Trade", QKeySequence(Qt::CTRL | Qt::Key_1)},
        {"View/History", QKeySequence(Qt::CTRL | Qt::Key_2)},
        {"View/Alerts", QKeySequence(Qt::CTRL | Qt::Key_3)},
        {"View/Zoom In", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {"View/Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {"View/Reset Chart View", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {"View/Refresh", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"Trade/New Order…", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Account/Account Details…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        {"Files/Show Files", QKeySequence(Qt::CTRL | Qt::Key_B)},
        {"Files/Stop All Bots", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period)},
    };
    // Only the first shortcut of each item is compared here; the further forms an item may hold
    // are pressed in the shortcut tests below.
    for (const auto& s : shortcuts) {
        SCOPED_TRACE(s.path);
        const MenuItem& i = item(QString::fromUtf8(s.path));
        ASSERT_FALSE(i.shortcuts.isEmpty());
        EXPECT_EQ(i.shortcuts.front(), s.shortcut);
    }
    EXPECT_TRUE(item("Velmo/Sign Out").shortcuts.isEmpty());
    EXPECT_TRUE(item("Account/Change Password…").shortcuts.isEmpty());
}

// Signed out, every command that needs an account is disabled, while the view, preference and help
// commands stay enabled.
TEST_F(MenuTest, SignedOutOnlyTheLiveCommandsAreDisabled)
{
    start();
    ASSERT_EQ(app->model().phase(), Phase::signedOut);
    for (const char* path : {"Velmo/Settings…", "Velmo/Account…", "Velmo/Sign Out", "File/Export Statement…",
                             "File/Open File…", "Trade/New Order…", "Account/Account Details…",
                             "Account/Change Password…", "Account/Export Statement…", "Account/Sign Out",
                             "Files/Show Files", "Files/Add a File…", "Files/Refresh", "Trade/Close All Positions",
                             "Trade/Close Profitable", "Trade/Close Losing", "Trade/Cancel All Pending Orders",
                             "Files/Stop All Bots"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(item(QString::fromUtf8(path)).isEnabled());
    }
    for (const char* path : {"Velmo/About Velmo", "View/Hide Market Watch", "View/Zoom In", "View/Refresh",
                             "View/Free Move", "Trade/One-Click Trading", "Account/Notifications/Order Fills",
                             "Help/Velmo Help", "Help/Terms & Policies"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(item(QString::fromUtf8(path)).isEnabled());
    }
}

// Live with one position at 0 and one losing, the bulk commands are enabled only where a record
// qualifies, and Close Losing closes the losing position alone.
TEST_F(MenuTest, LiveTheBulkCommandsFollowTheLists)
{
    sim.setAccountState(stateWithPositions());
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    for (const char* path : {"Velmo/Settings…", "Velmo/Account…", "Velmo/Sign Out", "File/Export Statement…",
                             "File/Open File…", "Trade/New Order…", "Account/Account Details…",
                             "Account/Change Password…", "Files/Show Files", "Files/Add a File…", "Files/Refresh",
                             "Trade/Close All Positions", "Trade/Close Losing"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(item(QString::fromUtf8(path)).isEnabled());
    }
    EXPECT_FALSE(item("Trade/Close Profitable").isEnabled()) << "a pnl of 0 is neither profitable nor losing";
    EXPECT_FALSE(item("Trade/Cancel All Pending Orders").isEnabled());
    EXPECT_FALSE(item("Files/Stop All Bots").isEnabled()) << "no running bots";

    // "Close Losing" sends a close for the losing position only.
    trigger("Trade/Close Losing");
    // Waits for the close of position 2, then confirms position 1 got no close request at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount("/client/positions/2/close") > 0; }, 30000));
    EXPECT_EQ(sim.requestCount("/client/positions/1/close"), 0u);
}

// A bulk close or cancel the platform refuses in part tells which records
// stayed and why, in one toast after the final refresh.
TEST_F(MenuTest, ABulkCommandTellsWhatThePlatformRefused)
{
    nlohmann::json state = stateJson();
    state["positions"] = nlohmann::json::array({positionJson(1, -1.0), positionJson(2, -3.0)});
    state["pending"] = nlohmann::json::array({pendingJson(51), pendingJson(52)});
    sim.setAccountState(state);
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    commands();
    VLDesign::ToastCenter& toasts = root().toasts();
    // One position and one pending order get a fault, so each bulk command succeeds on one record
    // and is refused on the other.
    sim.setFault("/client/positions/2/close", errorFault(500, "Close rejected: market busy."));
    sim.setFault("/client/pending/52", errorFault(500, "Order is being filled."));
    const struct {
        const char* path;
        QString text;
        std::function<std::size_t()> left;
    } rows[] = {
        {"Trade/Close Losing", "1 of 2 positions was not closed: Close rejected: market busy.",
         [&] { return app->model().positions().size(); }},
        {"Trade/Cancel All Pending Orders", "1 of 2 pending orders was not cancelled: Order is being filled.",
         [&] { return app->model().pending().size(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // The state request count is taken before the trigger, so the toast can be shown to arrive
        // after a later refresh.
        const std::size_t states = sim.requestCount(kStatePath);
        trigger(QString::fromUtf8(row.path));
        // The whole toast text is compared, the count and kind of records followed by the
        // platform's message.
        ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.current() && toasts.current()->text == row.text; }, 30000));
        EXPECT_EQ(toasts.current()->tone, VLDesign::VLToast::Tone::error);
        EXPECT_GT(sim.requestCount(kStatePath), states) << "told after a refresh";
        EXPECT_EQ(row.left(), 1u) << "the refused record stays listed";
    }
}

// Triggers each command and checks its effect on the Actions flags, the chart model, the
// preferences, the simulator's requests and the fixture's hooks.
TEST_F(MenuTest, EachCommandHasItsEffect)
{
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    Actions& actions = app->actions();
    chart::ChartViewModel& chart = app->chart();

    trigger("Velmo/About Velmo");
    EXPECT_EQ(abouts, 1);
    const struct {
        const char* path;
        bool (Actions::*flag)() const;
    } flags[] = {
        {"Velmo/Settings…", &Actions::showSettings},   {"Velmo/Account…", &Actions::showAccount},
        {"File/Open File…", &Actions::showFiles},      {"Trade/New Order…", &Actions::showTicket},
        {"Account/Account Details…", &Actions::showAccount}, {"Account/Change Password…", &Actions::showPassword},
        {"Files/Show Files", &Actions::showFiles},     {"Files/Add a File…", &Actions::showFiles},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.path);
        // Every sheet flag is cleared before each trigger, so a flag left on by an earlier row
        // cannot make the check pass.
        actions.setShowSettings(false);
        actions.setShowAccount(false);
        actions.setShowFiles(false);
        actions.setShowTicket(false);
        actions.setShowPassword(false);
        trigger(QString::fromUtf8(f.path));
        EXPECT_TRUE((actions.*f.flag)());
    }
    // addBot is never cleared in the loop, so it stays set by whichever of the commands above sets
    // it.
    EXPECT_TRUE(actions.addBot());

    trigger("View/Hide Market Watch");
    EXPECT_FALSE(actions.showMarketWatch());
    // Once hidden, the item is found under its new title, since item paths use the current title.
    EXPECT_EQ(item("View/Show Market Watch").currentTitle(), "Show Market Watch");
    trigger("View/History");
    EXPECT_EQ(actions.tab(), PanelTab::history);
    trigger("View/Alerts");
    EXPECT_EQ(actions.tab(), PanelTab::alerts);
    trigger("View/Trade");
    EXPECT_EQ(actions.tab(), PanelTab::trade);
    trigger("View/Chart Type/Heikin-Ashi");
    EXPECT_EQ(chart.chartType(), chart::ChartType::heikin);
    trigger("View/Timeframe/H4");
    EXPECT_EQ(chart.tf(), Timeframe::h4);
    trigger("View/Drawing Tools/Fib Time Zones");
    EXPECT_EQ(chart.tool(), chart::DrawTool::fibtz);

    // Clearing the drawings takes the shown symbol's and what was in progress.
    chart::Drawing line;
    line.id = QUuid::createUuid();
    line.points = {{1.0, 1.1}, {2.0, 1.2}};
    chart.setDrawings({line});
    chart.setPendingPoints({{3.0, 1.3}});
    chart.setSelectedDrawingID(line.id);
    trigger("View/Drawing Tools/Clear All Drawings");
    EXPECT_TRUE(chart.drawings().empty());
    EXPECT_TRUE(chart.pendingPoints().empty());
    EXPECT_FALSE(chart.selectedDrawingID());

    // Each trigger toggles the indicator, and the check mark follows the chart's flag both ways.
    EXPECT_FALSE(item("View/Indicators/Williams %R").isChecked());
    trigger("View/Indicators/Williams %R");
    EXPECT_TRUE(chart.indicators().williamsOn);
    EXPECT_TRUE(item("View/Indicators/Williams %R").isChecked());
    trigger("View/Indicators/Williams %R");
    EXPECT_FALSE(chart.indicators().williamsOn);

    trigger("View/Free Move");
    EXPECT_TRUE(chart.freeMove());
    EXPECT_TRUE(item("View/Free Move").isChecked());
    trigger("View/Free Move");
    EXPECT_FALSE(chart.freeMove());

    trigger("View/Appearance/Light");
    EXPECT_EQ(actions.appearance(), Appearance::light);
    trigger("View/Appearance/Match System");
    EXPECT_EQ(actions.appearance(), Appearance::system);

    EXPECT_FALSE(item("Trade/One-Click Trading").isChecked());
    trigger("Trade/One-Click Trading");
    // The choice is written to the defaults store, and the check mark reads it back from there.
    EXPECT_EQ(defaults->boolValue(oneClickKey), true);
    EXPECT_TRUE(item("Trade/One-Click Trading").isChecked());

    EXPECT_TRUE(item("Account/Notifications/Order Fills").isChecked());
    trigger("Account/Notifications/Order Fills");
    EXPECT_EQ(defaults->boolValue(ClientPreferences::notifyFillsKey), false);
    // The account sheet opened above reads the settings too; the toggle writes them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.lastRequest("PUT", "/client/settings").has_value(); }, 30000));
    // The write that goes out must carry notifyFills as false.
    EXPECT_EQ(sim.lastRequest("PUT", "/client/settings")->json()["notifyFills"], false);

    // Refresh must cause at least one more state request than before it.
    const std::size_t polls = sim.requestCount("/client/state");
    trigger("View/Refresh");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount("/client/state") > polls; }, 30000));

    trigger("File/Export Statement…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.notice().has_value(); }, 30000));
    // The notice names the saved file only, without its folder.
    EXPECT_EQ(*actions.notice(), "Saved statement.csv");
    EXPECT_TRUE(QFile::exists(dir.filePath("statement.csv")));

    trigger("Help/Velmo Help");
    trigger("Help/Terms & Policies");
    // The help commands hand their paths to the open hook in order, help first and terms second.
    EXPECT_EQ(opened, (QStringList{"/docs", "/legal"}));

    trigger("Account/Sign Out");
    // Sign out takes effect at once, checked without a wait.
    EXPECT_EQ(app->model().phase(), Phase::signedOut);
    // The cancelled stream winds down before the application goes.
    QTest::qWait(100);
}

// Every outcome of "Export Statement…" is told where the trader looks: the
// saved file's name, a download that failed, a file that could not be
// written. The same name saved twice is told twice.
TEST_F(MenuTest, TheStatementExportTellsItsOutcome)
{
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    VLDesign::ToastCenter& toasts = root().toasts();
    struct Row {
        const char* name;
        QString path;
        std::optional<sim::Fault> fault;
        QString text;
        VLDesign::VLToast::Tone tone;
    };
    const Row rows[] = {
        {"saved", dir.filePath("statement.csv"), std::nullopt, "Saved statement.csv", VLDesign::VLToast::Tone::info},
        {"saved again", dir.filePath("statement.csv"), std::nullopt, "Saved statement.csv",
         VLDesign::VLToast::Tone::info},
        {"download failed", dir.filePath("statement.csv"), errorFault(500, "down"),
         "Could not export the statement: Server error (500).", VLDesign::VLToast::Tone::error},
        {"write failed", dir.filePath("a-folder"), std::nullopt,
         "Could not save the statement: ", VLDesign::VLToast::Tone::error},
    };
    // A folder stands where the file would go: it cannot be replaced by a file.
    ASSERT_TRUE(QDir(dir.path()).mkpath("a-folder/inside"));
    // Holds the previous toast's id, so each row waits for a new toast even when its text repeats,
    // as for the second save.
    std::optional<QUuid> last;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearFaults();
        if (row.fault)
            sim.setFault("/client/statement.csv", *row.fault);
        // A fresh table per row with that row's save location and no hooks, so the export writes
        // to the row's path and reports on the shared toasts.
        MenuCommands commands({app->model(), app->actions(), app->chart(), app->bots(), *defaults, {}, {},
                               std::make_shared<FixedSaveLocation>(row.path), &toasts});
        commands.find({"File", "Export Statement…"})->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.current() && toasts.current()->id != last; }, 30000));
        last = toasts.current()->id;
        // startsWith because the write failure's text goes on with a reason after the colon.
        EXPECT_TRUE(toasts.current()->text.startsWith(row.text)) << toasts.current()->text.toStdString();
        EXPECT_EQ(toasts.current()->tone, row.tone);
        EXPECT_TRUE(root().toastLayer()->isVisible());
    }
}

// The menu's notification toggle, refused by the platform, reads back the
// old choice and the refusal is told.
TEST_F(MenuTest, ARefusedNotificationToggleIsToldAndReadsBack)
{
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    // The fault answers with status 200 and an error message, so the refusal arrives in a reply
    // that is not an HTTP error.
    sim.setFault("/client/settings", errorFault(200, "Notification settings are locked."));
    ASSERT_TRUE(item("Account/Notifications/Order Fills").isChecked());
    trigger("Account/Notifications/Order Fills");
    // The check mark flips at once, before the platform answers.
    EXPECT_FALSE(item("Account/Notifications/Order Fills").isChecked());
    VLDesign::ToastCenter& toasts = root().toasts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.current().has_value(); }, 30000));
    EXPECT_EQ(toasts.current()->text, "Notification settings are locked.");
    EXPECT_EQ(toasts.current()->tone, VLDesign::VLToast::Tone::error);
    // After the refusal the mark reads back the old choice, and the stored preference is still
    // true.
    EXPECT_TRUE(item("Account/Notifications/Order Fills").isChecked());
    EXPECT_EQ(defaults->boolValue(ClientPreferences::notifyFillsKey), true);
}

// The save dialog opens in the documents folder (or home), never wherever
// the process happened to start.
TEST(MenuSaveDialog, OpensInTheDocumentsFolderOrHome)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder when it is known and exists as a folder, the home folder otherwise.
    const QString expected = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    const auto dialog = terminal::statementSaveDialog(nullptr, QStringLiteral("Velmo-5001-statement.csv"),
                                                      statementMimeType);
    // Both sides are compared as canonical paths, so symbolic links and trailing separators do not
    // matter.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(expected).canonicalPath());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
}

// Cancelled from the keyboard, the dialog gives the keys back to the control
// that had them, in a window active again.
TEST(MenuSaveDialog, TheKeysGoBackWhereTheyWere)
{
    // A plain window with two fields, built without the shell fixture.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        GTEST_SKIP() << "no active window on this platform";
    // The focus starts on the second field, so a return to the first field, where focus would land
    // by default, would fail.
    second->setFocus(Qt::TabFocusReason);
    // The dialog runs modally and blocks the call, so the Escape is sent from a timer that fires
    // inside the dialog's event loop.
    QTimer::singleShot(50, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // A cancelled dialog must give no location.
    EXPECT_EQ(terminal::askStatementLocation(&window, QStringLiteral("Velmo-5001-statement.csv"), statementMimeType),
              std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == second; }, 30000))
        << "the keys are on " << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                                                : "nothing");
    EXPECT_TRUE(window.isActiveWindow());
}

// Signed out, a live-only shortcut does nothing while the View shortcuts work; after restarting
// live, the live shortcuts fire without any menu having been opened.
TEST_F(MenuTest, ShortcutsFireOnThePhysicalKeysAndOnlyWhileEnabled)
{
    start();
    QApplication::processEvents();
    QWidget* window = app->window();
    window->activateWindow();
    Actions& actions = app->actions();

    // Signed out, Ctrl+N does nothing.
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(actions.showTicket());
    // The View menu works in every phase: Ctrl+Alt+M, Ctrl+2.
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(actions.showMarketWatch());
    QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(actions.tab(), PanelTab::history);

    // Ctrl++ as typed on a US keyboard: Shift and the "=" key give "+".
    QSignalSpy bars(&app->chart(), &chart::ChartViewModel::barCountChanged);
    // Each zoom or reset emits barCountChanged once, so the spy's count rises by one per press.
    QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bars.count(), 1);
    QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(bars.count(), 2);
    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(bars.count(), 3);

    // Going live enables Ctrl+N and Ctrl+Shift+I without a menu being opened.
    TearDown();
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    window = app->window();
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(app->actions().showTicket());
    // The key goes to the ticket card, which now has the focus, so the shortcut must also work
    // from inside a sheet.
    QTest::keyClick(root().sheet(terminal::RootView::Sheet::ticket), Qt::Key_I,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(app->actions().showAccount());
}

// Each item's keys in every form a platform hands them over without a
// keyboard layout to map them back (the key as typed, the character Shift
// made with Shift still held, or with Shift taken by it): exactly that item's
// command runs, and Qt never finds the press ambiguous.
TEST_F(MenuTest, EveryShortcutRunsExactlyItsCommandInEachFormItsKeysArrive)
{
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    QWidget& window = menuWindow();
    // One spy per window action, so each press can be checked to trigger its own action and no
    // other.
    std::map<QAction*, std::unique_ptr<QSignalSpy>> spies;
    for (QAction* action : window.actions())
        spies[action] = std::make_unique<QSignalSpy>(action, &QAction::triggered);
    // Alive for the rest of the test, catching every ambiguity warning the presses cause; the list
    // must be empty at the end.
    const AmbiguityWatch watch;
    // Stop All Bots presses so far; it is enabled only while a bot runs, so each of its forms
    // needs a bot running again.
    std::size_t stopAlls = 0; // Stop All Bots pressed
    for (const auto& [path, menuItem] : itemsWithKeys()) {
        QAction* action = windowAction(path);
        ASSERT_TRUE(action) << path.toStdString();
        for (const QKeySequence& keys : menuItem->shortcuts) {
            SCOPED_TRACE(path.toStdString() + " by " + keys.toString().toStdString());
            // Before each form of Stop All, the previous stop's reply must have been sent, then
            // one bot is set running to enable the item again.
            if (path == QLatin1String("Files/Stop All Bots")) {
                // What the last press stopped runs again, once that stop is done.
                ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent(kStopAll) == stopAlls; }, 30000));
                runBots({{"inst-1", true}});
                ++stopAlls;
            }
            // The store may still be reading the list the last stop left.
            ASSERT_TRUE(QTest::qWaitFor([&] { return action->isEnabled(); }, 30000));
            std::map<QAction*, qsizetype> before;
            for (const auto& [a, spy] : spies)
                before[a] = spy->count();
            // Only the first key combination of the sequence is pressed.
            QTest::keyClick(&window, keys[0].key(), keys[0].keyboardModifiers());
            // Per spy, the count must rise by exactly 1 for the item's action and by 0 for every
            // other action.
            for (const auto& [a, spy] : spies)
                EXPECT_EQ(spy->count() - before[a], a == action ? 1 : 0) << a->text().toStdString();
        }
    }
    EXPECT_EQ(watch.seen(), QStringList());
}

// A press as an X11 or Wayland keyboard delivers it: the keys Qt's shortcut
// map is offered for it (the key's own symbol with every modifier, and what
// Shift made of it with Shift taken), and the event itself, which reaches the
// window when none of them is registered. Exactly one shortcut matches, or
// the window runs the one item the event spells; a shifted key that spells
// no item runs nothing.
TEST_F(MenuTest, EachLayoutsPressMatchesOneShortcutAtMost)
{
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    // A running bot enables Stop All Bots, so its rows can match.
    runBots({{"inst-1", true}});
    QWidget& window = menuWindow();
    using K = QKeyCombination;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const struct {
        const char* press;
        QList<K> offered;
        K delivered;
        const char* runs; // none: nothing runs
    } rows[] = {
        {"US Ctrl+Shift+.", {K(ctrlShift, Qt::Key_Period), K(ctrl, Qt::Key_Greater)}, K(ctrlShift, Qt::Key_Greater),
         "Files/Stop All Bots"},
        {"German Ctrl+Shift+.", {K(ctrlShift, Qt::Key_Period), K(ctrl, Qt::Key_Colon)}, K(ctrlShift, Qt::Key_Colon),
         "Files/Stop All Bots"},
        {"French Ctrl+Shift+; (Shift makes the .)", {K(ctrlShift, Qt::Key_Semicolon), K(ctrl, Qt::Key_Period)},
         K(ctrlShift, Qt::Key_Period), "Files/Stop All Bots"},
        {"US Ctrl+Shift+=", {K(ctrlShift, Qt::Key_Equal), K(ctrl, Qt::Key_Plus)}, K(ctrlShift, Qt::Key_Plus),
         "View/Zoom In"},
        {"German Ctrl++", {K(ctrl, Qt::Key_Plus)}, K(ctrl, Qt::Key_Plus), "View/Zoom In"},
        {"keypad Ctrl++", {K(ctrl, Qt::Key_Plus)}, K(ctrl | Qt::KeypadModifier, Qt::Key_Plus), "View/Zoom In"},
        {"US Ctrl+Shift+I", {K(ctrlShift, Qt::Key_I)}, K(ctrlShift, Qt::Key_I), "Account/Account Details…"},
        {"US Ctrl+I", {K(ctrl, Qt::Key_I)}, K(ctrl, Qt::Key_I), "Velmo/Account…"},
        {"US Ctrl+,", {K(ctrl, Qt::Key_Comma)}, K(ctrl, Qt::Key_Comma), "Velmo/Settings…"},
        {"US Ctrl+Shift+,", {K(ctrlShift, Qt::Key_Comma), K(ctrl, Qt::Key_Less)}, K(ctrlShift, Qt::Key_Less),
         nullptr},
        {"US Ctrl+Shift+0", {K(ctrlShift, Qt::Key_0), K(ctrl, Qt::Key_ParenRight)}, K(ctrlShift, Qt::Key_ParenRight),
         nullptr},
        {"US Ctrl+Shift+-", {K(ctrlShift, Qt::Key_Minus), K(ctrl, Qt::Key_Underscore)},
         K(ctrlShift, Qt::Key_Underscore), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.press);
        // Null for the rows that must run nothing; a row that names an item must find its action.
        QAction* expected = row.runs ? windowAction(QString::fromUtf8(row.runs)) : nullptr;
        ASSERT_TRUE(!row.runs || expected);
        // What Qt's shortcut map finds: every registered key the press offers.
        QList<QAction*> matched;
        // Repeats Qt's lookup: every enabled action whose first shortcut key is among the press's
        // offered keys. US Ctrl+Shift+. offers Ctrl+Shift+Period and Ctrl+Greater.
        for (QAction* action : window.actions()) {
            if (!action->isEnabled())
                continue;
            for (const QKeySequence& keys : action->shortcuts())
                if (row.offered.contains(keys[0]))
                    matched.append(action);
        }
        // With any registered match the row is decided there; two or more is the ambiguity that
        // makes Qt run nothing.
        if (!matched.isEmpty()) {
            EXPECT_EQ(matched.size(), 1) << "Qt would find the press ambiguous and run nothing";
            EXPECT_EQ(matched.value(0), expected);
            continue;
        }
        // Nothing registered matched: the event reaches the window.
        QList<QAction*> ran;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAction* action : window.actions())
            spies.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
        // The event is sent straight to the window, past the shortcut map, as an unmatched press
        // reaches it.
        QKeyEvent event(QEvent::KeyPress, row.delivered.key(), row.delivered.keyboardModifiers());
        QApplication::sendEvent(&window, &event);
        // The spies were made in the order of window.actions(), so index i maps back to the same
        // action.
        for (std::size_t i = 0; i < spies.size(); ++i)
            if (spies[i]->count() > 0)
                ran.append(window.actions()[qsizetype(i)]);
        EXPECT_EQ(ran, expected ? QList<QAction*>{expected} : QList<QAction*>{});
    }
}

// Stop All Bots by the menu or by its keys while a start is on its way and
// nothing runs yet: it is offered, and the bot does not run afterwards,
// though the platform serves the start last.
TEST_F(MenuTest, StopAllBotsHoldsOverAStartOnItsWayByMenuAndByKey)
{
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    QWidget* window = app->window();
    window->activateWindow();
    QAction* stopAll = nullptr;
    // The action is found by its text; if several match, the last one is used.
    for (QAction* action : window->actions())
        if (action->text() == "Stop All Bots")
            stopAll = action;
    ASSERT_TRUE(stopAll);
    const struct {
        const char* how;
        std::function<void()> choose;
    } ways[] = {
        {"the menu", [&] { stopAll->trigger(); }},
        {"Ctrl+Shift+.", [&] { QTest::keyClick(window, Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Ctrl+Shift+> as X11 delivers it",
         [&] { QTest::keyClick(window, Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier); }},
    };
    const std::string startPath = "/client/bot-instances/inst-2/start";
    const std::string stopAllPath = kStopAll;
    BotsStore& bots = app->bots();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // All bots are stopped and read back, so Stop All starts disabled.
        runBots({});
        ASSERT_FALSE(stopAll->isEnabled()) << "no bot runs or starts";
        // The simulator holds both requests until served, so the test sets the order the platform
        // answers them in.
        sim.queueRequests(startPath);
        sim.queueRequests(stopAllPath);
        const auto record = std::find_if(bots.instances().begin(), bots.instances().end(),
                                         [](const BotInstance& i) { return i.id == "inst-2"; });
        ASSERT_NE(record, bots.instances().end());
        // The start of inst-2 goes out and is held by the simulator.
        bots.start(*record);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.queuedRequests(startPath) == 1; }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return stopAll->isEnabled(); }, 30000)) << "a bot starting can be stopped";

        way.choose();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.queuedRequests(stopAllPath) == 1; }, 30000));
        // The platform stops what runs (nothing), then starts the bot.
        sim.serveQueued(stopAllPath);
        sim.serveQueued(startPath);
        sim.stopQueueing(startPath);
        sim.stopQueueing(stopAllPath);
        // Waits until the store is done toggling and loading and every stop request for inst-2 has
        // its reply, before reading the simulator's bots.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !bots.toggling("inst-2") && !bots.loading()
                       && sim.repliesSent("/client/bot-instances/inst-2/stop")
                              == sim.requestCount("/client/bot-instances/inst-2/stop");
            },
            30000));
        const nlohmann::json served = sim.bots();
        for (const auto& instance : served["instances"])
            EXPECT_FALSE(instance.value("running", false)) << instance.value("id", "");
        EXPECT_EQ(bots.notice(), QString("Trend on euro stopped. Its open positions are untouched."));
    }
}

// Builds the real menus from the table for the app's window and checks titles, enabled state,
// escaping, and that titles and checks follow the models.
TEST_F(MenuTest, TheMenusShowTheTableAndFollowTheModels)
{
    start();
    QApplication::processEvents();
    QList<QMenu*> menus = terminal::makeMenus(commands(), app->window());
    ASSERT_EQ(menus.size(), 7);
    const auto action = [&](int menu, const QString& text) -> QAction* {
        for (QAction* a : menus[menu]->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    };
    // Menus are taken by index: 3 is Trade, 6 Help and 2 View, by the order checked in the first
    // test.
    QAction* newOrder = action(3, "New Order" + ellipsis);
    ASSERT_TRUE(newOrder);
    EXPECT_FALSE(newOrder->isEnabled());
    EXPECT_TRUE(action(6, "Terms && Policies"));
    QAction* watch = action(2, "Hide Market Watch");
    ASSERT_TRUE(watch);
    app->actions().setShowMarketWatch(false);
    EXPECT_EQ(watch->text(), "Show Market Watch") << "titles follow the model without the menu opening";

    QAction* oneClick = action(3, "One-Click Trading");
    ASSERT_TRUE(oneClick && oneClick->isCheckable());
    EXPECT_FALSE(oneClick->isChecked());
    defaults->setBool(oneClickKey, true);
    // Emitting aboutToShow runs what opening the menu runs, without showing it.
    Q_EMIT menus[3]->aboutToShow();
    EXPECT_TRUE(oneClick->isChecked()) << "read from the settings when the menu opens";
    // The test deletes the menus it built.
    qDeleteAll(menus);
}
