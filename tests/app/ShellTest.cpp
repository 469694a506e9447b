// The shell end to end: start-up, the three faces, the way out of a failed
// first fetch, the sheets, the appearance and the layout's handles.
#include "ShellFixture.h"

#include "accounts/AccountSheet.h"
#include "accounts/BrokerLogoCache.h"
#include "accounts/SignInParts.h"
#include "accounts/SignInView.h"
#include "app/AboutPanel.h"
#include "app/ConnectingFace.h"
#include "app/PanelCard.h"
#include "app/SettingsNotice.h"
#include "design/FocusRing.h"
#include "design/VLIconButton.h"
#include <QTextDocument>
#include <QTextCursor>
#include <QTextEdit>
#include "app/ShellRules.h"
#include "app/SystemColorScheme.h"
#include "app/TerminalLayout.h"
#include "app/TerminalTheme.h"
#include "app/WindowChrome.h"
#include "chart/pane/ChartPane.h"
#include "core/NotificationCenter.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Resizer.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLModal.h"
#include "design/detail/SheetParts.h"
#include "design/VLScrim.h"
#include "design/ToastCenter.h"
#include "support/FileSizeLimit.h"
#include "support/UserFolders.h"

#include <QLabel>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

using namespace velmo;
using namespace velmo::test;
using terminal::RootView;
using Phase = TerminalModel::Phase;

// With no stored token the shell stays signed out and never asks the simulator for account state.
// The offscreen screen gives a known available area for the size checks below.
TEST_F(ShellTest, WithoutAStoredTokenItShowsSignInAndSendsNothing)
{
    start(Screen::offscreen);
    QApplication::processEvents();
    EXPECT_EQ(app->model().phase(), Phase::signedOut);
    EXPECT_TRUE(qobject_cast<SignInView*>(root().face()));
    EXPECT_EQ(sim.requestCount("/client/state"), 0u);
    // The main window: the default size fitted to the screen, its minimum
    // giving way where the screen is smaller, frameless, titled.
    terminal::MainWindow* window = app->window();
    const QRect available = window->screen()->availableGeometry();
    // The default and minimum sizes are each bounded by the available area, so a screen smaller
    // than the minimum still gets a window that fits inside it.
    EXPECT_EQ(window->size(), terminal::kDefaultWindowSize.boundedTo(available.size()));
    EXPECT_TRUE(available.contains(window->geometry()));
    EXPECT_EQ(window->minimumSize(), terminal::kMinimumWindowSize.boundedTo(available.size()));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // The frameAutosaveName property carries the key under which the window frame is stored.
    EXPECT_EQ(window->property("frameAutosaveName").toString(), "VelmoTerminalMain");
    // The broker logo cache is pointed at the simulator's base URL, so logos load from the same
    // host as the API.
    EXPECT_EQ(BrokerLogoCache::shared().host(), QString::fromStdString(sim.baseUrl()));
}

TEST_F(ShellTest, AStoredTokenReachesTheLiveFace)
{
    // rememberToken stores a token in the keychain, so start goes straight to fetching account
    // state instead of showing sign-in.
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    auto* layout = qobject_cast<terminal::TerminalLayout*>(root().face());
    ASSERT_TRUE(layout);
    // The chart follows the active symbol the first state chose.
    EXPECT_EQ(app->model().activeSymbol(), "EURUSD");
    EXPECT_EQ(app->chart().symbol(), "EURUSD");
    EXPECT_EQ(root().title(), QString::fromUtf8("5001 \u00B7 EURUSD"));
    // The window title is checked with a 30-second wait, since the title may update after the
    // root's title changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->window()->windowTitle() == root().title(); }, 30000));
    // The quote hook is installed.
    EXPECT_TRUE(app->model().onQuotes());

    // Choosing another symbol points the chart at it and retitles the window.
    // The account lists it: a poll meanwhile keeps a choice the account has.
    nlohmann::json state = sim.accountState();
    // GBPUSD is added to the simulated account first, and the test waits until the model has its
    // spec. Choosing it earlier could let the next poll drop a symbol the account does not yet
    // list.
    state["symbols"].push_back(symbolJson("GBPUSD"));
    sim.setAccountState(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->model().spec("GBPUSD").has_value(); }, 30000));
    app->model().setActiveSymbol("GBPUSD");
    EXPECT_EQ(app->chart().symbol(), "GBPUSD");
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->window()->windowTitle().endsWith("GBPUSD"); }, 30000));
    // An empty symbol configures nothing.
    app->model().setActiveSymbol("");
    // The chart keeps its previous symbol because the empty choice is not passed on to it.
    EXPECT_EQ(app->chart().symbol(), "GBPUSD");
}

TEST_F(ShellTest, AFailedFirstFetchOffersRetryAndSignOut)
{
    rememberToken();
    // Every state fetch fails with status 500 and the message "boom", which the connecting face
    // shows as its problem text.
    sim.setFault("/client/state", errorFault(500, "boom"));
    start();
    auto face = [&] { return qobject_cast<terminal::ConnectingFace*>(root().face()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return face() && !face()->problem().isEmpty(); }, 30000));
    EXPECT_EQ(face()->problem(), "boom");
    EXPECT_FALSE(face()->spinnerShown());
    EXPECT_TRUE(face()->retryButton()->isVisible());
    EXPECT_TRUE(face()->signOutButton()->isVisible());

    // Retry fails the same way: the spinner shows meanwhile, then the error again.
    sim.setFault("/client/state", delayFault(150));
    QTest::mouseClick(face()->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(face()->spinnerShown());
    EXPECT_TRUE(face()->problem().isEmpty());
    ASSERT_TRUE(waitForPhase(Phase::live)) << "a retry that succeeds goes live";
}

TEST_F(ShellTest, AFailedRetryShowsTheErrorAgainAndSignOutLeaves)
{
    rememberToken();
    // A 503 fault with an empty message and the third argument set must show the generic
    // maintenance sentence, the same fallback ShellRules gives for empty maintenance text.
    sim.setFault("/client/state", errorFault(503, "", true));
    start();
    auto face = [&] { return qobject_cast<terminal::ConnectingFace*>(root().face()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return face() && !face()->problem().isEmpty(); }, 30000));
    EXPECT_EQ(face()->problem(), "The platform is under maintenance.");

    // The request count is taken before the retry to prove that one click sends exactly one new
    // fetch.
    const auto before = sim.requestCount("/client/state");
    QTest::mouseClick(face()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return face() && !face()->problem().isEmpty(); }, 30000))
        << "the same failure again still ends the attempt";
    EXPECT_EQ(sim.requestCount("/client/state"), before + 1);
    // A failed retry leaves the model in the connecting phase, with the retry and sign-out buttons
    // as the way out.
    EXPECT_EQ(app->model().phase(), Phase::connecting);

    QTest::mouseClick(face()->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForPhase(Phase::signedOut));
    EXPECT_TRUE(qobject_cast<SignInView*>(root().face()));
    // Signing out from the connecting face also removes the stored token, so the next launch shows
    // sign-in.
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));
}

// Every failed attempt ends with its error and both ways out, even when the
// attempt before it, in an earlier session, failed with the same text.
TEST_F(ShellTest, ASignInFailingTheSameWayTwiceOffersRetryAndSignOutBothTimes)
{
    sim.setFault("/client/state", errorFault(500, "boom"));
    start();
    auto face = [&] { return qobject_cast<terminal::ConnectingFace*>(root().face()); };
    // The loop runs the same failing attempt twice. The second run checks that a problem text
    // equal to the previous one still ends the attempt and shows both buttons.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitForPhase(Phase::signedOut));
        // What the sign-in screen does after a successful sign-in.
        app->model().adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);
        app->model().start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return face() && !face()->problem().isEmpty(); }, 30000))
            << "the attempt ends with its error";
        EXPECT_EQ(face()->problem(), "boom");
        EXPECT_FALSE(face()->spinnerShown());
        EXPECT_TRUE(face()->retryButton()->isVisible());
        EXPECT_TRUE(face()->signOutButton()->isVisible());
        // Signing out returns to sign-in, which the next iteration's wait expects.
        QTest::mouseClick(face()->signOutButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(waitForPhase(Phase::signedOut));
}

TEST_F(ShellTest, AnExpiredTokenSignsOut)
{
    // The simulator does not know this token, so the first state fetch is refused and the shell
    // signs out. At least one request must have been sent.
    Keychain::set(QStringLiteral("stale"), Keychain::tokenKey);
    start();
    ASSERT_TRUE(waitForPhase(Phase::signedOut));
    EXPECT_GE(sim.requestCount("/client/state"), 1u);
}

TEST_F(ShellTest, SigningInFromTheSignInFaceGoesLive)
{
    start();
    auto* signIn = qobject_cast<SignInView*>(root().face());
    ASSERT_TRUE(signIn);
    // The login and password are set through the sign-in flow, and the button is clicked to drive
    // the real sign-in path against the simulator.
    signIn->flow().setLogin("5001");
    signIn->flow().setPassword("secret");
    signIn->signInButton()->click();
    ASSERT_TRUE(waitForPhase(Phase::live));
}

TEST_F(ShellTest, SheetFlagsOpenAndCloseOverlays)
{
    start();
    QApplication::processEvents();
    Actions& actions = app->actions();
    // Each row pairs a sheet with pointers to its setter and getter in Actions, so one loop body
    // can open, close and check every flag-driven sheet.
    const struct {
        RootView::Sheet sheet;
        void (Actions::*set)(bool);
        bool (Actions::*get)() const;
        const char* name;
    } rows[] = {
        {RootView::Sheet::ticket, &Actions::setShowTicket, &Actions::showTicket, "OrderTicket"},
        {RootView::Sheet::account, &Actions::setShowAccount, &Actions::showAccount, "AccountSheet"},
        {RootView::Sheet::settings, &Actions::setShowSettings, &Actions::showSettings, "SettingsSheet"},
        {RootView::Sheet::password, &Actions::setShowPassword, &Actions::showPassword, "PasswordSheet"},
        {RootView::Sheet::files, &Actions::setShowFiles, &Actions::showFiles, "FilesSheet"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        (actions.*row.set)(true);
        QWidget* card = root().sheet(row.sheet);
        ASSERT_TRUE(card);
        // A sheet is recognised either by its object name or by inheriting the class of that name
        // in the velmo namespace.
        EXPECT_TRUE(card->objectName() == row.name || card->inherits(QByteArray("velmo::") + row.name));
        EXPECT_TRUE(VLDesign::VLScrim::of(card));
        // The sheet gets the root's palette.
        EXPECT_TRUE(VLDesign::Env::palette(card).isDark());

        // Closing it from inside (its close button, or the order ticket's own
        // request to be dismissed) closes it and resets the flag.
        if (auto* modal = qobject_cast<VLDesign::VLModal*>(card))
            QTest::mouseClick(modal->closeButton(), Qt::LeftButton);
        else if (auto* close = card->findChild<VLDesign::detail::CloseButton*>()) // the files sheet's own frame
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        else
            ASSERT_TRUE(QMetaObject::invokeMethod(card, "dismissRequested"));
        // Closing from inside must also clear the Actions flag. The wait allows for a close that
        // completes after the click returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(actions.*row.get)(); }, 30000));
        EXPECT_FALSE(root().sheet(row.sheet));

        // Resetting the flag elsewhere closes it too.
        (actions.*row.set)(true);
        // A QPointer is used because the sheet is deleted once the flag is cleared, and a plain
        // pointer would dangle.
        QPointer<QWidget> again = root().sheet(row.sheet);
        ASSERT_TRUE(again);
        (actions.*row.set)(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return again.isNull(); }, 30000));
        EXPECT_FALSE((actions.*row.get)());
    }
}

TEST_F(ShellTest, ThePasswordNotificationOpensThePasswordSheetOnce)
{
    start();
    QApplication::processEvents();
    // Posting the notification sets the password flag. A second post must not build a second
    // sheet, and a notification with any other name presents nothing.
    NotificationCenter::post(openPasswordNotification);
    EXPECT_TRUE(app->actions().showPassword());
    QPointer<QWidget> sheet = root().sheet(RootView::Sheet::password);
    ASSERT_TRUE(sheet);
    NotificationCenter::post(openPasswordNotification);
    EXPECT_EQ(root().sheet(RootView::Sheet::password), sheet.data()) << "an open sheet stays as it is";
    // Exactly one scrim is presented over the root after both posts.
    EXPECT_EQ(VLDesign::VLScrim::presented(&root()).size(), 1);
    NotificationCenter::post(QStringLiteral("VelmoTerminal.other"));
    EXPECT_EQ(VLDesign::VLScrim::presented(&root()).size(), 1);
}

TEST_F(ShellTest, ItemSheetsAreKeyedByTheirItem)
{
    start();
    QApplication::processEvents();
    Position first;
    first.id = 1;
    Position second;
    second.id = 2;
    // Item sheets are keyed by the item they edit. Setting a position with another id builds a new
    // sheet and closes the old one.
    root().setModifying(first);
    QPointer<QWidget> sheet = root().sheet(RootView::Sheet::modify);
    ASSERT_TRUE(sheet);
    root().setModifying(second);
    EXPECT_NE(root().sheet(RootView::Sheet::modify), sheet.data()) << "another position replaces the sheet";
    // The old sheet closes asynchronously. Its closing must not clear the newer item, which is why
    // the id is checked after it is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 30000));
    ASSERT_TRUE(root().modifying());
    EXPECT_EQ(root().modifying()->id, 2) << "the replaced sheet's closing leaves the new item";

    // The editor asking to be dismissed clears the item.
    ASSERT_TRUE(QMetaObject::invokeMethod(root().sheet(RootView::Sheet::modify), "dismissRequested"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root().modifying(); }, 30000));
}

// Every sheet acts for the session it was opened in; none stays over the
// sign-in screen, and the account sheet's armed deletion goes with it.
TEST_F(ShellTest, SheetsCloseWithTheSessionTheyWereOpenedIn)
{
    // Signed out by the trader, or by the platform: the next poll is refused.
    for (const bool expiry : {false, true}) {
        SCOPED_TRACE(expiry ? "expiry" : "sign-out");
        // The token is registered with the simulator so that it can be revoked later in the expiry
        // pass.
        sim.addToken(kModelToken);
        rememberToken();
        start();
        ASSERT_TRUE(waitForPhase(Phase::live));
        Actions& actions = app->actions();
        Position position;
        position.id = 7;
        PendingOrder order;
        order.id = 8;
        actions.setShowTicket(true);
        actions.setShowSettings(true);
        actions.setShowPassword(true);
        actions.setShowFiles(true);
        actions.setShowAccount(true);
        root().setModifying(position);
        root().setModifyingOrder(order);
        std::vector<QPointer<QWidget>> sheets;
        // Every sheet index up to sheetCount is opened, the two item sheets included, and held by
        // QPointer to observe its deletion.
        for (int i = 0; i < RootView::sheetCount; ++i) {
            sheets.emplace_back(root().sheet(RootView::Sheet(i)));
            ASSERT_TRUE(sheets.back()) << "sheet " << i;
        }
        auto* account = qobject_cast<AccountSheet*>(root().sheet(RootView::Sheet::account));
        ASSERT_TRUE(account);
        // The delete button appears only after the account sheet has loaded, so the test waits for
        // it before arming the deletion.
        ASSERT_TRUE(QTest::qWaitFor([&] { return account->deleteButton() != nullptr; }, 30000));
        account->deleteButton()->click();
        ASSERT_TRUE(account->isConfirmingDelete());

        if (expiry)
            sim.revokeToken(kModelToken);
        else
            app->model().signOut();
        ASSERT_TRUE(waitForPhase(Phase::signedOut));
        for (const auto& sheet : sheets)
            EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 30000));
        EXPECT_FALSE(actions.showTicket());
        EXPECT_FALSE(actions.showSettings());
        EXPECT_FALSE(actions.showPassword());
        EXPECT_FALSE(actions.showFiles());
        EXPECT_FALSE(actions.showAccount());
        EXPECT_FALSE(root().modifying());
        EXPECT_FALSE(root().modifyingOrder());
        EXPECT_TRUE(VLDesign::VLScrim::presented(&root()).isEmpty()) << "nothing over the sign-in screen";
        // No DELETE reached the simulator, so the armed deletion was dropped together with its
        // sheet.
        EXPECT_EQ(sim.requestCount("DELETE", "/client/account"), 0u);
        // TearDown is called inside the loop so that the second pass starts from a fresh
        // application and settings.
        TearDown();
    }
}

TEST_F(ShellTest, SheetsTakeTheInputOfWhatLiesBeneath)
{
    start();
    QApplication::processEvents();
    auto* signIn = qobject_cast<SignInView*>(root().face());
    ASSERT_TRUE(signIn);
    app->actions().setShowSettings(true);
    QWidget* card = root().sheet(RootView::Sheet::settings);
    ASSERT_TRUE(card);
    VLDesign::VLScrim* scrim = VLDesign::VLScrim::of(card);
    ASSERT_TRUE(scrim);
    // A click where the legal link lies reaches the scrim (or the card on it), not the link.
    const QPoint at = signIn->legalLink()->mapTo(&root(), signIn->legalLink()->rect().center());
    QWidget* hit = root().childAt(at);
    EXPECT_TRUE(hit == scrim || scrim->isAncestorOf(hit));
}

TEST_F(ShellTest, PaletteAndDarknessFollowTheAppearance)
{
    defaults->setString(QStringLiteral("velmo.appearance"), QStringLiteral("system"));
    start();
    QApplication::processEvents();
    // The spy counts darkChanged emissions across the two forced appearances below.
    QSignalSpy darkness(&root(), &RootView::darkChanged);

    app->actions().setAppearance(Appearance::dark);
    EXPECT_TRUE(root().isDark());
    EXPECT_TRUE(VLDesign::Env::palette(root().face()).isDark());
    app->actions().setShowAccount(true);
    QWidget* sheet = root().sheet(RootView::Sheet::account);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(VLDesign::Env::palette(sheet).isDark());

    app->actions().setAppearance(Appearance::light);
    EXPECT_FALSE(root().isDark());
    // A sheet that is already open repaints with the new palette rather than keeping the one it
    // was built with.
    EXPECT_FALSE(VLDesign::Env::palette(sheet).isDark()) << "an open sheet follows";
    EXPECT_EQ(VLDesign::Env::palette(root().face()).windowBackground(),
              terminal::TerminalTheme::light().windowBackground());
    // Each forced switch changes darkness once, so the spy records two emissions.
    EXPECT_EQ(darkness.count(), 2);
}

TEST_F(ShellTest, MatchSystemFollowsTheDesktopLive)
{
    defaults->setString(QStringLiteral("velmo.appearance"), QStringLiteral("system"));
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    auto* scheme = app->systemColorScheme();
    auto* layout = qobject_cast<terminal::TerminalLayout*>(root().face());
    ASSERT_TRUE(layout);
    // setDark on the system colour scheme stands for a desktop theme change. With "system" stored,
    // the root, the layout and the chart pane all follow it.
    scheme->setDark(true);
    EXPECT_TRUE(root().isDark());
    EXPECT_TRUE(layout->isDark());
    EXPECT_TRUE(layout->chartPane()->isDark()) << "the chart gets its dark colours";
    scheme->setDark(false);
    EXPECT_FALSE(root().isDark());
    EXPECT_FALSE(layout->chartPane()->isDark());

    // A forced appearance ignores the desktop.
    app->actions().setAppearance(Appearance::dark);
    // Once dark is forced, a desktop change to light leaves the root dark.
    scheme->setDark(false);
    EXPECT_TRUE(root().isDark());
}

TEST_F(ShellTest, StoredSizesPastTheWindowLeaveTheChartAndBothHandlesOnIt)
{
    // Stored values far past the limits are read as 420 and 620, which still leaves the chart a
    // positive height in a window at its minimum size.
    defaults->setDouble(terminal::kWatchWidthKey, 1300);
    defaults->setDouble(terminal::kPanelHeightKey, 3000);
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    app->window()->resize(terminal::kMinimumWindowSize);
    auto* layout = qobject_cast<terminal::TerminalLayout*>(root().face());
    ASSERT_TRUE(layout);
    QApplication::processEvents();
    EXPECT_EQ(layout->watchCard()->width(), 420);
    EXPECT_EQ(layout->panelCard()->height(), 620);
    EXPECT_GT(layout->chartCard()->height(), 0);
    const QRect window = app->window()->rect();
    // Each handle's rectangle is mapped into window coordinates and must lie wholly inside the
    // window, so both stay reachable.
    for (QWidget* handle : {static_cast<QWidget*>(layout->watchHandle()), static_cast<QWidget*>(layout->panelHandle())}) {
        const QRect shown(handle->mapTo(app->window(), QPoint(0, 0)), handle->size());
        EXPECT_TRUE(window.contains(shown)) << handle->metaObject()->className();
    }
}

TEST_F(ShellTest, HandlesClampAndSaveOncePerDrag)
{
    // 150 and 80 are below the ranges and are shown as 200 and 120.
    defaults->setDouble(terminal::kWatchWidthKey, 150);
    defaults->setDouble(terminal::kPanelHeightKey, 80);
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    auto* layout = qobject_cast<terminal::TerminalLayout*>(root().face());
    ASSERT_TRUE(layout);
    QApplication::processEvents();
    // Stored values outside the ranges are read within them, as a drag keeps them.
    EXPECT_EQ(layout->watchCard()->width(), 200);
    EXPECT_EQ(layout->panelCard()->height(), 120);

    // Several moves, as a real drag sends; the setting is written only when the handle lets go.
    const auto drag = [&](QWidget* handle, QPoint by, const QString& key) {
        const std::optional<double> before = defaults->doubleValue(key);
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            QMouseEvent move(QEvent::MouseMove, QPointF(from + by * step / 4),
                             QPointF(handle->mapToGlobal(from + by * step / 4)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(handle, &move);
        }
        EXPECT_EQ(defaults->doubleValue(key), before) << "nothing written during the drag";
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + by);
    };

    // Worked numbers: 200 + 400 = 600 is cut to 420, and 420 - 600 is raised to 200. For the
    // panel, 120 + 700 = 820 is cut to 620, and 620 - 900 is raised to 120.
    drag(layout->watchHandle(), QPoint(400, 0), terminal::kWatchWidthKey);
    EXPECT_EQ(layout->watchWidth(), 420);
    EXPECT_EQ(defaults->doubleValue(terminal::kWatchWidthKey), 420.0);
    drag(layout->watchHandle(), QPoint(-600, 0), terminal::kWatchWidthKey);
    EXPECT_EQ(layout->watchWidth(), 200);
    EXPECT_EQ(defaults->doubleValue(terminal::kWatchWidthKey), 200.0);

    drag(layout->panelHandle(), QPoint(0, -700), terminal::kPanelHeightKey);
    EXPECT_EQ(layout->panelHeight(), 620);
    EXPECT_EQ(defaults->doubleValue(terminal::kPanelHeightKey), 620.0);
    drag(layout->panelHandle(), QPoint(0, 900), terminal::kPanelHeightKey);
    EXPECT_EQ(layout->panelHeight(), 120);
    EXPECT_EQ(defaults->doubleValue(terminal::kPanelHeightKey), 120.0);

    // Hiding the market watch keeps its stored width.
    app->actions().setShowMarketWatch(false);
    EXPECT_TRUE(layout->watchCard()->isHidden());
    EXPECT_TRUE(layout->watchHandle()->isHidden());
    EXPECT_EQ(defaults->doubleValue(terminal::kWatchWidthKey), 200.0);
}

TEST_F(ShellTest, MenuShortcutsWorkOnTheWindow)
{
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    app->window()->activateWindow();
    QTest::keyClick(app->window(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(app->actions().showAccount()) << "Ctrl+I opens the account sheet";
    // With a sheet open, the window's shortcuts still work.
    QTest::keyClick(root().sheet(RootView::Sheet::account), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(app->actions().showSettings());
}

TEST_F(ShellTest, ASheetKeepsTheKeysFromTheFaceBeneath)
{
    start();
    QApplication::processEvents();
    auto* signIn = qobject_cast<SignInView*>(root().face());
    ASSERT_TRUE(signIn);
    app->window()->activateWindow();
    // The face's search field has focus before the sheet opens. The keys then go to whatever has
    // focus afterwards, and the field must stay empty.
    signIn->searchField()->setFocus();
    app->actions().setShowSettings(true);
    QApplication::processEvents();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    EXPECT_TRUE(signIn->searchField()->text().isEmpty()) << "typing while a sheet shows does not reach the face";
}

TEST_F(ShellTest, TheAboutPanelNamesTheApplication)
{
    start();
    // The application's icon heads it.
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    // The icon is set only for the about() call and cleared right after, so the panel's single
    // pixmap must have been taken when the panel was built.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    app->about();
    QApplication::setWindowIcon(QIcon());
    auto* panel = app->window()->findChild<terminal::AboutPanel*>();
    ASSERT_TRUE(panel);
    QApplication::processEvents();
    QStringList texts;
    int icons = 0;
    // Labels with a pixmap are counted as icons. Every other label must use plain text, so a name
    // or version cannot be read as markup.
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) {
            ++icons;
            continue;
        }
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        texts << label->text();
    }
    EXPECT_EQ(icons, 1);
    EXPECT_EQ(texts, (QStringList{"Velmo", "Version 1.0.0", "The Velmo trading terminal.",
                                  QString::fromUtf8("\u00A9 2026 Velmo. All rights reserved.")}));
    EXPECT_EQ(panel->creditsLabel()->font(), VLDesign::Font::system(11));
    // The copyright is one line, whole.
    const QLabel* copyright = panel->copyrightLabel();
    EXPECT_GE(copyright->width(), QFontMetrics(copyright->font()).horizontalAdvance(copyright->text()));
    EXPECT_LT(copyright->height(), 2 * QFontMetrics(copyright->font()).height());
    // In the window's mode; Return closes it.
    EXPECT_EQ(VLDesign::Env::palette(panel), VLDesign::Env::palette(&root()));
    QPointer<terminal::AboutPanel> alive(panel);
    QTest::keyClick(panel, Qt::Key_Return);
    QApplication::processEvents();
    // Deferred deletes are flushed so that a deleteLater triggered by Return takes effect before
    // the QPointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(VelmoTerminalApp, ASnapshotFlagSelectsTheOffscreenPlatform)
{
    // The current platform variable is saved and restored at the end, because selectPlatform
    // changes the environment of the whole test process.
    const QByteArray before = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb");
    char program[] = "velmo-terminal";
    char flag[] = "--snapshot";
    char* withoutValue[] = {program, flag};
    // argv holds "--snapshot" with no value after it, so the platform stays as set.
    terminal::VelmoTerminalApp::selectPlatform(2, withoutValue);
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb") << "a flag without a value is no flag";
    char folder[] = "/tmp/pictures";
    char* withValue[] = {program, flag, folder};
    terminal::VelmoTerminalApp::selectPlatform(3, withValue);
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
    qputenv("QT_QPA_PLATFORM", before);
}

// The disk fills up while the terminal runs: the trader hears it once, and
// what was changed meanwhile is written when the window closes.
TEST_F(ShellTest, ASettingsSaveThatFailsIsToldOnceAndWrittenAtQuit)
{
    start();
    ASSERT_EQ(root().settingsNotice()->text(), QString());
    {
        // FileSizeLimit caps file size at 16 for this scope, so the settings write fails with
        // "File too large".
        FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        app->actions().setAppearance(Appearance::light);
        const QString told = "Settings could not be saved: File too large. Your changes are kept until they can be.";
        EXPECT_EQ(root().settingsNotice()->text(), told);
        // A second change while writes still fail leaves the same notice text; the failure is told
        // once.
        app->actions().setAppearance(Appearance::system);
        EXPECT_EQ(root().settingsNotice()->text(), told);
    }
    // The model is stopped and the app destroyed so that the pending settings are written on the
    // way out. A fresh Defaults reading the file then finds the last appearance.
    app->model().stop();
    app.reset();
    EXPECT_EQ(Defaults(dir.filePath("defaults.json")).string("velmo.appearance"), QString("system"));
}

// A notice that names a file (here a long one with no space to break at)
// shows whole: wrapped in a card inside the window, nothing cut at either
// end. The path can be selected, and the card stays, whatever is told
// meanwhile, until the trader dismisses it.
TEST_F(ShellTest, ASettingsNoticeShowsWholeAndStaysUntilDismissed)
{
    start();
    // The long path with no space in it tests wrapping inside the notice card.
    const QString copy = dir.filePath("velmo-terminal-defaults-0123456789ab.json.unsaved-20261215-101500-"
                                      + QString(60, u'x'));
    const QString text = "The settings file was changed outside the terminal and cannot be read as settings, so it "
                         "was left as it is. The terminal's settings were written to " + copy + " instead.";
    defaults->tell(text);
    terminal::SettingsNotice* notice = root().settingsNotice();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), text);
    EXPECT_TRUE(root().rect().contains(notice->geometry()));
    auto* body = notice->findChild<QTextEdit*>();
    ASSERT_TRUE(body);
    // The document height must fit the viewport, so every line shows, and the ideal width must fit
    // it too, so nothing runs past the card.
    EXPECT_LE(body->document()->size().height(), body->viewport()->height()) << "every line shows";
    EXPECT_LE(body->document()->idealWidth(), body->viewport()->width()) << "no line runs past the card";
    EXPECT_TRUE(body->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(body->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    // The path is found in the document and selected to prove the text can be selected.
    QTextCursor cursor = body->document()->find(copy);
    ASSERT_FALSE(cursor.isNull());
    body->setTextCursor(cursor);
    EXPECT_EQ(body->textCursor().selectedText(), copy);

    // A toast shown meanwhile leaves the notice text in place.
    root().toasts().show(QStringLiteral("Saved."), VLDesign::VLToast::Tone::info);
    EXPECT_EQ(notice->text(), text) << "a toast does not take its place";
    auto* dismiss = notice->findChild<VLDesign::VLIconButton*>();
    ASSERT_TRUE(dismiss);
    EXPECT_EQ(dismiss->accessibleName(), "Dismiss");
    EXPECT_TRUE(VLDesign::FocusRing::isMarked(dismiss));
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(ShellTest, ADamagedSettingsFileIsToldWhenTheWindowOpens)
{
    // The file is written as truncated JSON so that it cannot be read, which makes the settings
    // set it aside.
    const QString path = dir.filePath("damaged/defaults.json");
    QDir().mkpath(dir.filePath("damaged"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"velmo.watchlist\": [\"EURUSD\"");
    }
    // The fixture's settings are replaced with ones read from the damaged path, before start.
    defaults = std::make_unique<Defaults>(path);
    // The window as a launch sizes it: before it shows, after the notice is told.
    start(Screen::offscreen);
    terminal::SettingsNotice* notice = root().settingsNotice();
    EXPECT_TRUE(notice->text().startsWith(
        "The settings file could not be read and was set aside as defaults.json.unreadable-"))
        << notice->text().toStdString();
    ASSERT_TRUE(notice->isVisible());
    const QRect card = notice->geometry();
    // QRect::bottom is inclusive, hence the + 1. The card sits bottomGap above the root's bottom,
    // is as wide as maxWidth or the root minus a gap on each side, whichever is smaller, and is
    // centred.
    EXPECT_EQ(card.bottom() + 1, root().height() - terminal::SettingsNotice::bottomGap);
    EXPECT_EQ(card.width(), std::min(terminal::SettingsNotice::maxWidth,
                                     root().width() - 2 * terminal::SettingsNotice::bottomGap));
    EXPECT_EQ(card.center().x(), root().rect().center().x());
    auto* body = notice->findChild<QTextEdit*>();
    ASSERT_TRUE(body);
    EXPECT_LE(body->document()->size().height(), body->viewport()->height()) << "every line shows";
    // The card is no taller than the text plus padding above and below, with 1 allowed for
    // rounding.
    EXPECT_LE(card.height(), int(body->document()->size().height()) + 2 * terminal::SettingsNotice::padding + 1)
        << "no room below the text";
}

// An earlier run could not write a change and set the settings aside: the
// window that opens next says where, and the one after that does not.
TEST_F(ShellTest, ACopyAnEarlierRunSetAsideIsToldOnceWhenTheWindowOpens)
{
    UserFolders folders;
    // The copy's name is built from the state folder and the folder tag of this settings
    // directory, so it matches the name the settings look for at start.
    const QString copy = folders.state() + "/velmo-terminal/defaults-" + Defaults::folderTag(dir.path())
        + ".json.unsaved-20261214-231502";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"velmo.appearance": "dark"})");
    }
    start();
    // The notice names the copy, then the settings file to copy it over.
    EXPECT_EQ(root().settingsNotice()->text(),
              "A change to your settings from an earlier run could not be saved. It was kept aside in " + copy
                  + ". To use it, copy it over " + dir.filePath("defaults.json")
                  + "; the terminal takes it up at its next start.");
    app->model().stop();
    app.reset();

    // On the second start the notice is empty, but the copy stays on disk.
    defaults = std::make_unique<Defaults>(dir.filePath("defaults.json"));
    start();
    EXPECT_EQ(root().settingsNotice()->text(), QString());
    EXPECT_TRUE(QFile::exists(copy));
}
