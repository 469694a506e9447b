/*
 * Keeps the indicator series, the Heikin-Ashi candles and the closes, highs and lows for the
 * candle list last seen, and brings them up to date on each request. Each public call first runs
 * adopt, which finds how many leading bars the new list shares with the held one, rewrites the
 * price columns from there and marks each computed series as changed from that bar. lookup then
 * continues a marked series from its mark, takes a prepared one, or builds it afresh when its
 * periods changed. Replaced lists and series are collected as retired and handed to a pool thread
 * at the end of each call.
 */
#include "chart/render/SeriesCache.h"

#include "chart/model/CandleMerge.h"

#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace velmo::chart {

HeikinAshi heikinAshi(const std::vector<Candle>& candles)
{
    HeikinAshi ha;
    heikinAshiFrom(candles, ha, 0);
    return ha;
}

// Sizes the four columns to the candles, then fills the bars from `from` on, each from its candle
// and the previous Heikin-Ashi bar, so the bars before `from` must already be right. At bar 0 with
// o 10, h 14, l 9, c 12: close (10+14+9+12)/4 = 11.25, open (10+12)/2 = 11, high max(11.25, 14,
// 11) = 14, low min(11.25, 11, 9) = 9.
void heikinAshiFrom(const std::vector<Candle>& candles, HeikinAshi& ha, std::size_t from)
{
    const std::size_t n = candles.size();
    ha.open.resize(n);
    ha.high.resize(n);
    ha.low.resize(n);
    ha.close.resize(n);
    for (std::size_t i = from; i < n; ++i) {
        const Candle& c = candles[i];
        ha.close[i] = (c.o + c.h + c.l + c.c) / 4;
        // Bar 0 has no previous bar, so its open is the midpoint of its own open and close.
        ha.open[i] = i == 0 ? (c.o + c.c) / 2 : (ha.open[i - 1] + ha.close[i - 1]) / 2;
        ha.high[i] = std::max(ha.close[i], std::max(c.h, ha.open[i]));
        ha.low[i] = std::min(ha.close[i], std::min(ha.open[i], c.l));
    }
}

void SeriesCache::adopt(const CandleList& candles)
{
    // A list equal to the held one needs nothing brought up to date.
    if (m_adopted && candles == m_candles)
        return;
    // 0 on the first call or when either list is null, so then every bar is redone.
    const std::size_t kept = m_adopted && m_candles && candles ? sharedPrefix(*m_candles, *candles) : 0;
    m_adopted = true;
    // Only another history retires the old list; with shared bars the assignment below just drops
    // it.
    if (kept == 0)
        retire(std::move(m_candles));
    m_candles = candles;
    // A null list clears every result, the Heikin-Ashi candles and all slots included.
    if (!candles) {
        m_results = Results{};
        return;
    }
    const std::vector<Candle>& list = *candles;
    m_results.closes.resize(list.size());
    m_results.highs.resize(list.size());
    m_results.lows.resize(list.size());
    // Earlier bars already hold the same prices, so only the bars from `kept` on are copied.
    for (std::size_t i = kept; i < list.size(); ++i) {
        m_results.closes[i] = list[i].c;
        m_results.highs[i] = list[i].h;
        m_results.lows[i] = list[i].l;
    }
    // Another history (kept == 0) is computed afresh into the storage of the
    // last one: a long history's series are not given back and faulted in again.
    continueFrom(kept);
    releaseRetired();
}

void SeriesCache::continueFrom(std::size_t from)
{
    Results& r = m_results;
    auto mark = [from](auto& slot) {
        // Keeps the earliest changed bar: a slot marked from 5 and then from 8 before its next
        // lookup stays at 5. A slot never computed is left unmarked.
        if (slot.series)
            slot.changedFrom = std::min(from, slot.changedFrom.value_or(from));
    };
    mark(r.bollinger);
    mark(r.sma);
    mark(r.ema);
    mark(r.psar);
    mark(r.donchian);
    mark(r.envelopes);
    mark(r.keltner);
    mark(r.supertrend);
    mark(r.ichimoku);
    mark(r.rsi);
    mark(r.macd);
    mark(r.stoch);
    mark(r.atr);
    mark(r.cci);
    mark(r.williams);
    mark(r.roc);
    // Heikin-Ashi is brought up to date at once, while the slots wait for their next lookup.
    if (r.heikin) {
        heikinAshiFrom(*m_candles, *r.heikin, from);
        ++m_computations;
    }
}

template <typename Params, typename Step, typename Make>
const typename Step::Result* SeriesCache::lookup(TailSlot<Params, Step>& slot, bool on, const Params& params,
                                                 const std::shared_ptr<const TA::Resumable<Step>>& prepared,
                                                 Make&& make)
{
    // A switched-off indicator keeps its slot and mark, so when switched back on with the same
    // periods it continues from there.
    if (!on)
        return nullptr;
    // Stale when the periods differ or bars changed since its last computation.
    const bool stale = slot.params != params || slot.changedFrom;
    if (stale && prepared) {
        // The prepared series replaces the slot's; this adds nothing to computations or
        // barsStepped.
        retire(std::exchange(slot.series, prepared));
    } else if (stale) {
        std::shared_ptr<TA::Resumable<Step>> own;
        // With unchanged periods a stale slot always carries a changedFrom, so it is continued
        // from that bar; with new periods it is built over all bars.
        if (slot.series && slot.params == params) {
            // Continued in place when no one else holds it (made non-const, so the cast is sound).
            own = slot.series.use_count() == 1 ? std::const_pointer_cast<TA::Resumable<Step>>(slot.series)
                                               : std::make_shared<TA::Resumable<Step>>(*slot.series);
            own->recompute(bars(), *slot.changedFrom);
        } else {
            own = std::make_shared<TA::Resumable<Step>>(make());
            own->compute(bars());
        }
        m_barsStepped += own->stepped();
        slot.series = std::move(own);
        ++m_computations;
    }
    slot.params = params;
    slot.changedFrom.reset();
    return &slot.series->result();
}

OverlaySeries SeriesCache::overlays(const CandleList& candles, const IndicatorSettings& s,
                                    const std::shared_ptr<const PreparedOverlays>& prepared)
{
    adopt(candles);
    // Results made for this very list and these settings; none otherwise.
    static const PreparedOverlays none;
    const PreparedOverlays& p = prepared && prepared->candles == candles && prepared->drawn == s ? *prepared : none;
    Results& r = m_results;
    OverlaySeries out;
    out.bollinger = lookup(r.bollinger, s.bbOn, std::tuple{s.bbPeriod, s.bbMult}, p.bollinger,
                           [&] { return overlayStep::bollinger(s); });
    out.sma = lookup(r.sma, s.smaOn, s.smaPeriod, p.sma, [&] { return overlayStep::sma(s); });
    out.ema = lookup(r.ema, s.emaOn, s.emaPeriod, p.ema, [&] { return overlayStep::ema(s); });
    out.psar = lookup(r.psar, s.psarOn, std::tuple{s.psarStep, s.psarMax}, p.psar,
                      [&] { return overlayStep::psar(s); });
    out.donchian = lookup(r.donchian, s.donchianOn, s.donchianPeriod, p.donchian,
                          [&] { return overlayStep::donchian(s); });
    out.envelopes = lookup(r.envelopes, s.envOn, std::tuple{s.envPeriod, s.envPct}, p.envelopes,
                           [&] { return overlayStep::envelopes(s); });
    out.keltner = lookup(r.keltner, s.keltnerOn, std::tuple{s.keltnerPeriod, s.keltnerAtr, s.keltnerMult}, p.keltner,
                         [&] { return overlayStep::keltner(s); });
    out.supertrend = lookup(r.supertrend, s.superOn, std::tuple{s.superAtr, s.superMult}, p.supertrend,
                            [&] { return overlayStep::supertrend(s); });
    out.ichimoku = lookup(r.ichimoku, s.ichimokuOn, true, p.ichimoku, [&] { return overlayStep::ichimoku(s); });
    // After all lookups, so what they and adopt retired is released in one task.
    releaseRetired();
    return out;
}

void SeriesCache::retire(std::shared_ptr<const void> old)
{
    if (old)
        m_retired.push_back(std::move(old));
}

void SeriesCache::releaseRetired()
{
    if (m_retired.empty())
        return;
    // The last holder of each frees it there; one still held elsewhere lives on.
    QThreadPool::globalInstance()->start([retired = std::move(m_retired)]() mutable { retired.clear(); });
    // The moved-from vector is cleared so it is surely empty for the next retirements.
    m_retired.clear();
}

PaneSeries SeriesCache::panes(const CandleList& candles, const IndicatorSettings& s)
{
    adopt(candles);
    Results& r = m_results;
    PaneSeries out;
    // Oscillators have no prepared results, so a stale slot is always computed here.
    out.rsi = lookup(r.rsi, s.rsiOn, s.rsiPeriod, {}, [&] { return TA::RsiStep(s.rsiPeriod); });
    out.macd = lookup(r.macd, s.macdOn, std::tuple{s.macdFast, s.macdSlow, s.macdSignal}, {},
                      [&] { return TA::MacdStep(s.macdFast, s.macdSlow, s.macdSignal); });
    out.stoch = lookup(r.stoch, s.stochOn, std::tuple{s.stochK, s.stochD}, {},
                       [&] { return TA::StochStep(s.stochK, s.stochD); });
    out.atr = lookup(r.atr, s.atrOn, s.atrPeriod, {}, [&] { return TA::AtrSeriesStep(s.atrPeriod); });
    out.cci = lookup(r.cci, s.cciOn, s.cciPeriod, {}, [&] { return TA::CciStep(s.cciPeriod); });
    out.williams = lookup(r.williams, s.williamsOn, s.williamsPeriod, {},
                          [&] { return TA::WilliamsStep(s.williamsPeriod); });
    out.roc = lookup(r.roc, s.rocOn, s.rocPeriod, {}, [&] { return TA::RocStep(s.rocPeriod); });
    releaseRetired();
    return out;
}

const HeikinAshi& SeriesCache::heikin(const CandleList& candles)
{
    adopt(candles);
    // Built over all bars only when absent (first use or after a null list); later lists keep it
    // current through continueFrom.
    if (!m_results.heikin) {
        m_results.heikin = heikinAshi(m_candles ? *m_candles : std::vector<Candle>{});
        ++m_computations;
    }
    return *m_results.heikin;
}

} // namespace velmo::chart
