/*
 * Tests the toolbar on the chart pane in several layers. First come the free rules for what the
 * pending and alert buttons arm, then the pick buttons themselves. Next come the indicators, tools
 * and chart-style popovers: where they open, who takes the wheel, which palette they wear, how a
 * press outside, Escape or a pick closes them, and that they go with the pane. The one-click strip
 * is tested next, then the keyboard and screen-reader path through all of it. The fixture shows a
 * window with a pane over 80 flat bars, so the canvas is laid out and wheels over it zoom.
 * ChartKeysTest first makes the window active, so that focus and key clicks land.
 */
#include "chart/model/ChartViewModel.h"
#include "support/ModelState.h"
#include "tests/support/Pictures.h"
#include "chart/ui/ChartEventMonitor.h"
#include "chart/pane/ChartPane.h"
#include "chart/sheets/ChartStyleEditor.h"
#include "chart/pane/ChartToolbar.h"
#include "chart/pane/ChartToolbarRules.h"
#include "chart/pane/IndicatorPicker.h"
#include "chart/pane/OneClickStrip.h"
#include "chart/pane/ToolPicker.h"
#include "chart/pane/ToolPickerRules.h"
#include "chart/pane/AppleRow.h"
#include "chart/pane/detail/ChartPopover.h"
#include "core/APIClient.h"
#include "core/ModelTestSupport.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/VLSwitch.h"
#include "design/Theme.h"
#include "design/VLPopover.h"
#include "design/VLScrim.h"

#include <QAccessible>
#include <QApplication>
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
    // The pending button toggles: from nothing, or from any other pick such as a pending SL or an
    // alert, it arms pending; from pending itself it clears.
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
    // The alert button first looks for an untriggered alert on the chart's symbol. If one is
    // found, it asks for the list and keeps the current pick. If not, it toggles the alert pick,
    // replacing any other; fired alerts and other symbols' alerts are ignored.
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
        // The configure's load is waited out before bars are set by hand, so they stay.
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
        QTRY_VERIFY(!vm.loading());
        std::vector<Candle> bars;
        // 80 hourly bars, all alike, enough for the canvas to draw and zoom.
        for (int i = 0; i < 80; ++i)
            bars.push_back({.t = 1709424000000 + i * 3600000LL, .o = 1.1, .h = 1.2, .l = 1.0, .c = 1.15, .v = 10});
        vm.setCandles(bars);
        // The pane is a child of the window, so the window owns it unless a test deletes it first.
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
    // The button lights only for the plain pending pick, not for a pending SL armed from
    // elsewhere.
    pane->setArmedPick(ChartPick::pendSL(4));
    EXPECT_FALSE(bar()->pendingPickButton()->isActive());
    // From the SL pick the button arms plain pending, as the rule above says.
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
    // With an untriggered EURUSD alert on hand, the button opens the list and leaves no pick
    // armed.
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
    // The card's top is at or below 26 down from the button's top, in window coordinates.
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
    // The point also lies over the canvas, so the checks below show the popover taking the wheel
    // from the chart.
    ASSERT_TRUE(pane->canvas()->geometry().contains(pane->mapFrom(&window, inWindow)));
    const double zoom = vm.barCount();
    const int scrolled = area->verticalScrollBar()->value();
    // A delta of -120 is one notch downward, which should raise the scroll bar's value.
    QWheelEvent wheel(QPointF(local), QPointF(viewport->mapToGlobal(local)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.setTimestamp(1);
    QApplication::sendEvent(viewport, &wheel);
    // The chart's zoom is untouched.
    EXPECT_EQ(vm.barCount(), zoom);
    EXPECT_GT(area->verticalScrollBar()->value(), scrolled);

    // The same wheel over the bare chart zooms it.
    bar()->setShowIndicators(false);
    QCoreApplication::processEvents();
    QWidget* canvas = pane->canvas();
    // One notch the other way over the bare canvas changes the bar count.
    QWheelEvent onChart(QPointF(300, 300), canvas->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    onChart.setTimestamp(2);
    QApplication::sendEvent(canvas, &onChart);
    EXPECT_NE(vm.barCount(), zoom);
    // Closing the popover also turns its button off.
    EXPECT_FALSE(bar()->indicatorsButton()->isActive());
}

// The popovers hang on the window, but wear the palette the pane is shown in.
TEST_F(ChartToolbarPopoversTest, PopoversTakeThePanesPalette)
{
    for (const VLDesign::Palette* palette : {&VLDesign::Theme::dark(), &VLDesign::Theme::light()}) {
        SCOPED_TRACE(palette->isDark() ? "dark" : "light");
        // The palette is set on the pane, and checked on the popover's content, which hangs on the
        // window.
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
    // A press at (600, 600) in the window, away from both the popover and the toolbar.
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
    // The QPointer turns null once the popover is deleted.
    const QPointer<detail::ChartPopover> popover = bar()->toolsPopover();
    // Deleting the pane takes the toolbar with it, and its popover goes too even though it hangs
    // on the window.
    delete pane;
    EXPECT_TRUE(popover.isNull());
}

TEST_F(ChartToolbarPopoversTest, PickingAToolClosesTheToolsPopover)
{
    bar()->drawToolsButton()->click();
    auto* picker = qobject_cast<ToolPicker*>(bar()->toolsPopover()->content());
    ASSERT_TRUE(picker);
    // The click lands at (30, 10) inside the fib row.
    QTest::mouseClick(picker->rowOf(DrawTool::fib), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(vm.tool(), DrawTool::fib);
    EXPECT_FALSE(bar()->showTools());
    // Lets whatever the close posted run before the fixture is torn down.
    QCoreApplication::processEvents();
}

TEST_F(ChartToolbarPopoversTest, ChartColoursOpensItsSheetOnce)
{
    bar()->chartStyleButton()->click();
    ASSERT_TRUE(bar()->showChartStyle());
    EXPECT_TRUE(bar()->chartStyleButton()->isActive());
    // A second request while the sheet is up presents nothing more: the window's scrim holds one
    // sheet.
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
    // A second pane whose ticket callback counts; the strip's new-order button reaches it through
    // the pane.
    ChartPane withTicket(model, vm, [&] { ++tickets; });
    withTicket.toolbar()->oneClickStrip()->newOrderButton()->click();
    EXPECT_EQ(tickets, 1);
    std::vector<QString> notices;
    // Once a sink is set, the pane's notices go to it.
    withTicket.setNoticeSink([&](const QString& text) { notices.push_back(text); });
    withTicket.showNotice(QStringLiteral("Market is closed."));
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Market is closed.")});
}

// The chart's choices from the keyboard alone, and as a screen reader reads them.
class ChartKeysTest : public ChartToolbarPopoversTest {
protected:
    void SetUp() override
    {
        ChartToolbarPopoversTest::SetUp();
        window.activateWindow();
        // Focus and key clicks only reach widgets once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    // Each key goes to whatever holds focus at that moment.
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(focused(), k, modifiers); }
};

TEST_F(ChartKeysTest, TheChartTypeIsOneTabStopChosenWithTheArrows)
{
    ChartTypePicker* types = bar()->typePicker();
    vm.setChartType(ChartType::candles);
    // Focus given as if by keyboard, so the focus ring is drawn on the picker.
    VLDesign::FocusRing::focusByKeys(types);
    ASSERT_EQ(focused(), types);
    EXPECT_EQ(VLDesign::FocusRing::ringed(), types);
    // Right steps to the next type, End jumps to the last one, and Right at the end does not wrap.
    key(Qt::Key_Right);
    EXPECT_EQ(vm.chartType(), allChartTypes[1]);
    key(Qt::Key_End);
    EXPECT_EQ(vm.chartType(), allChartTypes.back());
    key(Qt::Key_Right);
    EXPECT_EQ(vm.chartType(), allChartTypes.back()) << "the last type stays";

    // The picker reads as one named group with a radio child per type, checked on the type in use.
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(types);
    EXPECT_EQ(group->text(QAccessible::Name), "Chart Type");
    ASSERT_EQ(group->childCount(), int(allChartTypes.size()));
    for (int i = 0; i < group->childCount(); ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* choice = group->child(i);
        EXPECT_EQ(choice->role(), QAccessible::RadioButton);
        EXPECT_EQ(choice->text(QAccessible::Name), chartTypeHelp(allChartTypes[std::size_t(i)]));
        EXPECT_EQ(choice->state().checked, allChartTypes[std::size_t(i)] == vm.chartType());
    }
}

// Tab takes the toolbar's buttons in the order they stand.
TEST_F(ChartKeysTest, TabTakesTheToolbarsButtonsInTheOrderTheyStand)
{
    // Eight Tabs from the type picker visit each button after it in turn.
    bar()->typePicker()->setFocus(Qt::TabFocusReason);
    QStringList stops;
    for (int i = 0; i < 8; ++i) {
        key(Qt::Key_Tab);
        // A step with nothing focused is recorded as an empty name, so the join still shows where
        // it fell.
        stops << (focused() ? focused()->accessibleName() : QString());
    }
    EXPECT_EQ(stops.join(u", "), QStringList({"Indicators", "Measure", "Drawing Tools", "Clear all drawings",
                                              "Pending order: click the chart at the price",
                                              "Price alert: click the chart at the level",
                                              "Chart colours & appearance", "Free move"})
                                     .join(u", "));
}

TEST_F(ChartKeysTest, TheToolsPopoverIsAMenuOfRowsForTheKeyboard)
{
    vm.setTool(DrawTool::cursor);
    ToolButton* button = bar()->drawToolsButton();
    button->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_TRUE(bar()->showTools());
    auto* picker = qobject_cast<ToolPicker*>(bar()->toolsPopover()->content());
    ASSERT_TRUE(picker);
    // The picker's rows follow this list's order.
    const std::vector<DrawTool>& tools = pickerTools();

    // Every row reads as its tool, ticked where it is the tool in use.
    for (DrawTool tool : tools) {
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(picker->rowOf(tool));
        SCOPED_TRACE(qPrintable(row->text(QAccessible::Name)));
        EXPECT_EQ(row->role(), QAccessible::CheckBox);
        EXPECT_FALSE(row->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(row->state().checked, tool == vm.tool());
        EXPECT_EQ(row->childCount(), 0);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(picker->clearRow())->text(QAccessible::Name), "Clear All Drawings");

    // Down enters the rows and walks them, round the ends as a menu does.
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), picker->rowOf(tools.front()));
    EXPECT_EQ(VLDesign::FocusRing::ringed(), focused());
    key(Qt::Key_Up);
    EXPECT_EQ(focused(), picker->clearRow());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), picker->rowOf(tools[1]));
    // Tab stays inside the open popover.
    for (std::size_t i = 0; i < tools.size() + 2; ++i) {
        key(Qt::Key_Tab);
        ASSERT_TRUE(focused() && bar()->toolsPopover()->isAncestorOf(focused()));
    }
    // Focus goes back to the second row, since the Tabs moved it.
    picker->rowOf(tools[1])->setFocus(Qt::TabFocusReason);

    // Return chooses the row under the keyboard; the popover closes and the
    // keyboard is back on its button.
    key(Qt::Key_Return);
    EXPECT_EQ(vm.tool(), tools[1]);
    // The close completes over an event-loop turn.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar()->showTools());
    EXPECT_EQ(focused(), button);
    EXPECT_EQ(VLDesign::FocusRing::ringed(), button);

    // Escape closes it too, choosing nothing.
    key(Qt::Key_Space);
    ASSERT_TRUE(bar()->showTools());
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar()->showTools());
    EXPECT_EQ(vm.tool(), tools[1]);
    EXPECT_EQ(focused(), button);
}

TEST_F(ChartKeysTest, TheIndicatorsPopoverSwitchesAndStepsByKeys)
{
    ToolButton* button = bar()->indicatorsButton();
    button->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    ASSERT_TRUE(bar()->showIndicators());
    auto* picker = qobject_cast<IndicatorPicker*>(bar()->indicatorsPopover()->content());
    ASSERT_TRUE(picker);
    // SMA is switched off first, so Space below turns it on.
    IndicatorSettings settings = vm.indicators();
    settings.smaOn = false;
    vm.setIndicators(settings);

    // The first switch is reached with Tab (after the scroll area, while it
    // scrolls); it reads as its indicator.
    VLDesign::VLSwitch* sma = picker->switchOf(&IndicatorSettings::smaOn);
    // At most two Tabs, since the scroll area may take a stop before the first switch.
    for (int i = 0; i < 2 && focused() != sma; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(focused(), sma);
    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(sma);
    EXPECT_EQ(toggle->text(QAccessible::Name), "Moving Average (SMA)");
    key(Qt::Key_Space);
    ASSERT_TRUE(vm.indicators().smaOn);
    EXPECT_TRUE(toggle->state().checked);

    // Its period stepper comes next: Up steps it, and it reads as a spin box with the value shown.
    key(Qt::Key_Tab);
    SmallStepper* period = picker->stepperOf(&IndicatorSettings::smaOn, 0);
    ASSERT_EQ(focused(), period);
    EXPECT_EQ(VLDesign::FocusRing::ringed(), period);
    const auto before = vm.indicators().smaPeriod;
    key(Qt::Key_Up);
    // Each Up or Down steps the period by one; two Downs from before + 1 end at before - 1.
    EXPECT_EQ(vm.indicators().smaPeriod, before + 1);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(vm.indicators().smaPeriod, before - 1);
    QAccessibleInterface* spin = QAccessible::queryAccessibleInterface(period);
    EXPECT_EQ(spin->role(), QAccessible::SpinBox);
    EXPECT_EQ(spin->text(QAccessible::Name), "Period");
    EXPECT_EQ(spin->text(QAccessible::Value), picker->valueOf(&IndicatorSettings::smaOn, 0)->text());
    EXPECT_EQ(spin->text(QAccessible::Value), QString::number(before - 1));
    // Two children, with the "+" step second.
    ASSERT_EQ(spin->childCount(), 2);
    EXPECT_EQ(spin->child(1)->text(QAccessible::Name), "+");

    key(Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar()->showIndicators());
    EXPECT_EQ(focused(), button);
}

TEST_F(ChartKeysTest, AFocusedPickerRowAndTheFocusedTypeTrayRenderLightAndDark)
{
    for (const VLDesign::Palette* palette : {&VLDesign::Theme::light(), &VLDesign::Theme::dark()}) {
        const QString name = palette->isDark() ? QStringLiteral("dark") : QStringLiteral("light");
        VLDesign::Env::palette.set(&window, *palette);
        vm.setTool(DrawTool::trend);
        bar()->setShowTools(true);
        auto* picker = qobject_cast<ToolPicker*>(bar()->toolsPopover()->content());
        ASSERT_TRUE(picker);
        // The unfocused picture is kept so the focused one can be shown to differ.
        const QImage none = velmo::test::writePicture(window, *palette, "picker-" + name + "-none.png");
        VLDesign::FocusRing::focusByKeys(picker->rowOf(DrawTool::trend));
        EXPECT_EQ(VLDesign::FocusRing::ringed(), picker->rowOf(DrawTool::trend));
        EXPECT_NE(velmo::test::writePicture(window, *palette, "picker-" + name + "-row.png"), none);
        bar()->setShowTools(false);
        // Deferred deletes are flushed, so the closed popover is gone before the toolbar is
        // pictured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Focus is cleared first, so the type picker gains keyboard focus anew in each pass.
        bar()->typePicker()->clearFocus();
        VLDesign::FocusRing::focusByKeys(bar()->typePicker());
        EXPECT_EQ(VLDesign::FocusRing::ringed(), bar()->typePicker());
        velmo::test::writePicture(*bar(), *palette, "toolbar-" + name + "-types.png");
    }
}

} // namespace
} // namespace velmo::chart
