// The alerts bar and table against the simulator: what an add sends, the
// refusals shown on the bar, a failed add keeping the price, and a delete's
// path and refresh.
#include "trading/AlertsTab.h"

#include "QtPrinters.h"
#include "core/ModelTestSupport.h"
#include "trading/AlertRules.h"
#include "trading/AlertSheets.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using velmo::AlertsBar;
using velmo::AlertsTable;
using velmo::test::alertJson;
using velmo::test::errorFault;
using velmo::test::delayFault;

namespace {

class AlertsTabTest : public velmo::test::ModelTest {
protected:
    // Seeds the simulator's account state with the given alerts (none by default), signs a model
    // in and awaits one refresh. This way the model already holds those alerts before any view is
    // built. Each call replaces the simulator's state, so a row that calls it again starts from
    // its own alerts.
    velmo::TerminalModel& live(nlohmann::json alerts = nlohmann::json::array())
    {
        nlohmann::json state = velmo::test::stateJson();
        state["alerts"] = std::move(alerts);
        sim.setAccountState(state);
        velmo::TerminalModel& m = signedInModel(600'000);
        // Without this await, the model's alert list could still be empty when a test reads
        // m.alerts()[0] or counts alerts.
        velmo::test::await(m.refresh());
        return m;
    }
};

} // namespace

TEST_F(AlertsTabTest, AddSendsTheThreeMembersRefreshesAndClears)
{
    velmo::TerminalModel& m = live();
    AlertsBar bar(m);
    // Not above is sent as op "below" in the request checked further down.
    bar.setAbove(false);
    // A comma is taken as the decimal separator here: "1,5" goes out as price 1.5. Contrast
    // "1,234.5", which the refusal test expects to be turned away.
    bar.setPrice("1,5");
    bar.add();
    // Checked before the event loop runs, so add() itself sets busy and disables the button, not
    // the reply.
    EXPECT_TRUE(bar.busy());
    EXPECT_FALSE(bar.addButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.busy(); }, 30000));
    const auto request = sim.lastRequest("/client/alerts");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->json(), (nlohmann::json{{"symbol", "EURUSD"}, {"op", "below"}, {"price", 1.5}}));
    // The price clears only on success; the failed-add test expects it kept.
    EXPECT_EQ(bar.price(), "");
    EXPECT_FALSE(bar.above());
    EXPECT_TRUE(bar.addButton()->isEnabled());
    // live() started with no alerts, so this one alert shows that a successful add triggers a
    // refresh.
    ASSERT_EQ(m.alerts().size(), 1u); // the refresh brought it
    EXPECT_EQ(m.alerts()[0].op, "below");
}

// A click on Add Alert leaves the keyboard in the price field; pressed by
// keys, the button disabled while its request runs gives the focus back to
// the price field, not to the next control of the window (there the account
// chip, where two Returns signed out).
TEST_F(AlertsTabTest, AddingKeepsTheKeyboardWhereTheTraderWas)
{
    velmo::TerminalModel& m = live();
    QWidget window;
    // Laying out the bar first makes the "Account" button the next control after Add Alert in the
    // tab order.
    auto* column = new QVBoxLayout(&window);
    auto* bar = new AlertsBar(m, &window);
    auto* next = new QPushButton("Account", &window);
    column->addWidget(bar);
    column->addWidget(next);
    window.resize(700, 120);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* field = bar->findChild<QLineEdit*>();
    ASSERT_TRUE(field);

    field->setFocus(Qt::MouseFocusReason);
    bar->setPrice("1.5");
    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->busy());
    // The click leaves focus in the field, not on the button.
    EXPECT_EQ(QApplication::focusWidget(), field);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->busy(); }, 30000));

    bar->setPrice("1.6");
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), bar->addButton());
    QTest::keyClick(bar->addButton(), Qt::Key_Return);
    EXPECT_TRUE(bar->busy());
    // The add button, now disabled while its request runs, hands focus back to the field rather
    // than letting Qt move it on to "Account".
    EXPECT_EQ(QApplication::focusWidget(), field);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->busy(); }, 30000));
    // Each of the two adds brought its own alert through its refresh.
    EXPECT_EQ(m.alerts().size(), 2u);
}

TEST_F(AlertsTabTest, AnAddAnsweredAfterANewPriceWasTypedKeepsTheNewPrice)
{
    velmo::TerminalModel& m = live();
    AlertsBar bar(m);
    bar.setPrice("1.2");
    // Holding the reply keeps the add in flight so a new price can be typed before it answers.
    sim.holdReplies("/client/alerts");
    bar.add();
    // Waiting for the request to reach the simulator ensures "1.3" is typed after "1.2" was sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount("/client/alerts") == 1; }, 30000));
    bar.setPrice("1.3");
    sim.releaseReplies("/client/alerts");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.busy(); }, 30000));
    EXPECT_EQ(bar.price(), "1.3") << "the reply clears only the price it was for";
    EXPECT_EQ(m.alerts().size(), 1u);
}

TEST_F(AlertsTabTest, RefusedPricesShowTheirLineAndSendNothing)
{
    velmo::TerminalModel& m = live();
    AlertsBar bar(m);
    struct Case {
        QString typed;
        QString message;
    };
    // A grouping comma, a minus sign and an exponent are all refused with the digits message. Zero
    // gets its own message. Empty is refused, but its message is not checked.
    const Case cases[] = {
        {"1,234.5", velmo::kBarDigitsMessage},
        {"-3", velmo::kBarDigitsMessage},
        {"2e3", velmo::kBarDigitsMessage},
        {"0", velmo::kBarZeroMessage},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        bar.setPrice(c.typed);
        bar.add();
        EXPECT_FALSE(bar.busy());
        // A refused price stays in the field as typed.
        EXPECT_EQ(bar.price(), c.typed);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(bar.message(), c.message);
        }
    }
    // None of the refused cases reached the simulator.
    EXPECT_EQ(requests("/client/alerts"), 0u);
}

TEST_F(AlertsTabTest, AFailedAddShowsTheErrorAndKeepsThePrice)
{
    velmo::TerminalModel& m = live();
    sim.setFault("/client/alerts", errorFault(200, "Alerts are off."));
    AlertsBar bar(m);
    bar.setPrice("1.2");
    bar.add();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.busy(); }, 30000));
    EXPECT_EQ(bar.message(), "Alerts are off.");
    EXPECT_EQ(bar.price(), "1.2");
    // The failed add triggered no refresh that brought an alert.
    EXPECT_TRUE(m.alerts().empty());
}

TEST_F(AlertsTabTest, LeavingTheTabMidAddIsClean)
{
    velmo::TerminalModel& m = live();
    // The delay keeps the add in flight while the bar is destroyed.
    sim.setFault("/client/alerts", delayFault(150));
    auto bar = std::make_unique<AlertsBar>(m);
    bar->setPrice("1.2");
    bar->add();
    // Destroying the bar mid-request does not stop the add: the model still gains the alert, and
    // the late reply has no bar to update.
    bar.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.alerts().size() == 1; }, 30000));
}

TEST_F(AlertsTabTest, DeleteSendsItsPathThenRefreshes)
{
    velmo::TerminalModel& m = live({alertJson(41), alertJson(42)});
    AlertsTable table(m);
    table.resize(520, 200);
    table.show();
    // Baseline of state reads, so the delete's refresh can be counted exactly.
    const std::size_t refreshes = requests("/client/state");
    // Row 1 is alert 42, hence the DELETE on /client/alerts/42 and alert 41 left.
    const QRectF button = table.deleteRect(1);
    QTest::mouseClick(table.rows(), Qt::LeftButton, {}, button.center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.alerts().size() == 1; }, 30000));
    EXPECT_EQ(sim.lastRequest("/client/alerts/42")->method, "DELETE");
    EXPECT_EQ(requests("/client/state"), refreshes + 1);
    EXPECT_EQ(m.alerts()[0].id, 41);

    // A refused delete changes nothing and refreshes nothing.
    sim.setFault("/client/alerts/41", errorFault(500, "No."));
    table.remove(m.alerts()[0]);
    // Waits for the refusal to be written before checking that nothing changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent("/client/alerts/41") == 1; }, 30000));
    roundTrip();
    EXPECT_EQ(m.alerts().size(), 1u);
    EXPECT_EQ(requests("/client/state"), refreshes + 1);
}

// An alert request answered after a sign-out refreshes nothing: the refresh
// would go out without a token and leave "session expired" behind.
TEST_F(AlertsTabTest, AnAlertRequestAnsweredAfterSignOutRefreshesNothing)
{
    // Each row is one sender of an alert request: its name, the path its request uses, and the
    // action that sends it.
    struct Row {
        const char* name;
        std::string path;
        std::function<void(velmo::TerminalModel&)> act;
    };
    // The views live outside the lambdas so each one survives its row's action and is reset at the
    // row's end.
    std::unique_ptr<AlertsBar> bar;
    std::unique_ptr<AlertsTable> table;
    std::unique_ptr<velmo::AlertsListSheet> sheet;
    const Row rows[] = {
        {"add from the bar", "/client/alerts",
         [&](velmo::TerminalModel& m) {
             bar = std::make_unique<AlertsBar>(m);
             bar->setPrice("1.2");
             bar->add();
         }},
        {"delete from the table", "/client/alerts/41",
         [&](velmo::TerminalModel& m) {
             table = std::make_unique<AlertsTable>(m);
             table->remove(m.alerts()[0]);
         }},
        {"delete from the chart's list", "/client/alerts/41",
         [&](velmo::TerminalModel& m) {
             sheet = std::make_unique<velmo::AlertsListSheet>(m, "EURUSD", [] {}, [] {});
             sheet->remove(m.alerts()[0]);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing per row lets requests(row.path) == 1 count only this row's request.
        sim.clearRequests();
        // Each row gets a fresh model holding alert 41, so m.alerts()[0] is the alert whose delete
        // goes to /client/alerts/41.
        velmo::TerminalModel& m = live({alertJson(41)});
        sim.holdReplies(row.path);
        row.act(m);
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests(row.path) == 1; }, 30000));
        // Signed out while the reply is held, so the reply arrives with no session.
        m.signOut();
        // Counted after the sign-out, so only a refresh started by the late reply could raise it.
        const std::size_t states = requests("/client/state");
        sim.releaseReplies(row.path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent(row.path) == 1; }, 30000));
        // Two round trips sent after the reply was written: a refresh it
        // started would have reached the simulator by then.
        for (int probe = 0; probe < 2; ++probe)
            velmo::test::await(m.api().brokers("velmo", 1));
        EXPECT_EQ(requests("/client/state"), states);
        EXPECT_FALSE(m.lastError());
        EXPECT_EQ(m.phase(), velmo::TerminalModel::Phase::signedOut);
        // The views go before the model the next row makes.
        bar.reset();
        table.reset();
        sheet.reset();
    }
}

TEST_F(AlertsTabTest, ColumnWidthsByWeight)
{
    // At 520 wide, columns 0 and 4 come out equal at 100 and column 1 at 120.
    const auto w = AlertsTable::widths(520);
    EXPECT_DOUBLE_EQ(w[0], 100);
    EXPECT_DOUBLE_EQ(w[1], 120);
    EXPECT_DOUBLE_EQ(w[4], 100);
    // A negative total width yields zero for a column, not a negative width.
    const auto none = AlertsTable::widths(-5);
    EXPECT_DOUBLE_EQ(none[2], 0);
}
