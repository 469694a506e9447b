#pragma once
// The legend row of one built-in indicator: its swatch (the user's colour
// when set), name and parameters, dimmed while hidden; Hide/Show, Settings and
// Remove act on the chart model directly.
#include "chart/pane/LegendEntry.h"
#include "chart/pane/detail/LegendRowFrame.h"

#include <functional>

namespace velmo::chart {

class ChartViewModel;

class LegendRow : public detail::LegendRowFrame {
    Q_OBJECT
public:
    LegendRow(const LegendEntry& entry, ChartViewModel& chart, std::function<void()> onSettings,
              QWidget* parent = nullptr);

    const LegendEntry& entry() const { return m_entry; }
    void setEntry(const LegendEntry& entry);
    void setOnSettings(std::function<void()> onSettings);
    QColor swatch() const;
    bool isHidden() const;

private:
    void refresh();

    LegendEntry m_entry;
    ChartViewModel& m_chart;
    std::function<void()> m_onSettings;
};

} // namespace velmo::chart
