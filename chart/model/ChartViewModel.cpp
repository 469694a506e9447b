/*
 * Implements construction, instrument and timeframe switching, the view-transform arithmetic, tick
 * handling and the plain setters. A switch first calls holdCandlesFor with the target symbol and
 * timeframe, then changes the caption, clears state tied to the old view, and calls startLoad. The
 * setters come from one macro and emit only on a real change. The destructor cancels loads in
 * flight and writes out a drawings save that is still pending.
 */
#include "chart/model/ChartViewModel.h"

#include "core/Defaults.h"
#include "core/detail/ChangeTo.h"

#include <algorithm>
#include <cmath>

namespace velmo::chart {

using velmo::detail::changeTo;

ChartViewModel::ChartViewModel(Defaults& defaults, QObject* parent)
    : ChartViewModel(defaults, std::make_unique<TimerDelayedCall>(), parent)
{
}

// m_candles starts as a non-null empty list, so candles() can always dereference it. restore()
// runs in the body, after every member it writes is built.
ChartViewModel::ChartViewModel(Defaults& defaults, std::unique_ptr<DelayedCall> saveTimer, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_persistTask(std::move(saveTimer))
    , m_candles(std::make_shared<std::vector<Candle>>())
{
    restore();
}

ChartViewModel::~ChartViewModel()
{
    // Loads in flight end quietly; they re-check the model after their request.
    m_loadCancel->cancel();
    // The pending save would outlive the model; it stores its copy now instead.
    if (m_persistTask->isPending()) {
        // Cancelling first keeps the timer callback from running after the model is gone;
        // m_pendingSave still holds the copy to write.
        m_persistTask->cancel();
        if (m_pendingSave) {
            if (const auto data = encodeDrawings(*m_pendingSave))
                m_defaults.setData(QStringLiteral("velmo.chart.drawings"), *data);
        }
    }
}

// --- instrument switch ---

void ChartViewModel::configure(const QString& symbol, Timeframe, APIClient& api)
{
    // Only the same symbol with bars already loaded is skipped; the same symbol with an empty list
    // loads again.
    if (symbol == m_symbol && !m_candles->empty())
        return;
    // The list is checked against the new symbol before the caption changes, so old bars never
    // show under it. m_tf stays as it is and the tf argument is unused.
    holdCandlesFor(symbol, m_tf);
    setSymbol(symbol);
    setCrosshair(std::nullopt);
    setPendingPoints({});
    setSelectedDrawingID(std::nullopt);
    setSelectedPositionID(std::nullopt);
    setLevelDrag(std::nullopt);
    setSelectedAlertID(std::nullopt);
    setSelectedPendingID(std::nullopt);
    setAlertDrag(std::nullopt);
    setPendingDrag(std::nullopt);
    setShowDrawingActions(false);
    // Zeroed so the old instrument's prices are not drawn; onTick sets them again.
    setLiveBid(0);
    setLiveAsk(0);
    startLoad(api);
}

void ChartViewModel::setTimeframe(Timeframe tf, APIClient& api)
{
    if (tf == m_tf)
        return;
    // The new timeframe is checked before assignTf switches to it.
    holdCandlesFor(m_symbol, tf);
    assignTf(tf);
    setOffset(0);
    setCrosshair(std::nullopt);
    startLoad(api);
}

// --- view transform ---

void ChartViewModel::zoom(double factor)
{
    // A factor above 1 zooms in. For example, 90 bars with factor 2 gives 45. Factor 0.1 with 300
    // candles wants 900, which is capped at 300. A NaN factor carries NaN through std::max.
    const double wanted = std::max(m_barCount / factor, minBars);
    // The cap is at least minBars, so a 5-bar list still allows a 20-bar width.
    const double upper = std::max(std::min(static_cast<double>(m_candles->size()), maxBars), minBars);
    // A zero or NaN factor gives no usable width: keep the view as it is.
    if (std::isnan(wanted))
        return;
    setBarCount(std::min(wanted, upper));
}

void ChartViewModel::resetView()
{
    setBarCount(90);
    setOffset(0);
    setPriceScale(1);
    setPriceOffset(0);
    setCrosshair(std::nullopt);
}

void ChartViewModel::toggleFreeMove()
{
    // Flipped in place, so the signal fires every time; leaving free move snaps the price offset
    // back to 0.
    m_freeMove = !m_freeMove;
    Q_EMIT freeMoveChanged();
    if (!m_freeMove)
        setPriceOffset(0);
}

void ChartViewModel::panPrice(double delta)
{
    const double next = m_priceOffset + delta;
    if (std::isnan(next))
        return;
    // NaN is rejected above because std::clamp would pass it through.
    setPriceOffset(std::clamp(next, -3.0, 3.0));
}

std::pair<int, int> ChartViewModel::visibleRange() const
{
    const auto count = static_cast<double>(m_candles->size());
    if (count == 0)
        return {0, 0};
    // Rounded halves away from zero; a NaN or huge transform is held to the list.
    auto rounded = [](double v) { return std::isnan(v) ? 0.0 : std::round(v); };
    const double bars = rounded(m_barCount);
    const double shift = rounded(m_offset);
    // At least min(count, 10) bars stay at the right edge, and a negative shift cannot pass the
    // end. For example, count 200, offset 50 and 90 bars give (60, 150). Offset 250 gives end 10
    // and the range (0, 10).
    const double end = std::min(std::max(count - shift, std::min(count, 10.0)), count);
    const double start = std::max(end - bars, 0.0);
    // A negative bar count makes start larger than end; the min turns that into an empty range.
    return {static_cast<int>(std::min(start, end)), static_cast<int>(end)};
}

// --- live prices ---

void ChartViewModel::onTick(double bid, double ask)
{
    // Rejects zero, negative and NaN bids; an ask that is not positive falls back to the bid.
    if (!(bid > 0))
        return;
    setLiveBid(bid);
    setLiveAsk(ask > 0 ? ask : bid);
}

// --- plain setters ---

#define VELMO_CHART_SETTER(Setter, Type, member, signal) \
    void ChartViewModel::Setter(Type value)              \
    {                                                    \
        if (changeTo(member, std::move(value)))          \
            Q_EMIT signal();                             \
    }

// Each generated setter passes the value to changeTo and emits only when changeTo reports a
// change.
VELMO_CHART_SETTER(setSymbol, const QString&, m_symbol, symbolChanged)
VELMO_CHART_SETTER(setLoading, bool, m_loading, loadingChanged)
VELMO_CHART_SETTER(setError, std::optional<QString>, m_error, errorChanged)
VELMO_CHART_SETTER(setSelectedPositionID, std::optional<std::int64_t>, m_selectedPositionID, selectedPositionIDChanged)
VELMO_CHART_SETTER(setLevelDrag, std::optional<LevelDrag>, m_levelDrag, levelDragChanged)
VELMO_CHART_SETTER(setSelectedAlertID, std::optional<std::int64_t>, m_selectedAlertID, selectedAlertIDChanged)
VELMO_CHART_SETTER(setSelectedPendingID, std::optional<std::int64_t>, m_selectedPendingID, selectedPendingIDChanged)
VELMO_CHART_SETTER(setAlertDrag, std::optional<AlertDrag>, m_alertDrag, alertDragChanged)
VELMO_CHART_SETTER(setPendingDrag, std::optional<AlertDrag>, m_pendingDrag, pendingDragChanged)
VELMO_CHART_SETTER(setBarCount, double, m_barCount, barCountChanged)
VELMO_CHART_SETTER(setOffset, double, m_offset, offsetChanged)
VELMO_CHART_SETTER(setPriceScale, double, m_priceScale, priceScaleChanged)
VELMO_CHART_SETTER(setPriceOffset, double, m_priceOffset, priceOffsetChanged)
VELMO_CHART_SETTER(setLiveBid, double, m_liveBid, liveBidChanged)
VELMO_CHART_SETTER(setLiveAsk, double, m_liveAsk, liveAskChanged)
VELMO_CHART_SETTER(setExtraPaneCount, int, m_extraPaneCount, extraPaneCountChanged)
VELMO_CHART_SETTER(setTool, DrawTool, m_tool, toolChanged)
VELMO_CHART_SETTER(setPendingPoints, std::vector<DataPoint>, m_pendingPoints, pendingPointsChanged)
VELMO_CHART_SETTER(setCrosshair, std::optional<CrosshairInfo>, m_crosshair, crosshairChanged)
VELMO_CHART_SETTER(setSelectedDrawingID, std::optional<QUuid>, m_selectedDrawingID, selectedDrawingIDChanged)
VELMO_CHART_SETTER(setShowDrawingActions, bool, m_showDrawingActions, showDrawingActionsChanged)
VELMO_CHART_SETTER(setPendingTextDrawingID, std::optional<QUuid>, m_pendingTextDrawingID, pendingTextDrawingIDChanged)

#undef VELMO_CHART_SETTER

} // namespace velmo::chart
