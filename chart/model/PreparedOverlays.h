#pragma once
// The overlays of a newly loaded history, computed with the decode on a
// thread of the pool, so that installing another history does not compute
// them on the window's thread. Made for one candle list and the drawn
// indicator settings of the moment the load finished; a frame's series cache
// takes them only for that list and those settings, and computes them itself
// otherwise. Never changed once made: results are shared, not copied.
#include "chart/model/IndicatorSettings.h"
#include "chart/model/TA.h"
#include "core/MarketRecords.h"

#include <memory>
#include <optional>
#include <vector>

namespace velmo::chart {

// The stepper each overlay starts from under settings `s`: one place for the
// prepared overlays and the series cache, so both compute the same series.
namespace overlayStep {
inline TA::BollingerStep bollinger(const IndicatorSettings& s) { return {s.bbPeriod, s.bbMult}; }
inline TA::SmaStep sma(const IndicatorSettings& s) { return TA::SmaStep(s.smaPeriod); }
inline TA::EmaStep ema(const IndicatorSettings& s) { return TA::EmaStep(s.emaPeriod); }
inline TA::PsarStep psar(const IndicatorSettings& s) { return {s.psarStep, s.psarMax}; }
inline TA::DonchianStep donchian(const IndicatorSettings& s) { return TA::DonchianStep(s.donchianPeriod); }
inline TA::EnvelopesStep envelopes(const IndicatorSettings& s) { return {s.envPeriod, s.envPct}; }
inline TA::KeltnerStep keltner(const IndicatorSettings& s) { return {s.keltnerPeriod, s.keltnerAtr, s.keltnerMult}; }
inline TA::SuperTrendStep supertrend(const IndicatorSettings& s) { return {s.superAtr, s.superMult}; }
inline TA::IchimokuStep ichimoku(const IndicatorSettings&) { return TA::IchimokuStep(); }
} // namespace overlayStep

struct PreparedOverlays {
    std::shared_ptr<const std::vector<Candle>> candles;
    IndicatorSettings drawn;
    // Present where `drawn` switches the overlay on.
    std::shared_ptr<const TA::Resumable<TA::BollingerStep>> bollinger;
    std::shared_ptr<const TA::Resumable<TA::SmaStep>> sma;
    std::shared_ptr<const TA::Resumable<TA::EmaStep>> ema;
    std::shared_ptr<const TA::Resumable<TA::PsarStep>> psar;
    std::shared_ptr<const TA::Resumable<TA::DonchianStep>> donchian;
    std::shared_ptr<const TA::Resumable<TA::EnvelopesStep>> envelopes;
    std::shared_ptr<const TA::Resumable<TA::KeltnerStep>> keltner;
    std::shared_ptr<const TA::Resumable<TA::SuperTrendStep>> supertrend;
    std::shared_ptr<const TA::Resumable<TA::IchimokuStep>> ichimoku;

    // Any thread: reads only its arguments.
    static std::shared_ptr<const PreparedOverlays> make(std::shared_ptr<const std::vector<Candle>> candles,
                                                        const IndicatorSettings& drawn);
};

} // namespace velmo::chart
