#include "chart/model/ChartViewModel.h"
#include "support/ModelState.h"
#include "chart/ui/ChartEventMonitor.h"
#include "chart/pane/ChartPane.h"
#include "chart/sheets/ChartStyleEditor.h"
#include "chart/pane/ChartToolbar.h"
#include "chart/pane/ChartToolbarRules.h"
#include "chart/pane/IndicatorPicker.h"
#include "chart/pane/OneClickStrip.h"
#include "chart/pane/ToolPicker.h"
#include "chart/pane/AppleRow.h"
#include "chart/pane/detail/ChartPopover.h"
#include "core/APIClient.h"
#include "core/ModelTestSupport.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLPopover.h"
#include "design/VLScrim.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "chart/support/PaneFixture.h"

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

TEST(ChartToolbarRules, PendingAndAlertPickButtons)
{
    const std::optional<ChartPick> none;
    EXPECT_EQ(pickAfterPendingButton(none), ChartPick::pending());
    EXPECT_EQ(pickAfterPendingButton(ChartPick::pending()), none);
    EXPECT_EQ(pickAfterPendingButton(ChartPick::pendSL(7)), ChartPick::pending());
    EXPECT_EQ(pickAfterPendingButton(ChartPick::alert()), ChartPick::pending());

    Alert live, fired, elsewhere;
    live.symbol = "EURUSD";
    fired.symbol = "EURUSD", fired.triggeredAt = FlexibleDate{};
    elsewhere.symbol = "GBPUSD";
    struct Case {
        const char* name;
        std::vector<Alert> alerts;
        std::optional<ChartPick> current;
        AlertButtonOutcome want;
    };
    for (const Case& c : {
             Case{"an untriggered alert opens the list, the pick stays", {fired, live}, ChartPick::pending(),
                  {ChartPick::pending(), true}},
             Case{"only triggered alerts: arms", {fired, elsewhere}, none, {ChartPick::alert(), false}},
             Case{"armed: disarms", {}, ChartPick::alert(), {none, false}},
             Case{"another pick is replaced", {elsewhere}, ChartPick::pendTP(3), {ChartPick::alert(), false}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(afterAlertButton(c.alerts, QStringLiteral("EURUSD"), c.current), c.want);
    }
}

class ChartToolbarPopoversTest : public ::testing::Test, protected test::PaneModels {
protected:
    QWidget window;
    ChartPane* pane = nullptr;

    void SetUp() override
    {
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
        QTRY_VERIFY(!vm.loading());
        std::vector<Candle> bars;
        for (int i = 0; i < 80; ++i)
            bars.push_back({.t = 1709424000000 + i * 3600000LL, .o = 1.1, .h = 1.2, .l = 1.0, .c = 1.15, .v = 10});
        vm.setCandles(bars);
        pane = new ChartPane(model, vm, [] {}, &window);
        window.resize(1100, 700);
        pane->resize(1100, 700);
        window.show();
    }
    ChartToolbar* bar() const { return pane->toolbar(); }
};

TEST_F(ChartToolbarPopoversTest, PickButtonsArmAndDisarmThePanesPick)
{
    bar()->pendingPickButton()->click();
    EXPECT_EQ(pane->armedPick(), ChartPick::pending());
    EXPECT_TRUE(bar()->pendingPickButton()->isActive());
    pane->setArmedPick(ChartPick::pendSL(4));
    EXPECT_FALSE(bar()->pendingPickButton()->isActive());
    bar()->pendingPickButton()->click();
    EXPECT_EQ(pane->armedPick(), ChartPick::pending());
    bar()->pendingPickButton()->click();
    EXPECT_EQ(pane->armedPick(), std::nullopt);

    bar()->alertPickButton()->click();
    EXPECT_EQ(pane->armedPick(), ChartPick::alert());
    EXPECT_TRUE(bar()->alertPickButton()->isActive());
    pane->setArmedPick(std::nullopt); // a completed pick or Escape
    EXPECT_FALSE(bar()->alertPickButton()->isActive());

    nlohmann::json state = velmo::test::stateJson();
    state["alerts"] = nlohmann::json::array({velmo::test::alertJson(9)}); // EURUSD, not triggered
    velmo::test::install(model, velmo::test::state(state));
    bar()->alertPickButton()->click();
    EXPECT_TRUE(pane->showAlertsList());
    EXPECT_EQ(pane->armedPick(), std::nullopt);
}

TEST_F(ChartToolbarPopoversTest, IndicatorsPopoverOpensBelowItsButtonAndTakesTheWheel)
{
    bar()->indicatorsButton()->click();
    ASSERT_TRUE(bar()->showIndicators());
    EXPECT_TRUE(bar()->indicatorsButton()->isActive());
    detail::ChartPopover* popover = bar()->indicatorsPopover();
    const QRect card = popover->card()->geometry();
    EXPECT_GE(card.top(), bar()->indicatorsButton()->mapTo(&window, QPoint(0, 26)).y());
    auto* picker = qobject_cast<IndicatorPicker*>(popover->content());
    ASSERT_TRUE(picker);

    // A wheel over the popover, which lies over the chart, scrolls the picker
    // and leaves the chart's zoom alone.
    auto* area = picker->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    QWidget* viewport = area->viewport();
    const QPoint local(100, 200);
    const QPoint inWindow = viewport->mapTo(&window, local);
    ASSERT_TRUE(pane->canvas()->geometry().contains(pane->mapFrom(&window, inWindow)));
    const double zoom = vm.barCount();
    const int scrolled = area->verticalScrollBar()->value();
    QWheelEvent wheel(QPointF(local), QPointF(viewport->mapToGlobal(local)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.setTimestamp(1);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(vm.barCount(), zoom);
    EXPECT_GT(area->verticalScrollBar()->value(), scrolled);

    // The same wheel over the bare chart zooms it.
    bar()->setShowIndicators(false);
    QCoreApplication::processEvents();
    QWidget* canvas = pane->canvas();
    QWheelEvent onChart(QPointF(300, 300), canvas->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    onChart.setTimestamp(2);
    QApplication::sendEvent(canvas, &onChart);
    EXPECT_NE(vm.barCount(), zoom);
    EXPECT_FALSE(bar()->indicatorsButton()->isActive());
}

// The popovers hang on the window, but wear the palette the pane is shown in.
TEST_F(ChartToolbarPopoversTest, PopoversTakeThePanesPalette)
{
    for (const VLDesign::Palette* palette : {&VLDesign::Theme::dark(), &VLDesign::Theme::light()}) {
        SCOPED_TRACE(palette->isDark() ? "dark" : "light");
        VLDesign::Env::palette.set(pane, *palette);
        bar()->setShowIndicators(true);
        ASSERT_TRUE(bar()->indicatorsPopover());
        EXPECT_EQ(VLDesign::Env::palette(bar()->indicatorsPopover()->content()).panel(), palette->panel());
        bar()->setShowIndicators(false);
        bar()->setShowTools(true);
        ASSERT_TRUE(bar()->toolsPopover());
        EXPECT_EQ(VLDesign::Env::palette(bar()->toolsPopover()->content()).panel(), palette->panel());
        bar()->setShowTools(false);
    }
}

TEST_F(ChartToolbarPopoversTest, APressOutsideAPopoverDismissesIt)
{
    bar()->drawToolsButton()->click();
    ASSERT_TRUE(bar()->showTools());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(600, 600));
    EXPECT_FALSE(bar()->showTools());
    EXPECT_FALSE(bar()->drawToolsButton()->isActive());
}

TEST_F(ChartToolbarPopoversTest, EscapeClosesAPopoverAndAGoneToolbarTakesItsPopoversAlong)
{
    bar()->indicatorsButton()->click();
    QTest::keyClick(bar()->indicatorsPopover(), Qt::Key_Escape);
    EXPECT_FALSE(bar()->showIndicators());

    bar()->drawToolsButton()->click();
    const QPointer<detail::ChartPopover> popover = bar()->toolsPopover();
    delete pane;
    EXPECT_TRUE(popover.isNull());
}

TEST_F(ChartToolbarPopoversTest, PickingAToolClosesTheToolsPopover)
{
    bar()->drawToolsButton()->click();
    auto* picker = qobject_cast<ToolPicker*>(bar()->toolsPopover()->content());
    ASSERT_TRUE(picker);
    QTest::mouseClick(picker->rowOf(DrawTool::fib), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(vm.tool(), DrawTool::fib);
    EXPECT_FALSE(bar()->showTools());
    QCoreApplication::processEvents();
}

TEST_F(ChartToolbarPopoversTest, ChartColoursOpensItsSheetOnce)
{
    bar()->chartStyleButton()->click();
    ASSERT_TRUE(bar()->showChartStyle());
    EXPECT_TRUE(bar()->chartStyleButton()->isActive());
    bar()->setShowChartStyle(true);
    EXPECT_EQ(VLDesign::VLScrim::presented(&window).size(), 1);
    bar()->setShowChartStyle(false);
    EXPECT_FALSE(bar()->showChartStyle());
    EXPECT_FALSE(bar()->chartStyleButton()->isActive());
}

TEST_F(ChartToolbarPopoversTest, TheStripTradesTheChartsInstrumentAndReportsThroughThePane)
{
    EXPECT_EQ(bar()->oneClickStrip()->symbol(), "EURUSD");
    int tickets = 0;
    ChartPane withTicket(model, vm, [&] { ++tickets; });
    withTicket.toolbar()->oneClickStrip()->newOrderButton()->click();
    EXPECT_EQ(tickets, 1);
    std::vector<QString> notices;
    withTicket.setNoticeSink([&](const QString& text) { notices.push_back(text); });
    withTicket.showNotice(QStringLiteral("Market is closed."));
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Market is closed.")});
}

} // namespace
} // namespace velmo::chart
