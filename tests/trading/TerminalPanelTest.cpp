// The terminal panel and its tables over a model the simulator feeds: tabs
// and bars, sections of the trade table, row actions against the platform,
// the history rows and the deal sheet.
#include "accounts/AccountStrip.h"
#include "core/Actions.h"
#include "core/ModelTestSupport.h"
#include "design/VLScrim.h"
#include "design/FieldSelect.h"
#include "design/PlainToolTip.h"
#include "trading/AlertsTab.h"
#include "trading/DealDetailSheet.h"
#include "trading/HistoryTable.h"
#include "trading/TerminalPanel.h"
#include "trading/TradeTable.h"

#include <QAccessible>
#include <QDateEdit>
#include <QLabel>
#include <QTest>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

namespace {

class TerminalPanelTest : public ModelTest {
protected:
    std::unique_ptr<TerminalPanel> makePanel(TerminalModel& m, Actions& actions)
    {
        // The panel reads and writes its tab through Actions. The modify callbacks store position
        // ids as they are and pending-order ids negated in one vector, so modifying position 21
        // and then order 11 records {21, -11}.
        auto panel = std::make_unique<TerminalPanel>(
            m, nullptr, [&actions] { return actions.tab(); },
            [&actions](PanelTab t) { actions.setTab(t); }, [this](const Position& p) { modified.push_back(p.id); },
            [this](const PendingOrder& o) { modified.push_back(-o.id); });
        // Routes Actions::tabChanged to the panel, so setTab on the actions switches the panel the
        // same way a menu command would.
        QObject::connect(&actions, &Actions::tabChanged, panel.get(), &TerminalPanel::showTab);
        // A fixed size and a shown panel give real visibility and geometry for the visibility
        // checks and the painted row and button rectangles.
        panel->resize(1200, 300);
        panel->show();
        return panel;
    }

    // Gives the simulator the new account state and waits for the model's refresh, so lists and
    // tables reflect it before the next assertion.
    void refreshWith(TerminalModel& m, const json& state)
    {
        sim.setAccountState(state);
        await(m.refresh());
    }

    // Each modify callback appends to this vector; tests compare it against the expected ids,
    // positions positive and orders negative.
    std::vector<std::int64_t> modified;
};

} // namespace

TEST_F(TerminalPanelTest, APanelMadeWhileEachTabIsChosenShowsThatTab)
{
    // A trader who signs in again with the Alerts tab chosen finds the alerts.
    TerminalModel& m = makeModel();
    struct Row {
        PanelTab tab;
        bool rangeBar, alertsBar;
    };
    // Each row gives a tab with the bars that should show for it: only History shows the range
    // bar, and only Alerts shows the alerts bar.
    for (const Row row : {Row{PanelTab::trade, false, false}, Row{PanelTab::history, true, false},
                          Row{PanelTab::alerts, false, true}}) {
        SCOPED_TRACE(int(row.tab));
        // Fresh actions are made for each row, and the tab is chosen before the panel exists, so
        // the panel's starting tab comes from the stored choice.
        Actions actions(*defaults);
        actions.setTab(row.tab);
        auto panel = makePanel(m, actions);
        EXPECT_EQ(panel->shownTab(), row.tab);
        EXPECT_EQ(panel->rangeBar()->isVisible(), row.rangeBar);
        EXPECT_EQ(panel->alertsBar()->isVisible(), row.alertsBar);
        // The Alerts table is checked only as a table that is neither the trade table nor the
        // history table.
        if (row.tab == PanelTab::trade)
            EXPECT_EQ(panel->currentTable(), panel->tradeTable());
        else if (row.tab == PanelTab::history)
            EXPECT_EQ(panel->currentTable(), panel->historyTable());
        else
            EXPECT_TRUE(panel->currentTable() && panel->currentTable() != panel->tradeTable()
                        && panel->currentTable() != panel->historyTable());
    }
}

TEST_F(TerminalPanelTest, TabsBarsAndStrip)
{
    TerminalModel& m = makeModel();
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    // The three tab buttons are trade, history and alerts, at indices 0, 1 and 2.
    ASSERT_EQ(panel->tabs().size(), 3);
    EXPECT_EQ(panel->shownTab(), PanelTab::trade);
    EXPECT_TRUE(panel->tabs()[0]->isActive());
    EXPECT_FALSE(panel->rangeBar()->isVisible());
    EXPECT_FALSE(panel->alertsBar()->isVisible());
    EXPECT_TRUE(panel->accountStrip()->isVisible());
    EXPECT_EQ(panel->currentTable(), panel->tradeTable());

    // The menu commands set Actions.tab.
    actions.setTab(PanelTab::history);
    EXPECT_EQ(panel->shownTab(), PanelTab::history);
    EXPECT_TRUE(panel->rangeBar()->isVisible());
    EXPECT_FALSE(panel->datePair()->isVisible());
    // Range buttons as used in this file: index 0 is All, 1 is Today, 2 is Week and 4 is Custom.
    EXPECT_TRUE(panel->rangeButtons()[1]->isActive()); // Today on a fresh panel
    EXPECT_EQ(panel->currentTable(), panel->historyTable());

    // Choosing Custom shows the pair of date fields; leaving it for Week hides them again.
    panel->rangeButtons()[4]->click();
    EXPECT_EQ(panel->range(), HistoryRange::custom);
    EXPECT_TRUE(panel->datePair()->isVisible());
    panel->rangeButtons()[2]->click();
    EXPECT_FALSE(panel->datePair()->isVisible());

    // A tab button writes the binding.
    panel->tabs()[2]->click();
    EXPECT_EQ(actions.tab(), PanelTab::alerts);
    EXPECT_TRUE(panel->alertsBar()->isVisible());
    EXPECT_FALSE(panel->rangeBar()->isVisible());
    EXPECT_TRUE(panel->accountStrip()->isVisible());
    // Switching tabs keeps the range.
    actions.setTab(PanelTab::history);
    // The Week range chosen before the switch to Alerts is still set when History comes back.
    EXPECT_EQ(panel->range(), HistoryRange::week);
}

// While the account state cannot be fetched the strip's figures are old:
// it says so (the maintenance notice or the error) until a fetch succeeds,
// whatever the quote stream does to the connection.
TEST_F(TerminalPanelTest, TheStripSaysWhenItsFiguresStopFollowingThePlatform)
{
    struct Row {
        const char* name;
        sim::Fault fault;
        QString shown;
    };
    const Row rows[] = {
        {"maintenance", errorFault(503, "Back at noon.", true), QStringLiteral("Back at noon.")},
        {"maintenance without a text", errorFault(503, "", true), QStringLiteral("The platform is under maintenance.")},
        {"a failing fetch", errorFault(200, "Account is locked."), QStringLiteral("Account is locked.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Faults are cleared before the sign-in, so the model's first refresh succeeds and the
        // strip starts with no problem.
        sim.clearFaults();
        TerminalModel& m = signedInModel(600'000);
        await(m.refresh());
        Actions actions(*defaults);
        auto panel = makePanel(m, actions);
        auto* strip = static_cast<AccountStrip*>(panel->accountStrip());
        EXPECT_FALSE(strip->problem());

        // The fault is placed only on the state fetch, so other requests keep working while the
        // strip reports the problem.
        sim.setFault("/client/state", row.fault);
        await(m.refresh());
        EXPECT_EQ(strip->problem(), row.shown);
        // The tooltip carries the same text, passed through plainToolTip.
        EXPECT_EQ(strip->toolTip(), VLDesign::plainToolTip(row.shown));

        sim.clearFaults();
        await(m.refresh());
        EXPECT_FALSE(strip->problem()) << "a good fetch makes the figures current again";
        // After a good fetch the tooltip is empty again, not just the problem.
        EXPECT_EQ(strip->toolTip(), "");
        // The panel is destroyed at the end of each row, while the model and the actions it refers
        // to still exist.
        panel.reset();
    }
}

TEST_F(TerminalPanelTest, ReturningToTheAlertsTabStartsTheBarAgain)
{
    TerminalModel& m = makeModel();
    Actions actions(*defaults);
    actions.setTab(PanelTab::alerts);
    auto panel = makePanel(m, actions);
    auto* bar = qobject_cast<AlertsBar*>(panel->alertsBar());
    ASSERT_TRUE(bar);
    // The direction is set to below and the price to text that does not parse, so add is refused
    // and leaves a message behind.
    bar->setAbove(false);
    bar->setPrice(QStringLiteral("abc1"));
    bar->add(); // refused: the message shows
    ASSERT_FALSE(bar->message().isEmpty());

    actions.setTab(PanelTab::trade);
    actions.setTab(PanelTab::alerts);
    // The bar pointer is fetched again after the switch rather than reusing the old one.
    bar = qobject_cast<AlertsBar*>(panel->alertsBar());
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    // Coming back to the tab restores the bar's defaults: no price, the above direction in both
    // the flag and the menu, and no message.
    EXPECT_TRUE(bar->price().isEmpty());
    EXPECT_TRUE(bar->above());
    EXPECT_EQ(bar->directionMenu()->selection(), "above");
    EXPECT_TRUE(bar->message().isEmpty());
}

TEST_F(TerminalPanelTest, CustomDatesFilterTheHistory)
{
    TerminalModel& m = signedInModel();
    json state = stateJson();
    const QDateTime noon(QDate(2026, 2, 10), QTime(12, 0));
    state["history"] = json::array({json{{"id", 1}, {"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 1},
                                         {"openPrice", 1.0}, {"closePrice", 1.1}, {"commission", 0}, {"swap", 0},
                                         {"pnl", 5}, {"reason", "tp"}, {"closedAt", noon.toMSecsSinceEpoch()}}});
    refreshWith(m, state);
    Actions actions(*defaults);
    actions.setTab(PanelTab::history);
    auto panel = makePanel(m, actions);
    // The panel opens on Today, so the deal closed on the fixed past day is not listed.
    EXPECT_TRUE(panel->historyTable()->entries().empty()); // today
    panel->rangeButtons()[4]->click();
    // The panel's custom dates are seconds since the epoch, so the close time's milliseconds are
    // divided by 1000.
    const double day = double(noon.toMSecsSinceEpoch()) / 1000.0;
    // The dates are passed later first; the deal is still found, so the panel orders the two into
    // a span from noon to a day later.
    panel->setCustomDates(day + 86400, day); // the later one first
    ASSERT_EQ(panel->historyTable()->entries().size(), 1u);
    // The net total is the deal's pnl of 5, since its commission and swap are 0.
    EXPECT_EQ(panel->historyTable()->totals().net, 5);
}

TEST_F(TerminalPanelTest, TradeSectionsFollowTheLists)
{
    TerminalModel& m = signedInModel();
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    TradeTable* table = panel->tradeTable();
    EXPECT_EQ(table->rowCountShown(), 0);

    json state = stateJson();
    state["pending"] = json::array({pendingJson(11)});
    refreshWith(m, state);
    // A single order gives two rows: the orders caption, then the order.
    ASSERT_EQ(table->rowCountShown(), 2);
    EXPECT_EQ(table->rowRef(0).kind, TradeTable::RowRef::Kind::ordersCaption);

    state["positions"] = json::array({positionJson(21, 4.5), positionJson(22, -1)});
    refreshWith(m, state);
    // The rows are now the positions caption, 21, 22, the orders caption and 11, so the orders
    // caption moves to row 3.
    ASSERT_EQ(table->rowCountShown(), 5);
    EXPECT_EQ(table->rowRef(0).kind, TradeTable::RowRef::Kind::positionsCaption);
    EXPECT_EQ(table->rowRef(3).kind, TradeTable::RowRef::Kind::ordersCaption);

    // Modify hands the record to the callbacks.
    QCoreApplication::processEvents();
    // Row 1 is position 21, and it has two buttons, Modify first; the click lands on the centre of
    // Modify.
    const auto buttons = table->buttonRects(1);
    ASSERT_EQ(buttons.size(), 2u);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, buttons[0].center().toPoint());
    // Row 4 is order 11, and its first button is clicked too.
    const auto orderButtons = table->buttonRects(4);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, orderButtons[0].center().toPoint());
    EXPECT_EQ(modified, (std::vector<std::int64_t>{21, -11}));

    // One changed position repaints its own row only.
    table->takeRequestedRepaint();
    // positions[1] is position 22, shown at row 2, so only that row's rectangle should be
    // requested.
    state["positions"][1]["pnl"] = 3.0;
    refreshWith(m, state);
    EXPECT_EQ(table->takeRequestedRepaint(), QRegion(table->rowRect(2)));
    // A duration tick repaints the duration column only.
    table->tick();
    const QRegion tick = table->takeRequestedRepaint();
    EXPECT_FALSE(tick.isEmpty());
    // The tick must request some region but stay narrower than a fifth of the viewport, which
    // leaves room only for the duration column.
    EXPECT_LT(tick.boundingRect().width(), table->viewport()->width() / 5);
}

TEST_F(TerminalPanelTest, DurationClockRunsOnlyWhileAPositionIsListed)
{
    TerminalModel& m = signedInModel();
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    const QTimer& clock = panel->tradeTable()->durationClock();
    EXPECT_FALSE(clock.isActive());

    json state = stateJson();
    state["pending"] = json::array({pendingJson(11)});
    refreshWith(m, state);
    // With only an order listed, the duration clock stays stopped.
    EXPECT_FALSE(clock.isActive()); // an order has no duration

    state["positions"] = json::array({positionJson(21, 4.5)});
    refreshWith(m, state);
    EXPECT_TRUE(clock.isActive());

    state["positions"] = json::array();
    refreshWith(m, state);
    // Once the last position is gone, the clock stops again.
    EXPECT_FALSE(clock.isActive());
}

TEST_F(TerminalPanelTest, AQuoteFrameRepaintsTheCurrentPriceOfItsSymbolsRowsOnly)
{
    TerminalModel& m = signedInModel();
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    TradeTable* table = panel->tradeTable();
    json state = stateJson();
    // The rows are the positions caption, 21, the GBPUSD position 22, the orders caption and order
    // 11; 21 and 11 share the EURUSD symbol.
    state["positions"] = json::array({positionJson(21, 4.5), positionJson(22, -1, "GBPUSD")});
    state["pending"] = json::array({pendingJson(11)});
    refreshWith(m, state);
    ASSERT_EQ(table->rowCountShown(), 5);
    QCoreApplication::processEvents();
    // Clears the repaint region from the refresh and layout before the quote frames are sent.
    table->takeRequestedRepaint();

    // Adds up the widths of the columns left of the current-price column, floors the left edge and
    // ceils the right edge. With widths summing to 10.4 and a current column of 20.3, the cell
    // runs from x 10 to 31, 21 wide.
    const auto currentCell = [table](int row) {
        const QRect r = table->rowRect(row);
        double x = 0;
        for (int i = 0; i < kTradeCurrentColumn; ++i)
            x += table->widths()[size_t(i)];
        return QRect(int(std::floor(x)), r.top(), int(std::ceil(x + table->widths()[kTradeCurrentColumn])) -
                         int(std::floor(x)), r.height());
    };
    Q_EMIT m.quotesFrame({QStringLiteral("GBPUSD")});
    const QRegion gbp = table->takeRequestedRepaint();
    ASSERT_FALSE(gbp.isEmpty());
    // A pixel of slack either side allows for rounding; the GBPUSD frame must repaint nothing
    // beyond row 2's price cell.
    EXPECT_TRUE(currentCell(2).adjusted(-1, 0, 1, 0).contains(gbp.boundingRect()));

    // EURUSD: the position's row and the order's.
    Q_EMIT m.quotesFrame({QStringLiteral("EURUSD")});
    const QRegion eur = table->takeRequestedRepaint();
    EXPECT_TRUE(eur.intersects(currentCell(1)));
    EXPECT_TRUE(eur.intersects(currentCell(4)));
    EXPECT_FALSE(eur.intersects(currentCell(2)));

    // A symbol no row shows repaints nothing.
    Q_EMIT m.quotesFrame({QStringLiteral("USDJPY")});
    EXPECT_TRUE(table->takeRequestedRepaint().isEmpty());
}

TEST_F(TerminalPanelTest, CloseSendsNoBodyAndInstallsTheReply)
{
    TerminalModel& m = signedInModel();
    json state = stateJson();
    state["positions"] = json::array({positionJson(31, 2)});
    refreshWith(m, state);
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    TradeTable* table = panel->tradeTable();
    ASSERT_EQ(m.positions().size(), 1u);
    QCoreApplication::processEvents();

    // The second button of row 1 is Close for position 31.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->buttonRects(1)[1].center().toPoint());
    // Waits up to 30 s for the close to finish and the position list to empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.positions().empty(); }, 30000));
    const auto request = sim.lastRequest("/client/positions/31/close");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    // The close goes out as a POST with no body.
    EXPECT_TRUE(request->body.empty());
    // After the close, the model holds one history deal and the table shows no rows.
    EXPECT_EQ(m.history().size(), 1u);
    EXPECT_EQ(table->rowCountShown(), 0);
}

TEST_F(TerminalPanelTest, RefusedCloseKeepsTheRowAndShowsTheMessage)
{
    TerminalModel& m = signedInModel();
    json state = stateJson();
    state["positions"] = json::array({positionJson(41, 2)});
    state["pending"] = json::array({pendingJson(42)});
    refreshWith(m, state);
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    TradeTable* table = panel->tradeTable();
    // The simulator refuses the close of position 41 with a 500 and a message.
    sim.setFault("/client/positions/41/close", errorFault(500, "Market is closed."));
    table->closePosition(41);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->message().isEmpty(); }, 30000));
    EXPECT_EQ(panel->message(), "Market is closed.");
    EXPECT_TRUE(panel->messageLine()->isVisible());
    EXPECT_EQ(m.positions().size(), 1u);
    // The refused position keeps its row: caption, 41, caption, 42 still makes four.
    EXPECT_EQ(table->rowCountShown(), 4);

    // The next action clears it; a cancel goes out as a DELETE.
    table->cancelOrder(42);
    // The message is already clear right after the cancel starts, before its reply arrives.
    EXPECT_TRUE(panel->message().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.pending().empty(); }, 30000));
    EXPECT_EQ(sim.lastRequest("/client/pending/42")->method, "DELETE");
}

TEST_F(TerminalPanelTest, AFailedAlertDeleteShowsTheErrorAndKeepsTheRow)
{
    TerminalModel& m = signedInModel();
    json state = stateJson();
    state["alerts"] = json::array({alertJson(51)});
    refreshWith(m, state);
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    actions.setTab(PanelTab::alerts);
    auto* table = qobject_cast<AlertsTable*>(panel->currentTable());
    ASSERT_TRUE(table && table->isVisible());
    QCoreApplication::processEvents();
    // Counts the state fetches so far, so a refresh after the failed delete would show as one
    // more.
    const std::size_t refreshes = requests("/client/state");

    // A 200 reply that carries an error text is treated as a failed delete.
    sim.setFault("/client/alerts/51", errorFault(200, "Alert is locked."));
    // The click goes to the alerts table's row widget, on the centre of row 0's delete rectangle.
    QTest::mouseClick(table->rows(), Qt::LeftButton, {}, table->deleteRect(0).center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->message().isEmpty(); }, 30000));
    EXPECT_EQ(panel->message(), "Alert is locked.");
    EXPECT_TRUE(panel->messageLine()->isVisible());
    // Exactly one delete request is sent for the alert.
    EXPECT_EQ(requests("/client/alerts/51"), 1u);
    EXPECT_EQ(m.alerts().size(), 1u);
    EXPECT_EQ(requests("/client/state"), refreshes) << "no refresh after a failed delete";
}

TEST_F(TerminalPanelTest, DealRowOpensTheSheet)
{
    TerminalModel& m = signedInModel();
    json state = stateJson();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    state["history"] = json::array({json{{"id", 77}, {"symbol", "EURUSD"}, {"side", "sell"}, {"volume", 1},
                                         {"openPrice", 1.0}, {"closePrice", 1.1}, {"commission", 0.7},
                                         {"swap", -1.2}, {"pnl", 12.5}, {"reason", "manual"}, {"closedAt", now}}});
    // The operation shares id 77 with the deal; the prefixes d and o keep the two entries apart,
    // with the deal listed first.
    state["operations"] = json::array({json{{"id", 77}, {"type", "deposit"}, {"amount", 100}, {"at", now / 1000}}});
    refreshWith(m, state);
    Actions actions(*defaults);
    actions.setTab(PanelTab::history);
    auto panel = makePanel(m, actions);
    HistoryTable* table = panel->historyTable();
    ASSERT_EQ(table->entries().size(), 2u);
    EXPECT_EQ(table->entries()[0].id(), "d77");
    EXPECT_EQ(table->entries()[1].id(), "o77");
    QCoreApplication::processEvents();

    // A click on the operation row does nothing; on the deal row it opens the sheet.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rowRect(1).center());
    EXPECT_FALSE(table->openDeal());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rowRect(0).center());
    ASSERT_TRUE(table->openDeal());
    ASSERT_NE(table->sheet(), nullptr);
    EXPECT_EQ(table->sheet()->title(), "Trade #77");
    // The first money line is formatted with a sign, two decimals and the currency.
    EXPECT_EQ(table->sheet()->content().money[0].value, "+14.40 USD");
    // Closing the sheet through its close button clears the table's open deal.
    table->sheet()->closeButton()->click();
    EXPECT_FALSE(table->openDeal());
}

TEST_F(TerminalPanelTest, TheDealSheetGoesWithTheTableThatOpenedIt)
{
    // A sign-out replaces the terminal face, and its history table with it;
    // the previous account's deal must not stay over the sign-in screen.
    TerminalModel& m = signedInModel();
    json state = stateJson();
    state["history"] = json::array({json{{"id", 77}, {"symbol", "EURUSD"}, {"side", "sell"}, {"volume", 1},
                                         {"openPrice", 1.0}, {"closePrice", 1.1}, {"commission", 0.7},
                                         {"swap", -1.2}, {"pnl", 12.5}, {"reason", "manual"},
                                         {"closedAt", QDateTime::currentMSecsSinceEpoch()}}});
    refreshWith(m, state);
    QWidget window;
    window.resize(1200, 600);
    // The table is a child of the window, and openDetails makes the deal sheet for the first
    // history deal.
    auto* table = new HistoryTable(m, HistoryRange::all, 0, 0, historyColumns(), &window);
    table->resize(1200, 300);
    window.show();
    table->openDetails(m.history().front());
    // The QPointer turns null once the sheet is destroyed, so it can be checked after the table is
    // gone.
    const QPointer<DealDetailSheet> sheet = table->sheet();
    ASSERT_TRUE(sheet);
    delete table;
    // Waits rather than checking at once, allowing for a sheet that is destroyed in a later turn
    // of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 30000));
}

TEST_F(TerminalPanelTest, DealValuesAreSelectableAndACommentKeepsItsLines)
{
    TerminalModel& m = signedInModel();
    Deal deal;
    deal.id = 5;
    deal.symbol = QStringLiteral("EURUSD");
    deal.side = QStringLiteral("buy");
    // The comment has spaces at both ends, a newline inside it and a newline at the end.
    deal.comment = QStringLiteral("  first line\nand a second line that is far too long to stand on one line of the "
                                  "sheet  \n");
    DealDetailSheet sheet(m, deal, [] {});
    sheet.resize(420, sheet.sizeHint().height());
    sheet.show();
    // Every label named dealValue must be selectable with the mouse, plain text and right aligned.
    const QList<QLabel*> values = sheet.findChildren<QLabel*>(QStringLiteral("dealValue"));
    ASSERT_FALSE(values.isEmpty());
    QLabel* comment = nullptr;
    for (QLabel* value : values) {
        EXPECT_TRUE(value->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) << value->text().toStdString();
        EXPECT_EQ(value->textFormat(), Qt::PlainText);
        EXPECT_TRUE(value->alignment().testFlag(Qt::AlignRight));
        if (value->text().startsWith(QLatin1String("first line")))
            comment = value;
    }
    ASSERT_TRUE(comment);
    // The shown comment is trimmed at both ends and keeps its inner line break.
    EXPECT_EQ(comment->text(),
              "first line\nand a second line that is far too long to stand on one line of the sheet");
    EXPECT_TRUE(comment->wordWrap());
    // Two written lines, and the long one wraps: more than two lines high.
    EXPECT_GT(comment->height(), 2 * comment->fontMetrics().lineSpacing());
}

TEST_F(TerminalPanelTest, DateFieldsEditTheCustomDates)
{
    TerminalModel& m = makeModel();
    Actions actions(*defaults);
    actions.setTab(PanelTab::history);
    auto panel = makePanel(m, actions);
    panel->rangeButtons()[4]->click();
    // The date pair holds two date buttons, From first and To second.
    const auto fields = panel->datePair()->findChildren<HistoryDateButton*>();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0]->label(), "From");
    EXPECT_EQ(fields[1]->label(), "To");
    fields[0]->field()->setDate(QDate(2026, 1, 5));
    // Picking a From date sets customFrom to the start of that day in local time, in seconds.
    EXPECT_EQ(panel->customFrom(), double(QDate(2026, 1, 5).startOfDay().toMSecsSinceEpoch()) / 1000.0);
    // Away from Custom and back: the dates stay.
    panel->rangeButtons()[0]->click();
    panel->rangeButtons()[4]->click();
    // The fields are checked after going to All and back to Custom: the picked date stays in
    // place.
    EXPECT_EQ(fields[0]->field()->date(), QDate(2026, 1, 5));
}

TEST_F(TerminalPanelTest, HistoryRangesFollowTheClockOnPollsAndAtTheirNextEdge)
{
    TerminalModel& m = signedInModel(3600000);
    // The evening is one minute before local midnight, in seconds, and it is the test clock's
    // starting time.
    const double evening = double(QDateTime(QDate(2026, 1, 15), QTime(23, 59, 0)).toMSecsSinceEpoch()) / 1000.0;
    const auto deal = [](int id, double at) {
        return json{{"id", id},         {"symbol", "EURUSD"}, {"side", "sell"},   {"volume", 1},
                    {"openPrice", 1.0}, {"closePrice", 1.1},  {"commission", 0}, {"swap", 0},
                    {"pnl", 1},         {"reason", "manual"}, {"closedAt", qint64(at * 1000)}};
    };
    json state = stateJson();
    // Deal 1 closed 29 minutes before evening, so it falls today. Deal 2 is 10 s short of seven
    // days (604800 s) old, and deal 3 is 5 s short of thirty days (2592000 s).
    state["history"] = json::array({deal(1, evening - 29 * 60), deal(2, evening - 604800 + 10),
                                    deal(3, evening - 2592000 + 5)});
    refreshWith(m, state);
    double clock = evening;
    HistoryTable table(m, HistoryRange::all, 0, 0, historyColumns());
    // The table reads the time from this variable, so the test moves the clock by assigning to it.
    table.setClock([&clock] { return clock; });
    const auto listed = [&table] {
        std::vector<std::int64_t> ids;
        for (const HistoryEntry& entry : table.entries())
            ids.push_back(entry.recordId);
        return ids;
    };

    const struct {
        HistoryRange range;
        std::vector<std::int64_t> before;
        // Today's edge is midnight, 60 s away; Week's is deal 2 turning seven days old in 10 s;
        // Month's is deal 3 turning thirty days old in 5 s.
        int edgeMs; // how far ahead the next change is
        std::vector<std::int64_t> after;
    } rows[] = {
        {HistoryRange::today, {1}, 60000, {}},          // midnight
        {HistoryRange::week, {1, 2}, 10000, {1}},       // deal 2 turns seven days old
        {HistoryRange::month, {1, 2, 3}, 5000, {1, 2}}, // deal 3 turns thirty days old
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(historyRangeRawValue(row.range).toStdString());
        // Each range is crossed twice: once noticed by a poll that changes no data, once by the
        // edge timer firing.
        for (const bool byPoll : {true, false}) {
            SCOPED_TRACE(byPoll ? "a poll that changes nothing" : "the edge timer");
            clock = evening;
            // The table passes through Custom before the row's range, so each pass starts from a
            // fresh choice of range rather than the one left by the pass before.
            table.setRange(HistoryRange::custom, 0, 0);
            table.setRange(row.range, 0, 0);
            EXPECT_EQ(listed(), row.before);
            ASSERT_TRUE(table.edgeTimer().isActive());
            EXPECT_EQ(table.edgeTimer().interval(), row.edgeMs);

            // Moves the clock one second past the edge, so the deal at the edge has crossed it.
            clock = evening + row.edgeMs / 1000.0 + 1;
            if (byPoll)
                refreshWith(m, state);
            else
                ASSERT_TRUE(QMetaObject::invokeMethod(const_cast<QTimer*>(&table.edgeTimer()), "timeout"));
            EXPECT_EQ(listed(), row.after);
            EXPECT_EQ(table.totals().deals, qint64(row.after.size())) << "the totals follow the rows";
        }
    }
    table.setRange(HistoryRange::all, 0, 0);
    // Choosing All stops the edge timer.
    EXPECT_FALSE(table.edgeTimer().isActive()) << "All never changes with the clock";
}

// The painted tables from the keyboard and to a screen reader: the current
// row skips section captions, Return and Delete run the row's buttons, and
// each row reads as its cells and buttons.
TEST_F(TerminalPanelTest, ArrowsMoveOverRecordRowsAndReturnModifiesTheCurrentOne)
{
    TerminalModel& m = signedInModel();
    json state = stateJson();
    // Rows: positions caption, 21, 22, orders caption, 11.
    state["positions"] = json::array({positionJson(21, 4.5), positionJson(22, -1)});
    state["pending"] = json::array({pendingJson(11)});
    sim.setAccountState(state);
    await(m.refresh());
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    TradeTable* table = panel->tradeTable();
    ASSERT_EQ(table->rowCountShown(), 5);
    QCoreApplication::processEvents();

    const struct {
        const char* name;
        Qt::Key key;
        int row;
    } steps[] = {
        {"Down from none starts at the first record", Qt::Key_Down, 1},
        {"Down", Qt::Key_Down, 2},
        {"Down skips the caption", Qt::Key_Down, 4},
        {"Down stays at the end", Qt::Key_Down, 4},
        {"Up skips the caption", Qt::Key_Up, 2},
        {"Home goes past the first caption", Qt::Key_Home, 1},
        {"Up stays at the start", Qt::Key_Up, 1},
        {"End", Qt::Key_End, 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Each key moves from the row the step before left current, so the steps depend on their
        // order.
        QTest::keyClick(table, step.key);
        EXPECT_EQ(table->currentRow(), step.row);
    }

    // Return runs the first button (Modify) of the order row, then of a position row.
    QTest::keyClick(table, Qt::Key_Return);
    QTest::keyClick(table, Qt::Key_Home);
    QTest::keyClick(table, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(modified, (std::vector<std::int64_t>{-11, 21}));
}

TEST_F(TerminalPanelTest, DeleteClosesTheCurrentPosition)
{
    TerminalModel& m = signedInModel();
    json state = stateJson();
    state["positions"] = json::array({positionJson(31, 2), positionJson(32, 1)});
    sim.setAccountState(state);
    await(m.refresh());
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    TradeTable* table = panel->tradeTable();
    QCoreApplication::processEvents();

    // The rows are the caption, 31 and 32, so End makes row 2, position 32, current before Delete.
    QTest::keyClick(table, Qt::Key_End);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.positions().size() == 1; }, 30000));
    EXPECT_TRUE(sim.lastRequest("/client/positions/32/close")) << "the current row is the one closed";
    EXPECT_FALSE(sim.lastRequest("/client/positions/31/close"));
    // Delete closes a position without going through the modify callbacks.
    EXPECT_TRUE(modified.empty());
}

TEST_F(TerminalPanelTest, RowsReadAsTheirCellsAndButtons)
{
    TerminalModel& m = signedInModel();
    json state = stateJson();
    state["positions"] = json::array({positionJson(41, 2)});
    sim.setAccountState(state);
    await(m.refresh());
    Actions actions(*defaults);
    auto panel = makePanel(m, actions);
    TradeTable* table = panel->tradeTable();
    QCoreApplication::processEvents();

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->role(), QAccessible::Table);
    // The table's accessible children are the positions caption and the one position row.
    ASSERT_EQ(access->childCount(), 2);
    EXPECT_EQ(access->child(0)->role(), QAccessible::StaticText) << "the caption";
    QAccessibleInterface* row = access->child(1);
    EXPECT_EQ(row->role(), QAccessible::Row);
    EXPECT_FALSE(row->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(row->parent(), access);
    QStringList buttons;
    int cells = 0;
    for (int i = 0; i < row->childCount(); ++i) {
        QAccessibleInterface* part = row->child(i);
        EXPECT_EQ(part->parent(), row);
        if (part->role() == QAccessible::Cell) {
            ++cells;
            EXPECT_FALSE(part->text(QAccessible::Name).isEmpty()) << "a cell is named by its column";
        } else if (part->role() == QAccessible::Button) {
            buttons.append(part->text(QAccessible::Name));
        }
    }
    // Every column except the buttons column gives one named cell; the buttons appear as separate
    // children.
    EXPECT_EQ(cells + 1, int(table->columns().size())) << "every column but the buttons' own";
    EXPECT_EQ(buttons, (QStringList{"Modify", "Close"}));

    // Pressing Modify through assistive technology hands over the record.
    for (int i = 0; i < row->childCount(); ++i)
        if (row->child(i)->text(QAccessible::Name) == "Modify")
            row->child(i)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(modified, (std::vector<std::int64_t>{41}));
}
