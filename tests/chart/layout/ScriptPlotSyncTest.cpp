// The script plots' signature and the driver that keeps the chart's extra strips at
// the number of panel groups.
#include "chart/layout/ScriptPlotSync.h"
#include "core/Defaults.h"
#include "core/Timeframe.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
              vm.symbol() + QLatin1Char('|') + timeframeLabel(vm.tf()) + QStringLiteral("|0|0.0|0||0|0|"));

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
    // A zero timer set now fires after any run the driver has scheduled.
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 30000));
    EXPECT_EQ(changed.count(), 2);
}

TEST(ScriptPlotSync, NewCandlesWithNoScriptOnAskNoRepaint)
{
    // The canvas repaints new bars itself, a band at a time; a repaint of
    // everything for plots that do not exist would undo that on every refresh.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    ChartViewModel vm(defaults);
    VeskLibrary library(defaults);
    ScriptPlotDriver driver(vm, library);
    QSignalSpy changed(&driver, &ScriptPlotDriver::changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 30000)); // the first run

    vm.setCandles({Candle{.t = 0, .o = 1, .h = 2, .l = 1, .c = 1.5, .v = std::nullopt},
                   Candle{.t = 3600000, .o = 1, .h = 2, .l = 1, .c = 1.7, .v = std::nullopt}});
    const QString before = driver.signature();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.signature() != before; }, 30000)); // it ran
    EXPECT_EQ(changed.count(), 1);

    // A change of the library's still repaints.
    library.setOn(QStringLiteral("a"), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }, 30000));
}

} // namespace
} // namespace velmo::chart
