// The script plots' signature and the driver that keeps the chart's extra strips at
// the number of panel groups.
#include "chart/layout/ScriptPlotSync.h"
#include "core/Defaults.h"
#include "core/Timeframe.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

TEST(ScriptPlotSync, EmptyChartSignatureAndStripsFollowTheGroups)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    ChartViewModel vm(defaults);
    VeskLibrary library(defaults);
    // No candles: count 0, close 0.0, time 0; nothing active, loading or settled.
    EXPECT_EQ(scriptPlotSignature(vm, library),
              vm.symbol() + QLatin1Char('|') + timeframeLabel(vm.tf()) + QStringLiteral("|0|0.0|0||0|0"));

    // Strips that no group needs any more are given back.
    vm.setExtraPaneCount(2);
    ScriptPlotDriver driver(vm, library);
    QSignalSpy changed(&driver, &ScriptPlotDriver::changed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 30000));
    EXPECT_EQ(vm.extraPaneCount(), 0);
    EXPECT_EQ(driver.signature(), scriptPlotSignature(vm, library));

    // Many changes in one turn: one run.
    library.setOn(QStringLiteral("a"), true);
    library.toggleHidden(QStringLiteral("a"));
    library.setOn(QStringLiteral("a"), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }, 30000));
    QTest::qWait(20);
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
} // namespace velmo::chart
