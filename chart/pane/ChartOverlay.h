#pragma once
// The legends laid over the chart: at the top left a "Market Closed" chip
// while the market is closed, a collapsible "Indicators (n)" header and one
// row per overlay indicator on, per hidden lower pane and per active script
// indicator; a small legend at the top left of every drawn lower pane; and
// the settings sheet of whichever row asked for it. It takes the pointer only
// on its chips and rows: everywhere else input reaches the chart beneath.
#include "chart/pane/LegendEntry.h"
#include "chart/sheets/IndicatorSettingsRules.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmo {
class Defaults;
class VeskLibrary;
} // namespace velmo

namespace velmo::chart {

class ChartViewModel;
class IndicatorSettingsSheet;
class LegendRow;
class VeskLegendRow;

// The built-in rows of the main legend: the overlays on (hidden ones too),
// then the lower panes on that are hidden, which have no pane of their own.
std::vector<LegendEntry> legendEntries(const IndicatorSettings& settings, const QSet<QString>& hidden);
// "Indicators (n)".
QString collapseTitle(int count);

struct PaneLegendPlace {
    QString key;
    QPointF topLeft;
    bool operator==(const PaneLegendPlace&) const = default;
};
// Where the legends of the drawn built-in lower panes go in an area `height`
// tall: 4 pt in and 2 pt down from each pane's top, the script panes below them.
std::vector<PaneLegendPlace> paneLegendPlaces(const QStringList& drawnPaneIDs, int extraPanes, qreal height);

class ChartOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* collapsedKey = "chart.legendCollapsed";
    static constexpr QPointF legendOrigin{7, 28};

    ChartOverlay(ChartViewModel& chart, VeskLibrary& vesk, Defaults& defaults, QWidget* parent = nullptr);
    ~ChartOverlay() override;

    bool marketOpen() const { return m_marketOpen; }
    void setMarketOpen(bool open);
    bool collapsed() const { return m_collapsed; }
    // Stored at once, so it holds for the next start too.
    void setCollapsed(bool collapsed);

    std::vector<LegendEntry> entries() const;
    // Built-in entries plus active script indicators.
    int rowCount() const;

    const std::optional<IndicatorSettingsTarget>& settingsTarget() const { return m_settingsTarget; }
    // Presents the indicator's settings sheet; none dismisses it.
    void setSettingsTarget(const std::optional<IndicatorSettingsTarget>& target);
    IndicatorSettingsSheet* settingsSheet() const;

    QWidget* marketChip() const { return m_chip; }
    QWidget* collapseHeader() const { return m_header; }
    QList<LegendRow*> mainRows() const;
    QList<VeskLegendRow*> scriptRows() const;
    QList<LegendRow*> paneRows() const;

    // Whether a press at `point` (overlay coordinates) lands on a chip or row.
    bool takesPointerAt(QPoint point) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void relayout();

    ChartViewModel& m_chart;
    VeskLibrary& m_vesk;
    Defaults& m_defaults;
    bool m_marketOpen = true;
    bool m_collapsed = false;
    // While the rows are matched to the entries their lists hold gaps: a row
    // resizing meanwhile waits for the relayout the rebuild ends with.
    bool m_rebuilding = false;
    std::optional<IndicatorSettingsTarget> m_settingsTarget;
    QPointer<IndicatorSettingsSheet> m_sheet;

    QWidget* m_chip;
    QWidget* m_header;
    std::vector<LegendRow*> m_mainRows;
    std::vector<VeskLegendRow*> m_scriptRows;
    std::vector<LegendRow*> m_paneRows;
};

} // namespace velmo::chart
