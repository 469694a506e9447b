#pragma once
// Stand-in for the chart pane's menus preview (chart type, indicators and
// drawing tools shown open at once), drawing its name until the chart pane
// module replaces it.
#include "app/standins/PlaceholderView.h"

namespace velmo::chart {
class ChartViewModel;
}

namespace velmo {

class ChartMenusPreview : public PlaceholderView {
    Q_OBJECT
public:
    explicit ChartMenusPreview(chart::ChartViewModel& chart, QWidget* parent = nullptr)
        : PlaceholderView(QStringLiteral("ChartMenusPreview"), true, parent), m_chart(chart)
    {
    }
    chart::ChartViewModel& chart() const { return m_chart; }

private:
    chart::ChartViewModel& m_chart;
};

} // namespace velmo
