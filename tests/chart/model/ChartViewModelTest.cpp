/*
 * Tests the ChartViewModel state that needs no data load: initial values, price panning and free
 * move, view reset, live ticks, signals on equal assignments, and hidden indicators and colours.
 * Each test builds the model over a Defaults store in a temporary folder of its own, so each test
 * starts from an empty store.
 */
#include "ChartTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

class ChartViewModelTest : public ::testing::Test {
protected:
    test::SettingsFolder folder;
    // Declared after the folder, so the store is built over the folder's file and destroyed before
    // the folder.
    std::unique_ptr<Defaults> defaults = folder.reopen();
};

TEST_F(ChartViewModelTest, StartsWithTheInitialValues)
{
    ChartViewModel vm(*defaults);
    EXPECT_EQ(vm.tf(), Timeframe::m15);
    EXPECT_EQ(vm.chartType(), ChartType::candles);
    EXPECT_EQ(vm.barCount(), 90);
    EXPECT_EQ(vm.tool(), DrawTool::cursor);
    EXPECT_EQ(vm.indicators(), IndicatorSettings{});
    EXPECT_EQ(vm.style(), ChartStyle{});
    EXPECT_TRUE(vm.candles().empty());
}

TEST_F(ChartViewModelTest, PanFreeMoveAndReset)
{
    ChartViewModel vm(*defaults);
    QSignalSpy freeMove(&vm, &ChartViewModel::freeMoveChanged);
    // Two steps of 2 stop at 3 and a step of -10 stops at -3, so in these cases the price offset
    // is held between -3 and 3.
    vm.panPrice(2);
    vm.panPrice(2);
    EXPECT_EQ(vm.priceOffset(), 3);
    vm.panPrice(-10);
    EXPECT_EQ(vm.priceOffset(), -3);
    // Turning free move on keeps the offset, turning it off sets the offset back to 0, and each
    // toggle emits one signal.
    vm.toggleFreeMove();
    EXPECT_TRUE(vm.freeMove());
    EXPECT_EQ(vm.priceOffset(), -3);
    vm.toggleFreeMove();
    EXPECT_EQ(vm.priceOffset(), 0);
    EXPECT_EQ(freeMove.count(), 2);

    vm.toggleFreeMove();
    vm.setBarCount(40);
    vm.setOffset(7);
    vm.setPriceScale(2);
    vm.setCrosshair(CrosshairInfo{3, 1.5});
    // resetView restores the bar count, offset, price scale and crosshair, but it leaves free move
    // on.
    vm.resetView();
    EXPECT_EQ(vm.barCount(), 90);
    EXPECT_EQ(vm.offset(), 0);
    EXPECT_EQ(vm.priceScale(), 1);
    EXPECT_EQ(vm.crosshair(), std::nullopt);
    EXPECT_TRUE(vm.freeMove());
}

TEST_F(ChartViewModelTest, Ticks)
{
    ChartViewModel vm(*defaults);
    // A zero or NaN bid is ignored, and a zero ask takes the bid, as the tick of 1.1 and 0 shows.
    vm.onTick(0, 1.1);
    EXPECT_EQ(vm.liveBid(), 0);
    EXPECT_EQ(vm.liveAsk(), 0);
    vm.onTick(std::nan(""), 1.1);
    EXPECT_EQ(vm.liveBid(), 0);
    vm.onTick(1.1, 0);
    EXPECT_EQ(vm.liveBid(), 1.1);
    EXPECT_EQ(vm.liveAsk(), 1.1);
    vm.onTick(1.2, 1.3);
    EXPECT_EQ(vm.liveAsk(), 1.3);
}

TEST_F(ChartViewModelTest, EqualAssignmentsDoNotNotify)
{
    ChartViewModel vm(*defaults);
    QSignalSpy bars(&vm, &ChartViewModel::barCountChanged);
    QSignalSpy drag(&vm, &ChartViewModel::levelDragChanged);
    // The repeated equal assignment emits nothing, both for a plain integer and for a LevelDrag
    // struct.
    vm.setBarCount(50);
    vm.setBarCount(50);
    EXPECT_EQ(bars.count(), 1);
    const ChartViewModel::LevelDrag level{.posID = 7, .kind = ChartViewModel::LevelKind::tp, .price = 1.5, .tpIndex = 1};
    vm.setLevelDrag(level);
    vm.setLevelDrag(level);
    EXPECT_EQ(drag.count(), 1);
}

TEST_F(ChartViewModelTest, DrawnIndicatorsAndColours)
{
    ChartViewModel vm(*defaults);
    IndicatorSettings settings;
    settings.rsiOn = true;
    settings.smaOn = true;
    vm.setIndicators(settings);
    // Hiding removes rsi from drawnIndicators only, not from the settings, and the unknown name is
    // still stored as given.
    vm.setHiddenIndicators({QStringLiteral("rsi"), QStringLiteral("unknown")});
    EXPECT_TRUE(vm.indicators().rsiOn);
    EXPECT_FALSE(vm.drawnIndicators().rsiOn);
    EXPECT_TRUE(vm.drawnIndicators().smaOn);
    EXPECT_EQ(defaults->stringList(QStringLiteral("velmo.chart.hidden")), (QStringList{"rsi", "unknown"}));

    vm.setIndicatorColors({{QStringLiteral("sma"), 0xFF123456u}});
    // indicatorColor keeps the low 24 bits: 0xFF123456 gives 0x123456, and the fallback 0xAB000001
    // for a missing entry gives 0x000001.
    EXPECT_EQ(vm.indicatorColor(QStringLiteral("sma"), 0), 0x123456u);
    EXPECT_EQ(vm.indicatorColor(QStringLiteral("ema"), 0xAB000001u), 0x000001u);
}

} // namespace
} // namespace velmo::chart
