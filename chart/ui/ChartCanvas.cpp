#include "chart/ui/ChartCanvas.h"

#include "chart/layout/ChartLayout.h"
#include "chart/render/ChartText.h"
#include "chart/render/CrosshairPainter.h"
#include "chart/render/DrawingsPainter.h"
#include "chart/render/GridPainter.h"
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

#include <cmath>
#include <cstring>

namespace velmo::chart {

namespace {

// A kept layer sized for `area` at `dpr`, cleared; reallocated only when its size changes.
void clearLayer(QImage& layer, QSizeF area, qreal dpr)
{
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    if (layer.size() != pixels || layer.devicePixelRatioF() != dpr) {
        layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
    }
    layer.fill(Qt::transparent);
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
    if (!panning && m_layerScrolled)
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
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const ChartStyle& style = m_vm.style();
    const QColor chartBg = hexOr(style.background, m_colors.chartBg);
    drawBackground(painter, size, chartBg);

    const OverlaySeries overlays =
        m_cache.overlays(m_vm.sharedCandles(), m_vm.drawnIndicators(), m_vm.preparedOverlays());
    const ChartLayout layout = ChartLayout::make(size, m_vm, overlays.bollinger);
    if (painter.device() == this)
        m_shown = ShownFrame{layout, bidAskOf(m_inputs.quote)};
    if (m_vm.candles().size() >= 2 && layout.start < layout.end) {
        drawGrid(painter, layout,
                 {.digits = m_inputs.digits,
                  .tf = m_vm.tf(),
                  .showGrid = style.showGrid,
                  .gridColor = hexOr(style.grid, m_colors.chartGrid)},
                 m_colors);
        paintPlotLayer(painter, layout, overlays, chartBg);
        paintQuote(painter, layout);
        paintLevels(painter, layout);
        paintPanes(painter, layout);
        if (m_library)
            paintScriptPlots(painter, layout, m_library->overlayPlots(), m_library->panelGroups(),
                             int(m_vm.drawnIndicators().lowerPaneIDs().size()), m_colors.chartAxisText);
        paintDrawings(painter, layout);
        drawSymbolOverlay(painter, m_vm.symbol(), m_vm.tf(), m_inputs.symbolName, m_colors);
        if (const auto& crosshair = m_vm.crosshair())
            drawCrosshair(painter, layout, *crosshair, m_inputs.digits, m_vm.tf(), m_colors);
    }
    painter.restore();
}

// Overlays and series go into a layer of their own, so the edge fade acts on
// them and never on the grid beneath.
void ChartCanvas::paintPlotLayer(QPainter& painter, const ChartLayout& layout, const OverlaySeries& overlays,
                                 const QColor& chartBg)
{
    const QRectF plot = layout.mainRect;
    if (!(plot.width() > 0) || !(plot.height() > 0))
        return;
    const qreal dpr = painter.device()->devicePixelRatioF();
    PlotKey key{.window = plotWindow(layout, dpr),
                .type = m_vm.chartType(),
                .style = m_vm.style(),
                .drawn = m_vm.drawnIndicators(),
                .indicatorColors = m_vm.indicatorColors(),
                .chartBg = chartBg};
    m_plotRepaintedFrom = m_layer.width();
    // A scrolled layer is good only while the pan lasts.
    const bool stale = m_layerScrolled && !m_panning;
    if (m_layerKey != key || stale) {
        if (!stale && m_layerKey && scrollPlotLayer(*m_layerKey, key, layout, overlays, chartBg)) {
            m_layerKey = std::move(key);
            m_plotRepaintedFrom = 0;
        } else {
            const std::optional<int> from =
                m_layerKey && !m_layerScrolled ? changedFromPixel(*m_layerKey, key, layout) : std::nullopt;
            m_layerKey = std::move(key);
            if (!from) {
                clearLayer(m_layer, plot.size(), dpr);
                m_layerStart = layout.start;
                m_layerShift = 0;
                m_layerScrolled = false;
            }
            m_plotRepaintedFrom = from.value_or(0);
            if (m_plotRepaintedFrom < m_layer.width())
                paintPlotContent(layout, overlays, chartBg, m_plotRepaintedFrom, m_layer.width());
        }
    }
    painter.drawImage(plot.topLeft(), m_layer);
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
    // The widest line (1.8 points) with its miter limit (10) reaches 18
    // points from its point; antialiasing takes one more.
    constexpr double kStrokeReach = 20;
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
bool ChartCanvas::scrollPlotLayer(const PlotKey& before, const PlotKey& after, const ChartLayout& layout,
                                  const OverlaySeries& overlays, const QColor& chartBg)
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
    const int width = m_layer.width();
    // One slot and the widest stroke's reach (as changedFromPixel) past what came in.
    constexpr double kStrokeReach = 20;
    const int edge = int(std::ceil((layout.slot + kStrokeReach) * dpr)) + 2;
    if (!std::isfinite(exact) || std::abs(exact) > 1e9)
        return false;
    const int total = int(std::lround(exact));
    const int step = total - m_layerShift;
    if (std::abs(step) + edge + 4 > width / 3)
        return false;
    const auto bytesPerPixel = std::size_t(m_layer.depth() / 8);
    const std::size_t kept = std::size_t(width - std::abs(step)) * bytesPerPixel;
    const std::size_t by = std::size_t(std::abs(step)) * bytesPerPixel;
    for (int y = 0; step != 0 && y < m_layer.height(); ++y) {
        uchar* line = m_layer.scanLine(y);
        if (step > 0)
            std::memmove(line + by, line, kept);
        else
            std::memmove(line, line + by, kept);
    }
    m_layerShift = total;
    m_layerScrolled = true;
    const double shiftX = double(total) / dpr - double(m_layerStart - layout.start) * layout.slot;
    // A thin line is cut where the clip cuts it, and its cut end differs
    // from the same line painted whole: each band is painted a few columns
    // wider, and those columns are put back as they were.
    constexpr int kSpare = 4;
    const int leftEnd = std::max(step, 0) + edge;
    const int rightStart = width - std::max(-step, 0) - edge;
    const auto paintBand = [&](int from, int to, int keptFrom) {
        const QImage kept = m_layer.copy(keptFrom, 0, kSpare, m_layer.height());
        paintPlotContent(layout, overlays, chartBg, from, to, shiftX);
        const std::size_t bytes = std::size_t(kSpare) * bytesPerPixel;
        for (int y = 0; y < m_layer.height(); ++y)
            std::memcpy(m_layer.scanLine(y) + std::size_t(keptFrom) * bytesPerPixel, kept.constScanLine(y), bytes);
    };
    paintBand(0, leftEnd + kSpare, leftEnd);
    paintBand(rightStart - kSpare, width, rightStart - kSpare);
    return true;
}

// Paints the overlays and the series into the plot layer's device columns
// [fromPixel, toPixel) (the others are kept as they are).
void ChartCanvas::paintPlotContent(const ChartLayout& layout, const OverlaySeries& overlays, const QColor& chartBg,
                                   int fromPixel, int toPixel, double shiftX)
{
    const QRectF plot = layout.mainRect;
    const OverlayColors colors = overlayColors(m_vm);
    const ChartStyle& style = m_vm.style();
    const ChartType type = m_vm.chartType();
    const HeikinAshi* heikin = type == ChartType::heikin ? &m_cache.heikin(m_vm.sharedCandles()) : nullptr;
    // No text in this layer: it is painted on the pool.
    paintOnPool([&] {
        QPainter layer(&m_layer);
        layer.setRenderHint(QPainter::Antialiasing);
        if (fromPixel > 0 || toPixel < m_layer.width()) {
            const auto bytesPerPixel = std::size_t(m_layer.depth() / 8);
            for (int y = 0; y < m_layer.height(); ++y)
                std::memset(m_layer.scanLine(y) + std::size_t(fromPixel) * bytesPerPixel, 0,
                            std::size_t(toPixel - fromPixel) * bytesPerPixel);
            const qreal dpr = m_layer.devicePixelRatioF();
            const double across = toPixel < m_layer.width() ? (toPixel - fromPixel) / dpr : plot.width() + 1;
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
    });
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
// The drawing in progress and its guide follow the pointer and are painted
// on top every frame.
void ChartCanvas::paintDrawings(QPainter& painter, const ChartLayout& layout)
{
    const std::vector<Drawing>& drawings = m_vm.drawings();
    const QRectF plot = layout.mainRect;
    if (!drawings.empty() && plot.width() > 0 && plot.height() > 0) {
        const qreal dpr = painter.device()->devicePixelRatioF();
        DrawingsKey key{.drawings = drawings,
                        .selectedID = m_vm.selectedDrawingID(),
                        .window = plotWindow(layout, dpr),
                        .tf = m_vm.tf(),
                        .digits = m_inputs.digits,
                        .colors = m_colors};
        // Drawings sit at times and prices: bars that changed in place but
        // kept their times leave them where they were.
        if (m_drawingsKey && m_drawingsKey->window.candles != key.window.candles) {
            const std::optional<BarChange> change = barChange(m_drawingsKey->window.candles, key.window.candles);
            if (change && change->timesKept)
                m_drawingsKey->window.candles = key.window.candles;
        }
        if (m_drawingsKey != key) {
            m_drawingsKey = std::move(key);
            clearLayer(m_drawingsLayer, plot.size(), dpr);
            QPainter layer(&m_drawingsLayer);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.translate(-plot.topLeft());
            drawDrawings(layer, layout,
                         {.drawings = &drawings,
                          .pendingPoints = nullptr,
                          .tool = m_vm.tool(),
                          .pendingStyle = {},
                          .selectedID = m_vm.selectedDrawingID(),
                          .tf = m_vm.tf(),
                          .digits = m_inputs.digits},
                         m_colors);
        }
        painter.drawImage(plot.topLeft(), m_drawingsLayer);
    }
    if (!m_vm.pendingPoints().empty())
        drawDrawings(painter, layout,
                     {.drawings = nullptr,
                      .pendingPoints = &m_vm.pendingPoints(),
                      .tool = m_vm.tool(),
                      .pendingStyle = m_vm.styleFor(m_vm.tool()),
                      .selectedID = std::nullopt,
                      .tf = m_vm.tf(),
                      .digits = m_inputs.digits},
                     m_colors);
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
