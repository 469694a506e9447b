#pragma once
// The live face: the top bar over three cards on the terminal backdrop, the
// market watch on the left and the chart over the terminal panel on the
// right, with a handle between the watch and the right column and one
// between chart and panel. The two sizes persist as "watchWidth" and
// "panelHeight", written once per drag. The chart follows the active symbol
// and receives the streamed quotes of its own symbol.
#include "core/AccountState.h"

#include <QWidget>

#include <functional>

namespace VLDesign {
class Resizer;
}

namespace velmo {
class Actions;
class BotsStore;
class Defaults;
class MarketWatch;
class TerminalModel;
class TerminalPanel;
class TopBar;
namespace chart {
class ChartPane;
class ChartViewModel;
}
} // namespace velmo

namespace velmo::terminal {

class PanelCard;
class WindowChrome;

class TerminalLayout : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        TerminalModel& model;
        BotsStore& bots;
        Actions& actions;
        chart::ChartViewModel& chart;
        Defaults& defaults;
        std::function<void(const Position&)> onModify;
        std::function<void(const PendingOrder&)> onModifyOrder;
    };

    TerminalLayout(Inputs inputs, const QString& title, bool dark, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDark(bool dark);
    bool isDark() const { return m_dark; }

    double watchWidth() const { return m_watchWidth; }
    double panelHeight() const { return m_panelHeight; }

    WindowChrome* chrome() const { return m_chrome; }
    TopBar* topBar() const { return m_topBar; }
    PanelCard* watchCard() const { return m_watchCard; }
    PanelCard* chartCard() const { return m_chartCard; }
    PanelCard* panelCard() const { return m_panelCard; }
    chart::ChartPane* chartPane() const { return m_chartPane; }
    VLDesign::Resizer* watchHandle() const { return m_watchHandle; }
    VLDesign::Resizer* panelHandle() const { return m_panelHandle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applySizes();
    void configureChart();
    void installQuoteHook();

    Inputs m_in;
    bool m_dark;
    double m_watchWidth;
    double m_panelHeight;
    WindowChrome* m_chrome;
    QWidget* m_backdrop;
    TopBar* m_topBar;
    PanelCard* m_watchCard;
    PanelCard* m_chartCard;
    PanelCard* m_panelCard;
    chart::ChartPane* m_chartPane;
    VLDesign::Resizer* m_watchHandle;
    VLDesign::Resizer* m_panelHandle;
};

} // namespace velmo::terminal
