// The sign-in screen as a person uses it, on real widgets against the
// simulator, and its pictures (light and dark, scale 2) when VELMO_PNG_DIR
// names a folder.
#include "AccountsTestSupport.h"

#include "accounts/BrokerLogoCache.h"
#include "accounts/BrokerRow.h"
#include "accounts/SignInParts.h"
#include "accounts/SignInView.h"
#include "design/EnvironmentValues.h"
#include "design/FieldSelect.h"
#include "design/FocusRing.h"
#include "design/Theme.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Step = SignInFlow::Step;
using Phase = TerminalModel::Phase;

namespace {

// Wraps a SignInView over the ModelTest model. The view is held through a pointer so a case can
// destroy it while requests are still in flight, or build it from a signal handler.
class SignInViewTest : public ModelTest {
protected:
    SignInView& makeView(bool dark = true)
    {
        // The shared logo cache is pointed at the simulator so that logo fetches reach it.
        BrokerLogoCache::shared().setHost(QString::fromStdString(sim.baseUrl()));
        view = std::make_unique<SignInView>(makeModel());
        VLDesign::Env::palette.set(view.get(), dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
        // Shortens the flow's demo pause to ten milliseconds so the demo cases finish quickly.
        view->flow().setDemoPause(std::chrono::milliseconds(10));
        view->resize(900, 860);
        view->show();
        // Pending layout and show events are handled before the view is returned, so sizes and
        // visibility are settled.
        QApplication::processEvents();
        return *view;
    }

    void type(QLineEdit* field, const QString& text)
    {
        // Focus comes first so the keys land in a focused input, as a person's typing would.
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    bool idle()
    {
        // Waits up to 30 s for both the broker search and the sign-in to finish, and returns false
        // on timeout so callers can assert on it.
        return QTest::qWaitFor([&] { return !view->flow().searching() && !view->flow().busy(); }, 30000);
    }

    // The view, active, with the one broker that "tra" finds listed.
    BrokerRow* activeWithOneResult(SignInView& v)
    {
        v.activateWindow();
        // Tab order and focus rings need an active window, so a window that never activates yields
        // null and the caller's assertion fails.
        if (!QTest::qWaitForWindowActive(&v))
            return nullptr;
        // Three characters reach the search threshold, and in the default fixtures "tra" matches a
        // single broker.
        type(v.searchField(), QStringLiteral("tra"));
        if (!idle())
            return nullptr;
        QApplication::processEvents();
        // Anything other than exactly one row yields null.
        return v.brokerRows().size() == 1 ? v.brokerRows().front() : nullptr;
    }

    void TearDown() override
    {
        // The view goes first, while the model and simulator it was made over still exist.
        view.reset();
        ModelTest::TearDown();
    }

    std::unique_ptr<SignInView> view;
};

// A simulator whose broker directory is `brokers`, with the default fixtures otherwise.
std::unique_ptr<sim::SimPlatform> directoryOf(const nlohmann::json& brokers, QTemporaryDir& fixtures)
{
    // The default fixtures are copied except the broker directory, which comes from the given
    // JSON.
    for (const char* name : {"servers.json", "account.json", "bots.json"})
        QFile::copy(QString::fromStdString(sim::SimPlatform::defaultFixtureDir()) + "/" + name,
                    fixtures.filePath(QString::fromLatin1(name)));
    QFile file(fixtures.filePath("brokers.json"));
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(QByteArray::fromStdString(brokers.dump()));
    file.close();
    auto directory = std::make_unique<sim::SimPlatform>(fixtures.path().toStdString());
    // A start result of zero or less counts as failure, and null is returned.
    if (directory->start() <= 0)
        return nullptr;
    return directory;
}

} // namespace

TEST_F(SignInViewTest, TheCardIsFixedWideAndGrowsWithAProblem)
{
    SignInView& v = makeView();
    // The card keeps a width of 419 whatever it shows.
    EXPECT_EQ(v.card()->width(), 419);
    EXPECT_EQ(v.listHint(), signin::kSearchHint);
    const int before = v.card()->height();
    // The failure arrives as a 200 reply whose body carries the message, long enough to wrap.
    sim.setFault("/client/login", errorFault(200, "A long failure that needs more than one line of the card to "
                                                  "say what went wrong with the request."));
    v.flow().submit();
    ASSERT_TRUE(idle());
    QApplication::processEvents();
    // Only the start of the message is checked, since the text may be wrapped.
    EXPECT_EQ(v.problem().left(6), "A long");
    EXPECT_GT(v.card()->height(), before);
    EXPECT_EQ(v.card()->width(), 419);
}

// A poll answered "unauthorized" signs the trader out; the card that takes
// the window says why, and keeps saying it until the next attempt starts.
TEST_F(SignInViewTest, AnExpiredSessionIsExplainedUntilTheNextAttempt)
{
    TerminalModel& m = signedInModel(600'000);
    await(m.refresh());
    ASSERT_EQ(m.phase(), Phase::live);
    // As the root view does: the screen is made the moment the phase moves.
    QObject::connect(&m, &TerminalModel::phaseChanged, &m, [&](Phase phase) {
        if (phase == Phase::signedOut && !view)
            view = std::make_unique<SignInView>(m);
    });
    // Revoking the token makes the next poll come back unauthorized, which signs the trader out.
    sim.revokeToken(kModelToken);
    await(m.refresh());
    ASSERT_TRUE(view);
    const QString expired = QStringLiteral("Your session has expired. Please sign in again.");
    EXPECT_EQ(view->problem(), expired);
    // A screen made afterwards (the window rebuilt) says it too.
    SignInView later(m);
    EXPECT_EQ(later.problem(), expired);
    // Pictures are written only when a folder is named, once in each theme.
    if (picturesWanted()) {
        later.resize(1000, 900);
        for (const bool dark : {false, true}) {
            VLDesign::Env::palette.set(&later, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
            QApplication::processEvents();
            const QString name = dark ? QStringLiteral("signin-expired-dark.png") : QStringLiteral("signin-expired-light.png");
            ASSERT_TRUE(savePicture(renderPicture(later, Qt::transparent), name));
        }
    }

    view->flow().setLogin(QStringLiteral("5001"));
    view->flow().setPassword(QStringLiteral("wrong"));
    sim.setFault("/client/login", errorFault(200, "Invalid account or password."));
    // Holding the reply keeps the attempt open, so the cleared problem can be seen before the
    // answer comes back.
    sim.holdReplies("/client/login");
    view->flow().submit();
    EXPECT_EQ(view->problem(), "") << "a new attempt clears it at once";
    sim.releaseReplies("/client/login");
    // After the reply is released, the login failure replaces the cleared text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->flow().busy(); }, 30000));
    EXPECT_EQ(view->problem(), "Invalid account or password.");
}

// The platform unreachable: the box names the failure instead of asking for
// more letters, a shorter text asks again, and the next keystroke tries again.
TEST_F(SignInViewTest, AFailedSearchIsNamedInTheBox)
{
    SignInView& v = makeView();
    sim.setFault("/client/brokers", errorFault(503, "Back at noon.", true));
    type(v.searchField(), QStringLiteral("velmo"));
    ASSERT_TRUE(idle());
    QApplication::processEvents();
    // The search failure's own text appears in the list box, not the generic hint.
    EXPECT_EQ(v.listHint(), "Back at noon.");
    EXPECT_EQ(v.problem(), "") << "the sign-in's problem is not the search's";

    // Three backspaces leave "ve", which is under the threshold, so the hint returns even though a
    // failure is still on record.
    QTest::keyClick(v.searchField(), Qt::Key_Backspace);
    QTest::keyClick(v.searchField(), Qt::Key_Backspace);
    QTest::keyClick(v.searchField(), Qt::Key_Backspace);
    EXPECT_EQ(v.listHint(), signin::kSearchHint);

    sim.clearFault("/client/brokers");
    // "lmo" restores "velmo", and with the fault cleared the new search finds the one broker.
    type(v.searchField(), QStringLiteral("lmo"));
    ASSERT_TRUE(idle());
    QApplication::processEvents();
    ASSERT_EQ(v.brokerRows().size(), 1u);
    EXPECT_EQ(v.brokerRows().front()->broker().name, "Velmo Markets");

    // With the simulator stopped, the next keystroke searches "velmox", and the network error's
    // text shows in place of rows.
    sim.stop();
    type(v.searchField(), QStringLiteral("x"));
    ASSERT_TRUE(idle());
    QApplication::processEvents();
    EXPECT_TRUE(v.brokerRows().empty());
    EXPECT_EQ(v.listHint(), "Connection refused");
}

TEST_F(SignInViewTest, TypingFindsBrokersAndARowLeadsToTheCredentials)
{
    SignInView& v = makeView();
    type(v.searchField(), QStringLiteral("tr"));
    // Two characters send no request at all.
    EXPECT_EQ(sim.requestCount("/client/brokers"), 0u);
    type(v.searchField(), QStringLiteral("a"));
    ASSERT_TRUE(idle());
    QApplication::processEvents();
    ASSERT_EQ(v.brokerRows().size(), 1u);
    BrokerRow* row = v.brokerRows().front();
    EXPECT_EQ(row->broker().name, "Bluefin Trading");
    // With rows listed, the hint is empty.
    EXPECT_TRUE(v.listHint().isEmpty());

    QTest::mouseClick(row, Qt::LeftButton);
    // Choosing a broker is asynchronous, so the case waits for the credentials step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.flow().step() == Step::credentials; }, 30000));
    QApplication::processEvents();
    EXPECT_TRUE(v.loginField()->isVisible());
    EXPECT_FALSE(v.searchField()->isVisible());
    // The server menu mirrors the flow's list of servers and its current choice.
    EXPECT_EQ(v.serverSelect()->options().size(), std::size_t(v.flow().servers().size()));
    EXPECT_EQ(v.serverSelect()->selection(), v.flow().server());

    // Return in an input does nothing; only the button signs in.
    type(v.loginField(), QStringLiteral("5001"));
    type(v.passwordField(), QStringLiteral("secret"));
    QTest::keyClick(v.passwordField(), Qt::Key_Return);
    // A round trip gives any request the Return key might have sent time to reach the simulator
    // before the count is read.
    roundTrip();
    EXPECT_EQ(sim.requestCount("/client/login"), 0u);

    // A click toggles the stay option off.
    QTest::mouseClick(v.stayBox(), Qt::LeftButton);
    EXPECT_FALSE(v.flow().stay());
    QTest::mouseClick(v.signInButton(), Qt::LeftButton);
    // Button titles change at the moment of the click, before any reply.
    EXPECT_EQ(v.signInButton()->title(), "Signing in…");
    EXPECT_FALSE(v.signInButton()->isEnabled());
    EXPECT_EQ(v.createDemoButton()->title(), "Opening…") << "busy is shared with the demo step";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::live; }, 30000));
    EXPECT_EQ(sim.lastRequest("/client/login")->json()["login"], "5001");

    // "Change" goes back with an empty search and keeps the credentials.
    QTest::mouseClick(v.changeButton(), Qt::LeftButton);
    // Change returns to the broker step at once, with the search and rows emptied.
    EXPECT_EQ(v.flow().step(), Step::broker);
    EXPECT_TRUE(v.searchField()->text().isEmpty());
    EXPECT_TRUE(v.brokerRows().empty());
    EXPECT_EQ(v.loginField()->text(), "5001");
}

TEST_F(SignInViewTest, TabReadsResultsBeforeTheFooterAndAChosenBrokerFocusesTheNextField)
{
    SignInView& v = makeView();
    BrokerRow* row = activeWithOneResult(v);
    ASSERT_TRUE(row);

    // Focus is set by mouse reason, so the Tab that follows starts from the search field.
    v.searchField()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(v.searchField(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), row) << "the result follows the search";
    // At most ten Tabs are tried, so a wrong order ends the loop instead of hanging.
    for (int i = 0; i < 10 && QApplication::focusWidget() != v.legalLink(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), v.legalLink()) << "the footer's link comes after the result";

    row->setFocus(Qt::TabFocusReason);
    // Space on the focused row chooses it, as a click would.
    QTest::keyClick(row, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.flow().step() == Step::credentials; }, 30000));
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_NE(focus, v.legalLink());
    // Either the server menu or the login field may take focus, but never the footer link.
    EXPECT_TRUE(focus == v.serverSelect() || focus == v.loginField()) << focus->metaObject()->className();
}

TEST_F(SignInViewTest, AChosenBrokerHandsTheFocusOnWithTheReasonTheTraderUsed)
{
    struct Case {
        const char* name;
        bool click;
        bool ring;
    };
    // Each case builds a fresh view, and the same key history is set up before the choice.
    for (const Case& c : {Case{"a click shows no ring", true, false}, Case{"a key shows the ring", false, true}}) {
        SCOPED_TRACE(c.name);
        SignInView& v = makeView();
        BrokerRow* row = activeWithOneResult(v);
        ASSERT_TRUE(row);
        // The keys have been at work in the window before either.
        VLDesign::FocusRing::focusByKeys(row);
        if (c.click) {
            QTest::mouseClick(row, Qt::LeftButton);
        } else {
            QTest::keyClick(row, Qt::Key_Space);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return v.flow().step() == Step::credentials; }, 30000));
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), v.serverSelect());
        // The ring follows the reason the focus moved: a key-chosen broker rings the server menu,
        // and a click does not.
        EXPECT_EQ(VLDesign::FocusRing::ringed() == v.serverSelect(), c.ring);
        // The view is dropped before the next case replaces it.
        view.reset();
    }
}

TEST_F(SignInViewTest, RowsShowDataUrlAndFetchedLogos)
{
    // A directory whose brokers carry ten identical web logos and one inline logo.
    const QString web = QStringLiteral("/assets/web-logo.png");
    // The inline logo is a red PNG carried in a data URL, so no fetch is needed for it.
    const QString inlineLogo = dataUrl(imageBytes({12, 12}, "PNG", QColor(200, 30, 30)));
    nlohmann::json brokers = nlohmann::json::array();
    for (int i = 0; i < 10; ++i)
        brokers.push_back({{"name", "Web " + std::to_string(i)}, {"logo", web.toStdString()}, {"servers", 1}});
    brokers.push_back({{"name", "Inline"}, {"logo", inlineLogo.toStdString()}, {"servers", 2}});
    QTemporaryDir fixtures;
    const auto owned = directoryOf(brokers, fixtures);
    ASSERT_TRUE(owned);
    sim::SimPlatform& directory = *owned;
    // The simulator serves a blue PNG at the shared web logo path.
    directory.setAsset(web.toStdString(), "image/png", toStd(imageBytes({12, 12}, "PNG", QColor(30, 30, 200))));
    defaults->setString(TerminalModel::hostKey, QString::fromStdString(directory.baseUrl()));
    SignInView& v = makeView(false);
    // The cache host is set again because makeView points it back at the default simulator.
    BrokerLogoCache::shared().setHost(QString::fromStdString(directory.baseUrl()));

    v.flow().setQuery(QStringLiteral("web"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.brokerRows().size() == 10; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !BrokerLogoCache::shared().image(web).isNull(); }, 30000));
    // Several repaints let the loaded logo reach the rows before they are grabbed.
    for (int i = 0; i < 5; ++i) {
        v.repaint();
        QApplication::processEvents();
    }
    // The cache shares one image per address, so ten rows cause a single request.
    EXPECT_EQ(directory.requestCount(web.toStdString()), 1u) << "ten rows, one fetch";
    const QImage shot = v.brokerRows().front()->grab().toImage();
    // The sampled point is expected to lie on the logo, so its colour tells which image was drawn.
    EXPECT_EQ(shot.pixelColor(12 + 17, shot.height() / 2), QColor(30, 30, 200));

    v.flow().setQuery(QStringLiteral("inline"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.brokerRows().size() == 1; }, 30000));
    const QImage inlineShot = v.brokerRows().front()->grab().toImage();
    // The inline logo is drawn from its data URL in red.
    EXPECT_EQ(inlineShot.pixelColor(12 + 17, inlineShot.height() / 2), QColor(200, 30, 30));
    view.reset();
}

TEST_F(SignInViewTest, TheDemoStepOpensAnAccount)
{
    SignInView& v = makeView();
    QTest::mouseClick(v.demoLink(), Qt::LeftButton);
    // The demo link switches the step at once, with no reply to wait for.
    ASSERT_EQ(v.flow().step(), Step::demo);
    // The menus open on the same defaults that the demo body sends, 10000 and 100.
    EXPECT_EQ(v.balanceSelect()->current(), "$10,000");
    EXPECT_EQ(v.leverageSelect()->current(), "1:100");
    type(v.demoInput(1)->editor(), QStringLiteral("jane@example.com"));
    QTest::mouseClick(v.createDemoButton(), Qt::LeftButton);
    // A notice appears before the new account signs in and the model goes live.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.demoNotice().isEmpty(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::live; }, 30000));
    EXPECT_EQ(sim.lastRequest("/client/demo-accounts")->json()["email"], "jane@example.com");
    QTest::mouseClick(v.backButton(), Qt::LeftButton);
    EXPECT_EQ(v.flow().step(), Step::broker);
}

TEST_F(SignInViewTest, TheLegalLinkIsPlainText)
{
    SignInView& v = makeView();
    EXPECT_EQ(v.legalLink()->title(), "Terms & Policies");
    // The "&" is shown literally and creates no keyboard shortcut.
    EXPECT_TRUE(v.legalLink()->shortcut().isEmpty()) << "no mnemonic from the \"&\"";
    // The setting is read when the link is pressed, not once when the screen opens.
    defaults->setString(TerminalModel::hostKey, QStringLiteral("https://web.example/"));
    // The host text is read at the moment the address is asked for, and its trailing slash is
    // kept.
    EXPECT_EQ(v.legalUrl().toString(), "https://web.example//legal");
    defaults->setString(TerminalModel::hostKey, QStringLiteral("not a host"));
    // Text that is not a host gives an invalid URL.
    EXPECT_FALSE(v.legalUrl().isValid());
    defaults->remove(TerminalModel::hostKey);
    // With the setting removed, the client's default base URL is used.
    EXPECT_EQ(v.legalUrl(), QUrl(APIClient::defaultBaseURL().toString() + QStringLiteral("/legal")));
}

TEST_F(SignInViewTest, ClosingTheScreenMidRequestIsClean)
{
    SignInView& v = makeView();
    // The search for "harbor", the login and the logo fetch are all delayed by 150 ms, so each is
    // still in flight when the view goes.
    sim.setParamDelay("/client/brokers", "q", "harbor", 150);
    sim.setFault("/client/login", delayFault(150));
    sim.setAsset("/assets/slow.png", "image/png", toStd(imageBytes({8, 8})));
    sim.setParamDelay("/assets/slow.png", "n", "1", 150);
    type(v.searchField(), QStringLiteral("harbor"));
    v.flow().choose(Broker{QStringLiteral("Harbor FX"), QStringLiteral("/assets/slow.png?n=1"), 1});
    v.flow().setLogin(QStringLiteral("5001"));
    v.flow().setPassword(QStringLiteral("secret"));
    v.flow().submit();
    // The view is destroyed with a search, a logo fetch and a sign-in all pending.
    view.reset();
    // The sign-in still completes on the model after the view is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::live; }, 30000));
    // The late search and logo replies have come in too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Every request that was sent must have been answered, so all late replies arrive
            // after the view is gone.
            return sim.repliesSent("/client/brokers") == requests("/client/brokers")
                && sim.repliesSent("/assets/slow.png") == requests("/assets/slow.png");
        },
        30000));
    // A final round trip lets those replies be handled with no view left to receive them.
    roundTrip();
}

TEST_F(SignInViewTest, SnapshotModeDrawsStaticTextInPlaceOfEditors)
{
    SignInView& v = makeView();
    // Snapshot mode swaps live editors for static text.
    VLDesign::Env::snapshotMode.set(&v, true);
    v.flow().setPassword(QStringLiteral("abcde"));
    // Both the flow and the editor hold the password, so the static text has five characters to
    // mask.
    v.passwordField()->setText(QStringLiteral("abcde"));
    auto* password = qobject_cast<signin::PlainInput*>(v.passwordField()->parentWidget());
    ASSERT_TRUE(password);
    // Each character shows as one bullet.
    EXPECT_EQ(password->staticText(), QString(5, QChar(0x2022)));
    auto* login = qobject_cast<signin::PlainInput*>(v.loginField()->parentWidget());
    // An empty login shows its placeholder as static text.
    EXPECT_EQ(login->staticText(), "Account number");
    QApplication::processEvents();
    EXPECT_FALSE(v.loginField()->isVisibleTo(login));
    EXPECT_FALSE(v.searchField()->isVisibleTo(&v));
    EXPECT_EQ(v.searchStatic()->text(), "Search broker…");
    // The placeholder uses the muted role, while a typed query switches to the text role.
    EXPECT_EQ(v.searchStatic()->role(), &VLDesign::Palette::muted);
    v.flow().setQuery(QStringLiteral("blu"));
    EXPECT_EQ(v.searchStatic()->text(), "blu");
    EXPECT_EQ(v.searchStatic()->role(), &VLDesign::Palette::text);
    // The mode is switched off again before the view is torn down.
    VLDesign::Env::snapshotMode.set(&v, false);
}

TEST_F(SignInViewTest, WritePicturesForAPersonToCheck)
{
    if (!picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    const QString logo = dataUrl(imageBytes({64, 64}, "PNG", QColor(255, 140, 0)));
    // The four brokers all match "mar", and only the first is given a logo.
    const nlohmann::json brokers = nlohmann::json::parse(R"([
        {"name": "Velmo Markets", "servers": 2},
        {"name": "Marlin Capital", "servers": 1},
        {"name": "Summit Markets", "servers": 4},
        {"name": "Maritime FX", "servers": 0}
    ])");
    nlohmann::json withLogo = brokers;
    withLogo[0]["logo"] = logo.toStdString();
    QTemporaryDir fixtures;
    const auto directory = directoryOf(withLogo, fixtures);
    ASSERT_TRUE(directory);
    defaults->setString(TerminalModel::hostKey, QString::fromStdString(directory->baseUrl()));
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        SignInView& v = makeView(dark);
        v.resize(1000, 900);
        QApplication::processEvents();
        ASSERT_TRUE(savePicture(renderPicture(v, Qt::transparent), "signin-broker-empty" + suffix));

        type(v.searchField(), QStringLiteral("mar"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return v.brokerRows().size() == 4; }, 30000));
        // Both the cursor move and a sent enter event are used, so the second row is drawn in its
        // hover state.
        QTest::mouseMove(v.brokerRows().at(1));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(v.brokerRows().at(1), &enter);
        QApplication::processEvents();
        ASSERT_TRUE(savePicture(renderPicture(v, Qt::transparent), "signin-broker-list" + suffix));

        // The broker is chosen directly rather than through the list.
        v.flow().choose(Broker{QStringLiteral("Bluefin Trading"), logo, 3});
        ASSERT_TRUE(QTest::qWaitFor([&] { return v.flow().step() == Step::credentials; }, 30000));
        type(v.loginField(), QStringLiteral("5001"));
        type(v.passwordField(), QStringLiteral("secret"));
        // The fault is set on this directory, since the model now talks to it rather than the
        // default simulator.
        directory->setFault("/client/login", errorFault(200, "Invalid account or password."));
        v.flow().submit();
        ASSERT_TRUE(idle());
        QApplication::processEvents();
        ASSERT_TRUE(savePicture(renderPicture(v, Qt::transparent), "signin-credentials" + suffix));
        // Faults are cleared so the next theme starts from a clean directory.
        directory->clearFaults();

        v.flow().openDemo();
        v.flow().setDemoName(QStringLiteral("Jane Doe"));
        QApplication::processEvents();
        ASSERT_TRUE(savePicture(renderPicture(v, Qt::transparent), "signin-demo" + suffix));
        // The view is dropped so the next theme gets a fresh one.
        view.reset();
    }
}
