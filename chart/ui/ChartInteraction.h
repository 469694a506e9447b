#pragma once
// The transparent layer over the chart canvas that turns pointer, wheel,
// pinch and key input into chart actions: pan, zoom and price scaling, the
// crosshair and the bar readout, placing, selecting, moving and deleting
// drawings, dragging the selected position's, order's and alert's lines and
// committing them, picking a price, and every sheet opened from the chart.
//
// The widget only turns Qt events into the plain operations below (a press,
// each move with the button down and the release form one drag; a click is a
// drag of no length), so tests drive the same operations directly or with
// real mouse events; a drag whose release never came is dropped at the next
// press, a move with the button up or when the layer hides, and commits
// nothing. Every operation builds a fresh layout for the layer's size;
// what a drag and a click do is decided by the plain rules of ChartDragRules
// and ChartSelectionRules. The layer owns no chart data: it writes the
// chart's view model, its own view state, and reaches the account through the
// terminal model.
#include "chart/model/ChartViewModel.h"
#include "chart/model/TA.h"
#include "chart/ui/ChartDragRules.h"
#include "chart/ui/ChartPick.h"
#include "chart/ui/PickInput.h"
#include "core/AccountState.h"
#include "core/MarketRecords.h"

#include <QCoroTask>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace velmo {
class TerminalModel;
}

namespace velmo::chart {

struct ChartLayout;
class ChartCommits;
class ChartContextBars;
class DrawingBar;

class ChartInteraction : public QWidget {
    Q_OBJECT
public:
    using Mode = DragMode;

    // One event of a drag: where it began and where the pointer is now.
    struct DragValue {
        QPointF start;
        QPointF location;
        QPointF translation() const { return location - start; }
    };

    // The sheets the layer presents, each for its own item or flag.
    enum class Sheet { style, alert, ticket, modify, close, editOrder, alertsList, count };

    // A price-alert sheet or order ticket to present; a fresh id presents it
    // again even at the same price.
    struct AlertDraft {
        QUuid id;
        double price = 0;
        std::optional<Alert> replacing;
    };
    struct TicketDraft {
        QUuid id;
        double price = 0;
    };

    // Seconds since 1970, for the double-click memories.
    using Clock = std::function<double()>;

    static constexpr double minBars = 20;
    static constexpr double maxBars = 600;

    ChartInteraction(TerminalModel& model, ChartViewModel& chart, QWidget* parent = nullptr);
    ~ChartInteraction() override;

    // --- inputs ---
    int digits() const { return m_digits; }
    void setDigits(int digits);
    const std::optional<ChartPick>& pick() const { return m_pick; }
    void setPick(std::optional<ChartPick> pick);
    // Where the layout's Bollinger bands come from: the canvas's series. Without
    // a source the layer computes them itself (on its own, as in a test).
    void setBandsSource(std::function<const TA::Bands*()> source) { m_bandsSource = std::move(source); }
    // How often the layer computed the bands itself.
    int bandComputations() const { return m_bandComputations; }
    bool showAlerts() const { return m_showAlerts; }
    void setShowAlerts(bool show);
    // Whether the chart area shows the chart (not its spinner or empty
    // state); only then is the alert list presented. Its flag stays either way.
    bool chartShown() const { return m_chartShown; }
    void setChartShown(bool shown);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // --- the operations the events reach ---
    void dragChanged(const DragValue& value, QSizeF size);
    void dragEnded(const DragValue& value, QSizeF size);
    // Hover at a point, or none when the pointer left the layer.
    void rubberBand(std::optional<QPointF> at, QSizeF size);
    void trackCrosshair(std::optional<QPointF> at, QSizeF size);
    // One scroll step: more bars for a positive delta.
    void zoom(double delta);
    // The pinch's magnification, cumulative since it began.
    void pinch(double magnification);
    void cancel();
    // True when a drawing was deleted (the key is consumed).
    bool deleteSelection();
    DataPoint point(QPointF at, QSizeF size) const;

    // --- the handlers the drag dispatch chooses from ---
    void cursorChanged(const DragValue& value, QSizeF size);
    void cursorEnded(const DragValue& value, QSizeF size);
    void toolChanged(const DragValue& value, QSizeF size);
    void toolEnded(const DragValue& value, QSizeF size);
    void pickChanged(const DragValue& value, QSizeF size);
    void pickEnded(const DragValue& value, QSizeF size);
    void select(QPointF at, const ChartLayout& layout, double now);

    // --- view state ---
    Mode mode() const { return m_drag.mode; }
    const std::optional<Candle>& heldBar() const { return m_heldBar; }
    const std::vector<DataPoint>& anchors() const { return m_anchors; }
    const QString& textDraft() const { return m_textDraft; }
    const std::optional<double>& pickPrice() const { return m_pickInput.price(); }
    const std::optional<AlertDraft>& alertDraft() const { return m_alertDraft; }
    const std::optional<TicketDraft>& ticketDraft() const { return m_ticketDraft; }
    const std::optional<PendingOrder>& editingOrder() const { return m_editingOrder; }
    const std::optional<Position>& modifyingPosition() const { return m_modifyingPosition; }
    const std::optional<Position>& closingPosition() const { return m_closingPosition; }
    bool showStyle() const { return m_showStyle; }
    void setShowStyle(bool show);

    ChartCommits& commits() const { return *m_commits; }
    ChartContextBars* contextBars() const { return m_bars; }
    DrawingBar* drawingBar() const { return m_drawingBar; }
    // The presented card of a sheet, or nullptr.
    QWidget* sheet(Sheet sheet) const { return m_sheets[std::size_t(sheet)].card; }
    // The text-label prompt while a text drawing waits for its text, or nullptr.
    QWidget* textPrompt() const { return m_prompt; }
    // The readout's box for a layer of `size`: bottom centre, 30 pt above the edge.
    QRectF readoutRect(QSizeF size) const;

Q_SIGNALS:
    // The pick or the alerts-list flag changed here (the pane keeps them).
    void pickEdited();
    void showAlertsEdited();
    // A drag started or stopped panning the chart.
    void panningChanged(bool panning);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct SheetSlot {
        QPointer<QWidget> card;
        std::uint64_t generation = 0;
    };

    double now() const;
    // Drops the points placed so far and their preview.
    void endDrawingInProgress();
    ChartLayout layoutFor(QSizeF size) const;
    DataPoint pointIn(const ChartLayout& layout, QPointF at) const;
    // The chart's items for the rules; `selectedDrawing` must outlive them.
    ChartItems items(const std::optional<Drawing>& selectedDrawing) const;
    std::function<void()> dismissing(Sheet sheet);
    void decide(QPointF start, const ChartLayout& layout);
    void updateLevel(const DragValue& value, const ChartLayout& layout);
    void updatePan(const DragValue& value, const ChartLayout& layout);
    void updateLineMove(QPointF at, const ChartLayout& layout);
    // Sends or drops a line drag's preview.
    void endLineDrag(Mode mode, bool commit);
    void endOfDrag();

    void setAlertDraft(std::optional<AlertDraft> draft);
    void setTicketDraft(std::optional<TicketDraft> draft);
    void setEditingOrder(std::optional<PendingOrder> order);
    void setModifyingPosition(std::optional<Position> position);
    void setClosingPosition(std::optional<Position> position);
    // Presents or dismisses `sheet` to match its item; `itemChanged` replaces a shown one.
    void syncSheet(Sheet sheet, bool wanted, bool itemChanged = false);
    QWidget* makeSheet(Sheet sheet);
    void clearItem(Sheet sheet);
    void syncTextPrompt();
    void confirmClose(const Position& position);

    void placeOverlays();
    void beginPress(QPointF at);
    void finishDrag(QPointF at);
    // Drops a drag whose release never came: its preview goes and nothing is sent.
    void abandonDrag();

    TerminalModel& m_model;
    ChartViewModel& m_chart;
    int m_digits = 5;
    std::optional<ChartPick> m_pick;
    bool m_showAlerts = false;
    bool m_chartShown = true;
    Clock m_clock;

    // View state.
    DragStart m_drag; // the current cursor drag, undecided between drags
    std::optional<double> m_panAnchor;
    std::optional<Candle> m_heldBar;
    std::vector<DataPoint> m_anchors;
    QString m_textDraft;
    double m_lastDrawTap = 0;
    bool m_showStyle = false;
    double m_scaleStartY = 0;
    double m_scaleStartScale = 1.0;
    double m_lastDragY = 0;
    double m_lastTapAt = 0;
    // The last level price that was finite and above zero in this drag.
    std::optional<double> m_levelPrice;
    PickInput m_pickInput;
    std::optional<AlertDraft> m_alertDraft;
    std::optional<TicketDraft> m_ticketDraft;
    std::optional<PendingOrder> m_editingOrder;
    std::optional<Position> m_modifyingPosition;
    std::optional<Position> m_closingPosition;

    // The pointer's press, while the button is down.
    std::optional<QPointF> m_pressAt;
    // The pinch's magnification last applied.
    double m_pinchSum = 0;
    double m_pinchApplied = 1;
    DrawTool m_lastTool = DrawTool::cursor;

    // The Bollinger bands of the candles, when shown: they widen the price range.
    struct BandsCache {
        CandleList candles;
        std::int64_t period = 0;
        double mult = 0;
        TA::Bands bands;
    };
    mutable BandsCache m_bands;
    std::function<const TA::Bands*()> m_bandsSource;
    mutable int m_bandComputations = 0;

    ChartCommits* m_commits;
    ChartContextBars* m_bars;
    DrawingBar* m_drawingBar;
    std::array<SheetSlot, std::size_t(Sheet::count)> m_sheets;
    QPointer<QWidget> m_prompt;
};

} // namespace velmo::chart
