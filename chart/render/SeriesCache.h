#pragma once
// Every computation over all loaded candles that a frame needs: the overlay
// indicators, the Heikin-Ashi candles and the closes, highs and lows they are
// built from. Each result is kept with the candle list and the parameters it
// was made from, so a frame without a candle or setting change (a hover, a
// crosshair move) recomputes nothing and reads the same values.
//
// The candle list is shared and never changed once published, so holding it
// is its version. A new list that keeps the old one's bars up to some index
// (a merged or appended newest bar) has the overlays continued from there
// (TA::Resumable, to the same bits as a full computation), the lower panes
// as the overlays; any other new list is computed afresh. Each series is kept
// with its own periods: a change of one pane's, or of an overlay's,
// recomputes no other.
#include "chart/model/ChartViewModel.h"
#include "chart/model/IndicatorSettings.h"
#include "chart/model/PreparedOverlays.h"
#include "chart/model/TA.h"
#include "chart/render/PanePainter.h"

#include <memory>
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
// `ha` made for `candles` from bar `from` on; the bars before are kept.
void heikinAshiFrom(const std::vector<Candle>& candles, HeikinAshi& ha, std::size_t from);

class SeriesCache {
public:
    // Results for `drawn` (the settings with hidden indicators off) over
    // `candles`, with the periods as they stand. Valid until the next call.
    // `prepared` (the model's, made off the window's thread) is taken where
    // it was made for these candles and settings instead of computing.
    OverlaySeries overlays(const CandleList& candles, const IndicatorSettings& drawn,
                           const std::shared_ptr<const PreparedOverlays>& prepared = nullptr);
    const HeikinAshi& heikin(const CandleList& candles);
    // The lower-pane oscillators switched on in `drawn`; valid until the next call.
    PaneSeries panes(const CandleList& candles, const IndicatorSettings& drawn);

    // How many results were computed since construction: a steady frame adds none.
    int computations() const { return m_computations; }
    // The bars those computations stepped through: a moved newest bar adds a few per series.
    std::size_t barsStepped() const { return m_barsStepped; }

private:
    // A series: its result continues from the first changed bar. Shared
    // with prepared results or a copy of the cache until it changes.
    template <typename Params, typename Step>
    struct TailSlot {
        std::optional<Params> params;
        std::shared_ptr<const TA::Resumable<Step>> series;
        std::optional<std::size_t> changedFrom; // bars from here on changed since it was computed
    };
    template <typename Params, typename Step, typename Make>
    const typename Step::Result* lookup(TailSlot<Params, Step>& slot, bool on, const Params& params,
                                        const std::shared_ptr<const TA::Resumable<Step>>& prepared, Make&& make);
    void adopt(const CandleList& candles);
    // The new list keeps the held one's bars before `from`.
    void continueFrom(std::size_t from);

    // Everything made from one candle list.
    struct Results {
        std::vector<double> closes, highs, lows;
        std::optional<HeikinAshi> heikin;
        TailSlot<std::tuple<std::int64_t, double>, TA::BollingerStep> bollinger;
        TailSlot<std::int64_t, TA::SmaStep> sma;
        TailSlot<std::int64_t, TA::EmaStep> ema;
        TailSlot<std::tuple<double, double>, TA::PsarStep> psar;
        TailSlot<std::int64_t, TA::DonchianStep> donchian;
        TailSlot<std::tuple<std::int64_t, double>, TA::EnvelopesStep> envelopes;
        TailSlot<std::tuple<std::int64_t, std::int64_t, double>, TA::KeltnerStep> keltner;
        TailSlot<std::tuple<std::int64_t, double>, TA::SuperTrendStep> supertrend;
        TailSlot<bool, TA::IchimokuStep> ichimoku;
        TailSlot<std::int64_t, TA::RsiStep> rsi;
        TailSlot<std::tuple<std::int64_t, std::int64_t, std::int64_t>, TA::MacdStep> macd;
        TailSlot<std::tuple<std::int64_t, std::int64_t>, TA::StochStep> stoch;
        TailSlot<std::int64_t, TA::AtrSeriesStep> atr;
        TailSlot<std::int64_t, TA::CciStep> cci;
        TailSlot<std::int64_t, TA::WilliamsStep> williams;
        TailSlot<std::int64_t, TA::RocStep> roc;
    };
    TA::Bars bars() const { return {m_results.highs, m_results.lows, m_results.closes}; }

    // What another history replaced: given back on a thread of the pool,
    // since handing megabytes back to the system stalls the window's thread.
    void retire(std::shared_ptr<const void> old);
    void releaseRetired();

    CandleList m_candles;
    std::vector<std::shared_ptr<const void>> m_retired;
    bool m_adopted = false;
    Results m_results;
    int m_computations = 0;
    std::size_t m_barsStepped = 0;
};

} // namespace velmo::chart
