/*
 * Turns mouse presses, drags, releases, hovers and trackpad pinches over the chart into changes on
 * ChartViewModel, and opens or closes the modal sheets that trading actions need. Each drag goes
 * to one of three handlers, checked in this order: an armed price pick, an armed drawing tool that
 * gathers points until the tool has enough, or the cursor's state machine, which picks a mode on
 * the first event (decide), updates it on each move and settles it on release. Sheets sit in one
 * slot per kind. A generation counter in each slot lets a closing sheet clear its draft or flag
 * only while it is still the current card. Overlay bars are re-placed whenever a view-model signal
 * can move what they point at. Painting covers only the pick line and the held-bar readout.
 */
#include "chart/ui/ChartInteraction.h"

#include "chart/layout/ChartLayout.h"
#include "chart/model/TA.h"
#include "chart/sheets/DrawingStyleSheet.h"
#include "chart/sheets/TextLabelPrompt.h"
#include "chart/ui/ChartCommits.h"
#include "chart/ui/ChartContextBars.h"
#include "chart/ui/ChartDragRules.h"
#include "chart/ui/ChartSelectionRules.h"
#include "chart/ui/DrawingBar.h"
#include "core/APIError.h"
#include "core/Clock.h"
#include "core/Fmt.h"
#include "core/TerminalModel.h"
#include "core/detail/ChangeTo.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLConfirmSheet.h"
#include "design/VLScrim.h"
#include "trading/AlertSheets.h"
#include "trading/OrderEditorSheets.h"
#include "trading/OrderTicket.h"
#include "trading/SheetDismissal.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmo::chart {

namespace {

// Keeps a visible bar count within [minBars, maxBars]; both zoom and pinch pass every new count
// through here.
double clampBars(double n)
{
    if (!(n >= ChartInteraction::minBars)) // also NaN
        return ChartInteraction::minBars;
    return std::min(n, ChartInteraction::maxBars);
}

// Points a tool needs before its drawing is committed.
std::size_t pointsNeeded(DrawTool tool)
{
    // Any tool not named in this switch needs two points.
    switch (tool) {
    case DrawTool::horizontal:
    case DrawTool::vertical:
    case DrawTool::text: return 1;
    case DrawTool::channel:
    case DrawTool::fibext: return 3;
    default: return 2;
    }
}

} // namespace

// The context bars are handed *m_commits, so m_commits must be declared before m_bars for this
// initializer order to build them correctly.
ChartInteraction::ChartInteraction(TerminalModel& model, ChartViewModel& chart, QWidget* parent)
    : QWidget(parent), m_model(model), m_chart(chart), m_lastTool(chart.tool()),
      m_commits(new ChartCommits(model, chart, this)), m_bars(new ChartContextBars(model, chart, *m_commits, this)),
      m_drawingBar(new DrawingBar(chart, this))
{
    // Tracking delivers moves with no button held, which rubberBand needs for the crosshair and
    // the preview of the next drawing point.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // A press on the chart takes the keyboard from a text field (the strip's
    // volume, a search), so Delete and Escape reach the chart again.
    setFocusPolicy(Qt::ClickFocus);
    m_commits->setDigits(m_digits);

    // Actions chosen on the context bars go through the same setters as other callers, so each
    // opens or replaces its sheet through syncSheet.
    m_bars->onModifyPosition = [this](const Position& p) { setModifyingPosition(p); };
    m_bars->onClosePosition = [this](const Position& p) { setClosingPosition(p); };
    // A fresh id makes setAlertDraft treat this as a new draft, so an alert sheet that is already
    // open is dismissed and rebuilt for this alert.
    m_bars->onEditAlert = [this](const Alert& a) {
        setAlertDraft(AlertDraft{QUuid::createUuid(), a.price, a});
    };
    m_bars->onEditOrder = [this](const PendingOrder& o) { setEditingOrder(o); };
    m_bars->onPick = [this](std::optional<ChartPick> pick) { setPick(pick); };
    connect(m_bars, &ChartContextBars::relayoutRequested, this, &ChartInteraction::placeOverlays);
    m_drawingBar->onEdit = [this] { setShowStyle(true); };

    connect(&m_chart, &ChartViewModel::toolChanged, this, [this] {
        // Points placed for one tool never carry over to another, nor does
        // their preview.
        if (m_chart.tool() != m_lastTool && !m_anchors.empty()) {
            m_anchors.clear();
            m_chart.setPendingPoints({});
        }
        // The signal does not carry the previous tool, so it is kept here for the next comparison.
        m_lastTool = m_chart.tool();
    });
    // Points placed on one instrument or timeframe mean nothing on another:
    // a switch ends the drawing in progress (the tool stays armed).
    for (auto signal : {&ChartViewModel::symbolChanged, &ChartViewModel::tfChanged})
        connect(&m_chart, signal, this, &ChartInteraction::endDrawingInProgress);
    connect(&m_chart, &ChartViewModel::pendingTextDrawingIDChanged, this, &ChartInteraction::syncTextPrompt);
    connect(m_commits, &ChartCommits::noticeChanged, this, &ChartInteraction::placeOverlays);
    // Each of these signals can move or change a selected item or the price and time mapping, and
    // so the places where the overlay bars must sit.
    for (auto signal : {&ChartViewModel::selectedDrawingIDChanged, &ChartViewModel::showDrawingActionsChanged,
                        &ChartViewModel::drawingsBySymbolChanged, &ChartViewModel::barCountChanged,
                        &ChartViewModel::offsetChanged, &ChartViewModel::priceScaleChanged,
                        &ChartViewModel::priceOffsetChanged, &ChartViewModel::candlesChanged,
                        &ChartViewModel::selectedPositionIDChanged, &ChartViewModel::selectedAlertIDChanged,
                        &ChartViewModel::selectedPendingIDChanged})
        connect(&m_chart, signal, this, &ChartInteraction::placeOverlays);
}

// Bumping the generation before dismissing means the destroyed handlers set up in syncSheet no
// longer match, so clearItem is not run on a layer that is going away.
ChartInteraction::~ChartInteraction()
{
    // Sheets live in the window, not under the layer: they go with it.
    for (SheetSlot& slot : m_sheets) {
        ++slot.generation;
        if (slot.card)
            VLDesign::VLScrim::dismiss(slot.card);
    }
    if (m_prompt)
        VLDesign::VLScrim::dismiss(m_prompt);
}

double ChartInteraction::now() const
{
    // A clock set in m_clock replaces the system one, so double-tap timing can be driven from
    // outside.
    return m_clock ? m_clock() : nowSeconds();
}

// --- inputs ---

void ChartInteraction::setDigits(int digits)
{
    // Repeating the same value does nothing; otherwise the commits, the bars and the painted
    // readout all switch to the new precision together.
    if (digits == m_digits)
        return;
    m_digits = digits;
    m_commits->setDigits(digits);
    m_bars->setDigits(digits);
    update();
}

// Returns early when changeTo reports no change, so listeners hear pickEdited only once for each
// real change.
void ChartInteraction::setPick(std::optional<ChartPick> pick)
{
    if (!velmo::detail::changeTo(m_pick, pick))
        return;
    m_bars->setPick(pick);
    placeOverlays();
    update();
    Q_EMIT pickEdited();
}

void ChartInteraction::setShowAlerts(bool show)
{
    if (!velmo::detail::changeTo(m_showAlerts, show))
        return;
    // The list is shown only while the flag is set and the chart is shown.
    syncSheet(Sheet::alertsList, show && m_chartShown);
    Q_EMIT showAlertsEdited();
}

void ChartInteraction::setChartShown(bool shown)
{
    if (shown == m_chartShown)
        return;
    m_chartShown = shown;
    // Taken away without clearing the flag, so the list comes back with the bars.
    syncSheet(Sheet::alertsList, m_showAlerts && m_chartShown);
}

void ChartInteraction::setShowStyle(bool show)
{
    if (show == m_showStyle)
        return;
    m_showStyle = show;
    syncSheet(Sheet::style, show);
}

// --- dispatch ---

void ChartInteraction::dragChanged(const DragValue& value, QSizeF size)
{
    // A pick takes precedence over an armed tool, and a tool over the cursor; dragEnded checks in
    // the same order.
    if (m_pick)
        pickChanged(value, size);
    else if (m_chart.tool() != DrawTool::cursor)
        toolChanged(value, size);
    else
        cursorChanged(value, size);
}

void ChartInteraction::dragEnded(const DragValue& value, QSizeF size)
{
    if (m_pick)
        pickEnded(value, size);
    else if (m_chart.tool() != DrawTool::cursor)
        toolEnded(value, size);
    else
        cursorEnded(value, size);
}

void ChartInteraction::zoom(double delta)
{
    // A positive delta shows 8% more bars (zooming out); zero or negative shows 7% fewer. For
    // example, 100 bars become 108 or 93 before clamping.
    m_chart.setBarCount(clampBars(m_chart.barCount() * (delta > 0 ? 1.08 : 0.93)));
}

void ChartInteraction::pinch(double magnification)
{
    // Dividing by the magnification means spreading the fingers shows fewer bars. From 100 bars, m
    // = 2 gives 50, and the 0.2 floor (NaN included) gives at most 500 before clamping.
    const double m = std::isnan(magnification) ? 0.2 : std::max(magnification, 0.2);
    m_chart.setBarCount(clampBars(m_chart.barCount() / m));
}

// Only the gathered points and their preview are dropped; the tool stays as it is.
void ChartInteraction::endDrawingInProgress()
{
    m_anchors.clear();
    m_chart.setPendingPoints({});
}

// Escape-style cancel, applied in layers: a pick first, then an armed tool or a drawing in
// progress. Once the chart is on the cursor with nothing gathered, there is nothing left to undo.
void ChartInteraction::cancel()
{
    if (m_pick) {
        m_pickInput.cancel();
        setPick(std::nullopt);
        update();
        return;
    }
    // Returning here skips the setPendingPoints and setTool calls when they could change nothing.
    if (m_chart.tool() == DrawTool::cursor && m_anchors.empty())
        return;
    m_anchors.clear();
    m_chart.setPendingPoints({});
    m_chart.setTool(DrawTool::cursor); // the setter compares
}

// Returns whether a drawing was selected and deleted, so a caller can tell whether the key was
// used.
bool ChartInteraction::deleteSelection()
{
    if (!m_chart.selectedDrawingID())
        return false;
    m_chart.deleteSelected();
    m_chart.setShowDrawingActions(false);
    return true;
}

// Handles hover with no button held. With the cursor tool it moves the crosshair; with an armed
// tool it previews the gathered points plus the point under the pointer.
void ChartInteraction::rubberBand(std::optional<QPointF> at, QSizeF size)
{
    if (m_chart.tool() == DrawTool::cursor) {
        trackCrosshair(at, size);
        return;
    }
    // Before the first point of a drawing is placed there is no preview to extend.
    if (m_anchors.empty())
        return;
    std::vector<DataPoint> points = m_anchors;
    // When the pointer has left (at is nullopt), only the gathered points are previewed.
    if (at)
        points.push_back(point(*at, size));
    m_chart.setPendingPoints(std::move(points));
}

void ChartInteraction::trackCrosshair(std::optional<QPointF> at, QSizeF size)
{
    // During a pick or a decided cursor drag, those paths manage the crosshair themselves.
    if (m_pick || m_drag.mode != Mode::undecided)
        return;
    if (at) {
        const ChartLayout layout = layoutFor(size);
        // The crosshair shows only inside the main plot's width and above its bottom edge;
        // anywhere else it is cleared and the arrow cursor comes back.
        if (at->x() <= layout.mainRect.width() && at->y() <= layout.mainRect.bottom()) {
            m_chart.setCrosshair(CrosshairInfo{layout.indexAt(at->x()), layout.priceAt(at->y())});
            setCursor(Qt::CrossCursor);
            return;
        }
    }
    m_chart.setCrosshair(std::nullopt);
    setCursor(Qt::ArrowCursor);
}

DataPoint ChartInteraction::point(QPointF at, QSizeF size) const
{
    return pointIn(layoutFor(size), at);
}

// Builds the price and time mapping for a widget size. It is const but fills the mutable band
// cache when Bollinger bands are drawn.
ChartLayout ChartInteraction::layoutFor(QSizeF size) const
{
    // The bands widen the price range when shown; computing them over every
    // candle at pointer rate would cost more than the rest of the event.
    const IndicatorSettings drawn = m_chart.drawnIndicators();
    if (!drawn.bbOn)
        return ChartLayout::make(size, m_chart);
    // An injected bands source replaces the cache, for example so the computation can be counted
    // or stubbed from outside.
    if (m_bandsSource)
        return ChartLayout::make(size, m_chart, m_bandsSource());
    const CandleList& candles = m_chart.sharedCandles();
    // The cache holds while the same shared candle list, period and multiplier are in use, so
    // pointer moves reuse the bands. A new candle list or new band settings recompute them from
    // the closes.
    if (m_bands.candles != candles || m_bands.period != drawn.bbPeriod || m_bands.mult != drawn.bbMult) {
        std::vector<double> closes(candles->size());
        std::transform(candles->begin(), candles->end(), closes.begin(), [](const Candle& c) { return c.c; });
        m_bands = {candles, drawn.bbPeriod, drawn.bbMult, TA::bollinger(closes, drawn.bbPeriod, drawn.bbMult)};
        // Counts recomputations, so anyone reading it can check that a pointer drag over unchanged
        // data costs none.
        ++m_bandComputations;
    }
    return ChartLayout::make(size, m_chart, &m_bands.bands);
}

DataPoint ChartInteraction::pointIn(const ChartLayout& layout, QPointF at) const
{
    const int i = layout.indexAt(at.x());
    const std::vector<Candle>& candles = *layout.candles;
    // Outside the loaded candles (for example index -1, or one past the end) the time is 0, while
    // the price still comes from the y position.
    const double t = i >= 0 && std::size_t(i) < candles.size() ? double(candles[std::size_t(i)].t) : 0;
    return {t, layout.priceAt(at.y())};
}

// --- the cursor's drag state machine ---

ChartItems ChartInteraction::items(const std::optional<Drawing>& selectedDrawing) const
{
    // Takes a snapshot for the hit-testing rules. selectedDrawing points into the caller's
    // optional, so that optional must outlive the returned ChartItems, as the local in decide
    // does.
    return {.symbol = m_chart.symbol(),
            .positions = m_model.positions(),
            .pending = m_model.pending(),
            .alerts = m_model.alerts(),
            .drawings = &m_chart.drawings(),
            .tfMinutes = minutes(m_chart.tf()),
            .selectedPositionID = m_chart.selectedPositionID(),
            .selectedPendingID = m_chart.selectedPendingID(),
            .selectedAlertID = m_chart.selectedAlertID(),
            .selectedDrawing = selectedDrawing ? &*selectedDrawing : nullptr};
}

// Runs on the first event of a cursor drag. startDrag chooses the mode from the press point, and
// each mode's start state is prepared here for the updates that follow.
void ChartInteraction::decide(QPointF s, const ChartLayout& layout)
{
    const std::optional<Drawing> selected = m_chart.selectedDrawing();
    m_drag = startDrag(s, layout, items(selected));
    switch (m_drag.mode) {
    // Clears the last good level price from a previous drag, so updateLevel starts with none.
    case Mode::level: m_levelPrice.reset(); break;
    case Mode::pendingMove: m_chart.setPendingDrag(m_drag.lineDrag); break;
    case Mode::alertMove: m_chart.setAlertDrag(m_drag.lineDrag); break;
    // The scale drag works from the scale and y at the press, not incrementally, so it cannot
    // drift.
    case Mode::scaleY:
        m_scaleStartY = s.y();
        m_scaleStartScale = m_chart.priceScale();
        break;
    // The panningChanged(true) here is paired with the false sent by endOfDrag.
    case Mode::pan:
        m_panAnchor = m_chart.offset();
        Q_EMIT panningChanged(true);
        break;
    case Mode::move:
    case Mode::handle:
    case Mode::undecided: break;
    }
}

// Moves a position's level preview. Nothing happens until there is a position and the pointer has
// moved past levelDragMoved's threshold.
void ChartInteraction::updateLevel(const DragValue& value, const ChartLayout& layout)
{
    const std::optional<Position>& position = m_drag.position;
    if (!position || !levelDragMoved(value.translation()))
        return;
    // With no good price yet, nothing is previewed (and so nothing can be sent).
    m_levelPrice = levelPrice(layout.priceAt(value.location.y()), m_digits, m_levelPrice);
    if (!m_levelPrice)
        return;
    // The kind that startDrag fixed is used when it has one; otherwise levelKindFromEntry chooses
    // it from the position and the new price.
    const ChartViewModel::LevelKind kind = m_drag.levelKind.value_or(levelKindFromEntry(*position, *m_levelPrice));
    m_chart.setLevelDrag(ChartViewModel::LevelDrag{position->id, kind, *m_levelPrice, m_drag.tpIndex});
}

// While panning, the crosshair follows the pointer, the readout shows the bar held under it, and
// the time offset follows the horizontal drag from the anchor offset.
void ChartInteraction::updatePan(const DragValue& value, const ChartLayout& layout)
{
    const QPointF at = value.location;
    const int index = layout.indexAt(at.x());
    m_chart.setCrosshair(CrosshairInfo{index, layout.priceAt(at.y())});
    const std::vector<Candle>& candles = *layout.candles;
    const std::optional<Candle> held =
        index >= 0 && std::size_t(index) < candles.size() ? std::optional(candles[std::size_t(index)]) : std::nullopt;
    // Repaints only when the bar under the pointer changes, not on every move.
    if (held != m_heldBar) {
        m_heldBar = held;
        update();
    }
    m_chart.setOffset(
        panOffset(m_panAnchor.value_or(m_chart.offset()), value.translation().x(), layout, m_chart.barCount()));
    // Vertical panning is incremental. With translations of 30 and then 45 pixels, dy is 15; on a
    // 300-pixel plot, panPrice gets 0.05.
    if (m_chart.freeMove()) {
        const double dy = value.translation().y() - m_lastDragY;
        m_lastDragY = value.translation().y();
        // A plot of zero height would divide by zero, so price panning is skipped.
        if (layout.mainRect.height() > 0)
            m_chart.panPrice(dy / layout.mainRect.height());
    }
}

// A pending order's or alert's line follows the pointer; at a price it cannot
// take it keeps the last good one.
void ChartInteraction::updateLineMove(QPointF at, const ChartLayout& layout)
{
    const bool pending = m_drag.mode == Mode::pendingMove;
    const auto& drag = pending ? m_chart.pendingDrag() : m_chart.alertDrag();
    const std::optional<double> price = linePrice(layout.priceAt(at.y()));
    // With no preview seeded by decide, or a price linePrice rejects, the line stays where it last
    // was.
    if (!drag || !price)
        return;
    const ChartViewModel::AlertDrag next{drag->id, *price};
    pending ? m_chart.setPendingDrag(next) : m_chart.setAlertDrag(next);
}

// Decides the mode on the first event of the drag, then applies the current pointer position to
// it.
void ChartInteraction::cursorChanged(const DragValue& value, QSizeF size)
{
    const ChartLayout layout = layoutFor(size);
    if (m_drag.mode == Mode::undecided)
        decide(value.start, layout);
    const QPointF at = value.location;
    switch (m_drag.mode) {
    case Mode::pan: updatePan(value, layout); break;
    case Mode::move:
        // Points are shifted from the originals by the start-to-pointer difference on every move,
        // so rounding never builds up across events.
        m_chart.setSelectedPoints(movedPoints(m_drag.original, pointIn(layout, value.start), pointIn(layout, at)));
        break;
    case Mode::handle:
        m_chart.setSelectedPoints(handleMoved(m_drag.original, m_drag.handleIndex, pointIn(layout, at)));
        break;
    case Mode::level: updateLevel(value, layout); break;
    case Mode::pendingMove:
    case Mode::alertMove: updateLineMove(at, layout); break;
    case Mode::scaleY: m_chart.setPriceScale(dragPriceScale(m_scaleStartScale, m_scaleStartY, at.y())); break;
    case Mode::undecided: break;
    }
}

// A level preview is cleared here whether or not it is committed. A committed pending or alert
// move keeps its preview until the commit clears it; an uncommitted one is cleared at once.
void ChartInteraction::endLineDrag(Mode mode, bool commit)
{
    if (mode == Mode::level) {
        if (commit)
            m_commits->commitLevel(*m_chart.levelDrag());
        m_chart.setLevelDrag(std::nullopt);
        return;
    }
    const bool pending = mode == Mode::pendingMove;
    if (commit) {
        // The commit clears the preview when its request ends.
        pending ? m_commits->commitPendingMove(*m_chart.pendingDrag())
                : m_commits->commitAlertMove(*m_chart.alertDrag());
        return;
    }
    pending ? m_chart.setPendingDrag(std::nullopt) : m_chart.setAlertDrag(std::nullopt);
}

// Ends a cursor drag. releaseDrag weighs the mode, the distance moved and whether a preview
// exists, and decides whether this is a tap on a drawing, a commit, a click and a selection.
void ChartInteraction::cursorEnded(const DragValue& value, QSizeF size)
{
    const double t = now();
    const Mode mode = m_drag.mode;
    // Modes other than level and pending moves fall through to the alert preview.
    const bool previewed = mode == Mode::level         ? m_chart.levelDrag().has_value()
                           : mode == Mode::pendingMove ? m_chart.pendingDrag().has_value()
                                                       : m_chart.alertDrag().has_value();
    const DragRelease release = releaseDrag(mode, dragDistance(value.translation()), previewed);
    if (release.drawingTap) {
        // A click on the selected drawing: small movement undone.
        m_chart.setSelectedPoints(m_drag.original);
        // Two taps on the selected drawing within drawingDoubleTap seconds also open its style
        // sheet.
        if (t - m_lastDrawTap < drawingDoubleTap)
            setShowStyle(true);
        m_chart.setShowDrawingActions(true);
        m_lastDrawTap = t;
    }
    if (mode == Mode::level || mode == Mode::pendingMove || mode == Mode::alertMove)
        endLineDrag(mode, release.commit);
    if (release.click) {
        const ChartLayout layout = layoutFor(size);
        // A double click on an axis resets the view. Zeroing m_lastTapAt stops a third click from
        // counting as another double click.
        if (axisDoubleClick(value.location, layout, t, m_lastTapAt)) {
            m_chart.resetView();
            m_chart.setSelectedDrawingID(std::nullopt);
            m_lastTapAt = 0;
        } else {
            m_lastTapAt = t;
            if (release.select)
                select(value.location, layout, t);
        }
    }
    endOfDrag();
}

// Returns every drag field to idle, so the next press goes through decide again.
void ChartInteraction::endOfDrag()
{
    const bool panned = m_drag.mode == Mode::pan;
    m_drag = {};
    m_panAnchor.reset();
    if (m_heldBar) {
        m_heldBar.reset();
        update();
    }
    m_lastDragY = 0;
    m_chart.setCrosshair(std::nullopt);
    if (panned)
        Q_EMIT panningChanged(false);
}

// --- click selection ---

void ChartInteraction::select(QPointF at, const ChartLayout& layout, double t)
{
    // Line items are cleared first, then chosen in this order: position, pending order, alert,
    // drawing. Choosing any line item deselects the drawing and hides its actions.
    m_chart.setSelectedAlertID(std::nullopt);
    m_chart.setSelectedPendingID(std::nullopt);
    const ClickSelection chosen = clickSelection(at, layout, items(std::nullopt));
    const auto selectLine = [&] {
        m_chart.setSelectedDrawingID(std::nullopt);
        m_chart.setShowDrawingActions(false);
    };
    if (chosen.positionID) {
        m_chart.setSelectedPositionID(chosen.positionID);
        selectLine();
        return;
    }
    m_chart.setSelectedPositionID(std::nullopt);
    if (chosen.pendingID) {
        m_chart.setSelectedPendingID(chosen.pendingID);
        selectLine();
        return;
    }
    if (chosen.alertID) {
        m_chart.setSelectedAlertID(chosen.alertID);
        selectLine();
        return;
    }
    const std::optional<QUuid>& hit = chosen.drawingID;
    // A second tap on the drawing that is already selected, within the double-tap window, opens
    // its style sheet; any other hit just shows the actions.
    if (hit && hit == m_chart.selectedDrawingID() && t - m_lastDrawTap < drawingDoubleTap) {
        m_chart.setShowDrawingActions(true);
        setShowStyle(true);
    } else {
        m_chart.setShowDrawingActions(hit.has_value());
    }
    if (hit)
        m_lastDrawTap = t;
    m_chart.setSelectedDrawingID(hit);
}

// --- drawing tools ---

void ChartInteraction::toolChanged(const DragValue& value, QSizeF size)
{
    // Previews an armed tool during a drag. Existing points plus the pointer come first. With none
    // yet, a short press previews only its start, and a longer drag previews start and end as two
    // points.
    const ChartLayout layout = layoutFor(size);
    if (!m_anchors.empty()) {
        std::vector<DataPoint> points = m_anchors;
        points.push_back(pointIn(layout, value.location));
        m_chart.setPendingPoints(std::move(points));
    } else if (dragDistance(value.translation()) < dragClickMove) {
        m_chart.setPendingPoints({pointIn(layout, value.start)});
    } else {
        m_chart.setPendingPoints({pointIn(layout, value.start), pointIn(layout, value.location)});
    }
}

// Completes a press with an armed tool. One-point tools commit at the release. Other tools add
// points the way the preview did, and wait for more clicks until they have enough.
void ChartInteraction::toolEnded(const DragValue& value, QSizeF size)
{
    const ChartLayout layout = layoutFor(size);
    const std::size_t needed = pointsNeeded(m_chart.tool());
    if (needed == 1) {
        m_anchors.clear();
        m_chart.commitPoints({pointIn(layout, value.location)});
    } else {
        std::vector<DataPoint> pts = m_anchors;
        if (!pts.empty())
            pts.push_back(pointIn(layout, value.location));
        else if (dragDistance(value.translation()) < dragClickMove)
            pts = {pointIn(layout, value.start)};
        else
            pts = {pointIn(layout, value.start), pointIn(layout, value.location)};
        // Too few points become the anchors for the next click. For a channel (3 points), a drag
        // from A to B leaves two anchors, and one more click commits.
        if (pts.size() < needed) {
            m_anchors = pts;
            m_chart.setPendingPoints(std::move(pts));
            return;
        }
        m_anchors.clear();
        pts.resize(needed);
        m_chart.commitPoints(std::move(pts));
    }
    // Reached only after a commit, so the new drawing's actions appear at once.
    m_chart.setShowDrawingActions(true);
}

// --- pick-a-price ---

void ChartInteraction::pickChanged(const DragValue& value, QSizeF size)
{
    // Only the live pick price changes here; paintEvent draws the line at it.
    const ChartLayout layout = layoutFor(size);
    m_pickInput.changed(pickPriceAt(layout, value.location.y()));
    update();
}

void ChartInteraction::pickEnded(const DragValue& value, QSizeF size)
{
    // The pick is cleared before the outcome is acted on, so any sheet it opens does so with no
    // pick still armed.
    const ChartLayout layout = layoutFor(size);
    const std::optional<ChartPick> armed = m_pick;
    const PickOutcome outcome = m_pickInput.ended(armed, pickPriceAt(layout, value.location.y()), m_digits);
    setPick(std::nullopt);
    switch (outcome.kind) {
    case PickOutcome::Kind::pendingLevel:
        m_commits->commitPendLevelSet(outcome.orderId, outcome.price, outcome.isSL);
        break;
    case PickOutcome::Kind::alertSheet:
        setAlertDraft(AlertDraft{QUuid::createUuid(), outcome.price, std::nullopt});
        break;
    case PickOutcome::Kind::ticketSheet: setTicketDraft(TicketDraft{QUuid::createUuid(), outcome.price}); break;
    case PickOutcome::Kind::none: break;
    }
    update();
}

// --- sheets ---

void ChartInteraction::setAlertDraft(std::optional<AlertDraft> draft)
{
    // A draft counts as replacing the old one only when both exist and their ids differ. A new
    // draft with the same id keeps the open sheet, and nullopt closes it.
    const bool replaced = draft && m_alertDraft && draft->id != m_alertDraft->id;
    m_alertDraft = std::move(draft);
    syncSheet(Sheet::alert, m_alertDraft.has_value(), replaced);
    update();
}

void ChartInteraction::setTicketDraft(std::optional<TicketDraft> draft)
{
    const bool replaced = draft && m_ticketDraft && draft->id != m_ticketDraft->id;
    m_ticketDraft = std::move(draft);
    syncSheet(Sheet::ticket, m_ticketDraft.has_value(), replaced);
    update();
}

void ChartInteraction::setEditingOrder(std::optional<PendingOrder> order)
{
    const bool replaced = order && m_editingOrder && order->id != m_editingOrder->id;
    m_editingOrder = std::move(order);
    syncSheet(Sheet::editOrder, m_editingOrder.has_value(), replaced);
    // While its sheet is open, the order is no longer selected on the chart.
    if (m_editingOrder)
        m_chart.setSelectedPendingID(std::nullopt);
}

void ChartInteraction::setModifyingPosition(std::optional<Position> position)
{
    const bool replaced = position && m_modifyingPosition && position->id != m_modifyingPosition->id;
    m_modifyingPosition = std::move(position);
    syncSheet(Sheet::modify, m_modifyingPosition.has_value(), replaced);
}

void ChartInteraction::setClosingPosition(std::optional<Position> position)
{
    const bool replaced = position && m_closingPosition && position->id != m_closingPosition->id;
    m_closingPosition = std::move(position);
    syncSheet(Sheet::close, m_closingPosition.has_value(), replaced);
}

// Runs when a sheet that is still current is destroyed. It resets the state directly rather than
// through the setters, so it never calls syncSheet back on a slot that is being torn down.
void ChartInteraction::clearItem(Sheet sheet)
{
    switch (sheet) {
    case Sheet::style: m_showStyle = false; break;
    case Sheet::alert: m_alertDraft.reset(); update(); break;
    case Sheet::ticket: m_ticketDraft.reset(); update(); break;
    case Sheet::modify: m_modifyingPosition.reset(); break;
    case Sheet::close: m_closingPosition.reset(); break;
    case Sheet::editOrder: m_editingOrder.reset(); break;
    case Sheet::alertsList:
        if (m_showAlerts) {
            m_showAlerts = false;
            Q_EMIT showAlertsEdited();
        }
        break;
    case Sheet::count: break;
    }
}

// Makes a slot's sheet match wanted. For example: an alert sheet open at generation 3 is replaced.
// The bump to 4 unhooks it, and the new card takes 5, so when the old card is destroyed it sees 5,
// not 3, and leaves the new draft alone.
void ChartInteraction::syncSheet(Sheet sheet, bool wanted, bool itemChanged)
{
    SheetSlot& slot = m_sheets[std::size_t(sheet)];
    if (slot.card && (!wanted || itemChanged)) {
        ++slot.generation; // its going no longer clears the item
        VLDesign::VLScrim::dismiss(slot.card);
        slot.card = nullptr;
    }
    // Without a window the state is kept but no card is shown; a later sync for this slot can
    // present it.
    if (!wanted || slot.card || !window())
        return;
    QWidget* card = makeSheet(sheet);
    if (!card)
        return;
    slot.card = card;
    const std::uint64_t generation = ++slot.generation;
    // However the sheet goes, its item or flag is cleared, unless a newer
    // sheet has taken its place meanwhile.
    connect(card, &QObject::destroyed, this, [this, sheet, generation] {
        if (m_sheets[std::size_t(sheet)].generation == generation)
            clearItem(sheet);
    });
    VLDesign::VLScrim::present(window(), card);
}

// Gives a sheet a way to close itself. The QPointer lets it do nothing once the layer is gone, and
// it dismisses whichever card the slot holds now.
std::function<void()> ChartInteraction::dismissing(Sheet sheet)
{
    return [self = QPointer<ChartInteraction>(this), sheet] {
        if (self && self->m_sheets[std::size_t(sheet)].card)
            VLDesign::VLScrim::dismiss(self->m_sheets[std::size_t(sheet)].card);
    };
}

// Sheets for drafts read their optional without checking. syncSheet creates one only when its
// wanted flag, which every setter derives from has_value, is true.
QWidget* ChartInteraction::makeSheet(Sheet sheet)
{
    const QString symbol = m_chart.symbol();
    switch (sheet) {
    case Sheet::style: return new DrawingStyleSheet(m_chart, dismissing(sheet));
    case Sheet::alert:
        return new PriceAlertSheet(m_model, symbol, m_alertDraft->price, m_alertDraft->replacing, dismissing(sheet));
    case Sheet::ticket: return closingOnRequest(new OrderTicket(m_model, symbol, m_ticketDraft->price));
    case Sheet::modify: return closingOnRequest(new ModifySheet(m_model, *m_modifyingPosition));
    case Sheet::editOrder: return closingOnRequest(new ModifyOrderSheet(m_model, *m_editingOrder));
    case Sheet::alertsList: {
        const QPointer<ChartInteraction> self(this);
        return new AlertsListSheet(
            m_model, symbol,
            [self] {
                if (!self)
                    return;
                self->setShowAlerts(false);
                self->setPick(ChartPick::alert());
            },
            dismissing(sheet));
    }
    case Sheet::close: {
        // Captured by value, because confirmClose resets m_closingPosition before the commit is
        // sent.
        const Position p = *m_closingPosition;
        const QString side = isBuySide(p.side) ? QStringLiteral("Buy") : QStringLiteral("Sell");
        const QString title = QStringLiteral("Close ") + side + QLatin1Char(' ') + Fmt::lots(p.volume) +
                              QLatin1Char(' ') + p.symbol + QLatin1Char('?');
        return new VLDesign::VLConfirmSheet(
            title, QStringLiteral("This closes the whole position at the current price."), {},
            QStringLiteral("Close Position"), true,
            [self = QPointer<ChartInteraction>(this)] {
                if (self)
                    self->setClosingPosition(std::nullopt);
            },
            [self = QPointer<ChartInteraction>(this), p] {
                if (self)
                    self->confirmClose(p);
            });
    }
    case Sheet::count: break;
    }
    return nullptr;
}

// Clearing the closing position first dismisses the confirm sheet through syncSheet.
void ChartInteraction::confirmClose(const Position& position)
{
    setClosingPosition(std::nullopt);
    m_chart.setSelectedPositionID(std::nullopt);
    // The selection is already gone: a failure, or a lost reply the account
    // does not show yet, is said in the chart's notice.
    m_commits->commitClose(position.id);
}

// Keeps one text prompt open exactly while a text drawing waits for its label, and dismisses it
// once none does.
void ChartInteraction::syncTextPrompt()
{
    const bool waiting = m_chart.pendingTextDrawingID().has_value();
    if (!waiting) {
        if (m_prompt)
            VLDesign::VLScrim::dismiss(m_prompt);
        m_prompt = nullptr;
        return;
    }
    if (m_prompt || !window())
        return;
    // The prompt starts from m_textDraft, so text typed before the prompt was last dismissed comes
    // back until Add or Cancel clears it.
    auto* prompt = new TextLabelPrompt(m_textDraft);
    connect(prompt, &TextLabelPrompt::textEdited, this, [this](const QString& text) { m_textDraft = text; });
    prompt->onAdd = [this] {
        const QString text = m_textDraft;
        m_textDraft.clear();
        m_chart.finishTextEntry(text);
    };
    prompt->onCancel = [this] {
        m_textDraft.clear();
        m_chart.finishTextEntry(QString());
    };
    m_prompt = prompt;
    VLDesign::VLScrim::present(window(), prompt);
}

// --- overlays ---

QRectF ChartInteraction::readoutRect(QSizeF size) const
{
    // Draws a pill around the text with 28 pixels of padding, centred horizontally and 30 pixels
    // above the bottom edge. At 800×600 with text 200 pixels wide, the pill is 228×26 at (286,
    // 544).
    if (!m_heldBar)
        return {};
    const QFont font = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11, QFont::DemiBold));
    const double textWidth = QFontMetricsF(font).horizontalAdvance(readoutLine(*m_heldBar, m_digits));
    const double w = textWidth + 28, h = 26;
    return {(size.width() - w) / 2, size.height() - 30 - h, w, h};
}

void ChartInteraction::placeOverlays()
{
    m_bars->place(size());
    m_drawingBar->place(QSizeF(size()));
}

void ChartInteraction::resizeEvent(QResizeEvent*)
{
    placeOverlays();
}

void ChartInteraction::paintEvent(QPaintEvent*)
{
    // The live pick price wins; otherwise the price of an open alert or ticket draft stays marked
    // while its sheet is up.
    const std::optional<double> price = m_pickInput.price()     ? m_pickInput.price()
                                        : m_alertDraft          ? std::optional(m_alertDraft->price)
                                        : m_ticketDraft         ? std::optional(m_ticketDraft->price)
                                                                : std::nullopt;
    // With nothing to draw, no painter is created.
    if (!price && !m_heldBar)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (price)
        paintPickLine(p, layoutFor(QSizeF(size())), *price, m_digits, VLDesign::Env::palette(this));
    if (m_heldBar) {
        const QRectF box = readoutRect(QSizeF(size()));
        QColor fill(Qt::black);
        fill.setAlphaF(0.78f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // A corner radius of half the height rounds the ends fully, making a capsule.
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(VLDesign::Font::monospacedDigit(VLDesign::Font::system(11, QFont::DemiBold)));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, readoutLine(*m_heldBar, m_digits));
    }
}

// --- Qt events ---

void ChartInteraction::beginPress(QPointF at)
{
    // A press is sent as a zero-length drag, so decide and the tool preview start at the press
    // point.
    m_pressAt = at;
    dragChanged({at, at}, QSizeF(size()));
}

void ChartInteraction::finishDrag(QPointF at)
{
    // A release with no recorded press, such as one following abandonDrag, is ignored.
    if (!m_pressAt)
        return;
    const QPointF start = *m_pressAt;
    m_pressAt.reset();
    dragEnded({start, at}, QSizeF(size()));
}

void ChartInteraction::abandonDrag()
{
    if (!m_pressAt)
        return;
    m_pressAt.reset();
    // What the drag previewed goes, and nothing is committed: without its
    // release the trader never chose its end. A pan or scale stays as shown.
    if (m_pickInput.price()) {
        m_pickInput.cancel();
        update();
    }
    // An armed tool's preview goes back to the points placed before this drag.
    if (m_chart.tool() != DrawTool::cursor)
        m_chart.setPendingPoints(m_anchors);
    switch (m_drag.mode) {
    case Mode::level: m_chart.setLevelDrag(std::nullopt); break;
    case Mode::pendingMove: m_chart.setPendingDrag(std::nullopt); break;
    case Mode::alertMove: m_chart.setAlertDrag(std::nullopt); break;
    case Mode::move:
    case Mode::handle:
        // A moved or reshaped drawing goes back to its points from before the drag.
        if (!m_drag.original.empty())
            m_chart.setSelectedPoints(m_drag.original);
        break;
    case Mode::pan:
    case Mode::scaleY:
    case Mode::undecided: break;
    }
    endOfDrag();
}

void ChartInteraction::mousePressEvent(QMouseEvent* event)
{
    // Only the left button drives drags; other buttons leave any drag in progress alone.
    if (event->button() != Qt::LeftButton)
        return;
    // A drag whose release never came (the window lost the mouse) is dropped,
    // so the chart never stays stuck in it and nothing is sent for it.
    abandonDrag();
    beginPress(event->position());
}

void ChartInteraction::hideEvent(QHideEvent*)
{
    // Hiding the layer mid-drag would leave its preview on screen, so the drag is dropped as if
    // the mouse were lost.
    abandonDrag();
}

// The second press of a double click arrives as its own event type; the
// layer times its clicks itself.
void ChartInteraction::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void ChartInteraction::mouseMoveEvent(QMouseEvent* event)
{
    // The button is up although no release came: that drag is over.
    if (m_pressAt && !(event->buttons() & Qt::LeftButton))
        abandonDrag();
    if (m_pressAt) {
        dragChanged({*m_pressAt, event->position()}, QSizeF(size()));
    } else
        rubberBand(event->position(), QSizeF(size()));
}

void ChartInteraction::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        finishDrag(event->position());
}

void ChartInteraction::leaveEvent(QEvent*)
{
    // While a button is held, the drag keeps its crosshair and preview even outside the widget.
    if (!m_pressAt)
        rubberBand(std::nullopt, QSizeF(size()));
}

bool ChartInteraction::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            // Each gesture starts with no accumulated zoom and a magnification of 1.
            m_pinchSum = 0;
            m_pinchApplied = 1;
            break;
        case Qt::ZoomNativeGesture: {
            // Qt reports increments; the magnification is cumulative. Changes
            // under a hundredth are not reported, as a pinch recogniser would.
            m_pinchSum += gesture->value();
            const double m = 1 + m_pinchSum;
            // For example, increments of 0.004, 0.004 and 0.004 sum to m = 1.012, which is 0.012
            // from the last applied 1, so pinch(1.012) runs.
            if (std::abs(m - m_pinchApplied) >= 0.01) {
                m_pinchApplied = m;
                pinch(m);
            }
            break;
        }
        default: break;
        }
        // Every native gesture is consumed here, including kinds this layer does not handle, so
        // none reaches QWidget::event.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

} // namespace velmo::chart
