// Script indicators on the chart follow their settings: a changed input is
// computed at once, with the candles standing still.
#include "scripting/ScriptingTestSupport.h"

#include "chart/layout/ScriptPlotSync.h"
#include "chart/model/ChartViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::chart;
using namespace velmo::test;

namespace {

const QString kShifted = QStringLiteral("ind-a");
const QString kOther = QStringLiteral("ind-b");

// One plot: the close plus the input "shift".
Indicator shiftedClose()
{
    Indicator indicator;
    indicator.spec.schema = R"({"inputs":[{"name":"shift","type":"int","default":14}]})";
    indicator.spec.image.globals = 1;
    indicator.spec.image.globalNames = {"shift"};
    indicator.plot("Shifted", {callHost("close", 0), op("LoadGlobal", 0), op("Add")});
    return indicator;
}

class ScriptInputsOnChartTest : public ScriptingTest {
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        serve("ind-a", "Alpha", shiftedClose().bytes());
        serve("ind-b", "Beta", closeAndSpread().bytes());
        library->setOn(kShifted, true);
        library->setOn(kOther, true);
        refresh();
        chart = std::make_unique<ChartViewModel>(*defaults);
        chart->setCandles(candles(10));
    }

    // The last value of the shifted plot as the chart draws it; none before it has one.
    std::optional<double> lastShifted() const
    {
        for (const VeskPlot& plot : library->overlayPlots())
            if (plot.id == kShifted + QStringLiteral("#0") && !plot.values.empty())
                return plot.values.back();
        return std::nullopt;
    }

    std::unique_ptr<ChartViewModel> chart;
};

TEST_F(ScriptInputsOnChartTest, AChangedInputRedrawsAtOnceAndRunsOnlyItsIndicator)
{
    ScriptPlotDriver driver(*chart, *library);
    const double close = chart->candles().back().c;
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastShifted() && library->plots().contains(kOther); }, 30000));

    QSignalSpy runs(library.get(), &VeskLibrary::plotsChanged);
    QSignalSpy redraws(&driver, &ScriptPlotDriver::changed);
    library->setInput(kShifted, QStringLiteral("shift"), VeskJson(20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastShifted() == close + 20; }, 30000))
        << "the chart still shows " << lastShifted().value_or(0) - close;
    EXPECT_GE(redraws.count(), 1);
    // One run: the indicator whose input changed. The other kept its plots.
    EXPECT_EQ(runs.count(), 1);

    library->setInput(kShifted, QStringLiteral("shift"), VeskJson(5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastShifted() == close + 5; }, 30000));
    EXPECT_EQ(runs.count(), 2);

    // Reset Defaults runs it again at once too.
    library->resetSettings(kShifted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs.count() == 3; }, 30000));
    EXPECT_NE(lastShifted(), close + 5);
    EXPECT_EQ(chart->candles().size(), 10u);
}

} // namespace
