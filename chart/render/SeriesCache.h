#pragma once
// Every computation over all loaded candles that a frame needs: the overlay
// indicators, the Heikin-Ashi candles and the closes, highs and lows they are
// built from. Each result is kept with the candle list and the parameters it
// was made from, so a frame without a candle or setting change (a hover, a
// crosshair move) recomputes nothing and reads the same values.
//
// The candle list is shared and never changed once published, so holding it
// is its version: a new list (a merge, a load) drops every result.
#include "chart/model/ChartViewModel.h"
#include "chart/model/IndicatorSettings.h"
#include "chart/model/TA.h"
#include "chart/render/PanePainter.h"

#include <optional>
#include <tuple>
#include <vector>

namespace velmo::chart {

struct HeikinAshi {
    std::vector<double> open, high, low, close;
};

// The drawn overlays of one frame; null where an indicator is off.
struct OverlaySeries {
    const TA::Bands* bollinger = nullptr;
    const TA::Series* sma = nullptr;
    const TA::Series* ema = nullptr;
    const TA::Series* psar = nullptr;
    const TA::Bands3* donchian = nullptr;
    const TA::Bands3* envelopes = nullptr;
    const TA::Bands3* keltner = nullptr;
    const TA::SuperTrend* supertrend = nullptr;
    const TA::Ichimoku* ichimoku = nullptr;
};

HeikinAshi heikinAshi(const std::vector<Candle>& candles);

class SeriesCache {
public:
    // Results for `drawn` (the settings with hidden indicators off) over
    // `candles`, with the periods as they stand. Valid until the next call.
    OverlaySeries overlays(const CandleList& candles, const IndicatorSettings& drawn);
    const HeikinAshi& heikin(const CandleList& candles);
    // The lower-pane oscillators switched on in `drawn`.
    const PaneSeries& panes(const CandleList& candles, const IndicatorSettings& drawn);

    // How many results were computed since construction: a steady frame adds none.
    int computations() const { return m_computations; }

private:
    template <typename Params, typename Value>
    struct Slot {
        std::optional<Params> params;
        Value value;
    };
    template <typename Params, typename Value, typename Compute>
    const Value* lookup(Slot<Params, Value>& slot, bool on, const Params& params, Compute&& compute);
    void adopt(const CandleList& candles);

    // Everything made from one candle list.
    struct Results {
        std::vector<double> closes, highs, lows;
        std::optional<HeikinAshi> heikin;
        Slot<std::tuple<std::int64_t, double>, TA::Bands> bollinger;
        Slot<std::int64_t, TA::Series> sma, ema;
        Slot<std::tuple<double, double>, TA::Series> psar;
        Slot<std::int64_t, TA::Bands3> donchian;
        Slot<std::tuple<std::int64_t, double>, TA::Bands3> envelopes;
        Slot<std::tuple<std::int64_t, std::int64_t, double>, TA::Bands3> keltner;
        Slot<std::tuple<std::int64_t, double>, TA::SuperTrend> supertrend;
        Slot<bool, TA::Ichimoku> ichimoku;
        Slot<IndicatorSettings, PaneSeries> panes;
    };

    CandleList m_candles;
    bool m_adopted = false;
    Results m_results;
    int m_computations = 0;
};

} // namespace velmo::chart
