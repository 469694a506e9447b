// The bar stack at the bottom of the chart: which bar shows, its texts and
// colours, and each bar's actions against the simulator; pictures of the
// bars, the notice and the pick hint.
#include "chart/ui/ChartContextBars.h"
#include "support/ModelState.h"

#include "BarPictures.h"
#include "chart/ui/ChartCommits.h"
#include "core/ModelTestSupport.h"
#include "design/Theme.h"

#include <QSignalSpy>
#include <QTest>

namespace velmo::chart {
namespace {

using nlohmann::json;
using Kind = ContextBarChoice::Kind;
using VLDesign::Palette;

// A buy position of 0.1 lot on the given symbol, with only the fields the bar choice and texts
// read.
Position positionOf(std::int64_t id, const char* symbol, double pnl = 0)
{
    Position p;
    p.id = id;
    p.symbol = symbol;
    p.side = "buy";
    p.volume = 0.1;
    p.pnl = pnl;
    return p;
}

// An alert above 1.1 on the given symbol.
Alert alertOf(std::int64_t id, const char* symbol)
{
    Alert a;
    a.id = id;
    a.symbol = symbol;
    a.op = "above";
    a.price = 1.1;
    return a;
}

// A pending order at 1.05. The side and kind default to buy limit so the title tests can vary
// them.
PendingOrder orderOf(std::int64_t id, const char* symbol, const char* side = "buy", const char* kind = "limit")
{
    PendingOrder o;
    o.id = id;
    o.symbol = symbol;
    o.side = side;
    o.kind = kind;
    o.price = 1.05;
    return o;
}

// Priority, as the rows show: a selected position of the chart's own symbol, then a selected alert
// of any symbol, then a selected order of any symbol, then the pick hint, otherwise none. A
// selected id with no matching record gives way to the next, and a position of another symbol is
// never shown.
TEST(ContextBarChoice, OneBarInTheOrderPositionAlertOrderHint)
{
    const std::vector<Position> positions{positionOf(1, "EURUSD"), positionOf(2, "GBPUSD")};
    const std::vector<Alert> alerts{alertOf(3, "GBPUSD")};
    const std::vector<PendingOrder> pending{orderOf(4, "USDJPY")};
    using Id = std::optional<std::int64_t>;
    struct Row {
        const char* name;
        Id position, alert, order;
        std::optional<ChartPick> pick;
        Kind expected;
        std::int64_t id;
    };
    const Row rows[] = {
        {"nothing", {}, {}, {}, {}, Kind::none, 0},
        {"position of the chart", 1, {}, {}, {}, Kind::position, 1},
        {"position of another symbol", 2, {}, {}, {}, Kind::none, 0},
        {"position and alert: the position", 1, 3, 4, ChartPick::alert(), Kind::position, 1},
        {"other symbol's position gives way to the alert", 2, 3, {}, {}, Kind::alert, 3},
        {"alert of any symbol", {}, 3, 4, {}, Kind::alert, 3},
        {"order of any symbol", {}, {}, 4, ChartPick::pending(), Kind::pending, 4},
        {"a gone record gives way", {}, 99, {}, ChartPick::pendSL(4), Kind::pickHint, 0},
        {"pick hint", {}, {}, {}, ChartPick::alert(), Kind::pickHint, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ContextBarChoice c =
            chooseContextBar(positions, alerts, pending, "EURUSD", row.position, row.alert, row.order, row.pick);
        EXPECT_EQ(c.kind, row.expected);
        // Checks the record the choice carries, or for a hint the pick itself, so a right kind
        // with the wrong record still fails.
        switch (c.kind) {
        case Kind::position:
            EXPECT_EQ(c.position->id, row.id);
            break;
        case Kind::alert:
            EXPECT_EQ(c.alert->id, row.id);
            break;
        case Kind::pending:
            EXPECT_EQ(c.order->id, row.id);
            break;
        case Kind::pickHint:
            EXPECT_EQ(c.pick, row.pick);
            break;
        case Kind::none:
            break;
        }
    }
}

TEST(ContextBarTexts, ProfitSignColourAndCurrency)
{
    struct Row {
        double profit;
        const char* text;
        PaletteRole role;
    };
    // Zero has no sign and the plain text colour. A loss takes a minus and the down colour, a gain
    // a plus and the up colour. Amounts have two decimals with thousands grouping.
    const Row rows[] = {
        {0, "0.00 USD", &Palette::text},
        {-3.5, "-3.50 USD", &Palette::down},
        {12, "+12.00 USD", &Palette::up},
        {1234.5, "+1,234.50 USD", &Palette::up},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(profitText(row.profit, "USD"), QString::fromUtf8(row.text));
        EXPECT_TRUE(profitRole(row.profit) == row.role);
    }
    Position p = positionOf(1, "EURUSD");
    // The size text gives the volume with two decimals, followed by the symbol.
    p.volume = 2;
    EXPECT_EQ(positionSizeText(p), "2.00 EURUSD");
}

TEST(ContextBarTexts, PendingTitlesReadSideAndKindInAnyCase)
{
    struct Row {
        const char* side;
        const char* kind;
        const char* title;
        bool buy;
    };
    // Side and kind are read in any case. The last row shows that "short" reads as Sell and
    // "stop-limit" as Limit. The colour follows buy or sell.
    const Row rows[] = {
        {"BUY", "STOP", "Buy Stop", true},  {"buy", "limit", "Buy Limit", true},
        {"Sell", "Stop", "Sell Stop", false}, {"sell", "limit", "Sell Limit", false},
        {"short", "stop-limit", "Sell Limit", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        const PendingOrder o = orderOf(1, "EURUSD", row.side, row.kind);
        EXPECT_EQ(pendingTitle(o), QString::fromUtf8(row.title));
        EXPECT_TRUE(pendingTitleRole(o) == (row.buy ? &Palette::buy : &Palette::sell));
    }
}

TEST(ContextBarTexts, PickHints)
{
    using Icon = VLDesign::VLIcon::Name;
    struct Row {
        ChartPick pick;
        const char* text;
        Icon icon;
    };
    // Picks of an order's levels and of an order price use the clock icon. The alert pick uses the
    // alert icon.
    const Row rows[] = {
        {ChartPick::pendSL(7), "Click the stop loss price, or drag to it", Icon::clock},
        {ChartPick::pendTP(7), "Click the take profit price, or drag to it", Icon::clock},
        {ChartPick::alert(), "Click the alert price, or drag to it", Icon::alert},
        {ChartPick::pending(), "Click the order price, or drag to it", Icon::clock},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(pickHintText(row.pick), QString::fromUtf8(row.text));
        EXPECT_EQ(pickHintIcon(row.pick), row.icon);
    }
}

TEST(ContextBarTexts, StackStandsCentredSeventyAboveTheBottom)
{
    // A stack of 300 × 34 in 800 × 500 is centred at x = (800 − 300) / 2 = 250. Its bottom edge
    // sits 70 above the layer's, so y = 500 − 70 − 34 = 396.
    EXPECT_EQ(contextBarsGeometry(QSize(800, 500), QSize(300, 34)), QRect(250, 396, 300, 34));
}

class ContextBarsTest : public velmo::test::ModelTest {
protected:
    void SetUp() override
    {
        velmo::test::ModelTest::SetUp();
        chart = std::make_unique<ChartViewModel>(*defaults);
    }
    void TearDown() override
    {
        // The layer goes first: it is the bars' parent and deletes them, and the bars were built
        // over the commits and the chart, which are freed after.
        layer.reset();
        commits.reset();
        chart.reset();
        velmo::test::ModelTest::TearDown();
    }

    // A live account with one position, one alert and two orders, and the
    // bars in an 800 × 500 layer over a chart of EURUSD.
    ChartContextBars& live()
    {
        json s = velmo::test::stateJson();
        // The position's figure here shows up on its bar as a -3.50 USD profit.
        json p = velmo::test::positionJson(7, -3.5);
        json o = velmo::test::pendingJson(12);
        // Order 12 is a sell stop in upper case, so the bar's title also tests reading the case.
        // Order 13 keeps the helper's fields.
        o["kind"] = "STOP";
        o["side"] = "SELL";
        s["positions"] = json::array({p});
        s["pending"] = json::array({o, velmo::test::pendingJson(13)});
        s["alerts"] = json::array({velmo::test::alertJson(5)});
        sim.setAccountState(s);
        TerminalModel& m = signedInModel(600'000);
        velmo::test::await(m.refresh());
        sim.clearRequests();
        // The chart's symbol is EURUSD, which is what lets position 7's bar show.
        chart->configure("EURUSD", Timeframe::h1, closedApi);
        commits = std::make_unique<ChartCommits>(m, *chart);
        layer = std::make_unique<QWidget>();
        layer->resize(800, 500);
        // The bars are a child of the layer and are deleted with it; the returned reference is
        // valid until TearDown resets the layer.
        auto* bars = new ChartContextBars(m, *chart, *commits, layer.get());
        // Records each pick and passes it back to the bars, as the chart would, so the hint
        // appears.
        bars->onPick = [this, bars](std::optional<ChartPick> pick) {
            picks.push_back(pick);
            bars->setPick(pick);
        };
        // The sheet callbacks only log which sheet and record would open, for the tests to
        // compare.
        bars->onModifyPosition = [this](const Position& p) { opened.push_back("modify " + std::to_string(p.id)); };
        bars->onClosePosition = [this](const Position& p) { opened.push_back("close " + std::to_string(p.id)); };
        bars->onEditAlert = [this](const Alert& a) { opened.push_back("alert " + std::to_string(a.id)); };
        bars->onEditOrder = [this](const PendingOrder& o) { opened.push_back("order " + std::to_string(o.id)); };
        return *bars;
    }

    // Finds a button by its tooltip. If none matches, the test is marked failed without stopping
    // and nullptr is returned.
    static ChartBarButton* button(ChartContextBars& bars, const QString& help)
    {
        for (ChartBarButton* b : bars.barWidget()->findChildren<ChartBarButton*>()) {
            if (b->toolTip() == help)
                return b;
        }
        ADD_FAILURE() << "no button " << help.toStdString();
        return nullptr;
    }

    // The label texts in the order findChildren returns them.
    static QStringList labels(ChartContextBars& bars)
    {
        QStringList out;
        for (BarLabel* l : bars.barWidget()->findChildren<BarLabel*>())
            out << l->text();
        return out;
    }

    // A client for the chart's configure(). The bars' tests read only the model's account data.
    APIClient closedApi{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    std::unique_ptr<ChartViewModel> chart;
    std::unique_ptr<ChartCommits> commits;
    std::unique_ptr<QWidget> layer;
    std::vector<std::optional<ChartPick>> picks;
    std::vector<std::string> opened;
};

// The position bar shows size and profit, sits bottomGap above the layer's bottom and is centred
// within a pixel of x = 400. Modify and close open their sheets but keep the selection; Dismiss
// clears it and hides the bars.
TEST_F(ContextBarsTest, PositionBarShowsItsFiguresAndActs)
{
    ChartContextBars& bars = live();
    EXPECT_TRUE(bars.isHidden()) << "nothing selected, nothing armed";
    chart->setSelectedPositionID(7);
    ASSERT_EQ(bars.choice().kind, Kind::position);
    EXPECT_FALSE(bars.isHidden());
    EXPECT_EQ(labels(bars), QStringList({"0.1 EURUSD", "-3.50 USD"}));
    EXPECT_EQ(bars.geometry().bottom() + 1, 500 - ChartContextBars::bottomGap);
    EXPECT_NEAR(bars.geometry().x() + bars.width() / 2.0, 400, 1);

    button(bars, "Modify position")->click();
    button(bars, "Close the whole position")->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"modify 7", "close 7"}));
    EXPECT_EQ(chart->selectedPositionID(), 7) << "the sheets leave the selection";
    button(bars, "Dismiss")->click();
    EXPECT_FALSE(chart->selectedPositionID());
    EXPECT_TRUE(bars.isHidden());
}

TEST_F(ContextBarsTest, AlertBarEditsDeletesAndCloses)
{
    ChartContextBars& bars = live();
    chart->setSelectedAlertID(5);
    ASSERT_EQ(bars.choice().kind, Kind::alert);
    // The alert's price is shown at 5 digits.
    EXPECT_EQ(labels(bars), QStringList({"1.10000"}));
    button(bars, "Edit alert")->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"alert 5"}));
    EXPECT_EQ(chart->selectedAlertID(), 5);
    button(bars, "Close")->click();
    EXPECT_FALSE(chart->selectedAlertID());

    chart->setSelectedAlertID(5);
    // Deleting clears the selection before the reply, then sends one delete, then fetches the
    // account state once, which removes the alert.
    button(bars, "Delete alert")->click();
    EXPECT_FALSE(chart->selectedAlertID()) << "cleared at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->alerts().empty(); }, 30000));
    EXPECT_EQ(requests("/client/alerts/5"), 1u);
    EXPECT_EQ(requests("/client/state"), 1u) << "then the account is fetched";
    EXPECT_FALSE(commits->notice());
}

TEST_F(ContextBarsTest, FailedDeleteAndCancelShowTheirErrorAboveTheBar)
{
    ChartContextBars& bars = live();
    // Both faults answer with an error that carries the text, which the commits show as their
    // notice.
    sim.setFault("/client/alerts/5", velmo::test::errorFault(200, "Alert is locked."));
    sim.setFault("/client/pending/12", velmo::test::errorFault(200, "Order is being filled."));
    chart->setSelectedAlertID(5);
    button(bars, "Delete alert")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return commits->notice().has_value(); }, 30000));
    EXPECT_EQ(*commits->notice(), "Alert is locked.");
    EXPECT_EQ(model->alerts().size(), 1u);
    // A failed delete fetches no account state.
    EXPECT_EQ(requests("/client/state"), 0u);

    chart->setSelectedPendingID(12);
    button(bars, "Cancel order")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return commits->notice() == QString("Order is being filled."); }, 30000));
    EXPECT_EQ(model->pending().size(), 2u);

    // With a bar and the notice, the notice stands 8 above the bar.
    chart->setSelectedPendingID(13);
    ASSERT_TRUE(bars.barWidget());
    EXPECT_FALSE(bars.noticeWidget()->isHidden());
    EXPECT_EQ(bars.barWidget()->geometry().top() - bars.noticeWidget()->geometry().bottom() - 1,
              ChartContextBars::stackSpacing);
    // The gap and the sides of the notice let the pointer through to the chart.
    const QPoint gap(bars.width() / 2, bars.noticeWidget()->geometry().bottom() + 4);
    EXPECT_FALSE(bars.mask().contains(gap));
    EXPECT_TRUE(bars.mask().contains(bars.barWidget()->geometry().center()));
    EXPECT_TRUE(bars.mask().contains(bars.noticeWidget()->geometry().center()));
}

TEST_F(ContextBarsTest, PendingBarActs)
{
    ChartContextBars& bars = live();
    chart->setSelectedPendingID(12);
    ASSERT_EQ(bars.choice().kind, Kind::pending);
    // Order 12's "SELL"/"STOP" reads as "Sell Stop", with its price at 5 digits.
    EXPECT_EQ(labels(bars), QStringList({"Sell Stop", "1.05000"}));

    button(bars, "Edit order")->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"order 12"}));
    // Unlike the position's sheets, editing an order clears its selection.
    EXPECT_FALSE(chart->selectedPendingID());

    // SL hides the bar and shows the hint for that order's stop loss.
    chart->setSelectedPendingID(12);
    // The stop loss pick clears the selection, so the pick hint is the only choice left for the
    // bar.
    button(bars, "Place the stop loss on the chart")->click();
    EXPECT_FALSE(chart->selectedPendingID());
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks.back(), ChartPick::pendSL(12));
    EXPECT_EQ(bars.choice().kind, Kind::pickHint);
    EXPECT_EQ(bars.barWidget()->findChild<BarLabel*>()->text(), "Click the stop loss price, or drag to it");
    // The hint's cancel disarms.
    bars.barWidget()->findChild<ChartBarButton*>()->click();
    EXPECT_EQ(picks.back(), std::nullopt);
    EXPECT_TRUE(bars.isHidden());

    chart->setSelectedPendingID(12);
    button(bars, "Place the take profit on the chart")->click();
    EXPECT_EQ(picks.back(), ChartPick::pendTP(12));
    // Setting the pick directly disarms it without going through onPick.
    bars.setPick(std::nullopt);

    chart->setSelectedPendingID(12);
    button(bars, "Close")->click();
    EXPECT_FALSE(chart->selectedPendingID());

    chart->setSelectedPendingID(12);
    button(bars, "Cancel order")->click();
    // The cancel clears the selection at once. Once the reply is in, only order 13 is left and no
    // notice shows.
    EXPECT_FALSE(chart->selectedPendingID());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pending().size() == 1; }, 30000));
    EXPECT_EQ(model->pending().front().id, 13);
    EXPECT_FALSE(commits->notice());
}

TEST_F(ContextBarsTest, BarsFollowTheAccountStateInPlace)
{
    ChartContextBars& bars = live();
    std::vector<Position> modified;
    // Replaces the fixture's logger so the record handed to the action can be inspected.
    bars.onModifyPosition = [&](const Position& p) { modified.push_back(p); };
    chart->setSelectedPositionID(7);
    const QWidget* shown = bars.barWidget();
    json s = sim.accountState();
    s["positions"][0]["pnl"] = 12.0;
    // Installing a new state in which only the profit changed must update the labels of the bar
    // already shown.
    velmo::test::install(*model, AccountState::fromJson(s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return labels(bars) == QStringList({"0.1 EURUSD", "+12.00 USD"}); }, 30000))
        << labels(bars).join(' ').toStdString();
    // The same widget means it was updated in place, not rebuilt.
    EXPECT_EQ(bars.barWidget(), shown) << "the same record keeps its bar, so a click in progress survives";
    const auto* profit = bars.barWidget()->findChildren<BarLabel*>().back();
    EXPECT_TRUE(profit->role() == &VLDesign::Palette::up);
    button(bars, "Modify position")->click();
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].pnl, 12.0) << "the action gets the current record";

    // With 2 digits, the order's price of 1.05 is shown as "1.05".
    bars.setDigits(2);
    chart->setSelectedPositionID(std::nullopt);
    chart->setSelectedPendingID(12);
    EXPECT_EQ(labels(bars), QStringList({"Sell Stop", "1.05"}));

    // Once the selected order is gone from the state, the choice falls to none and the bars hide.
    s["pending"] = json::array();
    velmo::test::install(*model, AccountState::fromJson(s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bars.choice().kind == Kind::none; }, 30000));
    EXPECT_TRUE(bars.isHidden());
}

// An account state whose positions, orders, alerts and balance all changed
// rebuilds the bar once, after all of them, where each list's signal did.
TEST_F(ContextBarsTest, AnAccountStateRefreshesTheBarOnce)
{
    ChartContextBars& bars = live();
    chart->setSelectedPositionID(7);
    // Counts relayout requests from the bars while a single state changes every list at once.
    QSignalSpy refreshed(&bars, &ChartContextBars::relayoutRequested);
    json s = sim.accountState();
    s["positions"][0]["pnl"] = 12.0;
    s["pending"] = json::array({velmo::test::pendingJson(13)});
    s["alerts"] = json::array();
    s["account"]["balance"] = 1012.0;
    velmo::test::install(*model, AccountState::fromJson(s));
    // The signal may already have come during install(), so the wait is needed only if the spy is
    // still empty.
    ASSERT_TRUE(!refreshed.isEmpty() || refreshed.wait(30000));
    QCoreApplication::processEvents(); // anything else the turn posted
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(labels(bars), QStringList({"0.1 EURUSD", "+12.00 USD"}));
}

// A bar that replaces another while the stack is on screen shows a moment
// later; then the stack is centred again and its capsule takes the pointer
// where it is drawn. Each selection below outranks the one before.
TEST_F(ContextBarsTest, ABarThatReplacesAnotherIsPlacedWhenItShows)
{
    ChartContextBars& bars = live();
    layer->show();
    // A pick starts the stack with its hint bar, which each selection below then replaces.
    bars.setPick(ChartPick::alert());
    enum Next { pending, alert, position };
    for (const Next next : {pending, alert, position}) {
        SCOPED_TRACE(next == pending ? "pending-order bar" : next == alert ? "alert bar" : "position bar");
        ASSERT_TRUE(QTest::qWaitFor([&] { return bars.barWidget() && bars.barWidget()->isVisible(); }, 30000));
        const QWidget* before = bars.barWidget();
        switch (next) {
        case pending: chart->setSelectedPendingID(12); break;
        case alert: chart->setSelectedAlertID(5); break;
        case position: chart->setSelectedPositionID(7); break;
        }
        // A QPointer becomes null if the bar is deleted, so the wait below cannot touch a freed
        // widget.
        const QPointer<QWidget> bar = bars.barWidget();
        ASSERT_TRUE(bar && bar != before);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return bar && bar->isVisible() && bars.mask().contains(bar->geometry().center()); }, 5000));
        EXPECT_NEAR(bars.geometry().x() + bars.width() / 2.0, 400, 1);
        EXPECT_EQ(bars.geometry().bottom() + 1, 500 - ChartContextBars::bottomGap);
        EXPECT_EQ(bars.size(), bar->size());
    }
}

// Replies that come after a sign-out: the cancelled order's account state is
// not installed and the deleted alert's refresh is not sent.
TEST_F(ContextBarsTest, RepliesAnsweredAfterSignOutChangeNothing)
{
    ChartContextBars& bars = live();
    const std::string alertPath = "/client/alerts/5";
    const std::string orderPath = "/client/pending/12";
    // Both replies are held, so the two requests are open when the sign-out comes.
    sim.holdReplies(alertPath);
    sim.holdReplies(orderPath);
    chart->setSelectedAlertID(5);
    button(bars, "Delete alert")->click();
    chart->setSelectedPendingID(12);
    button(bars, "Cancel order")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(alertPath) == 1 && requests(orderPath) == 1; }, 30000));

    model->signOut();
    sim.releaseReplies(alertPath);
    sim.releaseReplies(orderPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent(alertPath) == 1 && sim.repliesSent(orderPath) == 1; },
                                30000));
    // Two round trips sent after both replies were written.
    for (int probe = 0; probe < 2; ++probe)
        velmo::test::await(model->api().brokers("velmo", 1));
    // No account fetch followed the alert delete, and nothing from the cancel's reply was
    // installed: there is no error, no account and no records, and the phase is signed out.
    EXPECT_EQ(requests("/client/state"), 0u);
    EXPECT_FALSE(model->lastError());
    EXPECT_FALSE(model->account());
    EXPECT_TRUE(model->pending().empty());
    EXPECT_TRUE(model->positions().empty());
    EXPECT_EQ(model->phase(), TerminalModel::Phase::signedOut);
}

TEST_F(ContextBarsTest, PicturesOfTheBars)
{
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    ChartContextBars& bars = live();
    // A one-minute notice stays up through each shot, including the flashed notice in the alert
    // shot.
    commits->setNoticeDuration(std::chrono::minutes(1));
    for (const bool dark : {false, true}) {
        const QString look = dark ? "dark" : "light";
        const auto shoot = [&](const QString& name) {
            velmo::test::writeBarPicture(*layer, dark, "chart-bars-" + name + "-" + look + ".png",
                                         QRect(180, 300, 440, 150));
        };
        chart->setSelectedPositionID(7);
        shoot("position");
        // Each selection is cleared before the next one, so every shot shows only the bar meant
        // for it.
        chart->setSelectedPositionID(std::nullopt);
        chart->setSelectedAlertID(5);
        commits->flash("The old alert could not be removed.");
        shoot("alert-notice");
        chart->setSelectedAlertID(std::nullopt);
        chart->setSelectedPendingID(12);
        shoot("pending");
        chart->setSelectedPendingID(std::nullopt);
        bars.setPick(ChartPick::alert());
        shoot("pick-alert");
        bars.setPick(ChartPick::pendTP(12));
        shoot("pick-tp");
        bars.setPick(std::nullopt);
    }
}

} // namespace
} // namespace velmo::chart
