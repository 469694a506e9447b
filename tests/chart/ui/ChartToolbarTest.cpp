/*
 * Tests the chart toolbar in two parts: first the pure option and rule helpers, then a
 * ChartToolbar built over a TerminalModel and a ChartViewModel that share one Defaults store in a
 * temporary directory. Each widget test works one control, such as a select edit, a button click
 * or a mouse click on the type picker, and checks what changed in the models.
 */
#include "chart/ui/ChartToolbar.h"
#include "chart/model/ChartViewModel.h"
#include "chart/ui/ChartToolbarRules.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/FieldSelect.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

TEST(ChartToolbarRules, OptionsAndHelpTexts)
{
    SymbolSpec a, b;
    a.sym = "EURUSD", b.sym = "XAUUSD";
    const auto symbols = symbolOptions({a, b});
    ASSERT_EQ(symbols.size(), 2);
    EXPECT_EQ(symbols[1].value, "XAUUSD");
    EXPECT_EQ(symbols[1].label, "XAUUSD");

    const auto tfs = timeframeOptions();
    // Values are minute counts given as strings and paired by index with their labels, e.g. "240"
    // is H4.
    const QStringList values{"1", "5", "15", "30", "60", "240", "1440"};
    const QStringList labels{"M1", "M5", "M15", "M30", "H1", "H4", "D1"};
    ASSERT_EQ(tfs.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(tfs[i].value, values[i]);
        EXPECT_EQ(tfs[i].label, labels[i]);
        EXPECT_EQ(timeframeForValue(values[i]), allTimeframes[std::size_t(i)]);
    }
    // Lookup is by exact value string, so a trailing space, a label such as "H1", or an unlisted
    // number all give no timeframe.
    for (const char* bad : {"", "2", "60 ", "H1", "-1"})
        EXPECT_FALSE(timeframeForValue(QString::fromLatin1(bad))) << bad;

    const QStringList help{"Candlesticks", "Heikin-Ashi", "Bars", "Line", "Area"};
    for (std::size_t i = 0; i < allChartTypes.size(); ++i)
        EXPECT_EQ(chartTypeHelp(allChartTypes[i]), help[qsizetype(i)]);

    // Measure toggles back to cursor, and the other tools shown here switch to measure.
    EXPECT_EQ(toolAfterMeasure(DrawTool::measure), DrawTool::cursor);
    EXPECT_EQ(toolAfterMeasure(DrawTool::cursor), DrawTool::measure);
    EXPECT_EQ(toolAfterMeasure(DrawTool::trend), DrawTool::measure);
}

class ChartToolbarTest : public ::testing::Test {
protected:
    // Members initialize in declaration order, so dir and defaults must come before model and vm,
    // which both take defaults.
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    TerminalModel model{defaults};
    APIClient api{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    ChartViewModel vm{defaults};

    ChartToolbarTest()
    {
        TerminalModel::Sample sample;
        SymbolSpec a, b;
        a.sym = "EURUSD", b.sym = "GBPUSD";
        sample.symbols = {a, b};
        sample.activeSymbol = "EURUSD";
        model.fillSample(sample);
        // The chart starts on EURUSD at H1, which gives the timeframe test a known starting label.
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    }
};

TEST_F(ChartToolbarTest, SymbolSelectSetsTheActiveSymbolAndStoresIt)
{
    ChartToolbar bar(model, vm);
    EXPECT_EQ(bar.symbolSelect()->selection(), "EURUSD");
    EXPECT_EQ(bar.symbolSelect()->options().size(), 2);
    QString storedWhenActiveChanged;
    // Records what the store holds at the moment the model signals a new active symbol.
    QObject::connect(&model, &TerminalModel::activeSymbolChanged, [&] {
        storedWhenActiveChanged = defaults.string(QStringLiteral("velmo.symbol")).value_or(QString());
    });
    emit bar.symbolSelect()->selectionEdited(QStringLiteral("GBPUSD"));
    EXPECT_EQ(model.activeSymbol(), "GBPUSD");
    EXPECT_EQ(defaults.string(QStringLiteral("velmo.symbol")), "GBPUSD");
    // The stored symbol must still be unset when the signal fires, so the toolbar has to write
    // defaults only after changing the active symbol.
    EXPECT_TRUE(storedWhenActiveChanged.isEmpty()) << "stored after the active symbol changed";
    EXPECT_EQ(bar.symbolSelect()->selection(), "GBPUSD");
    EXPECT_EQ(vm.symbol(), "EURUSD") << "the root view points the chart, not the toolbar";
}

TEST_F(ChartToolbarTest, TimeframeSelectFollowsAndSetsTheChart)
{
    ChartToolbar bar(model, vm);
    EXPECT_EQ(bar.timeframeSelect()->current(), timeframeLabel(vm.tf()));
    bar.chooseTimeframe(QStringLiteral("240"));
    EXPECT_EQ(vm.tf(), Timeframe::h4);
    EXPECT_EQ(bar.timeframeSelect()->current(), "H4");
    // "7" matches no timeframe value, so the chart keeps H4.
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

    // Seeding a pending point and a selection lets the clear check show that all drawing state is
    // reset.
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
    // Cells look 28 pixels wide starting at x=2, so cell i centres at 2 + i*28 + 13. That puts
    // x=15 on candles, cell 4 on area and cell 3 on line, while x=1 lies before the first cell.
    EXPECT_EQ(picker->typeAt({1, 15}), std::nullopt);
    EXPECT_EQ(picker->typeAt({15, 15}), ChartType::candles);
    EXPECT_EQ(picker->typeAt({2 + 4 * 28 + 13, 15}), ChartType::area);
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(2 + 3 * 28 + 13, 15));
    EXPECT_EQ(vm.chartType(), ChartType::line);
}

} // namespace
} // namespace velmo::chart
