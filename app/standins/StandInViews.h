#pragma once
// Stand-ins for the views other modules build, each under the name and with
// the inputs the shell hands it, drawing its name until the real view
// replaces it: the chart pane (chart/ui).
#include "app/standins/PlaceholderView.h"
#include "core/AccountState.h"
#include "core/PanelTab.h"

#include <functional>

namespace velmo {

class BotsStore;
class TerminalModel;
namespace chart {
class ChartViewModel;
}

class ChartPane : public PlaceholderView {
    Q_OBJECT
public:
    ChartPane(TerminalModel& model, chart::ChartViewModel& chart, std::function<void()> onNewOrder,
              QWidget* parent = nullptr);

    // The chart's light or dark colours, as the root view decides them.
    void setDark(bool dark);
    bool isDark() const { return m_dark; }

private:
    bool m_dark = true;
};

} // namespace velmo
