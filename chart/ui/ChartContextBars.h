#pragma once
// The stack at the bottom of the chart: the commits' failure notice over at
// most one bar, for the selected position, alert or pending order, or the
// hint of an armed price pick. The bars ask the interaction layer for sheets
// and picks through the callbacks; their own requests report failures in the
// notice.
#include "chart/ui/ChartBarControls.h"
#include "chart/ui/ChartPick.h"
#include "core/AccountState.h"
#include "core/EndOfTurn.h"
#include "core/MarketRecords.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmo {
class TerminalModel;
} // namespace velmo

namespace velmo::chart {

class ChartViewModel;
class ChartCommits;
class BarShadow;

// Which bar the stack shows, with the record it shows.
struct ContextBarChoice {
    enum class Kind { none, position, alert, pending, pickHint };
    Kind kind = Kind::none;
    std::optional<Position> position;
    std::optional<Alert> alert;
    std::optional<PendingOrder> order;
    std::optional<ChartPick> pick;
    bool operator==(const ContextBarChoice&) const = default;
};

// The selected position of the chart's symbol, else the selected alert, else
// the selected pending order (those two whatever their symbol), else the
// hint of an armed pick.
ContextBarChoice chooseContextBar(const std::vector<Position>& positions, const std::vector<Alert>& alerts,
                                  const std::vector<PendingOrder>& pending, const QString& chartSymbol,
                                  std::optional<std::int64_t> selectedPositionID,
                                  std::optional<std::int64_t> selectedAlertID,
                                  std::optional<std::int64_t> selectedPendingID, std::optional<ChartPick> pick);

// Whether `b`'s bar can show `a` by changing its figures: the same kind
// and record (and, for a position, the same side).
bool sameBar(const ContextBarChoice& a, const ContextBarChoice& b);
// "buy" in any letter case.
bool isBuySide(const QString& side);
// "0.10 EURUSD".
QString positionSizeText(const Position& position);
// "+12.00 USD", "-3.50 USD", "0.00 USD".
QString profitText(double profit, const QString& currency);
PaletteRole profitRole(double profit);
// "Buy Stop", "Sell Limit", …: side and kind compared in lower case.
QString pendingTitle(const PendingOrder& order);
PaletteRole pendingTitleRole(const PendingOrder& order);
QString pickHintText(const ChartPick& pick);
VLDesign::VLIcon::Name pickHintIcon(const ChartPick& pick);
// Centred horizontally, its bottom 70 above the layer's bottom edge.
QRect contextBarsGeometry(QSize layerSize, QSize content);

class ChartContextBars : public QWidget {
    Q_OBJECT
public:
    static constexpr int bottomGap = 70;
    static constexpr int stackSpacing = 8;

    ChartContextBars(TerminalModel& model, ChartViewModel& chart, ChartCommits& commits, QWidget* parent = nullptr);
    ~ChartContextBars() override;

    void setDigits(int digits);
    // The armed pick, for the hint; none hides it.
    void setPick(std::optional<ChartPick> pick);

    std::function<void(const Position&)> onModifyPosition;
    std::function<void(const Position&)> onClosePosition;
    std::function<void(const Alert&)> onEditAlert;
    std::function<void(const PendingOrder&)> onEditOrder;
    // Arms a pick (the pending bar's SL and TP) or disarms it (the hint's cancel).
    std::function<void(std::optional<ChartPick>)> onPick;

    // What shows now, for the layer and tests.
    const ContextBarChoice& choice() const { return m_choice; }
    BarNotice* noticeWidget() const { return m_notice; }
    QWidget* barWidget() const { return m_bar; }
    // Sizes and centres the stack for a layer of `layerSize`; hidden when empty.
    void place(QSize layerSize);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The content changed size or visibility: the layer may place it again.
    void relayoutRequested();

private:
    void refresh();
    QWidget* buildBar(const ContextBarChoice& choice);
    QWidget* positionBar(const Position& p);
    QWidget* alertBar(const Alert& a);
    QWidget* pendingBar(const PendingOrder& o);
    QWidget* pickHint(const ChartPick& pick);
    void deleteAlert(std::int64_t id);
    void cancelOrder(std::int64_t id);

    TerminalModel& m_model;
    ChartViewModel& m_chart;
    ChartCommits& m_commits;
    int m_digits = 5;
    std::optional<ChartPick> m_pick;
    ContextBarChoice m_choice;
    // Writes the current record's figures into the bar shown.
    std::function<void()> m_fillBar;
    BarNotice* m_notice = nullptr;
    QWidget* m_bar = nullptr;
    QPointer<BarShadow> m_shadow; // a sibling: the layer may delete it first
    // Every refresh goes through it, so one made at once stands for one asked
    // for at the end of the turn.
    EndOfTurn m_refresh;
};

} // namespace velmo::chart
