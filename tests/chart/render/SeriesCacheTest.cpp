#include "chart/render/SeriesCache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmo::chart {
namespace {

CandleList wave(int count)
{
    auto list = std::make_shared<std::vector<Candle>>();
    for (int i = 0; i < count; ++i) {
        const double c = 100 + 5 * std::sin(i * 0.1);
        list->push_back({.t = std::int64_t(i) * 60000, .o = c - 0.5, .h = c + 1, .l = c - 1, .c = c, .v = 1});
    }
    return list;
}

IndicatorSettings everyOverlay()
{
    IndicatorSettings s;
    s.smaOn = s.emaOn = s.bbOn = s.psarOn = s.donchianOn = s.keltnerOn = s.envOn = s.superOn = s.ichimokuOn = true;
    return s;
}

TEST(SeriesCacheTest, ASteadyFrameComputesNothingAndReadsTheSameValues)
{
    SeriesCache cache;
    const CandleList candles = wave(300);
    const IndicatorSettings s = everyOverlay();
    const OverlaySeries first = cache.overlays(candles, s);
    cache.heikin(candles);
    const int computed = cache.computations();
    EXPECT_EQ(computed, 10);
    const OverlaySeries again = cache.overlays(candles, s);
    cache.heikin(candles);
    EXPECT_EQ(cache.computations(), computed);
    EXPECT_EQ(first.sma, again.sma);
    std::vector<double> closes;
    for (const Candle& c : *candles)
        closes.push_back(c.c);
    EXPECT_EQ(*again.sma, TA::sma(closes, s.smaPeriod));
    EXPECT_EQ(again.bollinger->upper, TA::bollinger(closes, s.bbPeriod, s.bbMult).upper);
}

TEST(SeriesCacheTest, AParameterOrCandleChangeRecomputesWhatDependsOnIt)
{
    SeriesCache cache;
    const CandleList candles = wave(100);
    IndicatorSettings s;
    s.smaOn = s.emaOn = true;
    cache.overlays(candles, s);
    EXPECT_EQ(cache.computations(), 2);
    s.smaPeriod = 30;
    const OverlaySeries changed = cache.overlays(candles, s);
    EXPECT_EQ(cache.computations(), 3);
    EXPECT_FALSE((*changed.sma)[28].has_value());
    EXPECT_TRUE((*changed.sma)[29].has_value());
    // Switched off: no series, and nothing computed.
    s.emaOn = false;
    EXPECT_EQ(cache.overlays(candles, s).ema, nullptr);
    EXPECT_EQ(cache.computations(), 3);
    // A new list (a merged bar) drops every result; an empty or missing list is safe.
    cache.overlays(wave(101), s);
    EXPECT_EQ(cache.computations(), 4);
    EXPECT_TRUE(cache.overlays(std::make_shared<std::vector<Candle>>(), s).sma->empty());
    EXPECT_TRUE(cache.heikin(nullptr).close.empty());
}

} // namespace
} // namespace velmo::chart
