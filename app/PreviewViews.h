#pragma once
// Views that exist only for the developer snapshot mode: a fixed copy of the
// terminal layout (no resizers, sheets or stored sizes) and the sheet of the
// icon glyphs the app draws.
#include "core/PanelTab.h"
#include "design/WebGlyph.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace velmo {

class Defaults;
class BotsStore;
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

// The top bar over the market watch (220 wide) and a column of the chart
// (taking the height left) over the terminal panel (160 high), cards 6 apart
// in a row padded by 9, on the terminal backdrop. The panel shows `tab`
// whatever its tab bar is asked; the chart is not configured, so nothing is
// requested.
class TerminalPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 9;
    static constexpr int kGap = 6;
    static constexpr int kWatchWidth = 220;
    static constexpr int kPanelHeight = 160;

    TerminalPreview(TerminalModel& model, Defaults& defaults, BotsStore& bots, PanelTab tab,
                    chart::ChartViewModel& chart, QWidget* parent = nullptr);

    PanelTab tab() const { return m_tab; }
    TopBar* topBar() const { return m_topBar; }
    PanelCard* watchCard() const { return m_watchCard; }
    PanelCard* chartCard() const { return m_chartCard; }
    PanelCard* panelCard() const { return m_panelCard; }

    chart::ChartPane* chartPane() const { return m_chartPane; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PanelTab m_tab;
    TopBar* m_topBar;
    chart::ChartPane* m_chartPane;
    PanelCard* m_watchCard;
    PanelCard* m_chartCard;
    PanelCard* m_panelCard;
};

// The glyphs in a grid of 8 columns 88 wide, 4 apart, rows 10 apart, padded
// by 14 on white: each cell the glyph at 26 and at 14 (weight 2, black) over
// its name in grey at 8 points. Fixed colours in either scheme.
class IconSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr qreal kColumnWidth = 88;
    static constexpr qreal kColumnGap = 4;
    static constexpr qreal kRowGap = 10;
    static constexpr qreal kCellHeight = 46;
    static constexpr qreal kPadding = 14;

    using Icon = std::pair<QString, const VLDesign::WebGlyph*>;

    explicit IconSheet(QWidget* parent = nullptr);

    const std::vector<Icon>& icons() const { return m_icons; }
    // The names on the sheet, in order (33 of the 36 glyphs).
    static const std::vector<const char*>& names();
    // The rectangle of cell `index`, for a sheet `width` wide.
    static QRectF cellRect(int index, qreal width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Icon> m_icons;
};

} // namespace velmo::terminal
