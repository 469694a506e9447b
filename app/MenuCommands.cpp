/*
 * Builds the menu bar as a table of MenuItem values whose closures read and write the terminal
 * model, actions, chart, bots store, defaults and client preferences, and turns that table into Qt
 * menus and shortcuts. MenuCommands builds the table once, in its constructor, and emits changed
 * whenever one of those sources signals a change. makeMenus gives each item one QAction and keeps
 * refresher closures that reread titles, enable states and check marks on changed and whenever a
 * menu is about to show. addMenuShortcuts then gives the window those actions as application-wide
 * shortcuts, plus an event filter that matches an unclaimed key press against every form of an
 * item's keys. Actions keep raw pointers into the items of m_menus, so the table must stay
 * unchanged while its menus exist.
 */
#include "app/MenuCommands.h"

#include "app/RootView.h"
#include "app/VelmoTerminalApp.h"
#include "bots/BotsStore.h"
#include "chart/model/ChartViewModel.h"
#include "accounts/AccountText.h"
#include "core/APIError.h"
#include "core/Actions.h"
#include "core/ClientPreferences.h"
#include "core/Defaults.h"
#include "core/StatementExport.h"
#include "core/TerminalModel.h"
#include "design/ToastCenter.h"
#include "design/VLMenuStyle.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include <QCoroTask>

#include <algorithm>

namespace velmo::terminal {

namespace {

using Kind = MenuItem::Kind;

// A plain command; an empty `enabled` leaves it always enabled, because isEnabled() treats a
// missing rule as true.
MenuItem command(QString title, std::function<void()> trigger, std::function<bool()> enabled = {},
                 QList<QKeySequence> shortcuts = {})
{
    MenuItem item;
    item.title = std::move(title);
    item.trigger = std::move(trigger);
    item.enabled = std::move(enabled);
    item.shortcuts = std::move(shortcuts);
    return item;
}

// A checkable item: `checked` is read on every refresh, and `trigger` writes the model rather than
// relying on the action's own check state.
MenuItem toggle(QString title, std::function<bool()> checked, std::function<void()> trigger)
{
    MenuItem item;
    item.kind = Kind::toggle;
    item.title = std::move(title);
    item.checked = std::move(checked);
    item.trigger = std::move(trigger);
    return item;
}

MenuItem separator()
{
    MenuItem item;
    item.kind = Kind::separator;
    return item;
}

// A submenu's title is fixed: fill() reads `title`, not currentTitle(), and no refresher ever
// touches it.
MenuItem submenu(QString title, std::vector<MenuItem> children)
{
    MenuItem item;
    item.kind = Kind::submenu;
    item.title = std::move(title);
    item.children = std::move(children);
    return item;
}

QKeySequence keys(QKeyCombination combination) { return QKeySequence(combination); }

// Runs a task to its end, dropping whatever it throws: the operations record
// their own failures where the trader sees them.
QCoro::Task<void> detached(QCoro::Task<void> task)
{
    try {
        // Awaits the task only so its exception is caught here; callers drop the returned task.
        co_await std::move(task);
    } catch (...) {
    }
}

// Runs a bulk close or cancel to its end; what the platform refused is told
// in one toast, after the run's final refresh.
QCoro::Task<void> reportBulk(QCoro::Task<BulkOutcome> task, QPointer<VLDesign::ToastCenter> toasts)
{
    // `toasts` is a QPointer, so a toast centre destroyed while the bulk run is waiting turns the
    // report into nothing.
    const BulkOutcome outcome = co_await std::move(task);
    if (const std::optional<QString> text = outcome.text(); text && toasts)
        toasts->show(*text, VLDesign::VLToast::Tone::error);
}

// Rethrows the failure to tell a StatementSaveError, which has its own reason text, apart from
// every other error, which is described through localizedDescription().
QString exportFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StatementSaveError& error) {
        return QStringLiteral("Could not save the statement: ") + error.reason();
    } catch (...) {
    }
    return QStringLiteral("Could not export the statement: ") + localizedDescription(failure);
}

// Takes QPointers and a shared picker so the objects can be checked again after the co_await; a
// model or Actions destroyed while the save dialog is open is then skipped instead of used.
QCoro::Task<void> runExport(QPointer<TerminalModel> model, QPointer<Actions> actions,
                            std::shared_ptr<SaveLocationPicker> picker, QPointer<VLDesign::ToastCenter> toasts)
{
    if (!model || !picker)
        co_return;
    // The last notice is out of date; clearing it lets the same name be announced again.
    if (actions)
        actions->setNotice(std::nullopt);
    std::optional<QString> saved;
    std::exception_ptr failure;
    try {
        saved = co_await velmo::exportStatement(*model, *picker);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure that isCancellationError() accepts is not toasted; every other failure is, when a
    // toast centre is still alive.
    if (failure && !isCancellationError(failure) && toasts)
        toasts->show(exportFailureText(failure), VLDesign::VLToast::Tone::error);
    // On success the notice reads "Saved " plus the returned name. A failure or a cancellation
    // leaves it cleared.
    if (actions)
        actions->setNotice(saved ? std::optional(QStringLiteral("Saved ") + *saved) : std::nullopt);
}

// Asks the trader where to save, in the standard save dialog.
class DialogSaveLocation : public SaveLocationPicker {
public:
    // The parent is held as a QPointer, so a parent destroyed before the export asks for a
    // location is passed on as null.
    explicit DialogSaveLocation(QWidget* parent) : m_parent(parent) {}
    std::optional<QString> chooseSaveLocation(const QString& suggestedName, const QString& mimeType) override
    {
        return askStatementLocation(m_parent, suggestedName, mimeType);
    }

private:
    QPointer<QWidget> m_parent;
};

// Walks one title per level: at each level only the first non-separator item whose current title
// equals path[at] is tried. For {"View", "Chart Type", "Line"}, "Chart Type" is found under View,
// and the search then goes into its children with at = 2. A match whose children lack the next
// title ends the search with null, even if a later sibling has the same title.
const MenuItem* findIn(const std::vector<MenuItem>& items, const QStringList& path, qsizetype at)
{
    for (const MenuItem& item : items) {
        if (item.kind == Kind::separator || item.currentTitle() != path[at])
            continue;
        if (at + 1 == path.size())
            return &item;
        return findIn(item.children, path, at + 1);
    }
    return nullptr;
}

} // namespace

QString saveFolder()
{
    // An empty location, or one that is not an existing directory, falls back to the home
    // directory.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

std::unique_ptr<QFileDialog> statementSaveDialog(QWidget* parent, const QString& suggestedName,
                                                 const QString& mimeType)
{
    // A save-mode dialog whose type filter comes from the MIME type, opened in saveFolder() with
    // the suggested name already filled in.
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setMimeTypeFilters({mimeType});
    dialog->setDirectory(saveFolder());
    dialog->selectFile(suggestedName);
    return dialog;
}

std::optional<QString> askStatementLocation(QWidget* parent, const QString& suggestedName, const QString& mimeType)
{
    const std::unique_ptr<QFileDialog> dialog = statementSaveDialog(parent, suggestedName, mimeType);
    // Taken before exec(), because the modal dialog moves the focus. It is a QPointer so that a
    // widget deleted while the dialog runs is skipped.
    const QPointer<QWidget> keys = QApplication::focusWidget();
    // An accepted dialog with no selected file is treated the same as a cancel.
    const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    // The keys go back where the trader had them. Without a window manager
    // to do it, their window is active again only when asked.
    if (keys) {
        keys->window()->activateWindow();
        keys->setFocus(Qt::OtherFocusReason);
    }
    if (!chosen)
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

QString menuText(const QString& title)
{
    // For example, "Terms & Policies" becomes "Terms && Policies", which the menu shows with a
    // single ampersand and no mnemonic.
    QString text = title;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// m_in is initialised before m_prefs, which depends on it. m_prefs is parented to this object and
// is deleted with it.
MenuCommands::MenuCommands(Inputs inputs, QObject* parent)
    : QObject(parent), m_in(std::move(inputs)), m_prefs(new ClientPreferences(m_in.model, m_in.defaults, this))
{
    build();
    // Every source below is folded into the single changed signal. Each connection uses this
    // object as its context, so it ends when the object is destroyed.
    const auto changedNow = [this] { Q_EMIT changed(); };
    connect(&m_in.model, &TerminalModel::phaseChanged, this, changedNow);
    connect(&m_in.model, &TerminalModel::positionsChanged, this, changedNow);
    connect(&m_in.model, &TerminalModel::pendingChanged, this, changedNow);
    connect(&m_in.actions, &Actions::showMarketWatchChanged, this, changedNow);
    connect(&m_in.chart, &chart::ChartViewModel::freeMoveChanged, this, changedNow);
    connect(&m_in.chart, &chart::ChartViewModel::indicatorsChanged, this, changedNow);
    connect(&m_in.bots, &BotsStore::runningCountChanged, this, changedNow);
    connect(&m_in.bots, &BotsStore::togglingChanged, this, changedNow);
    connect(m_prefs, &ClientPreferences::notifyChanged, this, changedNow);
    // The menu has no line of its own for a refused notification choice.
    connect(m_prefs, &ClientPreferences::updateFailed, this, [toasts = m_in.toasts](const QString& message) {
        if (toasts)
            toasts->show(message, VLDesign::VLToast::Tone::error);
    });
}

MenuCommands::~MenuCommands() = default;

// A path needs at least a menu title and an item title. The menu is matched by its fixed title,
// and the rest of the path goes to findIn() starting at index 1.
const MenuItem* MenuCommands::find(const QStringList& path) const
{
    if (path.size() < 2)
        return nullptr;
    for (const MenuSpec& menu : m_menus) {
        if (menu.title == path.front())
            return findIn(menu.items, path, 1);
    }
    return nullptr;
}

// Hands runExport guarded pointers instead of references, so it checks each object before it uses
// it.
void MenuCommands::exportStatement() { runExport(&m_in.model, &m_in.actions, m_in.picker, m_in.toasts); }

// Every closure built here captures references to the objects in Inputs, and some capture `this`.
// Those objects must outlive this MenuCommands and the menus made from it.
void MenuCommands::build()
{
    TerminalModel& model = m_in.model;
    Actions& actions = m_in.actions;
    chart::ChartViewModel& chart = m_in.chart;
    BotsStore& bots = m_in.bots;
    Defaults& defaults = m_in.defaults;
    ClientPreferences& prefs = *m_prefs;
    // The enable rule shared by the commands that need a live session: they are disabled in any
    // other phase.
    const std::function<bool()> live = [&model] { return model.phase() == TerminalModel::Phase::live; };
    // Turns a bool setter on Actions into a trigger that calls it with true. For example,
    // setShowSettings becomes "show the settings".
    const auto sets = [&actions](void (Actions::*setter)(bool)) { return [&actions, setter] { (actions.*setter)(true); }; };
    // Shared by File › Open File and Files › Add a File. It sets the add-bot flag before it shows
    // the files.
    const auto openFiles = [&actions] {
        actions.setAddBot(true);
        actions.setShowFiles(true);
    };

    std::vector<MenuItem> app{
        command(QStringLiteral("About Velmo"), m_in.about),
        separator(),
        command(QStringLiteral("Settings\u2026"), sets(&Actions::setShowSettings), live, {keys(Qt::CTRL | Qt::Key_Comma)}),
        command(QStringLiteral("Account\u2026"), sets(&Actions::setShowAccount), live, {keys(Qt::CTRL | Qt::Key_I)}),
        separator(),
        command(QStringLiteral("Sign Out"), [&model] { model.signOut(); }, live),
    };

    std::vector<MenuItem> file{
        command(QStringLiteral("Export Statement\u2026"), [this] { exportStatement(); }, live,
                {keys(Qt::CTRL | Qt::Key_E)}),
        command(QStringLiteral("Open File\u2026"), openFiles, live, {keys(Qt::CTRL | Qt::Key_O)}),
    };

    std::vector<MenuItem> chartTypes;
    // The order of these pairs is the order of the menu entries.
    const std::pair<const char*, chart::ChartType> types[] = {
        {"Candlesticks", chart::ChartType::candles}, {"Heikin-Ashi", chart::ChartType::heikin},
        {"Bars", chart::ChartType::bars},            {"Line", chart::ChartType::line},
        {"Area", chart::ChartType::area},
    };
    // Copies the bound chart type into each closure, so every entry sets its own type.
    for (const auto& [title, type] : types)
        chartTypes.push_back(command(QString::fromLatin1(title), [&chart, type = type] { chart.setChartType(type); }));

    std::vector<MenuItem> timeframes;
    // model.api() is read when the entry is triggered, not when the menu is built.
    for (const Timeframe tf : allTimeframes)
        timeframes.push_back(command(timeframeLabel(tf), [&chart, &model, tf] { chart.setTimeframe(tf, model.api()); }));

    using Flag = bool chart::IndicatorSettings::*;
    // Each flag is a pointer to a bool member of IndicatorSettings, so one toggle builder serves
    // every indicator.
    const std::pair<const char*, Flag> overlays[] = {
        {"Moving Average", &chart::IndicatorSettings::smaOn},   {"Exponential MA", &chart::IndicatorSettings::emaOn},
        {"Bollinger Bands", &chart::IndicatorSettings::bbOn},   {"Parabolic SAR", &chart::IndicatorSettings::psarOn},
        {"Donchian Channel", &chart::IndicatorSettings::donchianOn},
        {"Keltner Channel", &chart::IndicatorSettings::keltnerOn},
        {"Envelopes", &chart::IndicatorSettings::envOn},        {"SuperTrend", &chart::IndicatorSettings::superOn},
        {"Ichimoku", &chart::IndicatorSettings::ichimokuOn},
    };
    const std::pair<const char*, Flag> oscillators[] = {
        {"RSI", &chart::IndicatorSettings::rsiOn},          {"MACD", &chart::IndicatorSettings::macdOn},
        {"Stochastic", &chart::IndicatorSettings::stochOn}, {"ATR", &chart::IndicatorSettings::atrOn},
        {"CCI", &chart::IndicatorSettings::cciOn},          {"Williams %R", &chart::IndicatorSettings::williamsOn},
        {"Rate of Change", &chart::IndicatorSettings::rocOn}, {"Volume", &chart::IndicatorSettings::volOn},
    };
    std::vector<MenuItem> indicators;
    // The check mark reads the flag. The trigger copies the whole settings, flips that one flag
    // and writes the settings back. With RSI off, for example, triggering "RSI" sets rsiOn to true
    // and leaves every other flag as it was.
    const auto indicatorToggle = [&chart](const char* title, Flag flag) {
        return toggle(
            QString::fromLatin1(title), [&chart, flag] { return chart.indicators().*flag; },
            [&chart, flag] {
                chart::IndicatorSettings settings = chart.indicators();
                settings.*flag = !(settings.*flag);
                chart.setIndicators(settings);
            });
    };
    for (const auto& [title, flag] : overlays)
        indicators.push_back(indicatorToggle(title, flag));
    indicators.push_back(separator());
    for (const auto& [title, flag] : oscillators)
        indicators.push_back(indicatorToggle(title, flag));

    std::vector<MenuItem> tools;
    const std::pair<const char*, chart::DrawTool> drawTools[] = {
        {"Crosshair", chart::DrawTool::cursor},      {"Measure", chart::DrawTool::measure},
        {"Trend Line", chart::DrawTool::trend},      {"Ray", chart::DrawTool::ray},
        {"Arrow", chart::DrawTool::arrow},           {"Horizontal", chart::DrawTool::horizontal},
        {"Vertical", chart::DrawTool::vertical},     {"Fibonacci", chart::DrawTool::fib},
        {"Rectangle", chart::DrawTool::rectangle},   {"Ellipse", chart::DrawTool::ellipse},
        {"Channel", chart::DrawTool::channel},       {"Fib Extension", chart::DrawTool::fibext},
        {"Fib Fan", chart::DrawTool::fibfan},        {"Fib Time Zones", chart::DrawTool::fibtz},
        {"Text", chart::DrawTool::text},
    };
    for (const auto& [title, tool] : drawTools)
        tools.push_back(command(QString::fromLatin1(title), [&chart, tool = tool] { chart.setTool(tool); }));
    tools.push_back(separator());
    // The chart model's drawings are not reachable through its interface yet.
    // Only the shown symbol's drawings go; the others stay.
    tools.push_back(command(QStringLiteral("Clear All Drawings"), [&chart] {
        // The drawings, the pending points and the selection are cleared together, so nothing
        // stays selected or half-drawn afterwards.
        chart.setDrawings({});
        chart.setPendingPoints({});
        chart.setSelectedDrawingID(std::nullopt);
    }));

    std::vector<MenuItem> appearances{
        command(QStringLiteral("Dark"), [&actions] { actions.setAppearance(Appearance::dark); }),
        command(QStringLiteral("Light"), [&actions] { actions.setAppearance(Appearance::light); }),
        command(QStringLiteral("Match System"), [&actions] { actions.setAppearance(Appearance::system); }),
    };

    // The title is left empty because dynamicTitle supplies it on each refresh. The rule is fixed,
    // so the shortcut always works.
    MenuItem watch = command(
        QString(), [&actions] { actions.setShowMarketWatch(!actions.showMarketWatch()); }, {},
        {keys(Qt::CTRL | Qt::ALT | Qt::Key_M)});
    watch.dynamicTitle = [&actions] {
        return actions.showMarketWatch() ? QStringLiteral("Hide Market Watch") : QStringLiteral("Show Market Watch");
    };
    // Zoom In and Zoom Out pass reciprocal factors (0.8 × 1.25 = 1).
    std::vector<MenuItem> view{
        watch,
        separator(),
        command(QStringLiteral("Trade"), [&actions] { actions.setTab(PanelTab::trade); }, {}, {keys(Qt::CTRL | Qt::Key_1)}),
        command(QStringLiteral("History"), [&actions] { actions.setTab(PanelTab::history); }, {},
                {keys(Qt::CTRL | Qt::Key_2)}),
        command(QStringLiteral("Alerts"), [&actions] { actions.setTab(PanelTab::alerts); }, {},
                {keys(Qt::CTRL | Qt::Key_3)}),
        separator(),
        submenu(QStringLiteral("Chart Type"), std::move(chartTypes)),
        submenu(QStringLiteral("Timeframe"), std::move(timeframes)),
        submenu(QStringLiteral("Indicators"), std::move(indicators)),
        submenu(QStringLiteral("Drawing Tools"), std::move(tools)),
        separator(),
        command(QStringLiteral("Zoom In"), [&chart] { chart.zoom(0.8); }, {},
                {keys(Qt::CTRL | Qt::Key_Plus), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)}),
        command(QStringLiteral("Zoom Out"), [&chart] { chart.zoom(1.25); }, {}, {keys(Qt::CTRL | Qt::Key_Minus)}),
        command(QStringLiteral("Reset Chart View"), [&chart] { chart.resetView(); }, {}, {keys(Qt::CTRL | Qt::Key_0)}),
        toggle(QStringLiteral("Free Move"), [&chart] { return chart.freeMove(); }, [&chart] { chart.toggleFreeMove(); }),
        separator(),
        submenu(QStringLiteral("Appearance"), std::move(appearances)),
        separator(),
        command(QStringLiteral("Refresh"), [&model] { detached(model.refresh()); }, {}, {keys(Qt::CTRL | Qt::Key_R)}),
    };

    // Builds an enable rule that holds when at least one current position satisfies `pick`.
    const auto anyPosition = [&model](auto pick) {
        return [&model, pick] {
            const auto& positions = model.positions();
            return std::any_of(positions.begin(), positions.end(), pick);
        };
    };
    // Turns a TerminalModel bulk operation into a trigger that hands the operation's task to
    // reportBulk together with the toast centre.
    const auto bulk = [&model, toasts = m_in.toasts](QCoro::Task<BulkOutcome> (TerminalModel::*run)()) {
        return [&model, toasts, run] { reportBulk((model.*run)(), toasts); };
    };
    // A position with a pnl of exactly 0 enables neither Close Profitable nor Close Losing, but it
    // still enables Close All Positions. An unset one-click value counts as off, so the first
    // trigger stores true.
    std::vector<MenuItem> trade{
        command(QStringLiteral("New Order\u2026"), sets(&Actions::setShowTicket), live, {keys(Qt::CTRL | Qt::Key_N)}),
        separator(),
        command(QStringLiteral("Close All Positions"), bulk(&TerminalModel::closeAll),
                [&model] { return !model.positions().empty(); }),
        command(QStringLiteral("Close Profitable"), bulk(&TerminalModel::closeProfitable),
                anyPosition([](const Position& p) { return p.pnl > 0; })),
        command(QStringLiteral("Close Losing"), bulk(&TerminalModel::closeLosing),
                anyPosition([](const Position& p) { return p.pnl < 0; })),
        command(QStringLiteral("Cancel All Pending Orders"), bulk(&TerminalModel::cancelAllPending),
                [&model] { return !model.pending().empty(); }),
        separator(),
        toggle(QStringLiteral("One-Click Trading"), [&defaults] { return defaults.boolValue(oneClickKey).value_or(false); },
               [&defaults] { defaults.setBool(oneClickKey, !defaults.boolValue(oneClickKey).value_or(false)); }),
    };

    // Each toggle writes the negation of the preference's current value. A refused change reaches
    // the trader through the updateFailed toast connected in the constructor.
    std::vector<MenuItem> notifications{
        toggle(QStringLiteral("Stop Loss / Take Profit"), [&prefs] { return prefs.notifyStopLossTakeProfit(); },
               [&prefs] { prefs.setNotifyStopLossTakeProfit(!prefs.notifyStopLossTakeProfit()); }),
        toggle(QStringLiteral("Order Fills"), [&prefs] { return prefs.notifyFills(); },
               [&prefs] { prefs.setNotifyFills(!prefs.notifyFills()); }),
        toggle(QStringLiteral("Opened and Closed"), [&prefs] { return prefs.notifyOpenClose(); },
               [&prefs] { prefs.setNotifyOpenClose(!prefs.notifyOpenClose()); }),
    };
    // Only the File menu's copy of Export Statement carries Ctrl+E, so a press never finds two
    // items holding the same keys.
    std::vector<MenuItem> account{
        command(QStringLiteral("Account Details\u2026"), sets(&Actions::setShowAccount), live,
                {keys(Qt::CTRL | Qt::SHIFT | Qt::Key_I)}),
        command(QStringLiteral("Change Password\u2026"), sets(&Actions::setShowPassword), live),
        separator(),
        command(QStringLiteral("Export Statement\u2026"), [this] { exportStatement(); }, live),
        separator(),
        submenu(QStringLiteral("Notifications"), std::move(notifications)),
        separator(),
        command(QStringLiteral("Sign Out"), [&model] { model.signOut(); }, live),
    };

    std::vector<MenuItem> files{
        command(QStringLiteral("Show Files"), sets(&Actions::setShowFiles), live, {keys(Qt::CTRL | Qt::Key_B)}),
        command(QStringLiteral("Add a File\u2026"), openFiles, live),
        separator(),
        command(QStringLiteral("Refresh"), [&bots] { detached(bots.refresh()); }, live),
        // Shift+. is ">" on a US keyboard: both forms reach the command. A
        // bot starting is as good as running: Stop All Bots overrules its start.
        command(QStringLiteral("Stop All Bots"), [&bots] { detached(bots.stopAll()); },
                [&bots] { return bots.runningCount() > 0 || bots.anyStarting(); },
                {keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Greater),
                 keys(Qt::CTRL | Qt::Key_Greater)}),
    };

    // Each entry copies the `open` callback into its closure and passes it a fixed path.
    std::vector<MenuItem> help{
        command(QStringLiteral("Velmo Help"), [open = m_in.open] { open(QStringLiteral("/docs")); }),
        command(QStringLiteral("Terms & Policies"), [open = m_in.open] { open(QStringLiteral("/legal")); }),
    };

    // The order here is the order of the menu bar, and these titles are the first element of a
    // path given to find().
    m_menus = {
        {QStringLiteral("Velmo"), std::move(app)},      {QStringLiteral("File"), std::move(file)},
        {QStringLiteral("View"), std::move(view)},      {QStringLiteral("Trade"), std::move(trade)},
        {QStringLiteral("Account"), std::move(account)}, {QStringLiteral("Files"), std::move(files)},
        {QStringLiteral("Help"), std::move(help)},
    };
}

namespace {

// The property of an item's action holding every form of its keys.
constexpr const char* kMenuKeys = "velmoMenuKeys";

// One action per item; `refresh` rereads titles, enable states and checks.
void fill(QMenu* menu, const std::vector<MenuItem>& items, std::vector<std::function<void()>>& refreshers)
{
    // Recurses into submenus with the same refresher list, so one refresh updates every level.
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case Kind::separator:
            menu->addSeparator();
            break;
        case Kind::submenu: {
            QMenu* sub = menu->addMenu(menuText(item.title));
            fill(sub, item.children, refreshers);
            break;
        }
        case Kind::command:
        case Kind::toggle: {
            // The action is owned by the menu. Its text is the item's current title, and the first
            // refresh sets the other states.
            auto* action = new QAction(menuText(item.currentTitle()), menu);
            action->setCheckable(item.kind == Kind::toggle);
            // The platform matches the shown keys only. Given more, one press
            // can match two forms of one item at once (X11 offers Ctrl+Shift+.
            // and Ctrl+> for the same keys), which Qt takes as an ambiguous
            // overload and runs nothing; the other forms are the window's
            // (addMenuShortcuts()).
            if (!item.shortcuts.isEmpty())
                action->setShortcut(item.shortcuts.front());
            // Stores every form of the keys, including the shown one, for MenuKeys to match
            // against.
            action->setProperty(kMenuKeys, QVariant::fromValue(item.shortcuts));
            // Points into the MenuItem held in m_menus. It stays valid only while that table is
            // left unchanged.
            const MenuItem* source = &item;
            // The toggle's own flip is ignored: the command writes the model and the check follows it.
            QObject::connect(action, &QAction::triggered, menu, [source] {
                if (source->trigger)
                    source->trigger();
            });
            // Rereads the title, the enable rule and, for toggles only, the check mark from the
            // item's closures.
            refreshers.push_back([action, source] {
                action->setText(menuText(source->currentTitle()));
                action->setEnabled(source->isEnabled());
                if (source->kind == Kind::toggle)
                    action->setChecked(source->isChecked());
            });
            menu->addAction(action);
            break;
        }
        }
    }
}

// Runs the one item a press that reached the window unclaimed spells, in any
// form of its keys: some platforms deliver keys as the character they made
// with every modifier still held (Ctrl+Shift+> for Ctrl+Shift+.) and no
// layout to map them back, and on some layouts the character itself takes
// Shift (Ctrl+Shift+. where Shift makes the ".").
class MenuKeys : public QObject {
public:
    // Parented to the window, so the filter is removed and deleted together with it.
    explicit MenuKeys(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    void add(QAction* action) { m_actions.append(action); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses that arrive at the window itself are considered. Anything else goes on
        // untouched.
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is dropped, so Ctrl with the keypad minus key is compared as
        // Ctrl+Minus and matches Zoom Out.
        const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        QAction* meant = nullptr;
        // Actions already deleted with their menu are null QPointers and are skipped.
        for (const QPointer<QAction>& action : std::as_const(m_actions)) {
            if (!action || !action->property(kMenuKeys).value<QList<QKeySequence>>().contains(pressed))
                continue;
            if (meant)
                return false; // two items: neither is meant
            meant = action;
        }
        // A disabled item, or no match at all, leaves the press unhandled, so its normal delivery
        // continues.
        if (!meant || !meant->isEnabled())
            return false;
        meant->trigger();
        // Returning true consumes the press, so it is not delivered any further.
        return true;
    }

private:
    QWidget* m_window;
    QList<QPointer<QAction>> m_actions;
};

// Registers only actions that show a shortcut, walking nested submenus; an item without keys has
// nothing to add.
void addKeys(QWidget* window, MenuKeys& keys, QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            addKeys(window, keys, sub);
        } else if (!action->shortcut().isEmpty()) {
            // Application-wide, so a shortcut works while a pop-up menu has the keyboard.
            action->setShortcutContext(Qt::ApplicationShortcut);
            // The window hosts the action so its shortcut is active there. MenuKeys gets the same
            // action to handle the other forms of its keys.
            window->addAction(action);
            keys.add(action);
        }
    }
}

} // namespace

void addMenuShortcuts(QWidget* window, const QList<QMenu*>& menus)
{
    // The filter object is owned by the window. Every action from every given menu is registered
    // with this one instance.
    auto* keys = new MenuKeys(window);
    for (QMenu* menu : menus)
        addKeys(window, *keys, menu);
}

QList<QMenu*> makeMenus(MenuCommands& commands, QWidget* parent)
{
    QList<QMenu*> menus;
    // Shared by the closures below, so the refresher list lives exactly as long as the longest of
    // those connections.
    auto refreshers = std::make_shared<std::vector<std::function<void()>>>();
    for (const MenuSpec& spec : commands.menus()) {
        auto* menu = new QMenu(menuText(spec.title), parent);
        VLDesign::VLMenuStyle::apply(menu);
        fill(menu, spec.items, *refreshers);
        menus.append(menu);
    }
    const auto refresh = [refreshers] {
        for (const auto& r : *refreshers)
            r();
    };
    // The first refresh sets the titles, enable states and check marks before any menu is shown.
    refresh();
    // `parent` is the context object, so this connection ends when the parent is destroyed.
    QObject::connect(&commands, &MenuCommands::changed, parent, refresh);
    // The settings-backed check marks are read when a menu opens.
    for (QMenu* menu : menus) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, refresh);
        // findChildren searches recursively, so submenus nested at any depth also refresh before
        // they open.
        for (QMenu* sub : menu->findChildren<QMenu*>())
            QObject::connect(sub, &QMenu::aboutToShow, sub, refresh);
    }
    return menus;
}

QList<QMenu*> makeMenus(VelmoTerminalApp& app, QWidget* parent)
{
    // The table is parented to `parent`, so it lives as long as the menus it feeds. With no root
    // view there is no toast centre, and failures are not shown as toasts.
    auto* commands = new MenuCommands(
        {app.model(), app.actions(), app.chart(), app.bots(), app.defaults(), [&app] { app.about(); },
         [&app](const QString& path) { app.open(path); }, std::make_shared<DialogSaveLocation>(parent),
         app.rootView() ? &app.rootView()->toasts() : nullptr},
        parent);
    return makeMenus(*commands, parent);
}

} // namespace velmo::terminal
