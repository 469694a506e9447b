/*
 * Tests the chart toolbar at two levels: free rule functions (option lists, timeframe parsing,
 * chart-type help, the measure toggle and how many narrowing steps a width needs) and the
 * ChartToolbar widget built on the fixture's TerminalModel and ChartViewModel. The widget tests
 * drive controls by emitting their signals, clicking buttons or sending mouse clicks, then read
 * back the view model, the terminal model and the stored defaults. The layout test resizes a whole
 * ChartPane and checks which controls each step hides and that every shown control fits whole
 * inside the pane. The last test only renders pictures when asked to.
 */
#include "chart/pane/ChartToolbar.h"
#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartPane.h"
#include "chart/pane/ChartToolbarRules.h"
#include "chart/pane/OneClickStrip.h"
#include "core/APIClient.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/FieldSelect.h"
#include "design/Theme.h"

#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "chart/support/PaneFixture.h"
#include "support/Pictures.h"

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

// Symbol options copy each spec's sym into both value and label; timeframe values are minute
// counts as strings, and timeframeForValue must map each one back to the matching entry of
// allTimeframes.
TEST(ChartToolbarRules, OptionsAndHelpTexts)
{
    SymbolSpec a, b;
    a.sym = "EURUSD", b.sym = "XAUUSD";
    const auto symbols = symbolOptions({a, b});
    ASSERT_EQ(symbols.size(), 2);
    EXPECT_EQ(symbols[1].value, "XAUUSD");
    EXPECT_EQ(symbols[1].label, "XAUUSD");

    const auto tfs = timeframeOptions();
    const QStringList values{"1", "5", "15", "30", "60", "240", "1440"};
    const QStringList labels{"M1", "M5", "M15", "M30", "H1", "H4", "D1"};
    ASSERT_EQ(tfs.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(tfs[i].value, values[i]);
        EXPECT_EQ(tfs[i].label, labels[i]);
        EXPECT_EQ(timeframeForValue(values[i]), allTimeframes[std::size_t(i)]);
    }
    // Only an exact listed value parses: empty, unlisted minutes, a trailing space, the label form
    // and negatives all give no timeframe.
    for (const char* bad : {"", "2", "60 ", "H1", "-1"})
        EXPECT_FALSE(timeframeForValue(QString::fromLatin1(bad))) << bad;

    const QStringList help{"Candlesticks", "Heikin-Ashi", "Bars", "Line", "Area"};
    for (std::size_t i = 0; i < allChartTypes.size(); ++i)
        EXPECT_EQ(chartTypeHelp(allChartTypes[i]), help[qsizetype(i)]);

    // The measure button toggles: from measure it returns to cursor, from any other tool it goes
    // to measure.
    EXPECT_EQ(toolAfterMeasure(DrawTool::measure), DrawTool::cursor);
    EXPECT_EQ(toolAfterMeasure(DrawTool::cursor), DrawTool::measure);
    EXPECT_EQ(toolAfterMeasure(DrawTool::trend), DrawTool::measure);
}

TEST(ChartToolbarRules, ANarrowToolbarTakesWholeStepsInOrder)
{
    // Width each step frees when taken, in the order steps are taken.
    const std::vector<double> freed{160, 30, 60, 110, 70};
    struct Case {
        double available;
        int taken;
    };
    // A step is taken only while the width is still short of the full 990: at 989, step one frees
    // 160 and gives 1149, so one step; at 829, 829+160 is 989, still short, so step two adds 30;
    // at 739, 739+160+30+60 is 989, so four steps; below that five, the most there are.
    for (const Case& c : {Case{1000, 0}, Case{990, 0}, Case{989, 1}, Case{830, 1}, Case{829, 2}, Case{800, 2},
                          Case{740, 3}, Case{739, 4}, Case{630, 4}, Case{629, 5}, Case{560, 5}, Case{100, 5}}) {
        SCOPED_TRACE(c.available);
        EXPECT_EQ(toolbarStepsTaken(c.available, 990, freed), c.taken);
    }
}

// The fixture fills the terminal model with two symbols, EURUSD active with one quote, and points
// the chart view model at EURUSD on H1 through the fixture's API client.
class ChartToolbarTest : public ::testing::Test, protected test::PaneModels {
protected:

    ChartToolbarTest()
    {
        TerminalModel::Sample sample;
        SymbolSpec a, b;
        a.sym = "EURUSD", b.sym = "GBPUSD";
        sample.symbols = {a, b};
        sample.activeSymbol = "EURUSD";
        Quote quote;
        quote.bid = 1.08512, quote.ask = 1.08524;
        sample.quotes.insert(QStringLiteral("EURUSD"), quote);
        model.fillSample(sample);
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    }
};

TEST_F(ChartToolbarTest, SymbolSelectSetsTheActiveSymbolAndStoresIt)
{
    ChartToolbar bar(model, vm);
    EXPECT_EQ(bar.symbolSelect()->selection(), "EURUSD");
    EXPECT_EQ(bar.symbolSelect()->options().size(), 2);
    // Records what velmo.symbol holds at the moment activeSymbolChanged fires, to check the order
    // of the change and the write.
    QString storedWhenActiveChanged;
    QObject::connect(&model, &TerminalModel::activeSymbolChanged, [&] {
        storedWhenActiveChanged = defaults.string(QStringLiteral("velmo.symbol")).value_or(QString());
    });
    emit bar.symbolSelect()->selectionEdited(QStringLiteral("GBPUSD"));
    EXPECT_EQ(model.activeSymbol(), "GBPUSD");
    EXPECT_EQ(defaults.string(QStringLiteral("velmo.symbol")), "GBPUSD");
    EXPECT_TRUE(storedWhenActiveChanged.isEmpty()) << "stored after the active symbol changed";
    EXPECT_EQ(bar.symbolSelect()->selection(), "GBPUSD");
    // The toolbar only changes the terminal's active symbol; the chart's own symbol stays until
    // something else repoints it.
    EXPECT_EQ(vm.symbol(), "EURUSD") << "the root view points the chart, not the toolbar";
}

TEST_F(ChartToolbarTest, TimeframeSelectFollowsAndSetsTheChart)
{
    ChartToolbar bar(model, vm);
    EXPECT_EQ(bar.timeframeSelect()->current(), timeframeLabel(vm.tf()));
    // The value 240 is four hours; 7 is no option, so the chart keeps H4.
    bar.chooseTimeframe(QStringLiteral("240"));
    EXPECT_EQ(vm.tf(), Timeframe::h4);
    EXPECT_EQ(bar.timeframeSelect()->current(), "H4");
    bar.chooseTimeframe(QStringLiteral("7"));
    EXPECT_EQ(vm.tf(), Timeframe::h4);
}

TEST_F(ChartToolbarTest, ButtonsMeasureClearAndFreeMove)
{
    ChartToolbar bar(model, vm);
    bar.measureButton()->click();
    EXPECT_EQ(vm.tool(), DrawTool::measure);
    EXPECT_TRUE(bar.measureButton()->isActive());
    bar.measureButton()->click();
    EXPECT_EQ(vm.tool(), DrawTool::cursor);
    EXPECT_FALSE(bar.measureButton()->isActive());
    vm.setTool(DrawTool::trend);
    bar.measureButton()->click();
    EXPECT_EQ(vm.tool(), DrawTool::measure);

    // Gives the view model a pending point and a selection so the clear button has all three kinds
    // of state to empty.
    vm.setPendingPoints({DataPoint{}});
    vm.setSelectedDrawingID(QUuid::createUuid());
    bar.clearButton()->click();
    EXPECT_TRUE(vm.drawings().empty());
    EXPECT_TRUE(vm.pendingPoints().empty());
    EXPECT_FALSE(vm.selectedDrawingID());

    const bool before = vm.freeMove();
    bar.freeMoveButton()->click();
    EXPECT_NE(vm.freeMove(), before);
    EXPECT_EQ(bar.freeMoveButton()->isActive(), vm.freeMove());
}

TEST_F(ChartToolbarTest, ChartTypePickerSetsTheType)
{
    ChartToolbar bar(model, vm);
    ChartTypePicker* picker = bar.typePicker();
    // The picker's cells are 28 pt wide from x = 2, so cell i is centred at 2 + i * 28 + 13; x = 1
    // lies before the first cell, cell 4 is area and cell 3 is line.
    EXPECT_EQ(picker->typeAt({1, 15}), std::nullopt);
    EXPECT_EQ(picker->typeAt({15, 15}), ChartType::candles);
    EXPECT_EQ(picker->typeAt({2 + 4 * 28 + 13, 15}), ChartType::area);
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(2 + 3 * 28 + 13, 15));
    EXPECT_EQ(vm.chartType(), ChartType::line);
}

// From its full width down to the chart pane's at the window's minimum size
// with the widest market watch (about 650 pt), no control is cut: each one the
// toolbar shows lies whole inside the pane, and they go in whole steps.
TEST_F(ChartToolbarTest, ANarrowToolbarDropsWholeControlsAndCutsNone)
{
    // The toolbar is tested inside a real pane so its width comes from the pane's layout.
    ChartPane pane(model, vm, [] {});
    ChartToolbar& bar = *pane.toolbar();
    pane.show();
    // Posted events are flushed and the layout activated three times so changes that one pass
    // posts, such as hiding a control, settle before anything is measured.
    const auto layOut = [&](int width) {
        pane.resize(width, 400);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            bar.layout()->activate();
        }
    };
    layOut(1400);
    ASSERT_EQ(bar.stepsTaken(), 0);
    // Full width is the layout's size hint while no step is taken.
    const int full = bar.layout()->sizeHint().width();
    QList<QWidget*> controls{bar.symbolSelect(), bar.timeframeSelect(), bar.typePicker(), bar.indicatorsButton(),
                             bar.measureButton(), bar.drawToolsButton(), bar.clearButton(), bar.pendingPickButton(),
                             bar.alertPickButton(), bar.chartStyleButton(), bar.freeMoveButton()};
    OneClickStrip* strip = bar.oneClickStrip();
    for (QWidget* part : {static_cast<QWidget*>(strip->newOrderButton()), static_cast<QWidget*>(strip->sellButton()),
                          static_cast<QWidget*>(strip->minusButton()), static_cast<QWidget*>(strip->volumeField()),
                          static_cast<QWidget*>(strip->plusButton()), static_cast<QWidget*>(strip->buyButton())})
        controls.append(part);

    // Narrowed step by step, then at once from the full width to the narrowest.
    std::vector<int> widths;
    for (int width = full; width >= 640; width -= 10)
        widths.push_back(width);
    // After the 10-pt descent, one jump back above full width and one straight down to 640.
    widths.push_back(full + 20);
    widths.push_back(640);
    int taken = 0;
    for (int width : widths) {
        SCOPED_TRACE(width);
        layOut(width);
        // Only the gradual descent must take steps monotonically; the two jumps may move either
        // way.
        if (width != full + 20 && width != 640) {
            EXPECT_GE(bar.stepsTaken(), taken) << "a narrower toolbar never shows more";
        }
        taken = bar.stepsTaken();
        const QRect barAt(bar.mapTo(&pane, QPoint(0, 0)), bar.size());
        // The toolbar spans the pane's whole width from its top-left corner.
        EXPECT_EQ(barAt, QRect(0, 0, width, bar.height()));
        for (QWidget* control : controls) {
            if (control->isHidden())
                continue;
            const QRect at(control->mapTo(&pane, QPoint(0, 0)), control->size());
            EXPECT_TRUE(pane.rect().contains(at)) << control->metaObject()->className() << " at " << at.x() << "+"
                                                 << at.width();
            // A fixed-width control must keep that width; any other must get at least the larger
            // of its minimum and its size hint.
            const bool fixed = control->minimumWidth() == control->maximumWidth();
            EXPECT_GE(control->width(), fixed ? control->minimumWidth()
                                              : std::max(control->minimumWidth(), control->sizeHint().width()))
                << control->metaObject()->className() << " squeezed";
        }
        // Whatever a step took stays away: only those steps' controls are hidden.
        EXPECT_EQ(bar.typePicker()->isHidden(), taken >= 1);
        EXPECT_EQ(bar.freeMoveButton()->isHidden(), taken >= 2);
        EXPECT_EQ(bar.measureButton()->isHidden(), taken >= 3);
        EXPECT_EQ(bar.clearButton()->isHidden(), taken >= 3);
        EXPECT_EQ(strip->newOrderButton()->isHidden(), taken >= 4);
        EXPECT_EQ(bar.timeframeSelect()->isHidden(), taken >= 5);
        for (QWidget* always : {static_cast<QWidget*>(bar.symbolSelect()), static_cast<QWidget*>(bar.indicatorsButton()), static_cast<QWidget*>(bar.drawToolsButton()),
                                static_cast<QWidget*>(bar.pendingPickButton()), static_cast<QWidget*>(bar.alertPickButton()), static_cast<QWidget*>(bar.chartStyleButton()),
                                static_cast<QWidget*>(strip->sellButton()), static_cast<QWidget*>(strip->buyButton())})
            EXPECT_FALSE(always->isHidden());
    }
    // At 640 the toolbar must have had to take at least one step.
    EXPECT_GT(taken, 0) << "full width " << full;
    // Wide again: everything is back.
    layOut(full + 20);
    EXPECT_EQ(bar.stepsTaken(), 0);
    for (QWidget* control : controls)
        EXPECT_FALSE(control->isHidden());
}

// The toolbar at the pane's width in the default window and at the window's
// minimum size (with the default and the widest market watch), light and dark.
TEST_F(ChartToolbarTest, WritePicturesForAPersonToCheck)
{
    // Skipped unless the environment asks for pictures.
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    // Three pane widths, each in light and dark; the pane is parented to the frame, which owns and
    // deletes it each iteration.
    for (int width : {1215, 855, 655}) {
        for (bool dark : {false, true}) {
            QWidget frame;
            VLDesign::Env::palette.set(&frame, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
            auto* pane = new ChartPane(model, vm, [] {}, &frame);
            pane->setDark(dark);
            // Kept off screen so the test renders without showing a window.
            frame.setAttribute(Qt::WA_DontShowOnScreen);
            frame.resize(width, 120);
            pane->resize(width, 120);
            frame.show();
            QCoreApplication::processEvents();
            ChartToolbar* bar = pane->toolbar();
            // Only the toolbar's band at the top of the frame is rendered, over a transparent
            // background.
            EXPECT_TRUE(velmo::test::savePicture(
                velmo::test::renderPicture(frame, Qt::transparent, QRegion(0, 0, width, bar->height())),
                QStringLiteral("chart-toolbar-%1-%2.png").arg(width).arg(dark ? "dark" : "light")));
        }
    }
}

} // namespace
} // namespace velmo::chart
