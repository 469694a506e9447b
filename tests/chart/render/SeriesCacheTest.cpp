/*
 * Checks the series cache against direct TA calls and against a fresh cache. The cache is fed
 * candle lists and indicator settings and asked for overlays, lower panes and Heikin-Ashi candles.
 * Its computations() and barsStepped() counters show how much work each call did. The tests check
 * that an unchanged frame computes nothing and that a parameter change recomputes only the series
 * that depend on it. They also check that a list keeping older bars is continued bit for bit, and
 * that prepared overlays are taken only for the list and settings they were made for.
 */
#include "chart/render/SeriesCache.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <tuple>

namespace velmo::chart {
namespace {

// Closes follow 100 + 5·sin(0.1·i), so they stay between 95 and 105 and change on each bar. The
// open sits 0.5 below the close and the high and low one either side, with bars a minute apart
// from time zero.
CandleList wave(int count)
{
    auto list = std::make_shared<std::vector<Candle>>();
    for (int i = 0; i < count; ++i) {
        const double c = 100 + 5 * std::sin(i * 0.1);
        list->push_back({.t = std::int64_t(i) * 60000, .o = c - 0.5, .h = c + 1, .l = c - 1, .c = c, .v = 1});
    }
    return list;
}

// Turns on the nine overlays and no lower pane, so a first call makes nine overlay computations.
IndicatorSettings everyOverlay()
{
    IndicatorSettings s;
    s.smaOn = s.emaOn = s.bbOn = s.psarOn = s.donchianOn = s.keltnerOn = s.envOn = s.superOn = s.ichimokuOn = true;
    return s;
}

// The first call fills the cache and a repeat with the same list and settings must add nothing.
TEST(SeriesCacheTest, ASteadyFrameComputesNothingAndReadsTheSameValues)
{
    SeriesCache cache;
    const CandleList candles = wave(300);
    const IndicatorSettings s = everyOverlay();
    const OverlaySeries first = cache.overlays(candles, s);
    cache.heikin(candles);
    const int computed = cache.computations();
    // Nine overlays plus the Heikin-Ashi candles make the 10.
    EXPECT_EQ(computed, 10);
    const OverlaySeries again = cache.overlays(candles, s);
    cache.heikin(candles);
    EXPECT_EQ(cache.computations(), computed);
    // The pointers are compared, so the second call hands back the held series rather than a new
    // one.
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
    // The moving average and the EMA, one computation each.
    EXPECT_EQ(cache.computations(), 2);
    s.smaPeriod = 30;
    const OverlaySeries changed = cache.overlays(candles, s);
    // Only the moving average reads smaPeriod, so the count goes from 2 to 3, not 4.
    EXPECT_EQ(cache.computations(), 3);
    // With period 30 the first full window ends at index 29, so index 28 has no value.
    EXPECT_FALSE((*changed.sma)[28].has_value());
    EXPECT_TRUE((*changed.sma)[29].has_value());
    // Switched off: no series, and nothing computed.
    s.emaOn = false;
    EXPECT_EQ(cache.overlays(candles, s).ema, nullptr);
    EXPECT_EQ(cache.computations(), 3);
    // A new list (a merged bar) drops every result; an empty or missing list is safe.
    cache.overlays(wave(101), s);
    // The list now has 101 bars and only the moving average is still on, so the count goes from 3
    // to 4.
    EXPECT_EQ(cache.computations(), 4);
    // An empty list gives an empty series and a null list gives empty Heikin-Ashi candles, without
    // failing.
    EXPECT_TRUE(cache.overlays(std::make_shared<std::vector<Candle>>(), s).sma->empty());
    EXPECT_TRUE(cache.heikin(nullptr).close.empty());
}

// Each lower pane is kept with its own periods: an overlay's or another pane's
// change recomputes none of them, and what a pane shows is its own full series.
TEST(SeriesCacheTest, EachPaneIsRecomputedOnlyForItsOwnPeriods)
{
    SeriesCache cache;
    const CandleList candles = wave(300);
    IndicatorSettings s;
    s.smaOn = s.rsiOn = s.macdOn = true;
    cache.overlays(candles, s);
    cache.panes(candles, s);
    EXPECT_EQ(cache.computations(), 3) << "sma, rsi, macd";
    // One change to the settings and the number of computations it should cause.
    struct Step {
        const char* name;
        std::function<void(IndicatorSettings&)> change;
        int computed; // by overlays and panes together
    };
    // The changes act on the same settings in turn, so each row starts from the one before. The
    // last row expects 0 because the ATR pane was kept while it was off.
    const Step steps[] = {
        {"a steady frame", [](IndicatorSettings&) {}, 0},
        {"one step of the moving average's period", [](IndicatorSettings& x) { ++x.smaPeriod; }, 1},
        {"the RSI's period", [](IndicatorSettings& x) { ++x.rsiPeriod; }, 1},
        {"the MACD's signal", [](IndicatorSettings& x) { ++x.macdSignal; }, 1},
        {"a pane switched on", [](IndicatorSettings& x) { x.atrOn = true; }, 1},
        {"a pane switched off", [](IndicatorSettings& x) { x.atrOn = false; }, 0},
        {"switched on again: kept while off", [](IndicatorSettings& x) { x.atrOn = true; }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(s);
        const int before = cache.computations();
        cache.overlays(candles, s);
        const PaneSeries& panes = cache.panes(candles, s);
        // Overlays and panes are both asked for, so the difference counts work from either call.
        EXPECT_EQ(cache.computations() - before, step.computed);
        std::vector<double> closes;
        for (const Candle& c : *candles)
            closes.push_back(c.c);
        // Whatever was reused, the shown RSI and MACD must equal a direct computation with the
        // current periods.
        EXPECT_EQ(*panes.rsi, TA::rsi(closes, s.rsiPeriod));
        EXPECT_EQ(panes.macd->signal, TA::macd(closes, s.macdFast, s.macdSlow, s.macdSignal).signal);
        // The ATR series is null exactly when its pane is off.
        EXPECT_EQ(panes.atr == nullptr, !s.atrOn);
    }
}

// A new list that keeps the held one's older bars (a merged, appended or cut
// newest bar) continues every overlay, every lower pane and the Heikin-Ashi
// candles from the first changed bar: what it shows is what a fresh cache
// computes, and a moved newest bar steps through a few bars of each series.
TEST(SeriesCacheTest, ANewListWithTheOlderBarsKeptShowsWhatAFreshCacheComputes)
{
    IndicatorSettings s = everyOverlay();
    // Nine overlays plus seven lower panes make the 16 series bounded below.
    s.rsiOn = s.macdOn = s.stochOn = s.atrOn = s.cciOn = s.williamsOn = s.rocOn = true;
    SeriesCache cache;
    // A plain copy that the edits change in place, and each round wraps it in a new shared list.
    std::vector<Candle> bars = *wave(400);
    // The edits build on one another: each acts on the bars the previous edit left.
    auto edits = std::to_array<std::function<void(std::vector<Candle>&)>>({
        [](auto& list) { list.back().c += 0.25; },
        [](auto& list) { list.push_back({.t = list.back().t + 60000, .o = 101, .h = 103, .l = 99, .c = 102, .v = 1}); },
        [](auto& list) { list.resize(list.size() - 3); },
        [](auto& list) { list[list.size() - 2].h = std::nan(""); },
        [](auto& list) { list[10].l -= 1; }, // far back: computed afresh
        [](auto& list) { list.back().c = -0.0; },
        [](auto& list) { list.back().c = 0.0; },
    });
    // Primes the cache with the unedited bars before any edit.
    cache.overlays(std::make_shared<std::vector<Candle>>(bars), s);
    cache.panes(std::make_shared<std::vector<Candle>>(bars), s);
    cache.heikin(std::make_shared<std::vector<Candle>>(bars));
    for (std::size_t k = 0; k < edits.size(); ++k) {
        SCOPED_TRACE(k);
        edits[k](bars);
        // A new shared list each round, so the cache cannot rely on the list's identity and must
        // itself find which bars are unchanged.
        const CandleList list = std::make_shared<std::vector<Candle>>(bars);
        // A cache that sees this list for the first time computes everything from scratch and
        // serves as the reference.
        SeriesCache fresh;
        const std::size_t stepped = cache.barsStepped();
        const OverlaySeries got = cache.overlays(list, s);
        const OverlaySeries want = fresh.overlays(list, s);
        const PaneSeries gotPanes = cache.panes(list, s);
        const PaneSeries wantPanes = fresh.panes(list, s);
        if (k == 0) { // the newest bar moved: 16 series, each from its state saved a little before the end
            // Only the last close moved, so each of the 16 series may step at most resumeLag + 1
            // bars from its saved state.
            EXPECT_LE(cache.barsStepped() - stepped, 16 * (TA::Resumable<TA::RsiStep>::resumeLag + 1));
        }
        // Compares bit patterns, so -0.0 against 0.0 (edits 5 and 6) and NaN values count as
        // differences or matches exactly, where == would not.
        auto bits = [](const TA::Series& series) {
            std::vector<std::optional<std::uint64_t>> out;
            for (const auto& v : series)
                out.push_back(v ? std::optional(std::bit_cast<std::uint64_t>(*v)) : std::nullopt);
            return out;
        };
        EXPECT_EQ(bits(*got.sma), bits(*want.sma));
        EXPECT_EQ(bits(*got.ema), bits(*want.ema));
        EXPECT_EQ(bits(*got.psar), bits(*want.psar));
        EXPECT_EQ(bits(got.bollinger->lower), bits(want.bollinger->lower));
        EXPECT_EQ(bits(got.donchian->mid), bits(want.donchian->mid));
        EXPECT_EQ(bits(got.envelopes->upper), bits(want.envelopes->upper));
        EXPECT_EQ(bits(got.keltner->lower), bits(want.keltner->lower));
        EXPECT_EQ(bits(got.supertrend->line), bits(want.supertrend->line));
        EXPECT_EQ(got.supertrend->up, want.supertrend->up);
        EXPECT_EQ(bits(got.ichimoku->spanA), bits(want.ichimoku->spanA));
        EXPECT_EQ(bits(got.ichimoku->spanB), bits(want.ichimoku->spanB));
        for (const auto& [name, mine, theirs] : std::to_array<std::tuple<const char*, const TA::Series*, const TA::Series*>>({
                 {"rsi", gotPanes.rsi, wantPanes.rsi},
                 {"macd", &gotPanes.macd->macd, &wantPanes.macd->macd},
                 {"macd signal", &gotPanes.macd->signal, &wantPanes.macd->signal},
                 {"macd histogram", &gotPanes.macd->hist, &wantPanes.macd->hist},
                 {"stochastic k", &gotPanes.stoch->k, &wantPanes.stoch->k},
                 {"stochastic d", &gotPanes.stoch->d, &wantPanes.stoch->d},
                 {"atr", gotPanes.atr, wantPanes.atr},
                 {"cci", gotPanes.cci, wantPanes.cci},
                 {"williams", gotPanes.williams, wantPanes.williams},
                 {"roc", gotPanes.roc, wantPanes.roc},
             }))
            EXPECT_EQ(bits(*mine), bits(*theirs)) << name;
        // The same bit comparison for the plain double vectors of the Heikin-Ashi candles.
        auto plainBits = [](const std::vector<double>& values) {
            std::vector<std::uint64_t> out;
            for (double v : values)
                out.push_back(std::bit_cast<std::uint64_t>(v));
            return out;
        };
        EXPECT_EQ(plainBits(cache.heikin(list).open), plainBits(fresh.heikin(list).open));
        EXPECT_EQ(plainBits(cache.heikin(list).low), plainBits(fresh.heikin(list).low));
    }
}

// Overlays prepared off the window's thread for the list and settings shown
// are taken as they are: nothing computed, the same bits as computing them.
// Prepared for other settings or another list, they are not taken.
TEST(SeriesCacheTest, PreparedOverlaysAreTakenOnlyForTheirListAndSettings)
{
    // Parameters moved off their defaults, so a match cannot come from default settings alone.
    IndicatorSettings s = everyOverlay();
    s.smaPeriod = 7;
    s.bbMult = 1.5;
    s.psarStep = 0.03;
    s.donchianPeriod = 11;
    s.envPct = 0.7;
    s.keltnerAtr = 14;
    s.superMult = 2.5;
    const CandleList candles = wave(500);
    const auto prepared = PreparedOverlays::make(candles, s);
    // Flattens eleven series from the overlays into one vector of bit patterns, with no value kept
    // as nullopt.
    auto bits = [](const OverlaySeries& o) {
        std::vector<std::optional<std::uint64_t>> out;
        for (const TA::Series* series :
             {o.sma, o.ema, o.psar, &o.bollinger->upper, &o.bollinger->lower, &o.donchian->mid, &o.envelopes->upper,
              &o.keltner->lower, &o.supertrend->line, &o.ichimoku->spanA, &o.ichimoku->spanB})
            for (const auto& v : *series)
                out.push_back(v ? std::optional(std::bit_cast<std::uint64_t>(*v)) : std::nullopt);
        return out;
    };
    SeriesCache computing;
    const auto want = bits(computing.overlays(candles, s));

    // A cache that takes the prepared overlays should compute nothing and still match the
    // computing cache bit for bit.
    SeriesCache taking;
    EXPECT_EQ(bits(taking.overlays(candles, s, prepared)), want);
    EXPECT_EQ(taking.computations(), 0);

    IndicatorSettings other = s;
    other.emaPeriod += 1;
    SeriesCache otherSettings;
    otherSettings.overlays(candles, other, prepared);
    // One changed EMA period rejects the whole prepared set, and all nine overlays are computed.
    EXPECT_EQ(otherSettings.computations(), 9);

    SeriesCache otherList;
    // wave(500) builds a second list with the same bars, yet the prepared overlays are not taken
    // for it: they belong to their own list.
    otherList.overlays(wave(500), s, prepared);
    EXPECT_EQ(otherList.computations(), 9);

    // Continued after a merged bar from the taken results, still exactly.
    auto merged = std::make_shared<std::vector<Candle>>(*candles);
    // A copy of the prepared list with its newest close moved by 0.5.
    merged->back().c += 0.5;
    SeriesCache fresh;
    // The taking cache continues from the results it took and must equal a fresh computation on
    // the merged list.
    EXPECT_EQ(bits(taking.overlays(merged, s, prepared)), bits(fresh.overlays(merged, s)));
    // ... leaving the prepared results as they were made.
    SeriesCache again;
    // A new cache taking the same prepared overlays still gets the original bits, so continuing
    // did not change them.
    EXPECT_EQ(bits(again.overlays(candles, s, prepared)), want);
}

} // namespace
} // namespace velmo::chart
