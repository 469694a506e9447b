#include "chart/render/SeriesCache.h"

#include <algorithm>

namespace velmo::chart {

HeikinAshi heikinAshi(const std::vector<Candle>& candles)
{
    HeikinAshi ha;
    const std::size_t n = candles.size();
    ha.open.resize(n);
    ha.high.resize(n);
    ha.low.resize(n);
    ha.close.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Candle& c = candles[i];
        ha.close[i] = (c.o + c.h + c.l + c.c) / 4;
        ha.open[i] = i == 0 ? (c.o + c.c) / 2 : (ha.open[i - 1] + ha.close[i - 1]) / 2;
        ha.high[i] = std::max(ha.close[i], std::max(c.h, ha.open[i]));
        ha.low[i] = std::min(ha.close[i], std::min(ha.open[i], c.l));
    }
    return ha;
}

void SeriesCache::adopt(const CandleList& candles)
{
    if (m_adopted && candles == m_candles)
        return;
    m_adopted = true;
    m_candles = candles;
    m_results = Results{};
    if (!candles)
        return;
    const std::vector<Candle>& list = *candles;
    m_results.closes.resize(list.size());
    m_results.highs.resize(list.size());
    m_results.lows.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        m_results.closes[i] = list[i].c;
        m_results.highs[i] = list[i].h;
        m_results.lows[i] = list[i].l;
    }
}

template <typename Params, typename Value, typename Compute>
const Value* SeriesCache::lookup(Slot<Params, Value>& slot, bool on, const Params& params, Compute&& compute)
{
    if (!on)
        return nullptr;
    if (slot.params != params) {
        slot.value = compute();
        slot.params = params;
        ++m_computations;
    }
    return &slot.value;
}

OverlaySeries SeriesCache::overlays(const CandleList& candles, const IndicatorSettings& s)
{
    adopt(candles);
    const TA::Values closes(m_results.closes), highs(m_results.highs), lows(m_results.lows);
    Results& r = m_results;
    OverlaySeries out;
    out.bollinger = lookup(r.bollinger, s.bbOn, std::tuple{s.bbPeriod, s.bbMult},
                           [&] { return TA::bollinger(closes, s.bbPeriod, s.bbMult); });
    out.sma = lookup(r.sma, s.smaOn, s.smaPeriod, [&] { return TA::sma(closes, s.smaPeriod); });
    out.ema = lookup(r.ema, s.emaOn, s.emaPeriod, [&] { return TA::ema(closes, s.emaPeriod); });
    out.psar = lookup(r.psar, s.psarOn, std::tuple{s.psarStep, s.psarMax},
                      [&] { return TA::psar(highs, lows, s.psarStep, s.psarMax); });
    out.donchian = lookup(r.donchian, s.donchianOn, s.donchianPeriod,
                          [&] { return TA::donchian(highs, lows, s.donchianPeriod); });
    out.envelopes = lookup(r.envelopes, s.envOn, std::tuple{s.envPeriod, s.envPct},
                           [&] { return TA::envelopes(closes, s.envPeriod, s.envPct); });
    out.keltner = lookup(r.keltner, s.keltnerOn, std::tuple{s.keltnerPeriod, s.keltnerAtr, s.keltnerMult},
                         [&] { return TA::keltner(highs, lows, closes, s.keltnerPeriod, s.keltnerAtr, s.keltnerMult); });
    out.supertrend = lookup(r.supertrend, s.superOn, std::tuple{s.superAtr, s.superMult},
                            [&] { return TA::supertrend(highs, lows, closes, s.superAtr, s.superMult); });
    out.ichimoku = lookup(r.ichimoku, s.ichimokuOn, true, [&] { return TA::ichimoku(highs, lows); });
    return out;
}

const PaneSeries& SeriesCache::panes(const CandleList& candles, const IndicatorSettings& s)
{
    adopt(candles);
    const TA::Values closes(m_results.closes), highs(m_results.highs), lows(m_results.lows);
    return *lookup(m_results.panes, true, s, [&] {
        PaneSeries out;
        if (s.rsiOn)
            out.rsi = TA::rsi(closes, s.rsiPeriod);
        if (s.macdOn)
            out.macd = TA::macd(closes, s.macdFast, s.macdSlow, s.macdSignal);
        if (s.stochOn)
            out.stoch = TA::stochastic(highs, lows, closes, s.stochK, s.stochD);
        if (s.atrOn)
            out.atr = TA::atr(highs, lows, closes, s.atrPeriod);
        if (s.cciOn)
            out.cci = TA::cci(highs, lows, closes, s.cciPeriod);
        if (s.williamsOn)
            out.williams = williamsR(highs, lows, closes, s.williamsPeriod);
        if (s.rocOn)
            out.roc = TA::roc(closes, s.rocPeriod);
        return out;
    });
}

const HeikinAshi& SeriesCache::heikin(const CandleList& candles)
{
    adopt(candles);
    if (!m_results.heikin) {
        m_results.heikin = heikinAshi(m_candles ? *m_candles : std::vector<Candle>{});
        ++m_computations;
    }
    return *m_results.heikin;
}

} // namespace velmo::chart
