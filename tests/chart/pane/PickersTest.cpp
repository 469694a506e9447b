/*
 * Tests the indicator and tool pickers at two levels: the pure rule functions they rely on, and
 * the live widgets built over a ChartViewModel. The rule tests pass plain settings through
 * stepping, text, lock and toggle functions and compare what comes back. The widget tests show a
 * picker, click its switches, steppers and rows, then read both the view model and the widgets'
 * own state. Widget tests share a fixture that builds a Defaults over a file in a fresh temporary
 * directory and a view model over those defaults.
 */
#include "chart/model/ChartViewModel.h"
#include "chart/pane/AppleRow.h"
#include "chart/pane/AppleSection.h"
#include "chart/pane/IndicatorPicker.h"
#include "chart/pane/IndicatorPickerRules.h"
#include "chart/pane/ToolPicker.h"
#include "chart/pane/ToolPickerRules.h"
#include "chart/pane/detail/PaneText.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "design/EnvironmentValues.h"
#include "design/VLSwitch.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

using S = IndicatorSettings;

TEST(IndicatorPickerRules, SteppersStopAtTheirBounds)
{
    struct Case {
        const char* title;
        std::vector<picker::SwitchRow> const* rows;
        // Identifies the row by its switch member, because the lookup below compares each row's on
        // pointer with this one.
        bool S::*on;
        // Position within that row's parameters; .at makes a bad index throw instead of reading
        // past the end.
        std::size_t index;
        double value;
        int direction;
        double want;
    };
    const auto* overlays = &picker::overlayRows();
    const auto* panes = &picker::paneRows();
    for (const Case& c : {
             Case{"SMA period at 200 cannot rise", overlays, &S::smaOn, 0, 200, +1, 200},
             Case{"SMA period lowers to 2", overlays, &S::smaOn, 0, 3, -1, 2},
             Case{"SMA period stops at 2", overlays, &S::smaOn, 0, 2, -1, 2},
             Case{"MACD slow at 3 cannot fall", panes, &S::macdOn, 1, 3, -1, 3},
             Case{"%D goes down to 1", panes, &S::stochOn, 1, 2, -1, 1},
             Case{"%D stops at 1", panes, &S::stochOn, 1, 1, -1, 1},
             Case{"%D stops at 20", panes, &S::stochOn, 1, 20, +1, 20},
             Case{"a stored period above the range comes back in", overlays, &S::bbOn, 0, 500, -1, 100},
             Case{"Deviation at 4.0 cannot rise", overlays, &S::bbOn, 1, 4.0, +1, 4.0},
             Case{"Deviation steps by 0.5", overlays, &S::bbOn, 1, 2.0, +1, 2.5},
             Case{"Percent steps by 0.2", overlays, &S::envOn, 1, 0.2, +1, 0.4},
             Case{"Percent reaches 5.0", overlays, &S::envOn, 1, 4.8, +1, 5.0},
             Case{"Percent stops at 0.2", overlays, &S::envOn, 1, 0.2, -1, 0.2},
             Case{"SuperTrend multiplier reaches 6.0", overlays, &S::superOn, 1, 5.5, +1, 6.0},
             Case{"Keltner multiplier stops at 4.0", overlays, &S::keltnerOn, 2, 4.0, +1, 4.0},
         }) {
        SCOPED_TRACE(c.title);
        // Takes the first row whose switch member matches, so each switch must belong to one row
        // of the list searched.
        const auto row = std::find_if(c.rows->begin(), c.rows->end(), [&](const auto& r) { return r.on == c.on; });
        // A fatal assertion here ends the test before end() could be dereferenced.
        ASSERT_NE(row, c.rows->end());
        const picker::ParamRow& param = row->params.at(c.index);
        S settings;
        // isInteger decides which of the parameter's two member pointers is meaningful; the value
        // is truncated to an integer, and every integer case here is already whole.
        if (param.isInteger())
            settings.*param.integer = std::int64_t(c.value);
        else
            settings.*param.decimal = c.value;
        const S after = picker::pressed(settings, param, c.direction);
        // Both kinds are read back as double so a single comparison covers them.
        EXPECT_DOUBLE_EQ(param.isInteger() ? double(after.*param.integer) : after.*param.decimal, c.want);
    }

    // Twenty-four presses from 0.2 land exactly on 5.0 and show one decimal.
    S envelopes;
    envelopes.envPct = 0.2;
    // The last overlay row is taken as the envelope row, and its second parameter as the percent.
    const picker::ParamRow& percent = picker::overlayRows().back().params.at(1);
    // Thirty presses is six more than the twenty-four needed (0.2 + 24 × 0.2 = 5.0), so the upper
    // stop is exercised too; the exact comparison requires the steps to add no rounding drift.
    for (int i = 0; i < 30; ++i)
        envelopes = picker::pressed(envelopes, percent, +1);
    EXPECT_EQ(envelopes.envPct, 5.0);
    envelopes.envPct = 0.2;
    EXPECT_EQ(picker::paramText(percent, envelopes), "0.2");
    // An integer parameter is shown with no decimals: the first overlay row's first parameter
    // reads "20" at default settings.
    EXPECT_EQ(picker::paramText(picker::overlayRows()[0].params[0], S{}), "20");
}

// The title counts lower-pane switches that are on against a limit of 2 and keeps counting past it
// ("3/2"). paneLocked's second argument is whether that switch itself is on; an off switch is
// locked once the count reaches 2.
TEST(IndicatorPickerRules, TheLowerPaneLockAndTitle)
{
    S settings;
    EXPECT_EQ(picker::lowerPanesTitle(settings), QStringLiteral("Lower Panes \u00B7 0/2"));
    EXPECT_FALSE(picker::paneLocked(settings, false));
    settings.rsiOn = settings.macdOn = true;
    EXPECT_EQ(picker::lowerPanesTitle(settings), QStringLiteral("Lower Panes \u00B7 2/2"));
    EXPECT_TRUE(picker::paneLocked(settings, false));
    EXPECT_FALSE(picker::paneLocked(settings, true)) << "a switch that is on is never locked";
    settings.volOn = true;
    EXPECT_EQ(picker::lowerPanesTitle(settings), QStringLiteral("Lower Panes \u00B7 3/2"));
    EXPECT_TRUE(picker::lowerPanesFooter().startsWith(QStringLiteral("Up to 2 lower-pane indicators at a time.")));
}

// A click as the window delivers it: to whatever takes the pointer there.
void clickInWindow(QWidget* widget, QPoint local = QPoint(19, 11))
{
    // Every enclosing scroll area scrolls the widget into view first, or the window-level click
    // could land outside the window or on another widget.
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(widget);
    QWidget* window = widget->window();
    // Inside a helper returning void, a failed fatal assertion only leaves the helper; the calling
    // test goes on.
    ASSERT_TRUE(window->rect().contains(widget->mapTo(window, local)));
    // The click is sent to the window, not the widget, so Qt hands it to whatever widget takes the
    // pointer at that point, as it would for a real click.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, local));
}

// Members are built in declaration order: the directory must exist before Defaults takes a path
// inside it, and Defaults before the view model that holds it.
class PickerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ChartViewModel vm{defaults};
};

TEST_F(PickerTest, PaneSwitchesLockAtTheLimitAndUnlockWhenOneGoesOff)
{
    IndicatorPicker picker(vm);
    picker.show();
    EXPECT_EQ(picker.lowerPanesSection()->titleText()->text(), QStringLiteral("LOWER PANES \u00B7 0/2"));
    // A direct click at a point inside the switch; two lower panes on reach the limit.
    QTest::mouseClick(picker.switchOf(&S::rsiOn), Qt::LeftButton, {}, QPoint(19, 11));
    QTest::mouseClick(picker.switchOf(&S::macdOn), Qt::LeftButton, {}, QPoint(19, 11));
    EXPECT_TRUE(vm.indicators().rsiOn && vm.indicators().macdOn);
    EXPECT_EQ(picker.lowerPanesSection()->titleText()->text(), QStringLiteral("LOWER PANES \u00B7 2/2"));
    // Every lower-pane switch still off is locked and its title is drawn in the palette's quiet
    // text colour.
    for (bool S::*on : {&S::stochOn, &S::atrOn, &S::cciOn, &S::williamsOn, &S::rocOn, &S::volOn}) {
        EXPECT_TRUE(picker.isLocked(on));
        EXPECT_EQ(picker.titleOf(on)->color(), VLDesign::Env::palette(&picker).textQuiet());
    }
    EXPECT_FALSE(picker.isLocked(&S::rsiOn));
    EXPECT_FALSE(picker.isLocked(&S::smaOn)) << "overlays have no limit";

    // Counts indicatorsChanged signals so the locked click below can be shown to write nothing at
    // all.
    QSignalSpy writes(&vm, &ChartViewModel::indicatorsChanged);
    // Routed through the window, so the click is delivered the way a user's would be.
    clickInWindow(picker.switchOf(&S::volOn));
    EXPECT_FALSE(vm.indicators().volOn) << "a locked switch takes no clicks";
    EXPECT_EQ(writes.count(), 0);

    // Turning MACD off drops the count to 1, which unlocks the remaining switches and restores
    // their normal title colour.
    clickInWindow(picker.switchOf(&S::macdOn));
    EXPECT_FALSE(vm.indicators().macdOn);
    EXPECT_FALSE(picker.isLocked(&S::volOn));
    EXPECT_EQ(picker.titleOf(&S::volOn)->color(), VLDesign::Env::palette(&picker).text());

    // Three stored panes: the ones on stay usable, every one off is locked.
    S three = vm.indicators();
    three.macdOn = three.volOn = true;
    // setIndicators can store three lower panes, past the limit the switches enforce; the picker
    // follows the view model and shows 3/2.
    vm.setIndicators(three);
    EXPECT_EQ(picker.lowerPanesSection()->titleText()->text(), QStringLiteral("LOWER PANES \u00B7 3/2"));
    EXPECT_FALSE(picker.isLocked(&S::volOn));
    EXPECT_TRUE(picker.isLocked(&S::atrOn));
    // A pane hidden through its legend still counts.
    vm.setHiddenIndicators({QStringLiteral("vol")});
    // Hiding the volume pane does not lower the count, so ATR stays locked.
    EXPECT_TRUE(picker.isLocked(&S::atrOn));
}

TEST_F(PickerTest, ParameterRowsFollowTheirSwitchAndKeepTheirValues)
{
    IndicatorPicker picker(vm);
    picker.show();
    // Bollinger Bands have two parameter rows, both hidden while the switch is off.
    const auto& rows = picker.paramRowsOf(&S::bbOn);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0]->isVisible());
    QTest::mouseClick(picker.switchOf(&S::bbOn), Qt::LeftButton, {}, QPoint(19, 11));
    EXPECT_TRUE(rows[0]->isVisible() && rows[1]->isVisible());
    // Decimal values are shown with one decimal, so the default deviation reads "2.0".
    EXPECT_EQ(picker.valueOf(&S::bbOn, 1)->text(), "2.0");
    // A click at the centre of the plus area steps the deviation 2.0 → 2.5, and both the view
    // model and the value label follow.
    QTest::mouseClick(picker.stepperOf(&S::bbOn, 1), Qt::LeftButton, {}, picker.stepperOf(&S::bbOn, 1)->plusRect().center());
    EXPECT_EQ(vm.indicators().bbMult, 2.5);
    EXPECT_EQ(picker.valueOf(&S::bbOn, 1)->text(), "2.5");
    // Turning the switch off hides the rows; turning it back on must keep the stepped value.
    QTest::mouseClick(picker.switchOf(&S::bbOn), Qt::LeftButton, {}, QPoint(19, 11));
    EXPECT_FALSE(rows[0]->isVisible());
    QTest::mouseClick(picker.switchOf(&S::bbOn), Qt::LeftButton, {}, QPoint(19, 11));
    EXPECT_EQ(picker.valueOf(&S::bbOn, 1)->text(), "2.5") << "the value survives off and on";
    // Indicators without parameters have no parameter rows at all.
    for (bool S::*bare : {&S::psarOn, &S::ichimokuOn, &S::volOn})
        EXPECT_TRUE(picker.paramRowsOf(bare).empty());
    // Every row of the picker draws its separator, the last of each card too.
    EXPECT_FALSE(picker.paramRowsOf(&S::envOn).back()->isLast());
}

// The tool list has fourteen entries from cursor to text and leaves measure out. toolAfterPick
// returns to the cursor when the active tool is clicked again, keeps the cursor on a cursor click,
// and otherwise switches to the clicked tool, even when the current one (measure) is not in the
// list.
TEST(ToolPickerRules, ListedToolsSymbolsAndToggle)
{
    const std::vector<DrawTool>& tools = pickerTools();
    ASSERT_EQ(tools.size(), 14u);
    EXPECT_EQ(tools.front(), DrawTool::cursor);
    EXPECT_EQ(tools.back(), DrawTool::text);
    EXPECT_EQ(std::count(tools.begin(), tools.end(), DrawTool::measure), 0);
    EXPECT_EQ(symbolName(DrawTool::fibtz), "clock");
    EXPECT_EQ(symbolName(DrawTool::channel), "equal");
    struct Case {
        DrawTool current, clicked, want;
    };
    for (const Case& c : {Case{DrawTool::ray, DrawTool::ray, DrawTool::cursor},
                          Case{DrawTool::cursor, DrawTool::cursor, DrawTool::cursor},
                          Case{DrawTool::cursor, DrawTool::fib, DrawTool::fib},
                          Case{DrawTool::measure, DrawTool::trend, DrawTool::trend}})
        EXPECT_EQ(toolAfterPick(c.current, c.clicked), c.want) << rawValue(c.current).toStdString();
}

// The callback counts every row click, including clicks that change nothing, while toolChanged
// fires only on a real change.
TEST_F(PickerTest, ToolRowsToggleTheToolAndAlwaysCallBack)
{
    int picks = 0;
    ToolPicker picker(vm, [&] { ++picks; });
    picker.show();
    // Measure has no row; text is the last row, so it alone is flagged as last.
    EXPECT_EQ(picker.rowOf(DrawTool::measure), nullptr);
    EXPECT_TRUE(picker.rowOf(DrawTool::text)->isLast());
    EXPECT_FALSE(picker.rowOf(DrawTool::fibtz)->isLast());

    QSignalSpy tools(&vm, &ChartViewModel::toolChanged);
    // Clicking the cursor while it is active emits no toolChanged but still calls back.
    QTest::mouseClick(picker.rowOf(DrawTool::cursor), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(tools.count(), 0) << "the cursor while active writes nothing";
    EXPECT_EQ(picks, 1);
    // The click at x = 200 falls on the row's empty right end and still selects ray; the click at
    // x = 20 then toggles it back to the cursor.
    QTest::mouseClick(picker.rowOf(DrawTool::ray), Qt::LeftButton, {}, QPoint(200, 10)); // the empty right end
    EXPECT_EQ(vm.tool(), DrawTool::ray);
    QTest::mouseClick(picker.rowOf(DrawTool::ray), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(vm.tool(), DrawTool::cursor);
    EXPECT_EQ(picks, 3);

    // A tool, a pending point and a selection are set up so the clear row can be seen to reset all
    // but the tool.
    vm.setTool(DrawTool::trend);
    vm.setPendingPoints({DataPoint{}});
    vm.setSelectedDrawingID(QUuid::createUuid());
    QTest::mouseClick(picker.clearRow(), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_TRUE(vm.drawings().empty());
    EXPECT_TRUE(vm.pendingPoints().empty());
    EXPECT_FALSE(vm.selectedDrawingID());
    EXPECT_EQ(vm.tool(), DrawTool::trend) << "clearing keeps the tool";
    EXPECT_EQ(picks, 4);
}

} // namespace
} // namespace velmo::chart
