#include "chart/ui/ChartCanvas.h"

#include "chart/layout/ChartLayout.h"
#include "chart/render/ChartText.h"
#include "chart/render/CrosshairPainter.h"
#include "chart/render/DrawingsPainter.h"
#include "chart/render/GridPainter.h"
#include "chart/render/LabelCache.h"
#include "chart/render/LevelPainter.h"
#include "chart/render/OverlayPainter.h"
#include "chart/render/PaintOnPool.h"
#include "chart/render/PanePainter.h"
#include "chart/render/QuotePainter.h"
#include "chart/render/ScriptPlotPainter.h"
#include "chart/render/SeriesPainter.h"
#include "design/Palette.h"
#include "scripting/VeskLibrary.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace velmo::chart {

namespace {

QSize layerPixels(QSizeF area, qreal dpr)
{
    return {int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))};
}

// A kept layer sized for `area` at `dpr`; reallocated only when its size changes.
void sizeLayer(QImage& layer, QSizeF area, qreal dpr)
{
    const QSize pixels = layerPixels(area, dpr);
    if (layer.size() != pixels || layer.devicePixelRatioF() != dpr) {
        layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
    }
}

// A kept layer sized for `area` at `dpr`, cleared.
void clearLayer(QImage& layer, QSizeF area, qreal dpr)
{
    sizeLayer(layer, area, dpr);
    layer.fill(Qt::transparent);
}

// The widest line (1.8 points) with its miter limit (10) reaches 18 points
// from its point; antialiasing takes one more.
constexpr double kStrokeReach = 20;

// The device columns at either edge of a layer scrolled during a pan that
// are painted again: one slot and the widest stroke's reach past what came in.
int scrollEdge(const ChartLayout& layout, qreal dpr)
{
    return int(std::ceil((layout.slot + kStrokeReach) * dpr)) + 2;
}

bool canScroll(const QImage& layer, int step, int edge) { return std::abs(step) + edge + 4 <= layer.width() / 3; }

using Columns = std::vector<std::pair<int, int>>;

// Moves the content of `layer` `step` device columns to the right (left when
// negative) and has `paint(bands)` add to `work` the painting of its two
// edge bands (the device column ranges `bands`, cleared and painted anew).
void scrollLayer(PoolWork& work, QImage& layer, int step, int edge, const std::function<void(const Columns&)>& paint)
{
    const int width = layer.width();
    const auto bytesPerPixel = std::size_t(layer.depth() / 8);
    const std::size_t kept = std::size_t(width - std::abs(step)) * bytesPerPixel;
    const std::size_t by = std::size_t(std::abs(step)) * bytesPerPixel;
    for (int y = 0; step != 0 && y < layer.height(); ++y) {
        uchar* line = layer.scanLine(y);
        if (step > 0)
            std::memmove(line + by, line, kept);
        else
            std::memmove(line, line + by, kept);
    }
    // A thin line is cut where the clip cuts it, and its cut end differs
    // from the same line painted whole: each band is painted a few columns
    // wider, and those columns are put back as they were.
    constexpr int kSpare = 4;
    const int leftEnd = std::max(step, 0) + edge;
    const int rightStart = width - std::max(-step, 0) - edge;
    const std::array<int, 2> keptFrom{leftEnd, rightStart - kSpare};
    std::array<QImage, 2> spare{layer.copy(keptFrom[0], 0, kSpare, layer.height()),
                                layer.copy(keptFrom[1], 0, kSpare, layer.height())};
    paint({{0, leftEnd + kSpare}, {rightStart - kSpare, width}});
    work.then([&layer, keptFrom, spare = std::move(spare), bytesPerPixel] {
        const std::size_t bytes = std::size_t(kSpare) * bytesPerPixel;
        for (std::size_t k = 0; k < 2; ++k)
            for (int y = 0; y < layer.height(); ++y)
                std::memcpy(layer.scanLine(y) + std::size_t(keptFrom[k]) * bytesPerPixel, spare[k].constScanLine(y),
                            bytes);
    });
}

QColor hexOr(const std::optional<std::uint32_t>& hex, const QColor& fallback)
{
    return hex ? VLDesign::colorFromHex(*hex) : fallback;
}

OverlayColors overlayColors(const ChartViewModel& vm)
{
    const OverlayColors defaults;
    auto color = [&](const char* key, const QColor& fallback) {
        return VLDesign::colorFromHex(vm.indicatorColor(QString::fromLatin1(key), fallback.rgb() & 0xFFFFFF));
    };
    return {
        .bollinger = color("bb", defaults.bollinger),
        .sma = color("sma", defaults.sma),
        .ema = color("ema", defaults.ema),
        .psar = color("psar", defaults.psar),
        .donchian = color("donchian", defaults.donchian),
        .envelopes = color("env", defaults.envelopes),
        .keltner = color("keltner", defaults.keltner),
    };
}

std::optional<BidAsk> bidAskOf(const std::optional<Quote>& quote)
{
    return quote ? std::optional(BidAsk{quote->bid, quote->ask}) : std::nullopt;
}

} // namespace

ChartCanvas::ChartCanvas(ChartViewModel& vm, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_clock([] { return double(QDateTime::currentMSecsSinceEpoch()); })
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Every field a frame reads repaints the canvas when it changes.
    for (auto signal : {&ChartViewModel::symbolChanged, &ChartViewModel::tfChanged,
                        &ChartViewModel::chartTypeChanged, &ChartViewModel::styleChanged,
                        &ChartViewModel::selectedPositionIDChanged, &ChartViewModel::levelDragChanged,
                        &ChartViewModel::selectedAlertIDChanged, &ChartViewModel::selectedPendingIDChanged,
                        &ChartViewModel::alertDragChanged, &ChartViewModel::pendingDragChanged,
                        &ChartViewModel::barCountChanged, &ChartViewModel::offsetChanged,
                        &ChartViewModel::priceScaleChanged, &ChartViewModel::priceOffsetChanged,
                        &ChartViewModel::indicatorsChanged, &ChartViewModel::hiddenIndicatorsChanged,
                        &ChartViewModel::indicatorColorsChanged, &ChartViewModel::extraPaneCountChanged,
                        &ChartViewModel::toolChanged, &ChartViewModel::pendingPointsChanged,
                        &ChartViewModel::crosshairChanged, &ChartViewModel::selectedDrawingIDChanged,
                        &ChartViewModel::drawingsBySymbolChanged})
        connect(&m_vm, signal, this, qOverload<>(&QWidget::update));
    // A quote and the candle refresh mostly move the newest bars and the bid
    // and ask: they repaint only what they changed.
    for (auto signal : {&ChartViewModel::candlesChanged, &ChartViewModel::liveBidChanged,
                        &ChartViewModel::liveAskChanged})
        connect(&m_vm, signal, this, &ChartCanvas::repaintChanged);
}

void ChartCanvas::setInputs(Inputs inputs)
{
    if (inputs == m_inputs)
        return;
    // The quote and the server clock (the countdown under the bid) show only
    // in the bid and ask bands.
    const bool quoteOnly = [&] {
        Inputs same = inputs;
        same.quote = m_inputs.quote;
        same.serverOffsetMs = m_inputs.serverOffsetMs;
        return same == m_inputs;
    }();
    m_inputs = std::move(inputs);
    if (quoteOnly)
        repaintChanged();
    else
        update();
}

const TA::Bands* ChartCanvas::shownBollinger()
{
    return m_cache.overlays(m_vm.sharedCandles(), m_vm.drawnIndicators(), m_vm.preparedOverlays()).bollinger;
}

void ChartCanvas::repaintChanged()
{
    if (!m_shown || m_vm.crosshair() || !isVisible()) {
        update();
        return;
    }
    const OverlaySeries overlays =
        m_cache.overlays(m_vm.sharedCandles(), m_vm.drawnIndicators(), m_vm.preparedOverlays());
    const ShownFrame next{ChartLayout::make(size(), m_vm, overlays.bollinger), bidAskOf(m_inputs.quote)};
    const std::optional<std::vector<QRectF>> damage = frameDamage(*m_shown, next);
    if (!damage) {
        update();
        return;
    }
    QRegion region;
    for (const QRectF& rect : *damage)
        region += rect.toAlignedRect();
    if (!region.isEmpty())
        update(region);
}

void ChartCanvas::setColors(const ChartColors& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    update();
}

void ChartCanvas::setClock(Clock clock)
{
    m_clock = std::move(clock);
    update();
}

void ChartCanvas::setPanning(bool panning)
{
    if (panning == m_panning)
        return;
    m_panning = panning;
    if (!panning && (m_layerForPan || m_drawingsSplit))
        update();
}

void ChartCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    paintFrame(painter, size());
}

void ChartCanvas::setScriptLibrary(VeskLibrary* library)
{
    if (m_library == library)
        return;
    m_library = library;
    update();
}

ChartCanvas::PlotWindow ChartCanvas::plotWindow(const ChartLayout& layout, qreal dpr)
{
    return {.candles = layout.candles,
            .start = layout.start,
            .end = layout.end,
            .lo = layout.lo,
            .hi = layout.hi,
            .rightGap = layout.rightGap,
            .plot = layout.mainRect,
            .dpr = dpr};
}

void ChartCanvas::paintFrame(QPainter& painter, QSizeF size)
{
    labelCache::nextFrame();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const ChartStyle& style = m_vm.style();
    const QColor chartBg = hexOr(style.background, m_colors.chartBg);
    const OverlaySeries overlays =
        m_cache.overlays(m_vm.sharedCandles(), m_vm.drawnIndicators(), m_vm.preparedOverlays());
    const ChartLayout layout = ChartLayout::make(size, m_vm, overlays.bollinger);
    if (painter.device() == this)
        m_shown = ShownFrame{layout, bidAskOf(m_inputs.quote)};
    const bool bars = m_vm.candles().size() >= 2 && layout.start < layout.end;
    const qreal dpr = painter.device()->devicePixelRatioF();
    // The plot and drawings layers are painted on the pool's threads while
    // this one paints what lies under and between them.
    PoolWork plotWork, drawingsWork;
    const bool plotShown = bars && startPlotLayer(plotWork, layout, overlays, chartBg, dpr);
    const bool drawingsShown = bars && startDrawings(drawingsWork, layout, dpr);
    drawBackground(painter, size, chartBg);
    if (bars) {
        drawGrid(painter, layout,
                 {.digits = m_inputs.digits,
                  .tf = m_vm.tf(),
                  .showGrid = style.showGrid,
                  .gridColor = hexOr(style.grid, m_colors.chartGrid)},
                 m_colors);
        plotWork.wait();
        if (plotShown)
            painter.drawImage(layout.mainRect.topLeft(), m_layer);
        paintQuote(painter, layout);
        paintLevels(painter, layout);
        paintPanes(painter, layout);
        if (m_library)
            paintScriptPlots(painter, layout, m_library->overlayPlots(), m_library->panelGroups(),
                             int(m_vm.drawnIndicators().lowerPaneIDs().size()), m_colors.chartAxisText);
        drawingsWork.wait();
        showDrawings(painter, layout, drawingsShown);
        drawSymbolOverlay(painter, m_vm.symbol(), m_vm.tf(), m_inputs.symbolName, m_colors);
        if (const auto& crosshair = m_vm.crosshair())
            drawCrosshair(painter, layout, *crosshair, m_inputs.digits, m_vm.tf(), m_colors);
    }
    painter.restore();
}

// Overlays and series go into a layer of their own, so the edge fade acts on
// them and never on the grid beneath. Adds to `work` what must be painted
// anew in it; false when the plot is empty.
bool ChartCanvas::startPlotLayer(PoolWork& work, const ChartLayout& layout, const OverlaySeries& overlays,
                                 const QColor& chartBg, qreal dpr)
{
    const QRectF plot = layout.mainRect;
    if (!(plot.width() > 0) || !(plot.height() > 0))
        return false;
    PlotKey key{.window = plotWindow(layout, dpr),
                .type = m_vm.chartType(),
                .style = m_vm.style(),
                .drawn = m_vm.drawnIndicators(),
                .indicatorColors = m_vm.indicatorColors(),
                .chartBg = chartBg};
    m_plotRepaintedFrom = m_layer.width();
    // A layer painted for a pan is good only while the pan lasts.
    const bool stale = m_layerForPan && !m_panning;
    if (m_layerKey != key || stale) {
        if (!stale && m_layerKey && scrollPlotLayer(work, *m_layerKey, key, layout, overlays, chartBg)) {
            m_layerKey = std::move(key);
            m_plotRepaintedFrom = 0;
        } else {
            const std::optional<int> from =
                m_layerKey && !m_layerForPan ? changedFromPixel(*m_layerKey, key, layout) : std::nullopt;
            m_layerKey = std::move(key);
            if (!from) {
                // The painting clears the columns it paints.
                sizeLayer(m_layer, plot.size(), dpr);
                m_layerStart = layout.start;
                m_layerShift = 0;
                m_layerScrolled = false;
                m_layerForPan = m_panning;
            }
            m_plotRepaintedFrom = from.value_or(0);
            if (m_plotRepaintedFrom < m_layer.width())
                paintPlotContent(work, layout, overlays, chartBg,
                                 !from && m_panning ? columnBands(0, m_layer.width(), poolBands())
                                                    : Columns{{m_plotRepaintedFrom, m_layer.width()}});
        }
    }
    return true;
}

// The device column of the plot layer from which a frame of new bars differs
// from the one the layer holds, when only bars changed in place and the
// window, price range and settings stayed: the layer's width when no visible
// pixel changed, none when the whole layer must be painted again. Every
// series drawn is causal (a value depends on its bar and the ones before),
// so pixels left of the bar before the first changed one keep their values.
std::optional<int> ChartCanvas::changedFromPixel(const PlotKey& before, const PlotKey& after,
                                                 const ChartLayout& layout) const
{
    PlotKey sameBars = before;
    sameBars.window.candles = after.window.candles;
    if (!(sameBars == after))
        return std::nullopt;
    const std::optional<BarChange> change = barChange(before.window.candles, after.window.candles);
    if (!change || !change->timesKept)
        return std::nullopt;
    if (change->first >= std::size_t(layout.end))
        return m_layer.width();
    const int from = std::max(int(change->first) - 1, layout.start);
    const double left = (layout.x(from) - kStrokeReach - layout.mainRect.left()) * after.window.dpr;
    if (!(left > 0))
        return std::nullopt;
    // A column edge that maps back to a logical x exactly, so the clip neither
    // leaves nor takes half a pixel.
    const int pixel = int(std::floor(left));
    if (double(pixel) / after.window.dpr * after.window.dpr != double(pixel))
        return std::nullopt;
    return pixel;
}

// A pan moves every bar by whole slots and keeps the price range: the layer
// moves with them. Its content is scrolled by the nearest whole device pixel
// and kept in the phase it was painted in; the bands at either edge (what
// came into view, and the line ends and bars a fresh frame cuts there) are
// painted in that phase.
bool ChartCanvas::scrollPlotLayer(PoolWork& work, const PlotKey& before, const PlotKey& after,
                                  const ChartLayout& layout, const OverlaySeries& overlays, const QColor& chartBg)
{
    if (!m_panning)
        return false;
    const PlotWindow& was = before.window;
    const PlotWindow& now = after.window;
    if (now.end - now.start != was.end - was.start)
        return false;
    PlotKey moved = before;
    moved.window.start = now.start;
    moved.window.end = now.end;
    if (!(moved == after))
        return false;
    const qreal dpr = now.dpr;
    const double exact = double(m_layerStart - layout.start) * layout.slot * dpr;
    if (!std::isfinite(exact) || std::abs(exact) > 1e9)
        return false;
    const int total = int(std::lround(exact));
    const int step = total - m_layerShift;
    const int edge = scrollEdge(layout, dpr);
    if (!canScroll(m_layer, step, edge))
        return false;
    m_layerShift = total;
    m_layerScrolled = true;
    m_layerForPan = true;
    const double shiftX = plotPhase(layout, dpr);
    scrollLayer(work, m_layer, step, edge,
                [&](const Columns& bands) { paintPlotContent(work, layout, overlays, chartBg, bands, shiftX); });
    return true;
}

// How far right of its exact place the plot layer shows the bars: a layer
// scrolled by whole device pixels keeps the phase it was painted in.
double ChartCanvas::plotPhase(const ChartLayout& layout, qreal dpr) const
{
    return double(m_layerShift) / dpr - double(m_layerStart - layout.start) * layout.slot;
}

// Adds to `work` the painting of the overlays and the series into the plot
// layer's device column ranges `columns` (the others are kept as they are).
void ChartCanvas::paintPlotContent(PoolWork& work, const ChartLayout& layout, const OverlaySeries& overlays,
                                   const QColor& chartBg, const std::vector<std::pair<int, int>>& columns,
                                   double shiftX)
{
    const ChartType type = m_vm.chartType();
    const HeikinAshi* heikin = type == ChartType::heikin ? &m_cache.heikin(m_vm.sharedCandles()) : nullptr;
    // Painted after this returns: what it reads of the model is copied in.
    // `target` is the layer or an image over its columns from `left` on.
    const auto paint = [&layout, &overlays, plot = layout.mainRect, colors = overlayColors(m_vm), style = m_vm.style(),
                        type, heikin, chartBg, shiftX,
                        layerWidth = m_layer.width()](QImage& target, int left, int fromPixel, int toPixel) {
        QPainter layer(&target);
        layer.setRenderHint(QPainter::Antialiasing);
        const qreal dpr = target.devicePixelRatioF();
        layer.translate(-left / dpr, 0);
        clearColumns(target, fromPixel - left, toPixel - left);
        if (fromPixel > 0 || toPixel < layerWidth) {
            const double across = toPixel < layerWidth ? (toPixel - fromPixel) / dpr : plot.width() + 1;
            layer.setClipRect(QRectF(fromPixel / dpr, 0, across, plot.height() + 1));
        }
        layer.translate(-plot.topLeft() + QPointF(shiftX, 0));
        drawOverlays(layer, layout, overlays, colors);
        switch (type) {
        case ChartType::candles:
            drawCandles(layer, layout, style, chartBg);
            break;
        case ChartType::heikin:
            drawHeikin(layer, layout, *heikin, style);
            break;
        case ChartType::bars:
            drawBars(layer, layout, style);
            break;
        case ChartType::line:
            drawLineSeries(layer, layout, style, false);
            break;
        case ChartType::area:
            drawLineSeries(layer, layout, style, true);
            break;
        }
        applyEdgeFade(layer, plot);
    };
    // No text in this layer: it is painted on the pool, several ranges at once.
    if (columns.size() == 1)
        work.add([this, paint, from = columns.front().first, to = columns.front().second] {
            paint(m_layer, 0, from, to);
        });
    else
        work.addColumns(m_layer, columns,
                        [paint](QImage& target, int left) { paint(target, left, left, left + target.width()); });
}

void ChartCanvas::paintQuote(QPainter& painter, const ChartLayout& layout)
{
    if (!m_inputs.quote)
        return;
    const std::vector<Candle>& candles = *layout.candles;
    const ChartStyle& style = m_vm.style();
    drawBidAsk(painter, layout,
               {.bid = m_inputs.quote->bid,
                .ask = m_inputs.quote->ask,
                .bidColor = hexOr(style.bidLine, m_colors.accent),
                .askColor = hexOr(style.askLine, m_colors.accent),
                .digits = m_inputs.digits,
                .countdown = countdownText(m_clock() + m_inputs.serverOffsetMs, m_vm.tf(),
                                           candles.empty() ? std::nullopt : std::optional(candles.back().t),
                                           m_inputs.marketOpen)});
}

// The panes change with the candles, the window and the settings, not with
// the pointer: they are painted into a layer kept until one of those changes.
void ChartCanvas::paintPanes(QPainter& painter, const ChartLayout& layout)
{
    if (layout.lowerRects.empty())
        return;
    const IndicatorSettings drawn = m_vm.drawnIndicators();
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QRectF area(0, layout.lowerRects.front().top() - 1, layout.size.width(),
                      layout.lowerRects.back().bottom() - layout.lowerRects.front().top() + 1);
    PaneKey key{.candles = layout.candles,
                .start = layout.start,
                .end = layout.end,
                .rightGap = layout.rightGap,
                .panes = layout.lowerRects,
                .dpr = dpr,
                .style = m_vm.style(),
                .drawn = drawn,
                .indicatorColors = m_vm.indicatorColors(),
                .colors = m_colors};
    if (m_paneKey != key) {
        m_paneKey = std::move(key);
        clearLayer(m_paneLayer, area.size(), dpr);
        QPainter panes(&m_paneLayer);
        panes.setRenderHint(QPainter::Antialiasing);
        panes.translate(-area.topLeft());
        auto color = [&](const char* name, const QColor& fallback) {
            return VLDesign::colorFromHex(m_vm.indicatorColor(QString::fromLatin1(name), fallback.rgb() & 0xFFFFFF));
        };
        const PaneColors defaults;
        const PaneColors colors{
            .rsi = color("rsi", defaults.rsi),
            .macd = color("macd", defaults.macd),
            .stoch = color("stoch", defaults.stoch),
            .atr = color("atr", defaults.atr),
            .cci = color("cci", defaults.cci),
            .williams = color("williams", defaults.williams),
            .roc = color("roc", defaults.roc),
        };
        drawLowerPanes(panes, layout, drawn, m_cache.panes(m_vm.sharedCandles(), drawn), colors, m_vm.style(),
                       m_colors);
    }
    painter.drawImage(area.topLeft(), m_paneLayer);
}

// Placed drawings change with the records, the selection and the view, not
// with the pointer: they go into a layer kept until one of those changes.
// The selected drawing (the one a drag moves) is left out of it and painted
// every frame, between the layer of the drawings below it and one of those
// above it. While a pan lasts, the layer holds the parts that sit on the
// bars and is scrolled with the plot layer; the parts kept inside the plot
// go into a layer of their own, painted every frame on top. The drawing in
// progress and its guide follow the pointer and are painted on top every
// frame.
bool ChartCanvas::startDrawings(PoolWork& work, const ChartLayout& layout, qreal dpr)
{
    const std::vector<Drawing>& drawings = m_vm.drawings();
    const QRectF plot = layout.mainRect;
    m_drawingsRepainted = false;
    if (drawings.empty() || !(plot.width() > 0) || !(plot.height() > 0))
        return false;
    DrawingsKey key{.drawings = drawings,
                    .selectedID = m_vm.selectedDrawingID(),
                    .window = plotWindow(layout, dpr),
                    .tf = m_vm.tf(),
                    .digits = m_inputs.digits,
                    .colors = m_colors,
                    .active = std::nullopt};
    // Drawings sit at times and prices: bars that changed in place but kept
    // their times leave them where they were.
    if (m_drawingsKey && m_drawingsKey->window.candles != key.window.candles) {
        const std::optional<BarChange> change = barChange(m_drawingsKey->window.candles, key.window.candles);
        if (change && change->timesKept)
            m_drawingsKey->window.candles = key.window.candles;
    }
    if (m_panning) {
        startDrawingsPanned(work, std::move(key), layout, dpr);
        return true;
    }
    const auto selected = std::find_if(drawings.begin(), drawings.end(),
                                       [&](const Drawing& d) { return key.selectedID == d.id; });
    if (selected != drawings.end()) {
        key.active = std::size_t(selected - drawings.begin());
        key.drawings.erase(key.drawings.begin() + std::ptrdiff_t(*key.active));
    }
    if (m_drawingsKey == key && !m_drawingsSplit)
        return true;
    m_drawingsKey = std::move(key);
    m_drawingsSplit = false;
    m_drawingsRepainted = true;
    const std::size_t below = m_drawingsKey->active.value_or(m_drawingsKey->drawings.size());
    sizeLayer(m_drawingsLayer, plot.size(), dpr);
    addDrawingsLayer(work, m_drawingsLayer, layout, placedFrame(DrawingParts::all, 0, below), m_colors);
    m_aboveShown = m_drawingsKey->active && below < m_drawingsKey->drawings.size();
    if (m_aboveShown) {
        sizeLayer(m_aboveLayer, plot.size(), dpr);
        addDrawingsLayer(work, m_aboveLayer, layout, placedFrame(DrawingParts::all, below, m_drawingsKey->drawings.size()),
                         m_colors);
    } else {
        m_aboveLayer = QImage();
    }
    return true;
}

DrawingsFrame ChartCanvas::placedFrame(DrawingParts parts, std::size_t from, std::size_t to) const
{
    return {.drawings = &m_drawingsKey->drawings,
            .pendingPoints = nullptr,
            .tool = m_vm.tool(),
            .pendingStyle = {},
            .selectedID = m_drawingsKey->selectedID,
            .tf = m_drawingsKey->tf,
            .digits = m_drawingsKey->digits,
            .parts = parts,
            .within = std::nullopt,
            .from = from,
            .to = to};
}

void ChartCanvas::showDrawings(QPainter& painter, const ChartLayout& layout, bool placed)
{
    if (placed) {
        painter.drawImage(layout.mainRect.topLeft(), m_drawingsLayer);
        if (m_drawingsSplit && m_viewDrawingsShown)
            painter.drawImage(layout.mainRect.topLeft(), m_viewDrawingsLayer);
        if (const std::optional<std::size_t> active = m_drawingsSplit ? std::nullopt : m_drawingsKey->active) {
            // The selected drawing as the records hold it now.
            DrawingsFrame selected = placedFrame(DrawingParts::all, *active, *active + 1);
            selected.drawings = &m_vm.drawings();
            drawDrawings(painter, layout, selected, m_colors);
            if (m_aboveShown)
                painter.drawImage(layout.mainRect.topLeft(), m_aboveLayer);
        }
    }
    if (!m_vm.pendingPoints().empty())
        drawDrawings(painter, layout,
                     {.drawings = nullptr,
                      .pendingPoints = &m_vm.pendingPoints(),
                      .tool = m_vm.tool(),
                      .pendingStyle = m_vm.styleFor(m_vm.tool()),
                      .selectedID = std::nullopt,
                      .tf = m_vm.tf(),
                      .digits = m_inputs.digits,
                      .parts = DrawingParts::all,
                      .within = std::nullopt},
                     m_colors);
}

// The drawings while a pan lasts, in the plot layer's phase: the layer of
// parts on the bars scrolled as far as the plot layer was since it was
// painted, and painted whole when anything but the visible bars changed.
void ChartCanvas::startDrawingsPanned(PoolWork& work, DrawingsKey key, const ChartLayout& layout, qreal dpr)
{
    const QRectF plot = layout.mainRect;
    const double shiftX = plotPhase(layout, dpr);
    const int edge = scrollEdge(layout, dpr);
    // The step the layer of parts on the bars can be scrolled by; none when
    // it must be painted whole.
    std::optional<int> step;
    if (m_drawingsSplit && m_drawingsKey && m_drawingsStart == m_layerStart &&
        m_drawingsLayer.size() == layerPixels(plot.size(), dpr)) {
        DrawingsKey moved = *m_drawingsKey;
        moved.window.start = key.window.start;
        moved.window.end = key.window.end;
        const bool sameCount =
            key.window.end - key.window.start == m_drawingsKey->window.end - m_drawingsKey->window.start;
        if (moved == key && sameCount && canScroll(m_drawingsLayer, m_layerShift - m_drawingsShift, edge))
            step = m_layerShift - m_drawingsShift;
    }
    if (step == 0 && *m_drawingsKey == key)
        return;
    m_drawingsKey = std::move(key);
    m_drawingsSplit = true;
    m_drawingsRepainted = true;
    m_drawingsStart = m_layerStart;
    m_drawingsShift = m_layerShift;
    m_aboveShown = false;
    m_aboveLayer = QImage();
    // The parts kept inside the plot are painted meanwhile, into a layer of
    // their own.
    const std::vector<Drawing>& drawings = m_drawingsKey->drawings;
    m_viewDrawingsShown =
        std::any_of(drawings.begin(), drawings.end(), [](const Drawing& d) { return hasPartsOnView(d.tool); });
    const auto paintParts = [this, &layout, shiftX](DrawingParts parts) {
        return [this, &layout, shiftX, frame = placedFrame(parts, 0, m_drawingsKey->drawings.size())](QImage& columns,
                                                                                                     int left) {
            paintDrawingsColumns(columns, left, left, left + columns.width(), layout, frame, m_colors, shiftX);
        };
    };
    // Whole, not in bands: a readout within the plot is copied from the
    // labels already rendered, one cut by a band's edge would be painted.
    if (m_viewDrawingsShown) {
        sizeLayer(m_viewDrawingsLayer, plot.size(), dpr);
        work.addColumns(m_viewDrawingsLayer, {{0, m_viewDrawingsLayer.width()}}, paintParts(DrawingParts::onView));
    }
    if (step) {
        scrollLayer(work, m_drawingsLayer, *step, edge, [&](const Columns& bands) {
            work.addColumns(m_drawingsLayer, bands, paintParts(DrawingParts::onBars));
        });
    } else {
        sizeLayer(m_drawingsLayer, plot.size(), dpr);
        work.addColumns(m_drawingsLayer, columnBands(0, m_drawingsLayer.width(), poolBands()),
                        paintParts(DrawingParts::onBars));
    }
}

void ChartCanvas::paintLevels(QPainter& painter, const ChartLayout& layout)
{
    const LevelInputs inputs{
        .positions = &m_inputs.positions,
        .pending = &m_inputs.pending,
        .alerts = &m_inputs.alerts,
        .digits = m_inputs.digits,
        .currency = m_inputs.currency,
        .selectedPositionID = m_vm.selectedPositionID(),
        .selectedPendingID = m_vm.selectedPendingID(),
        .selectedAlertID = m_vm.selectedAlertID(),
        .levelDrag = m_vm.levelDrag(),
        .pendingDrag = m_vm.pendingDrag(),
        .alertDrag = m_vm.alertDrag(),
    };
    std::vector<LevelLine> lines = levelLines(inputs, m_colors);
    if (lines.empty())
        return;
    // The lines change far less often than the frames (a drag, an account
    // state): they are painted into a band of their own, whole pixels wide of
    // the plot's height and its tags' overhang, and the band is reused.
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QRectF plot = layout.mainRect;
    const QRectF band(0, std::floor(plot.top() - 9), layout.size.width(),
                      std::ceil(plot.bottom() + 9) - std::floor(plot.top() - 9));
    if (!(band.width() > 0) || !(band.height() > 0))
        return;
    LevelsKey key{.lines = std::move(lines),
                  .band = band,
                  .plot = plot,
                  .lo = layout.lo,
                  .hi = layout.hi,
                  .rightPad = layout.rightPad,
                  .dpr = dpr,
                  .digits = m_inputs.digits};
    if (m_levelsKey != key) {
        m_levelsKey = std::move(key);
        clearLayer(m_levelsLayer, band.size(), dpr);
        QPainter layer(&m_levelsLayer);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.translate(-band.topLeft());
        drawLevelLines(layer, layout, m_levelsKey->lines, m_inputs.digits);
    }
    painter.drawImage(band.topLeft(), m_levelsLayer);
}

} // namespace velmo::chart
