#pragma once
// The terminal's chart pane: the toolbar over the chart canvas of the shared chart model, fed
// the chart instrument's digits, positions, orders, alerts and quote from the
// terminal model, with a small spinner while the first bars load and an empty
// state when there are none. While shown (and not in snapshot mode, and with
// an instrument) it keeps the chart current: every half second it asks for
// the newest bars, every 60th time it reloads the whole series; a change of
// instrument or timeframe restarts it. Each time the chart itself comes on
// screen it hands the signed-in transport to the script-indicator library and
// has it list the account's indicators and open the ones switched on.
#include "chart/pane/ChartPaneRules.h"
#include "chart/render/ChartColors.h"
#include "chart/ui/ChartPick.h"
#include "core/EndOfTurn.h"

#include <QCoroTask>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

namespace VLDesign {
class EmptyState;
class VLSpinner;
}

namespace velmo {
class TerminalModel;
}

namespace velmo::chart {

class BarNotice;
class ChartCanvas;
class ChartInteraction;
class ChartOverlay;
class ChartToolbar;
class ChartEventMonitor;
class ChartViewModel;

class ChartPane : public QWidget {
    Q_OBJECT
public:
    // One refresh of the chart model; `full` reloads the whole series.
    using Refresher = std::function<QCoro::Task<>(bool full)>;

    ChartPane(TerminalModel& model, ChartViewModel& chart, std::function<void()> onNewOrder,
              QWidget* parent = nullptr);
    ~ChartPane() override;

    // The chart's light or dark colours, as the root view decides them.
    void setDark(bool dark);
    bool isDark() const { return m_dark; }

    ChartAreaContent content() const { return m_content; }
    ChartToolbar* toolbar() const { return m_toolbar; }
    ChartEventMonitor* eventMonitor() const { return m_monitor; }
    ChartCanvas* canvas() const { return m_canvas; }
    ChartInteraction* interaction() const { return m_interaction; }
    VLDesign::EmptyState* emptyState() const { return m_empty; }
    // The legends over the chart.
    ChartOverlay* overlay() const { return m_overlay; }

    // The one-click strip's New Order: the owner opens the order ticket.
    void requestNewOrder();
    // The chart's notice (the gesture layer's, unless a sink is installed in
    // its place); a failed one-click order reports through it.
    void setNoticeSink(std::function<void(const QString&)> sink);
    void showNotice(const QString& text);
    QWidget* spinner() const;

    // The price pick armed on the chart (the toolbar's order and alert
    // buttons, the pending-order bar, the alert list's New Alert), and whether
    // the alert list of the chart's instrument is asked for.
    const std::optional<ChartPick>& armedPick() const { return m_armedPick; }
    void setArmedPick(std::optional<ChartPick> pick);
    bool showAlertsList() const { return m_showAlertsList; }
    void setShowAlertsList(bool show);

    // --- the refresh loop ---
    bool refreshLoopRunning() const { return m_loopRunning; }
    int refreshCycle() const { return m_cycle; }
    // Tests shorten the half-second pause and count the refreshes.
    void setRefreshInterval(std::chrono::milliseconds interval);
    void setRefresher(Refresher refresher);

Q_SIGNALS:
    void armedPickChanged();
    void showAlertsListChanged();
    // Each time the chart instrument's values are worked out from the
    // terminal model and handed to the layers, whether they changed or not:
    // once at the end of a turn of the event loop in which the model changed,
    // and at once on a change of instrument.
    void inputsWritten();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateContent();
    void handOverLibrary();
    void updateInputs();
    void updateNotice();
    void restartLoop();
    void stopLoop();
    QCoro::Task<> runCycle(std::uint64_t generation);

    TerminalModel& m_model;
    ChartViewModel& m_chart;
    std::function<void()> m_onNewOrder;
    std::function<void(const QString&)> m_noticeSink;
    bool m_dark = true;
    std::optional<ChartPick> m_armedPick;
    bool m_showAlertsList = false;
    ChartAreaContent m_content = ChartAreaContent::empty;
    ChartToolbar* m_toolbar;
    ChartCanvas* m_canvas;
    ChartOverlay* m_overlay;
    ChartEventMonitor* m_monitor;
    ChartInteraction* m_interaction;
    class ScriptPlotDriver* m_scripts = nullptr;
    VLDesign::VLSpinner* m_spinner;
    VLDesign::EmptyState* m_empty;
    BarNotice* m_notice = nullptr;

    QTimer* m_sleep;
    // The chart instrument's values from the terminal model: once at the end
    // of a turn of the event loop however much of the model changed in it.
    EndOfTurn m_inputs;
    Refresher m_refresher;
    QString m_identity;
    std::uint64_t m_generation = 0; // bumped on every restart and stop
    bool m_loopRunning = false;
    int m_cycle = 0;
};

} // namespace velmo::chart
