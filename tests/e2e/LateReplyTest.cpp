// A trading reply that comes back after its session ended: the trader acts,
// the platform carries the request out at once but its reply is held, and the
// trader signs out (or switches to another account) meanwhile. Whatever the
// gesture, nothing of the old session comes back once the reply lands.
#include "TraderSession.h"

#include "accounts/SignInView.h"
#include "chart/layout/ChartLayout.h"
#include "chart/pane/ChartPane.h"
#include "chart/pane/OneClickStrip.h"
#include "chart/ui/ChartInteraction.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "support/Await.h"
#include "trading/OrderTicket.h"
#include "trading/detail/SheetControls.h"

#include <QSignalSpy>

namespace velmo::e2e {

namespace {

// The enumerators' order matters: nameOf indexes its two name arrays by their integer values, so a
// new gesture or ending needs its name added at the same position.
enum class Gesture { tradeTableClose, oneClickBuy, chartClose, orderTicket };
enum class Ending { signOut, switchAccount };

// One parameter row: the gesture that sends the request whose reply is held, and the way the
// session ends before that reply lands.
struct LateRow {
    Gesture gesture;
    Ending ending;
};

// Builds the test name by indexing both arrays with the enumerators' integer values; the row
// {oneClickBuy, switchAccount} gives indexes 1 and 1 and the name OneClickBuy_SwitchAccount.
std::string nameOf(const ::testing::TestParamInfo<LateRow>& info)
{
    static const char* gestures[] = {"TradeTableClose", "OneClickBuy", "ChartClose", "OrderTicket"};
    static const char* endings[] = {"SignOut", "SwitchAccount"};
    return std::string(gestures[int(info.param.gesture)]) + "_" + endings[int(info.param.ending)];
}

// The position the close gestures act on; signInToFirstAccount expects it in the trade table and
// on the chart, and pathOf builds its close path, /client/positions/41001/close.
constexpr std::int64_t kPositionId = 41001;
// The second account's login, compared afterwards against the model's account and session and
// searched for in the saved session bytes.
const QString kOtherLogin = QStringLiteral("7007001");
// Given to the simulator by sim.addToken in end() before the model adopts the same token for the
// second account.
const char* const kOtherToken = "other-account-token";

} // namespace

// Parameterised fixture: every instance runs the same session, differing only in the LateRow from
// GetParam.
class LateReply : public TraderSession, public ::testing::WithParamInterface<LateRow> {
protected:
    // The request path the gesture sends.
    static std::string pathOf(Gesture gesture)
    {
        // Both close gestures send the same position close request; the one-click buy and the
        // ticket both post to /client/orders, so the test holds and counts replies on that path.
        if (gesture == Gesture::tradeTableClose || gesture == Gesture::chartClose)
            return "/client/positions/" + std::to_string(kPositionId) + "/close";
        return "/client/orders";
    }

    // Leaves the first account live with the EURUSD chart loaded and position kPositionId in both
    // the trade table and the chart, which is the state every gesture in act() starts from.
    void signInToFirstAccount()
    {
        // The position sits at the current bid, so the chart shows its entry line.
        nlohmann::json state = simState();
        // The edit is written back before sign-in, so the client loads the moved entry price; this
        // needs the simulator's state to hold at least one position.
        state["positions"][0]["openPrice"] = state["quotes"]["EURUSD"]["bid"];
        sim.setAccountState(state);
        ASSERT_NO_FATAL_FAILURE(searchBroker(QStringLiteral("velmo"), QStringLiteral("Velmo Markets")));
        ASSERT_NO_FATAL_FAILURE(enterCredentials(QStringLiteral("5001234"), QStringLiteral("secret"), true));
        ASSERT_TRUE(click(signIn()->signInButton()));
        ASSERT_TRUE(reached([&] { return live() != nullptr; }, "the live face"));
        ASSERT_NO_FATAL_FAILURE(expectChartOf(QStringLiteral("EURUSD")));
        ASSERT_NO_FATAL_FAILURE(expectPositionShown(kPositionId));
    }

    // Performs the gesture through input events; a failed ASSERT inside returns from act only,
    // which is why the test wraps the call in ASSERT_NO_FATAL_FAILURE.
    void act(Gesture gesture)
    {
        switch (gesture) {
        case Gesture::tradeTableClose: ASSERT_NO_FATAL_FAILURE(pressClose(kPositionId)); break;
        case Gesture::oneClickBuy: {
            // The case has its own braces so the local strip pointer does not cross into the cases
            // that follow.
            auto* strip = findShown<chart::OneClickStrip>();
            ASSERT_TRUE(strip);
            ASSERT_TRUE(click(strip->buyButton()));
            break;
        }
        case Gesture::chartClose: ASSERT_NO_FATAL_FAILURE(closeOnChart(kPositionId)); break;
        // The ticket is opened with Ctrl+N and its buy side chosen before Send, so the request
        // goes to /client/orders like the one-click buy.
        case Gesture::orderTicket:
            ASSERT_NO_FATAL_FAILURE(openTicket());
            ASSERT_TRUE(click(ticket()->buyButton()));
            ASSERT_TRUE(click(ticket()->sendButton()));
            break;
        }
    }

    // Selects the position by its entry line, asks to close it from the
    // chart's bar and confirms.
    void closeOnChart(std::int64_t id)
    {
        // The layer must exist and be visible: the clicks go to it and the chart layout below is
        // computed from its size.
        chart::ChartInteraction* layer = chartPane()->interaction();
        ASSERT_TRUE(layer && layer->isVisible());
        std::optional<double> entry;
        // The entry price is read from the model's positions; if the id is not there, entry stays
        // empty and the ASSERT stops the helper.
        for (const Position& position : app->model().positions()) {
            if (position.id == id)
                entry = position.openPrice;
        }
        ASSERT_TRUE(entry);
        const chart::ChartLayout layout = chart::ChartLayout::make(layer->size(), app->chart());
        // Clicks the middle visible bar at the entry price's height, where the entry line is
        // drawn; with bars 100 to 180 in view the click lands on bar 140.
        ASSERT_TRUE(click(layer, QPointF(layout.x((layout.start + layout.end) / 2), layout.y(*entry))));
        ASSERT_TRUE(reached([&] { return app->chart().selectedPositionID() == id; }, "the click selects the position"));
        QWidget* close = nullptr;
        ASSERT_TRUE(reached(
            [&] {
                // The bar's Close button is found among shown widgets by its tooltip and looked up
                // afresh on each pass until it appears.
                close = findShown<QWidget>(
                    [](QWidget* w) { return w->toolTip() == QStringLiteral("Close the whole position"); });
                return close != nullptr;
            },
            "the position's bar offers Close"));
        ASSERT_TRUE(click(close));
        VLDesign::VLConfirmSheet* confirm = nullptr;
        ASSERT_TRUE(reached(
            [&] {
                // The confirmation is the layer's close sheet; it counts only once it is visible,
                // so the click below never goes to a hidden sheet.
                confirm = qobject_cast<VLDesign::VLConfirmSheet*>(layer->sheet(chart::ChartInteraction::Sheet::close));
                return confirm && confirm->isVisible();
            },
            "the close is to be confirmed"));
        ASSERT_TRUE(click(confirm->confirmButton()));
    }

    // What every sign-out entry does, then for a switch what the sign-in
    // screen does for the next account, which the platform now serves.
    void end(Ending ending)
    {
        // Called while the gesture's reply is still held, so the reply can only land after the
        // session has ended.
        app->model().signOut();
        if (ending == Ending::signOut)
            return;
        // The second account keeps the simulator's quotes but has a new login, name and balance
        // and every list emptied, so a position or deal left over from the first account would
        // stand out.
        nlohmann::json other = simState();
        other["account"]["login"] = kOtherLogin.toStdString();
        other["account"]["name"] = "Sam Other";
        other["account"]["balance"] = 500.0;
        for (const char* list : {"positions", "pending", "history", "operations", "orderHistory", "alerts"})
            other[list] = nlohmann::json::array();
        sim.setAccountState(other);
        sim.addToken(kOtherToken);
        // Builds the session the sign-in screen would produce for this account, hands it and the
        // token to the model, then starts the model's loops.
        Session session;
        session.login = kOtherLogin;
        session.name = QStringLiteral("Sam Other");
        session.brokerName = QStringLiteral("Velmo Markets");
        session.serverName = QStringLiteral("VelmoMarkets-Demo");
        session.currency = QStringLiteral("USD");
        session.leverage = 100;
        session.balance = 500;
        app->model().adopt(session, QString::fromLatin1(kOtherToken), false);
        app->model().start();
        // Waits until the model's account carries the new login with no positions and the strip
        // shows the new snapshot's figures.
        ASSERT_TRUE(reached(
            [&] {
                const auto& account = app->model().account();
                return live() && account && account->login == kOtherLogin && app->model().positions().empty()
                       && stripShows(other["snapshot"]);
            },
            "the other account is live"));
        // Its first polls have come and gone: from here on the account is steady.
        const std::size_t polls = sent("/client/state");
        // Two more state requests let the second account's first loads settle, so the state the
        // test copies next is a steady one rather than one still filling in.
        ASSERT_TRUE(reached([&] { return sent("/client/state") >= polls + 2; }, "two polls of the other account"));
    }
};

TEST_P(LateReply, NothingOfTheEndedSessionComesBack)
{
    const LateRow row = GetParam();
    const std::string path = pathOf(row.gesture);
    step("1 sign in");
    ASSERT_NO_FATAL_FAILURE(signInToFirstAccount());

    step("2 act, the reply held");
    // The hold is set before the gesture, so the platform still carries the request out while its
    // reply is kept back; sent(path) reaching 1 confirms it did.
    sim.holdReplies(path);
    ASSERT_NO_FATAL_FAILURE(act(row.gesture));
    ASSERT_TRUE(reached([&] { return sent(path) == 1; }, "the platform carries out " + path));

    step("3 end the session");
    ASSERT_NO_FATAL_FAILURE(end(row.ending));
    // The model's state just after the session ended; the late reply must leave every one of these
    // values as it is.
    TerminalModel& model = app->model();
    const std::optional<Session> session = model.session();
    const std::optional<AccountInfo> account = model.account();
    const std::vector<Position> positions = model.positions();
    const std::vector<Deal> history = model.history();
    const TerminalModel::Phase phase = model.phase();
    // The spies are attached only after the copies are taken, so any signal they count comes from
    // handling the late reply, not from the ending itself.
    QSignalSpy sessions(&model, &TerminalModel::sessionChanged);
    QSignalSpy accounts(&model, &TerminalModel::accountChanged);
    QSignalSpy positionLists(&model, &TerminalModel::positionsChanged);
    QSignalSpy histories(&model, &TerminalModel::historyChanged);
    QSignalSpy phases(&model, &TerminalModel::phaseChanged);

    step("4 the late reply lands");
    // Releasing lets the held reply go out; repliesSent reaching 1 shows it was written before the
    // round trip below is sent.
    sim.releaseReplies(path);
    ASSERT_TRUE(reached([&] { return sim.repliesSent(path) == 1; }, "the held reply goes out"));
    // A round trip on the same client sent after the reply was written: once
    // it is answered the late reply has been handled.
    test::await(model.api().brokers(QStringLiteral("velmo"), 1));

    // Equality with the copies shows nothing was overwritten; the zero signal count below also
    // rules out the same values being set again.
    EXPECT_EQ(model.phase(), phase);
    EXPECT_EQ(model.session(), session);
    EXPECT_EQ(model.account(), account);
    EXPECT_EQ(model.positions(), positions);
    EXPECT_EQ(model.history(), history);
    EXPECT_EQ(sessions.count() + accounts.count() + positionLists.count() + histories.count() + phases.count(), 0)
        << "the ended session's state was installed";
    // Whatever the model persisted under its session key, read after the late reply has been
    // handled.
    const std::optional<QByteArray> saved = defaults->data(TerminalModel::sessionKey);
    // After a sign-out the model must stay empty with the sign-in screen shown; after a switch it
    // must hold only the second account.
    if (row.ending == Ending::signOut) {
        EXPECT_EQ(model.phase(), TerminalModel::Phase::signedOut);
        EXPECT_FALSE(model.session());
        EXPECT_FALSE(model.account());
        EXPECT_TRUE(model.positions().empty());
        EXPECT_TRUE(model.history().empty());
        EXPECT_FALSE(saved) << "no session saved by the late reply";
        EXPECT_TRUE(signIn() != nullptr);
    } else {
        EXPECT_EQ(model.phase(), TerminalModel::Phase::live);
        ASSERT_TRUE(model.account());
        EXPECT_EQ(model.account()->login, kOtherLogin);
        EXPECT_EQ(model.session()->login, kOtherLogin);
        EXPECT_TRUE(model.positions().empty());
        EXPECT_TRUE(model.history().empty());
        // A switch need not leave a saved session, but one that is saved must carry the second
        // account's login, not the first's.
        EXPECT_TRUE(!saved || saved->contains(kOtherLogin.toUtf8())) << "the saved session is the new account's";
    }
}

// The full cross product of four gestures and two endings, eight cases, each named by nameOf.
INSTANTIATE_TEST_SUITE_P(
    Gestures, LateReply,
    ::testing::Values(LateRow{Gesture::tradeTableClose, Ending::signOut},
                      LateRow{Gesture::tradeTableClose, Ending::switchAccount},
                      LateRow{Gesture::oneClickBuy, Ending::signOut}, LateRow{Gesture::oneClickBuy, Ending::switchAccount},
                      LateRow{Gesture::chartClose, Ending::signOut}, LateRow{Gesture::chartClose, Ending::switchAccount},
                      LateRow{Gesture::orderTicket, Ending::signOut},
                      LateRow{Gesture::orderTicket, Ending::switchAccount}),
    nameOf);

} // namespace velmo::e2e
