/*
 * Builds a finished set of overlay series from one candle list and one set of indicator settings.
 * It splits the candles into close, high and low lists. Each overlay the settings switch on then
 * gets a fresh Resumable stepper run over every bar, and the rest stay null. The settings and the
 * candle list are kept beside the series, so a reader can check which list and settings the series
 * were made for.
 */
#include "chart/model/PreparedOverlays.h"

namespace velmo::chart {

namespace {

// Null when the overlay is off; otherwise a Resumable started from `start` and run once over every
// bar, so its result and saved state are complete before it is shared read-only.
template <class Step>
std::shared_ptr<const TA::Resumable<Step>> computed(bool on, const TA::Bars& bars, Step start)
{
    if (!on)
        return nullptr;
    auto series = std::make_shared<TA::Resumable<Step>>(std::move(start));
    series->compute(bars);
    return series;
}

} // namespace

std::shared_ptr<const PreparedOverlays> PreparedOverlays::make(std::shared_ptr<const std::vector<Candle>> candles,
                                                              const IndicatorSettings& s)
{
    auto prepared = std::make_shared<PreparedOverlays>();
    prepared->drawn = s;
    std::vector<double> closes, highs, lows;
    // A null candle list leaves all three lists empty, so each switched-on overlay computes to
    // empty series instead of reading through null.
    if (candles) {
        closes.reserve(candles->size());
        highs.reserve(candles->size());
        lows.reserve(candles->size());
        for (const Candle& c : *candles) {
            closes.push_back(c.c);
            highs.push_back(c.h);
            lows.push_back(c.l);
        }
    }
    // The spans point into the three local vectors, so every compute must finish before this
    // function returns; the series written hold values, not references to these lists.
    const TA::Bars bars{highs, lows, closes};
    PreparedOverlays& p = *prepared;
    p.bollinger = computed(s.bbOn, bars, overlayStep::bollinger(s));
    p.sma = computed(s.smaOn, bars, overlayStep::sma(s));
    p.ema = computed(s.emaOn, bars, overlayStep::ema(s));
    p.psar = computed(s.psarOn, bars, overlayStep::psar(s));
    p.donchian = computed(s.donchianOn, bars, overlayStep::donchian(s));
    p.envelopes = computed(s.envOn, bars, overlayStep::envelopes(s));
    p.keltner = computed(s.keltnerOn, bars, overlayStep::keltner(s));
    p.supertrend = computed(s.superOn, bars, overlayStep::supertrend(s));
    p.ichimoku = computed(s.ichimokuOn, bars, overlayStep::ichimoku(s));
    // Moved only after the loop above has read it, since the move empties the parameter.
    p.candles = std::move(candles);
    return prepared;
}

} // namespace velmo::chart
