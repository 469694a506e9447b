// The terminal from the keyboard alone: every app-level sheet opens and
// closes by keys, and the menus open with F10 or Alt and are walked with the
// arrows.
#include "ShellFixture.h"

#include "accounts/BrokerRow.h"
#include "accounts/SignInParts.h"
#include "accounts/SignInView.h"
#include "chart/pane/ChartToolbar.h"
#include "chart/pane/detail/ChartPopover.h"
#include "design/VLSwitch.h"
#include "design/WebSegmented.h"
#include "design/FieldSelect.h"
#include "design/FocusRing.h"
#include "design/VLScrim.h"
#include "trading/OrderTicket.h"
#include "trading/TicketTextField.h"
#include "trading/WatchList.h"
#include "trading/detail/SheetControls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHash>
#include <QLineEdit>
#include <QMenu>

using namespace velmo;
using namespace velmo::test;
using terminal::RootView;
using Phase = TerminalModel::Phase;

namespace {

// Returns the widget that holds the keyboard focus, or null when no widget of the application has
// it; every helper below falls back to a card or window when this is null, so a key press always
// has a target.
QWidget* focused() { return QApplication::focusWidget(); }

// Presses Tab until the focus is on `card`'s close button; false when a
// round of the focus chain finds none.
bool tabToClose(QWidget* card)
{
    // Bounded at 80 presses, so a focus chain that never reaches a close button ends the loop and
    // returns false instead of hanging. The check runs before each Tab, so a focus already on the
    // button counts without any press.
    for (int i = 0; i < 80; ++i) {
        auto* button = qobject_cast<QAbstractButton*>(focused());
        // The button must lie inside this card and carry the accessible name "Close"; a close
        // button of another sheet or of the window behind does not match.
        if (button && card->isAncestorOf(button) && button->accessibleName() == QLatin1String("Close"))
            return true;
        // When nothing has focus, the Tab goes to the card itself, so the chain can still start
        // from inside the sheet.
        QTest::keyClick(focused() ? focused() : card, Qt::Key_Tab);
    }
    return false;
}

// Walks the open menu to `title` with Down and opens or triggers it with Return.
bool chooseInMenu(const QString& title)
{
    // Acts only on a QMenu that is the active popup; no popup, or a popup of another kind, makes
    // the call return false without a key press.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // The Down presses move from the current action, so the walk waits for the menu to have one; a
    // menu whose first entry never becomes current fails after 30 seconds.
    if (!menu || !QTest::qWaitFor([menu] { return menu->activeAction(); }, 30000))
        return false;
    // At most one Down per action, so a title that is absent ends the walk after one full pass and
    // returns false; entries that Down skips, such as separators, only make the pass go round
    // sooner.
    for (int i = 0; i < menu->actions().size(); ++i) {
        // Ampersands are stripped because action texts may carry mnemonic markers: "&Account"
        // compares equal to "Account".
        if (menu->activeAction() && menu->activeAction()->text().remove(QLatin1Char('&')) == title) {
            // Return either triggers a command or opens a submenu; in the second case the next
            // call finds that submenu as the active popup and walks it.
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
        QTest::keyClick(menu, Qt::Key_Down);
    }
    return false;
}

// Fixture that drives the whole shell by key presses; ShellTest supplies the app, the simulator,
// root() and the start and phase helpers used here.
class KeyboardShell : public ShellTest {
protected:
    // Signed in from the remembered token, with the terminal's face on show.
    bool startLive()
    {
        // The token must be stored before start, so the app signs in on its own instead of showing
        // the sign-in face.
        rememberToken();
        start();
        // Both conditions are needed: the live phase alone does not mean the face is shown, and
        // keys sent to a hidden face find no focus target.
        return waitForPhase(Phase::live) && QTest::qWaitFor([&] { return root().face()->isVisible(); }, 30000);
    }
    // Keys go to the active window only.
    static bool activate(QWidget* window)
    {
        // QTest sends key events to a given widget, but shortcuts and focus changes only act in
        // the active window, so each test activates its window and checks it became active before
        // pressing anything.
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
};

} // namespace

// Each row opens one sheet by its shortcut or through the menus, checks that the focus moved into
// it, tabs to its close button and closes it with the row's key, then checks the sheet is gone
// before the next row.
TEST_F(KeyboardShell, EverySheetOpensAndClosesByKeysAlone)
{
    ASSERT_TRUE(startLive());
    QWidget* window = app->window();
    ASSERT_TRUE(activate(window));
    Actions& actions = app->actions();

    // An empty combination marks the rows reached through the menus; the loop itself chooses by
    // menuPath being empty, not by this value.
    const QKeyCombination viaMenu{};
    const struct {
        const char* name;
        RootView::Sheet sheet;
        // Pointer to the Actions getter reporting whether this sheet is shown, called on the app's
        // Actions through .* below.
        bool (Actions::*shown)() const;
        QKeyCombination shortcut; // none: through the menus
        QStringList menuPath;
        // Space and Return alternate across the rows, so both ways of pressing a focused button
        // are exercised.
        Qt::Key closeKey;
    } rows[] = {
        {"New Order", RootView::Sheet::ticket, &Actions::showTicket, Qt::CTRL | Qt::Key_N, {}, Qt::Key_Space},
        {"Files", RootView::Sheet::files, &Actions::showFiles, Qt::CTRL | Qt::Key_B, {}, Qt::Key_Return},
        {"Account", RootView::Sheet::account, &Actions::showAccount, Qt::CTRL | Qt::Key_I, {}, Qt::Key_Space},
        {"Settings", RootView::Sheet::settings, &Actions::showSettings, Qt::CTRL | Qt::Key_Comma, {}, Qt::Key_Return},
        {"Change Password", RootView::Sheet::password, &Actions::showPassword, viaMenu,
         {"Account", QString::fromUtf8("Change Password\u2026")}, Qt::Key_Space},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Keys go to the focused widget, falling back to the window when nothing has focus, as can
        // happen right after the previous sheet closed.
        QWidget* from = focused() ? focused() : window;
        if (row.menuPath.isEmpty()) {
            QTest::keyClick(from, row.shortcut.key(), row.shortcut.keyboardModifiers());
        } else {
            // F10 opens the first menu of the bar; each title of the path is then chosen in turn,
            // the top menu first and its item second.
            QTest::keyClick(from, Qt::Key_F10);
            for (const QString& title : row.menuPath)
                ASSERT_TRUE(chooseInMenu(title)) << qPrintable(title);
        }
        // The command must set the Actions flag at once, with no wait, since the check runs
        // straight after the key press.
        ASSERT_TRUE((actions.*row.shown)());
        QWidget* card = root().sheet(row.sheet);
        ASSERT_TRUE(card);
        // Either the card or one of its children must hold the focus; a focus left on the covered
        // window would leave keyboard users outside the sheet.
        ASSERT_TRUE(focused() && (card->isAncestorOf(focused()) || focused() == card)) << "the focus moves into the sheet";

        ASSERT_TRUE(tabToClose(card));
        // The focus ring must be drawn around exactly the focused close button, not some other
        // control.
        EXPECT_EQ(VLDesign::FocusRing::ringed(), focused()) << "the focused close button shows the ring";
        QTest::keyClick(focused(), row.closeKey);
        // Closing is checked in both places: the Actions flag must be off and the root view must
        // have removed the card, waiting up to 30 seconds for both.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(actions.*row.shown)() && !root().sheet(row.sheet); }, 30000));
    }
}

// Opens the menus by F10 and by a lone Alt and closes them with Escape, shows Alt held with
// another key opens nothing, then signs out through the menus.
TEST_F(KeyboardShell, TheMenusOpenFromTheKeyboardAndTheirCommandsRun)
{
    ASSERT_TRUE(startLive());
    QWidget* window = app->window();
    ASSERT_TRUE(activate(window));

    const struct {
        const char* name;
        // Each way sends its keys to the focused widget, or the window when nothing has focus.
        std::function<void()> open;
    } ways[] = {
        {"F10", [&] { QTest::keyClick(focused() ? focused() : window, Qt::Key_F10); }},
        {"Alt alone", [&] {
             QWidget* to = focused() ? focused() : window;
             // A press and release of Alt with no other key in between is what counts as the lone
             // Alt.
             QTest::keyPress(to, Qt::Key_Alt, Qt::AltModifier);
             QTest::keyRelease(to, Qt::Key_Alt);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        way.open();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->activeAction(); }, 30000)) << "the first menu is current, so the arrows work at once";
        // Escape closes the menu, and the wait below makes sure no popup is left, so the next
        // way's check cannot find this menu instead of its own.
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 5000));
    }

    // Alt as a modifier opens nothing.
    QWidget* to = focused() ? focused() : window;
    // Alt stays held while X is pressed, so its release is not a lone Alt and the menus must stay
    // closed.
    QTest::keyPress(to, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(to, Qt::Key_X, Qt::AltModifier);
    QTest::keyRelease(to, Qt::Key_Alt);
    EXPECT_FALSE(QApplication::activePopupWidget());

    // Sign Out, which has no shortcut, is reached through the menus.
    QTest::keyClick(focused() ? focused() : window, Qt::Key_F10);
    // Account is chosen in the first menu's walk across the bar, then Sign Out inside the Account
    // menu it opens.
    ASSERT_TRUE(chooseInMenu("Account"));
    ASSERT_TRUE(chooseInMenu("Sign Out"));
    EXPECT_TRUE(waitForPhase(Phase::signedOut));
}

namespace {

// What one accessibility walk found: descriptions of the unnamed interactive items, a count of the
// named ones, and name-keyed texts, rows and choices for the checks.
struct Unnamed {
    // One description per interactive item whose trimmed name is empty, as built by describe, so a
    // failure shows where each one sits.
    QStringList items;
    int named = 0;
    QHash<QString, QString> texts; // every named text and row: name to value
    // Names of every Row item in walk order; duplicates are kept, unlike the hashes where a later
    // item of the same name replaces the earlier one.
    QStringList rows;
    QHash<QString, bool> choices; // every radio button, page tab and check box: name to checked
};

// Roles that must carry a name for a screen reader; items of any other role are walked through for
// their children but not checked themselves.
bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::Row:
    case QAccessible::Cell:
    case QAccessible::ListItem:
    case QAccessible::StaticText:
    case QAccessible::ButtonMenu:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// Locates a failing item: the class names of its QObject and of every parent, outermost first,
// each followed by a slash, then " role " and the numeric role.
QString describe(QAccessibleInterface* item)
{
    QString path;
    // prepend places each parent in front, so walking from the item upward yields the outermost
    // class at the start of the path.
    for (QObject* o = item->object(); o; o = o->parent())
        path.prepend(QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('/'));
    return path + QStringLiteral(" role %1").arg(int(item->role()));
}

// Every visible control, row, cell and text in the tree has a name.
void walk(QAccessibleInterface* item, Unnamed& out, int depth = 0)
{
    // Null children, invisible items and their whole subtrees are skipped; the depth limit of 60
    // ends the walk in a tree that is very deep or loops back on itself.
    if (!item || depth > 60 || item->state().invisible)
        return;
    if (interactive(item->role())) {
        // The name is trimmed first, so a name made only of spaces counts as missing.
        if (item->text(QAccessible::Name).trimmed().isEmpty())
            out.items.append(describe(item));
        else
            ++out.named;
        // Static texts record their value under their name, so a figure such as "Balance" can be
        // checked for a value beside it.
        if (item->role() == QAccessible::StaticText)
            out.texts.insert(item->text(QAccessible::Name), item->text(QAccessible::Value));
        if (item->role() == QAccessible::Row)
            out.rows.append(item->text(QAccessible::Name));
        // Only these three roles record a checked state; for a page tab the checked state marks
        // the current tab.
        if (item->role() == QAccessible::RadioButton || item->role() == QAccessible::PageTab
            || item->role() == QAccessible::CheckBox)
            out.choices.insert(item->text(QAccessible::Name), item->state().checked);
    }
    // Children are walked under unnamed items too, so one missing name does not hide others below
    // it.
    for (int i = 0; i < item->childCount(); ++i)
        walk(item->child(i), out, depth + 1);
}

} // namespace

// Walks the accessibility tree of the main window and then of the order ticket, requiring every
// interactive item to be named, and checks the choices, figures and rows a screen reader relies
// on.
TEST_F(KeyboardShell, TheTerminalAndTheTicketReadToAScreenReader)
{
    ASSERT_TRUE(startLive());
    QTest::qWait(50);
    for (const bool ticket : {false, true}) {
        SCOPED_TRACE(ticket ? "ticket" : "terminal");
        if (ticket) {
            // The ticket is opened through the Actions flag; processing events lets the root view
            // build its card before sheet() is asked for it.
            app->actions().setShowTicket(true);
            QApplication::processEvents();
        }
        Unnamed unnamed;
        // The second pass starts at the ticket card alone, so the window's own items are not
        // counted again.
        QWidget* top = ticket ? root().sheet(RootView::Sheet::ticket) : app->window();
        ASSERT_TRUE(top);
        walk(QAccessible::queryAccessibleInterface(top), unnamed);
        // More than ten named items guards against a walk that found almost nothing, which would
        // pass the unnamed check trivially.
        EXPECT_GT(unnamed.named, 10);
        EXPECT_TRUE(unnamed.items.isEmpty()) << qPrintable(unnamed.items.join(QLatin1Char('\n')));
        if (ticket) {
            // The pending order's kind, once the switch shows it.
            auto* sheet = qobject_cast<OrderTicket*>(top);
            ASSERT_TRUE(sheet);
            // The edit signal is emitted besides setting the value, as a user's toggle would, so
            // whatever listens for edits runs before the second walk reads the kind controls.
            sheet->pendingSwitch()->setIsOn(true);
            Q_EMIT sheet->pendingSwitch()->isOnEdited(true);
            QApplication::processEvents();
            Unnamed pending;
            walk(QAccessible::queryAccessibleInterface(top), pending);
            EXPECT_TRUE(pending.items.isEmpty()) << qPrintable(pending.items.join(QLatin1Char('\n')));
            // The defaults make a missing name fail: Limit missing reads false against true, Stop
            // missing reads true against false, so presence and state are both checked.
            EXPECT_EQ(pending.choices.value("Limit", false), true);
            EXPECT_EQ(pending.choices.value("Stop", true), false);
            // The remaining checks are for the terminal window only, so the ticket pass ends here.
            continue;
        }
        // The chart's types and the panel's tabs, one of each checked.
        for (const char* name : {"Candlesticks", "Heikin-Ashi", "Bars", "Line", "Area", "Trade", "History", "Alerts"})
            EXPECT_TRUE(unnamed.choices.contains(QString::fromLatin1(name))) << name;
        // Exactly one of the five chart types may be checked; a type missing from the hash counts
        // as unchecked through value's default of false.
        int typesChecked = 0;
        for (const char* name : {"Candlesticks", "Heikin-Ashi", "Bars", "Line", "Area"})
            typesChecked += unnamed.choices.value(QString::fromLatin1(name)) ? 1 : 0;
        EXPECT_EQ(typesChecked, 1);
        // The account strip's figures, each with its value.
        for (const char* figure : {"Balance", "Equity", "Margin", "Free Margin", "Margin Level", "Open P/L"}) {
            SCOPED_TRACE(figure);
            // A missing figure ends the whole test here, since ASSERT returns from the test body;
            // its SCOPED_TRACE names which figure it was.
            ASSERT_TRUE(unnamed.texts.contains(QString::fromLatin1(figure)));
            EXPECT_FALSE(unnamed.texts.value(QString::fromLatin1(figure)).isEmpty());
        }
        // The market watch's rows, by symbol.
        for (const QString& symbol : app->model().watchlist())
            EXPECT_TRUE(unnamed.rows.contains(symbol)) << qPrintable(symbol);

        // The chart's two pickers, open: every row named, the tool in use and
        // the indicators switched on checked.
        auto* toolbar = root().findChild<chart::ChartToolbar*>();
        ASSERT_TRUE(toolbar);
        // Each picker is opened through the toolbar before its walk and closed after it, so the
        // walks see the open popover and the indicators picker opens only once the tools picker is
        // shut.
        toolbar->setShowTools(true);
        Unnamed tools;
        walk(QAccessible::queryAccessibleInterface(toolbar->toolsPopover()), tools);
        EXPECT_TRUE(tools.items.isEmpty()) << qPrintable(tools.items.join(QLatin1Char('\n')));
        EXPECT_GT(tools.choices.size(), 5);
        // Counts the true values over every check box, radio button and tab in the tools popover;
        // more than one, or none, fails.
        EXPECT_EQ(tools.choices.values().count(true), 1) << "the tool in use, and only it, is ticked";
        toolbar->setShowTools(false);
        toolbar->setShowIndicators(true);
        Unnamed indicators;
        walk(QAccessible::queryAccessibleInterface(toolbar->indicatorsPopover()), indicators);
        EXPECT_TRUE(indicators.items.isEmpty()) << qPrintable(indicators.items.join(QLatin1Char('\n')));
        for (const char* name : {"Moving Average (SMA)", "Bollinger Bands", "RSI", "MACD"})
            EXPECT_TRUE(indicators.choices.contains(QString::fromLatin1(name))) << name;
        toolbar->setShowIndicators(false);
    }
}

namespace {

// Presses Tab (Shift+Tab with `back`) until `reached` holds for the focus
// widget; false when it does not within a long round.
bool tabUntil(const std::function<bool(QWidget*)>& reached, bool back = false)
{
    // Up to 300 presses allow for a long focus chain; the test runs before each press, so a focus
    // already on the target returns true without pressing.
    for (int i = 0; i < 300; ++i) {
        if (focused() && reached(focused()))
            return true;
        // With no focus, keys go to the active window; when there is none either, nothing can take
        // keys and the search gives up at once.
        QWidget* to = focused() ? focused() : QApplication::activeWindow();
        if (!to)
            return false;
        if (back)
            QTest::keyClick(to, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(to, Qt::Key_Tab);
    }
    return false;
}

void typeText(const QString& text)
{
    // Types each character as a key click into the focused widget; the caller must have put the
    // focus on a text field first.
    QTest::keyClicks(focused(), text);
}

} // namespace

// Signs in, changes the symbol, sends an order and signs out, each step by key presses only; a
// second symbol is added to the simulated account so the market watch has another row to move to.
TEST_F(KeyboardShell, SignInASymbolAnOrderAndSignOutWithKeysAlone)
{
    nlohmann::json state = stateJson();
    // The added symbol gets both a symbol entry and an observed quote, so it appears in the market
    // watch with prices.
    state["symbols"].push_back(symbolJson("GBPUSD"));
    state["quotes"]["GBPUSD"] = {{"bid", 1.27}, {"ask", 1.2701}, {"observed", true}};
    sim.setAccountState(state);
    // No token is remembered here, so the app opens on the sign-in face.
    start();
    QWidget* window = app->window();
    ASSERT_TRUE(activate(window));
    auto* signIn = qobject_cast<SignInView*>(root().face());
    ASSERT_TRUE(signIn);

    // Sign in: search, the result, then the fields and the button.
    ASSERT_TRUE(tabUntil([&](QWidget* w) { return w == signIn->searchField(); }));
    // The search text narrows the broker list; the wait below needs exactly one row left.
    typeText("Bluefin");
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn->brokerRows().size() == 1; }, 30000));
    // The single result row comes right after the search field in the tab order, checked by the
    // ASSERT_EQ that follows.
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), signIn->brokerRows().front());
    // Space on the broker row chooses it; the server select becoming visible shows the form moved
    // on to the account fields.
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn->serverSelect()->isVisible(); }, 30000));
    ASSERT_TRUE(tabUntil([&](QWidget* w) { return w == signIn->loginField(); }));
    typeText("5001");
    // One Tab must move from the login field straight to the password field.
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), signIn->passwordField());
    typeText("secret");
    ASSERT_TRUE(tabUntil([&](QWidget* w) { return w == signIn->signInButton(); }));
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_TRUE(waitForPhase(Phase::live));
    ASSERT_TRUE(QTest::qWaitFor([&] { return root().face()->isVisible(); }, 30000));

    // A symbol change through the market watch: its keyboard row, then Return.
    auto* watch = root().findChild<WatchList*>();
    ASSERT_TRUE(watch);
    ASSERT_GE(watch->rowCount(), 2);
    const QString before = app->model().activeSymbol();
    // The watch list takes the focus as a whole, and its current row moves with Home and the arrow
    // keys.
    ASSERT_TRUE(tabUntil([&](QWidget* w) { return w == watch; }));
    QTest::keyClick(focused(), Qt::Key_Home);
    // Home puts the list on its first row. When that row is the active symbol, Down moves to the
    // second, which exists by the row count check; otherwise the second key is Home again and the
    // first row, a different symbol, stays current.
    QTest::keyClick(focused(), watch->rowOf(before) == 0 ? Qt::Key_Down : Qt::Key_Home);
    // Return makes the current row the active symbol, which the wait below checks changed.
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->model().activeSymbol() != before; }, 30000));

    // An order from the ticket: its send button, pressed with Space.
    QTest::keyClick(focused() ? focused() : window, Qt::Key_N, Qt::ControlModifier);
    auto* ticket = qobject_cast<OrderTicket*>(root().sheet(RootView::Sheet::ticket));
    ASSERT_TRUE(ticket);
    // The order request count is taken before the press, so exactly one new request is expected
    // after it.
    const std::size_t orders = sim.requestCount("POST", "/client/orders");
    ASSERT_TRUE(tabUntil([&](QWidget* w) { return w == ticket->sendButton(); }));
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount("POST", "/client/orders") == orders + 1; }, 30000));
    // Sending must also close the ticket on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root().sheet(RootView::Sheet::ticket); }, 30000));

    // Sign out through the menus.
    QTest::keyClick(focused() ? focused() : window, Qt::Key_F10);
    ASSERT_TRUE(chooseInMenu("Account"));
    ASSERT_TRUE(chooseInMenu("Sign Out"));
    EXPECT_TRUE(waitForPhase(Phase::signedOut));
}

TEST_F(KeyboardShell, ATicketsOrderKindAndTheChartTypeAreChosenByKeys)
{
    // Chooses the chart type with an arrow key in its tray, then in the ticket turns the pending
    // switch on with Space and changes the order kind with the arrows, checking the tab order on
    // the way.
    ASSERT_TRUE(startLive());
    QWidget* window = app->window();
    ASSERT_TRUE(activate(window));

    // The chart type: Tab reaches the tray, Right chooses the next type.
    auto* types = root().findChild<chart::ChartTypePicker*>();
    ASSERT_TRUE(types);
    QAccessibleInterface* tray = QAccessible::queryAccessibleInterface(types);
    // Index of the first checked child of the tray's accessible interface, or -1 when none is
    // checked.
    const auto checkedType = [tray] {
        for (int i = 0; i < tray->childCount(); ++i)
            if (tray->child(i)->state().checked)
                return i;
        return -1;
    };
    const int before = checkedType();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(tabUntil([&](QWidget* w) { return w == types; }));
    // Right moves to the next type unless the checked one is the last child, in which case Left
    // moves back; with five types and index 4 checked, the press is Left.
    QTest::keyClick(focused(), before + 1 < tray->childCount() ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_NE(checkedType(), before);

    // The ticket: its pending switch by Space, then its kind by the arrows.
    QTest::keyClick(focused(), Qt::Key_N, Qt::ControlModifier);
    auto* ticket = qobject_cast<OrderTicket*>(root().sheet(RootView::Sheet::ticket));
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(tabUntil([&](QWidget* w) { return w == ticket->pendingSwitch(); }));
    // Space toggles the focused switch, checked straight after without a wait.
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_TRUE(ticket->pendingSwitch()->isOn());
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), ticket->kindSegments()) << "the kind comes next, as it reads";
    EXPECT_EQ(VLDesign::FocusRing::ringed(), ticket->kindSegments());
    const QVariant kind = ticket->kindSegments()->selection();
    // The arrow is chosen from the current kind: Right when it is "limit", Left otherwise; the
    // selection must differ after the press.
    QTest::keyClick(focused(), kind == QVariant(QStringLiteral("limit")) ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_NE(ticket->kindSegments()->selection(), kind);
    QTest::keyClick(focused(), Qt::Key_Tab);
    // entry() is the price field's inner control that takes the focus.
    EXPECT_EQ(focused(), ticket->priceField()->entry()) << "then the order price";
}
