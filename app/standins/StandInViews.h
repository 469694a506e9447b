#pragma once
// Stand-ins for the views other modules build, each under the name and with
// the inputs the shell hands it, drawing its name until the real view
// replaces it: the terminal panel (trading), the chart pane
// (chart/ui) and the top bar (accounts).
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

// `tab` and `setTab` are the two-way binding to the selected tab.
class TerminalPanel : public PlaceholderView {
    Q_OBJECT
public:
    TerminalPanel(TerminalModel& model, BotsStore& bots, std::function<PanelTab()> tab,
                  std::function<void(PanelTab)> setTab, std::function<void(const Position&)> onModify,
                  std::function<void(const PendingOrder&)> onModifyOrder, QWidget* parent = nullptr);
};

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

// The 34-point bar over the terminal: "Files" and the account, right-aligned,
// over a drag area that moves the window.
class TopBar : public QWidget {
    Q_OBJECT
public:
    TopBar(TerminalModel& model, std::function<void()> onBots, std::function<void()> onAccount,
           QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmo
