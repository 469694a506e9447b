#pragma once
// The one widget that paints the whole chart, bottom to top: background,
// grid and axes, overlays and price series (one layer clipped to the plot,
// with its edge fade), bid and ask, position, order and alert lines, the
// lower panes, the drawings, the instrument caption and the crosshair. It
// reads the view model and its inputs, handles no input and writes nothing.
//
// Each frame builds the layout afresh and hands the painters layout items
// and a colours value. Only the all-candle computations are kept between
// frames (SeriesCache), keyed by candle list and parameters, so a frame that
// changes neither computes no indicator.
#include "chart/layout/ChartDamage.h"
#include "chart/model/ChartViewModel.h"
#include "chart/render/ChartColors.h"
#include "chart/render/DrawingsPainter.h"
#include "chart/render/LevelPainter.h"
#include "chart/render/PaintOnPool.h"
#include "chart/render/SeriesCache.h"
#include "core/AccountState.h"
#include "core/MarketRecords.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmo {
class VeskLibrary;
}

namespace velmo::chart {

struct ChartLayout;

class ChartCanvas : public QWidget {
    Q_OBJECT
public:
    // What the chart pane hands the canvas besides the model, narrowed to the
    // chart's instrument.
    struct Inputs {
        std::int64_t digits = 2;
        QString symbolName;
        std::vector<Position> positions;
        std::vector<PendingOrder> pending;
        std::vector<Alert> alerts;
        std::optional<Quote> quote;
        bool marketOpen = false;
        QString currency = QStringLiteral("USD");
        double serverOffsetMs = 0;
        bool operator==(const Inputs&) const = default;
    };
    // Milliseconds since 1970 by the local clock.
    using Clock = std::function<double()>;

    explicit ChartCanvas(ChartViewModel& vm, QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }
    void setInputs(Inputs inputs);
    void setColors(const ChartColors& colors);
    // The script indicators drawn with the chart; none when null.
    void setScriptLibrary(VeskLibrary* library);
    void setClock(Clock clock);
    // While a drag pans the chart, a frame that only moves the bars sideways
    // (same bar count, prices and settings) scrolls the plot and drawings
    // layers by whole device pixels and paints only their two edge bands,
    // and a layer painted whole is painted in bands side by side at once:
    // such a frame may sit up to half a device pixel off a fresh one, a
    // line a shade off where it crosses a band's edge, and a measure's
    // readout and the labels kept at the plot's edge lie over the other
    // drawings. The first frame after the pan paints the layers afresh.
    void setPanning(bool panning);
    bool panning() const { return m_panning; }

    // One whole frame of `size` points onto `painter` (the widget, an image, a test device).
    void paintFrame(QPainter& painter, QSizeF size);
    const SeriesCache& seriesCache() const { return m_cache; }
    // The Bollinger bands the canvas draws (or will draw) for the chart as it
    // stands; null while they are off. The gesture layer reads them rather
    // than computing them again.
    const TA::Bands* shownBollinger();
    // The first device column of the plot layer the last frame painted anew:
    // 0 for the whole layer, the layer's width when it was reused as it was.
    int plotRepaintedFrom() const { return m_plotRepaintedFrom; }
    // Whether the plot layer the last frame showed was scrolled during a pan.
    bool plotLayerScrolled() const { return m_layerScrolled; }
    // Whether the last frame painted any of the placed drawings' layers anew.
    bool drawingsRepainted() const { return m_drawingsRepainted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool startPlotLayer(PoolWork& work, const ChartLayout& layout, const OverlaySeries& overlays,
                        const QColor& chartBg, qreal dpr);
    void paintLevels(QPainter& painter, const ChartLayout& layout);
    void paintQuote(QPainter& painter, const ChartLayout& layout);
    void paintPanes(QPainter& painter, const ChartLayout& layout);
    bool startDrawings(PoolWork& work, const ChartLayout& layout, qreal dpr);
    void showDrawings(QPainter& painter, const ChartLayout& layout, bool placed);
    // Repaints what a quote or a refresh of the newest bars changed since the
    // last frame: their bands and columns, or everything when more moved.
    void repaintChanged();

    // The bars and prices a plot-sized layer shows, and at what resolution.
    struct PlotWindow {
        CandleList candles;
        int start = 0, end = 0;
        double lo = 0, hi = 0, rightGap = 0;
        QRectF plot;
        qreal dpr = 1;
        bool operator==(const PlotWindow&) const = default;
    };
    static PlotWindow plotWindow(const ChartLayout& layout, qreal dpr);

    // What the plot layer was painted from: while it stays the same (a
    // crosshair move, a hover, a quote inside the range) the layer is reused.
    struct PlotKey {
        PlotWindow window;
        ChartType type = ChartType::candles;
        ChartStyle style;
        IndicatorSettings drawn;
        QHash<QString, std::uint32_t> indicatorColors;
        QColor chartBg;
        bool operator==(const PlotKey&) const = default;
    };

    std::optional<int> changedFromPixel(const PlotKey& before, const PlotKey& after, const ChartLayout& layout) const;
    // Scrolls the plot layer to the bars of `after` and adds the painting of
    // its edge bands to `work`; false (nothing done) when `after` differs
    // from `before` by more than its visible bars or moved too far.
    bool scrollPlotLayer(PoolWork& work, const PlotKey& before, const PlotKey& after, const ChartLayout& layout,
                         const OverlaySeries& overlays, const QColor& chartBg);
    // Adds to `work` the painting of the overlays and the series into the
    // device column ranges `columns` of the plot layer, moved `shiftX`
    // points right.
    void paintPlotContent(PoolWork& work, const ChartLayout& layout, const OverlaySeries& overlays,
                          const QColor& chartBg, const std::vector<std::pair<int, int>>& columns, double shiftX = 0);

    // What the lower-pane layer was painted from.
    struct PaneKey {
        CandleList candles;
        int start = 0, end = 0;
        double rightGap = 0;
        std::vector<QRectF> panes;
        qreal dpr = 1;
        ChartStyle style;
        IndicatorSettings drawn;
        QHash<QString, std::uint32_t> indicatorColors;
        ChartColors colors;
        bool operator==(const PaneKey&) const = default;
    };

    // What the placed-drawings layer was painted from.
    struct DrawingsKey {
        std::vector<Drawing> drawings;
        std::optional<QUuid> selectedID;
        PlotWindow window;
        Timeframe tf = Timeframe::h1;
        std::int64_t digits = 0;
        ChartColors colors;
        // Where the selected drawing, left out of `drawings`, lies among
        // them; none while a pan lasts.
        std::optional<std::size_t> active;
        bool operator==(const DrawingsKey&) const = default;
    };

    void startDrawingsPanned(PoolWork& work, DrawingsKey key, const ChartLayout& layout, qreal dpr);
    // Drawings [from, to) of the kept records, their `parts`.
    DrawingsFrame placedFrame(DrawingParts parts, std::size_t from, std::size_t to) const;
    double plotPhase(const ChartLayout& layout, qreal dpr) const;

    // What the position, order and alert lines were painted from.
    struct LevelsKey {
        std::vector<LevelLine> lines;
        QRectF band, plot;
        double lo = 0, hi = 0, rightPad = 0;
        qreal dpr = 1;
        std::int64_t digits = 0;
        bool operator==(const LevelsKey&) const = default;
    };

    ChartViewModel& m_vm;
    QPointer<VeskLibrary> m_library;
    Inputs m_inputs;
    ChartColors m_colors = ChartColors::dark();
    Clock m_clock;
    SeriesCache m_cache;
    QImage m_layer; // the plot layer, reused from frame to frame
    std::optional<PlotKey> m_layerKey;
    int m_plotRepaintedFrom = 0;
    bool m_panning = false;
    // The first visible bar when the plot layer was last painted whole, the
    // device pixels it was scrolled since, and whether it was.
    int m_layerStart = 0;
    int m_layerShift = 0;
    bool m_layerScrolled = false;
    // Painted for a pan (scrolled, or in bands side by side): good only
    // while the pan lasts.
    bool m_layerForPan = false;
    QImage m_paneLayer; // the lower panes with their price-axis strips
    std::optional<PaneKey> m_paneKey;
    QImage m_drawingsLayer; // placed drawings (those below the selected one), clipped to the plot
    std::optional<DrawingsKey> m_drawingsKey;
    QImage m_aboveLayer; // the placed drawings above the selected one
    bool m_aboveShown = false;
    bool m_drawingsRepainted = false;
    // While a pan lasts the drawings layer holds only the parts on the bars,
    // in the plot layer's phase (its first bar and shift); the parts kept
    // inside the plot are in a layer of their own, shown when there are any.
    bool m_drawingsSplit = false;
    int m_drawingsStart = 0;
    int m_drawingsShift = 0;
    QImage m_viewDrawingsLayer;
    bool m_viewDrawingsShown = false;
    QImage m_levelsLayer; // position, order and alert lines, with their tags and boxes
    std::optional<LevelsKey> m_levelsKey;
    std::optional<ShownFrame> m_shown; // the last frame painted on the widget
};

} // namespace velmo::chart
