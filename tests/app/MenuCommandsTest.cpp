// The menu table without widgets (titles, enable rules, check marks,
// shortcuts, effects) and its shortcuts on the real window, fed by the
// physical keys' events.
#include "ShellFixture.h"

#include "app/MenuCommands.h"
#include "accounts/AccountText.h"
#include "core/ClientPreferences.h"
#include "core/StatementExport.h"

#include "design/ToastCenter.h"
#include "design/VLToastLayer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

using namespace velmo;
using namespace velmo::test;
using terminal::MenuCommands;
using terminal::MenuItem;
using Phase = TerminalModel::Phase;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

const QString ellipsis = QString::fromUtf8("\u2026");

class MenuTest : public ShellTest {
protected:
    MenuCommands& commands()
    {
        if (!m_commands) {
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
        const MenuItem* found = commands().find(path.split(QLatin1Char('/')));
        if (!found)
            throw std::runtime_error("no menu item " + path.toStdString());
        return *found;
    }

    void trigger(const QString& path) { item(path).trigger(); }

    void TearDown() override
    {
        m_commands.reset();
        ShellTest::TearDown();
    }

    int abouts = 0;
    QStringList opened;
    std::shared_ptr<FixedSaveLocation> m_picker;
    std::unique_ptr<MenuCommands> m_commands;
};

nlohmann::json stateWithPositions()
{
    nlohmann::json state = stateJson();
    state["positions"] = nlohmann::json::array({positionJson(1, 0.0), positionJson(2, -3.0)});
    return state;
}

} // namespace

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
    for (const auto& s : shortcuts) {
        SCOPED_TRACE(s.path);
        const MenuItem& i = item(QString::fromUtf8(s.path));
        ASSERT_FALSE(i.shortcuts.isEmpty());
        EXPECT_EQ(i.shortcuts.front(), s.shortcut);
    }
    EXPECT_TRUE(item("Velmo/Sign Out").shortcuts.isEmpty());
    EXPECT_TRUE(item("Account/Change Password…").shortcuts.isEmpty());
}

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
        const std::size_t states = sim.requestCount(kStatePath);
        trigger(QString::fromUtf8(row.path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.current() && toasts.current()->text == row.text; }, 30000));
        EXPECT_EQ(toasts.current()->tone, VLDesign::VLToast::Tone::error);
        EXPECT_GT(sim.requestCount(kStatePath), states) << "told after a refresh";
        EXPECT_EQ(row.left(), 1u) << "the refused record stays listed";
    }
}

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
        actions.setShowSettings(false);
        actions.setShowAccount(false);
        actions.setShowFiles(false);
        actions.setShowTicket(false);
        actions.setShowPassword(false);
        trigger(QString::fromUtf8(f.path));
        EXPECT_TRUE((actions.*f.flag)());
    }
    EXPECT_TRUE(actions.addBot());

    trigger("View/Hide Market Watch");
    EXPECT_FALSE(actions.showMarketWatch());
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
    EXPECT_EQ(defaults->boolValue(oneClickKey), true);
    EXPECT_TRUE(item("Trade/One-Click Trading").isChecked());

    EXPECT_TRUE(item("Account/Notifications/Order Fills").isChecked());
    trigger("Account/Notifications/Order Fills");
    EXPECT_EQ(defaults->boolValue(ClientPreferences::notifyFillsKey), false);
    // The account sheet opened above reads the settings too; the toggle writes them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto last = sim.lastRequest("/client/settings");
            return last && last->method == "PUT";
        },
        30000));
    EXPECT_EQ(sim.lastRequest("/client/settings")->json()["notifyFills"], false);

    const std::size_t polls = sim.requestCount("/client/state");
    trigger("View/Refresh");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount("/client/state") > polls; }, 30000));

    trigger("File/Export Statement…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.notice().has_value(); }, 30000));
    EXPECT_EQ(*actions.notice(), "Saved statement.csv");
    EXPECT_TRUE(QFile::exists(dir.filePath("statement.csv")));

    trigger("Help/Velmo Help");
    trigger("Help/Terms & Policies");
    EXPECT_EQ(opened, (QStringList{"/docs", "/legal"}));

    trigger("Account/Sign Out");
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
    std::optional<QUuid> last;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearFaults();
        if (row.fault)
            sim.setFault("/client/statement.csv", *row.fault);
        MenuCommands commands({app->model(), app->actions(), app->chart(), app->bots(), *defaults, {}, {},
                               std::make_shared<FixedSaveLocation>(row.path), &toasts});
        commands.find({"File", "Export Statement…"})->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.current() && toasts.current()->id != last; }, 30000));
        last = toasts.current()->id;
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
    sim.setFault("/client/settings", errorFault(200, "Notification settings are locked."));
    ASSERT_TRUE(item("Account/Notifications/Order Fills").isChecked());
    trigger("Account/Notifications/Order Fills");
    EXPECT_FALSE(item("Account/Notifications/Order Fills").isChecked());
    VLDesign::ToastCenter& toasts = root().toasts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.current().has_value(); }, 30000));
    EXPECT_EQ(toasts.current()->text, "Notification settings are locked.");
    EXPECT_EQ(toasts.current()->tone, VLDesign::VLToast::Tone::error);
    EXPECT_TRUE(item("Account/Notifications/Order Fills").isChecked());
    EXPECT_EQ(defaults->boolValue(ClientPreferences::notifyFillsKey), true);
}

// The save dialog opens in the documents folder (or home), never wherever
// the process happened to start.
TEST(MenuSaveDialog, OpensInTheDocumentsFolderOrHome)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString expected = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    const auto dialog = terminal::statementSaveDialog(nullptr, QStringLiteral("Velmo-5001-statement.csv"),
                                                      statementMimeType);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(expected).canonicalPath());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
}

// Cancelled from the keyboard, the dialog gives the keys back to the control
// that had them, in a window active again.
TEST(MenuSaveDialog, TheKeysGoBackWhereTheyWere)
{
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
    second->setFocus(Qt::TabFocusReason);
    QTimer::singleShot(50, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(terminal::askStatementLocation(&window, QStringLiteral("Velmo-5001-statement.csv"), statementMimeType),
              std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == second; }, 5000))
        << "the keys are on " << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                                                : "nothing");
    EXPECT_TRUE(window.isActiveWindow());
}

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
    QTest::keyClick(root().sheet(terminal::RootView::Sheet::ticket), Qt::Key_I,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(app->actions().showAccount());

    // Shift+. on a US keyboard is ">": that event is one of "Stop All Bots"' keys.
    QAction* stopAll = nullptr;
    for (QAction* action : window->actions()) {
        if (action->text() == "Stop All Bots")
            stopAll = action;
    }
    ASSERT_TRUE(stopAll);
    EXPECT_TRUE(stopAll->shortcuts().contains(
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Greater))));
    EXPECT_FALSE(stopAll->isEnabled()) << "no bot runs";
}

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
    Q_EMIT menus[3]->aboutToShow();
    EXPECT_TRUE(oneClick->isChecked()) << "read from the settings when the menu opens";
    qDeleteAll(menus);
}
