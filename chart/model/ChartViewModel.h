#pragma once
// The one object holding the whole state of the chart: instrument and
// timeframe, the candles and their loading state, series style and colours,
// the view transform, live prices, built-in indicator settings, drawing
// tools and the drawings of every instrument, crosshair, selections and drags.
//
// Setters compare first and emit their change signal only on a real change.
// Three edits notify every time because they change a field in place:
// toggleFreeMove(), a write of the current drawings, rememberStyle(). The
// preferences are written back to the settings store on every assignment,
// equal or not; the drawings 500 ms after their last change.
//
// Loads and refreshes carry the symbol, timeframe and load generation they
// started with; a reply for anything older is dropped without writing a
// field, and a new configure or timeframe change aborts the load in flight.
// The candle list knows the symbol and timeframe it holds: a switch empties
// a list of another instrument or timeframe at once (its bars never show
// under the new caption, also when the new load fails), and an edge refresh
// merges only into a list of its own request's symbol and timeframe.
#include "chart/model/ChartStyle.h"
#include "chart/model/ChartType.h"
#include "chart/model/DelayedCall.h"
#include "chart/model/Drawing.h"
#include "chart/model/DrawTool.h"
#include "chart/model/IndicatorSettings.h"
#include "chart/model/PreparedOverlays.h"
#include "core/MarketRecords.h"
#include "core/TaskHandle.h"
#include "core/Timeframe.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmo {
class APIClient;
class Defaults;
} // namespace velmo

namespace velmo::chart {

struct CrosshairInfo {
    int index = 0; // into candles
    double price = 0;
    bool operator==(const CrosshairInfo&) const = default;
};

// Shared, never changed once published: a layout or renderer holding one
// keeps a consistent list while the model moves on.
using CandleList = std::shared_ptr<const std::vector<Candle>>;

class ChartViewModel : public QObject {
    Q_OBJECT
public:
    enum class LevelKind { sl, tp };
    struct LevelDrag {
        std::int64_t posID = 0;
        LevelKind kind = LevelKind::sl;
        double price = 0;
        std::optional<int> tpIndex; // the ladder level dragged, if any
        bool operator==(const LevelDrag&) const = default;
    };
    // An alert's or a pending order's line being dragged.
    struct AlertDrag {
        std::int64_t id = 0;
        double price = 0;
        bool operator==(const AlertDrag&) const = default;
    };

    static constexpr double minBars = 20;
    static constexpr double maxBars = 400;
    static constexpr int persistDelayMs = 500;

    explicit ChartViewModel(Defaults& defaults, QObject* parent = nullptr);
    // `saveTimer` runs the delayed drawings save (tests pass a manual clock).
    ChartViewModel(Defaults& defaults, std::unique_ptr<DelayedCall> saveTimer, QObject* parent = nullptr);
    // A drawings save still pending is written at once.
    ~ChartViewModel() override;

    // --- instrument, timeframe, candles ---
    const QString& symbol() const { return m_symbol; }
    Timeframe tf() const { return m_tf; }
    const std::vector<Candle>& candles() const { return *m_candles; }
    const CandleList& sharedCandles() const { return m_candles; }
    // Replaces the whole list (the loads do; so may snapshot mode), as the
    // current symbol's and timeframe's. Kept ascending by t.
    void setCandles(std::vector<Candle> candles);
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }

    // What a full load installs: the bars sorted, whether each start time is
    // held once, and, when they are another history than `current`, the
    // overlays of `drawn` over them. Any thread: reads only its arguments
    // (the loads run it on a thread of the pool).
    struct LoadedCandles {
        CandleList candles;
        bool unique = true;
        std::shared_ptr<const PreparedOverlays> prepared;
    };
    static LoadedCandles prepareLoaded(std::vector<Candle> candles, CandleList current,
                                       const IndicatorSettings& drawn);
    // Installs a prepared load as the current symbol's and timeframe's bars
    // (the loads call it once their reply is current).
    void installLoaded(LoadedCandles loaded);
    // The overlays prepared with the bars shown; null once the bars changed.
    const std::shared_ptr<const PreparedOverlays>& preparedOverlays() const { return m_prepared; }

    // Switches to an instrument and starts its full load; the timeframe
    // argument is not applied (callers pass tf()). Same symbol with candles: no change.
    void configure(const QString& symbol, Timeframe tf, APIClient& api);
    void setTimeframe(Timeframe tf, APIClient& api);
    QCoro::Task<> load(APIClient& api);
    QCoro::Task<> refreshFull(APIClient& api);
    QCoro::Task<> refreshEdge(APIClient& api);

    // --- series style ---
    ChartType chartType() const { return m_chartType; }
    void setChartType(ChartType type);
    const ChartStyle& style() const { return m_style; }
    void setStyle(const ChartStyle& style);

    // --- selections and drags ---
    const std::optional<std::int64_t>& selectedPositionID() const { return m_selectedPositionID; }
    void setSelectedPositionID(std::optional<std::int64_t> id);
    const std::optional<LevelDrag>& levelDrag() const { return m_levelDrag; }
    void setLevelDrag(std::optional<LevelDrag> drag);
    const std::optional<std::int64_t>& selectedAlertID() const { return m_selectedAlertID; }
    void setSelectedAlertID(std::optional<std::int64_t> id);
    const std::optional<std::int64_t>& selectedPendingID() const { return m_selectedPendingID; }
    void setSelectedPendingID(std::optional<std::int64_t> id);
    const std::optional<AlertDrag>& alertDrag() const { return m_alertDrag; }
    void setAlertDrag(std::optional<AlertDrag> drag);
    const std::optional<AlertDrag>& pendingDrag() const { return m_pendingDrag; }
    void setPendingDrag(std::optional<AlertDrag> drag);

    // --- view transform ---
    double barCount() const { return m_barCount; }
    void setBarCount(double bars);
    double offset() const { return m_offset; }
    void setOffset(double offset);
    double priceScale() const { return m_priceScale; }
    void setPriceScale(double scale);
    bool freeMove() const { return m_freeMove; }
    void toggleFreeMove();
    double priceOffset() const { return m_priceOffset; }
    void setPriceOffset(double offset);
    void zoom(double factor);
    void resetView();
    void panPrice(double delta);
    // (start, end): indices into candles, end exclusive.
    std::pair<int, int> visibleRange() const;

    // --- live prices ---
    double liveBid() const { return m_liveBid; }
    double liveAsk() const { return m_liveAsk; }
    void onTick(double bid, double ask);

    // --- indicators ---
    const IndicatorSettings& indicators() const { return m_indicators; }
    void setIndicators(const IndicatorSettings& settings);
    const QSet<QString>& hiddenIndicators() const { return m_hiddenIndicators; }
    void setHiddenIndicators(const QSet<QString>& keys);
    const QHash<QString, std::uint32_t>& indicatorColors() const { return m_indicatorColors; }
    void setIndicatorColors(const QHash<QString, std::uint32_t>& colors);
    int extraPaneCount() const { return m_extraPaneCount; }
    void setExtraPaneCount(int count);
    // The settings with hidden indicators switched off: what is drawn.
    IndicatorSettings drawnIndicators() const;
    // The user's colour for a built-in key, or `fallback`, as 0xRRGGBB (top byte cleared).
    std::uint32_t indicatorColor(const QString& key, std::uint32_t fallback) const;
    void persistIndicators();

    // --- drawing tools and drawings ---
    DrawTool tool() const { return m_tool; }
    void setTool(DrawTool tool);
    const std::vector<DataPoint>& pendingPoints() const { return m_pendingPoints; }
    void setPendingPoints(std::vector<DataPoint> points);
    const std::optional<CrosshairInfo>& crosshair() const { return m_crosshair; }
    void setCrosshair(std::optional<CrosshairInfo> crosshair);
    const std::optional<QUuid>& selectedDrawingID() const { return m_selectedDrawingID; }
    void setSelectedDrawingID(std::optional<QUuid> id);
    bool showDrawingActions() const { return m_showDrawingActions; }
    void setShowDrawingActions(bool show);
    const StylesByTool& lastStyles() const { return m_lastStyles; }
    const DrawingsBySymbol& drawingsBySymbol() const { return m_drawingsBySymbol; }
    const std::optional<QUuid>& pendingTextDrawingID() const { return m_pendingTextDrawingID; }

    // The current instrument's drawings. Writing notifies every time and schedules the save.
    const std::vector<Drawing>& drawings() const;
    void setDrawings(std::vector<Drawing> drawings);
    std::optional<Drawing> selectedDrawing() const;
    void commitPoints(std::vector<DataPoint> points);
    void setSelectedPoints(std::vector<DataPoint> points);
    void deleteSelected();
    void finishTextEntry(const QString& text);
    void updateSelectedText(const QString& text);
    void updateSelectedStyle(const DrawStyle& style);
    DrawStyle styleFor(DrawTool tool) const;
    void rememberStyle(const DrawStyle& style, DrawTool tool);

Q_SIGNALS:
    void symbolChanged();
    void tfChanged();
    void candlesChanged();
    void loadingChanged();
    void errorChanged();
    void chartTypeChanged();
    void styleChanged();
    void selectedPositionIDChanged();
    void levelDragChanged();
    void selectedAlertIDChanged();
    void selectedPendingIDChanged();
    void alertDragChanged();
    void pendingDragChanged();
    void barCountChanged();
    void offsetChanged();
    void priceScaleChanged();
    void freeMoveChanged();
    void priceOffsetChanged();
    void liveBidChanged();
    void liveAskChanged();
    void indicatorsChanged();
    void hiddenIndicatorsChanged();
    void indicatorColorsChanged();
    void extraPaneCountChanged();
    void toolChanged();
    void pendingPointsChanged();
    void crosshairChanged();
    void selectedDrawingIDChanged();
    void showDrawingActionsChanged();
    void lastStylesChanged();
    void drawingsBySymbolChanged();
    void pendingTextDrawingIDChanged();

private:
    // What a request was started for; its reply applies only while it is current.
    struct RequestTag {
        QString symbol;
        Timeframe tf;
        std::uint64_t generation;
    };
    bool isCurrent(const RequestTag& tag) const;
    RequestTag currentTag() const { return {m_symbol, m_tf, m_loadGeneration}; }
    // Supersedes every load and refresh in flight.
    void beginGeneration();
    // Starts `load` and returns at its first suspension; it runs on by itself.
    void startLoad(APIClient& api);

    void setSymbol(const QString& symbol);
    void assignTf(Timeframe tf);
    void assignCandles(std::vector<Candle> candles, bool unique, const QString& symbol, Timeframe tf);
    void assignCandles(LoadedCandles loaded, const QString& symbol, Timeframe tf);
    // The sorting and overlays of a load, on a thread of the pool.
    QCoro::Task<LoadedCandles> prepareOffThread(std::vector<Candle> candles) const;
    // Empties the list when it holds another symbol's or timeframe's bars.
    void holdCandlesFor(const QString& symbol, Timeframe tf);
    bool candlesAreFor(const QString& symbol, Timeframe tf) const
    {
        return m_candlesSymbol == symbol && m_candlesTf == tf;
    }
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setLiveBid(double bid);
    void setLiveAsk(double ask);
    void setPendingTextDrawingID(std::optional<QUuid> id);

    void restore();
    void loadStyles();
    void loadPersistedDrawings();
    void loadPersistedIndicators();
    void schedulePersistDrawings();
    // The drawing with the selected id in the current list, or null.
    Drawing* findSelected(std::vector<Drawing>& list) const;

    Defaults& m_defaults;
    std::unique_ptr<DelayedCall> m_persistTask;
    // The copy the pending save will write.
    std::optional<DrawingsBySymbol> m_pendingSave;

    QString m_symbol;
    Timeframe m_tf = Timeframe::m15;
    CandleList m_candles;
    std::shared_ptr<const PreparedOverlays> m_prepared; // made for m_candles, or null
    bool m_candlesUnique = true; // each start time held once
    QString m_candlesSymbol;     // what the list holds
    Timeframe m_candlesTf = Timeframe::m15;
    bool m_loading = false;
    std::optional<QString> m_error;
    ChartType m_chartType = ChartType::candles;
    ChartStyle m_style;
    std::optional<std::int64_t> m_selectedPositionID;
    std::optional<LevelDrag> m_levelDrag;
    std::optional<std::int64_t> m_selectedAlertID;
    std::optional<std::int64_t> m_selectedPendingID;
    std::optional<AlertDrag> m_alertDrag;
    std::optional<AlertDrag> m_pendingDrag;
    double m_barCount = 90;
    double m_offset = 0;
    double m_priceScale = 1;
    bool m_freeMove = false;
    double m_priceOffset = 0;
    double m_liveBid = 0;
    double m_liveAsk = 0;
    IndicatorSettings m_indicators;
    QSet<QString> m_hiddenIndicators;
    QHash<QString, std::uint32_t> m_indicatorColors;
    int m_extraPaneCount = 0;
    DrawTool m_tool = DrawTool::cursor;
    std::vector<DataPoint> m_pendingPoints;
    std::optional<CrosshairInfo> m_crosshair;
    std::optional<QUuid> m_selectedDrawingID;
    bool m_showDrawingActions = false;
    StylesByTool m_lastStyles;
    DrawingsBySymbol m_drawingsBySymbol;
    std::optional<QUuid> m_pendingTextDrawingID;

    std::uint64_t m_loadGeneration = 0;
    CancelTokenPtr m_loadCancel = std::make_shared<CancelToken>();
};

} // namespace velmo::chart
