#pragma once
// The row across the top of the chart pane: instrument and timeframe selects,
// the chart-type picker, the indicator and drawing-tool popovers, the measure
// tool, clear all drawings, the pending-order and price-alert picks, the
// chart colours sheet, free move and the one-click strip. It keeps only which
// popover or sheet is open; everything else it reads and writes in the
// terminal model, the chart model or the pane (the armed pick).
#include "chart/model/ChartType.h"
#include "design/WebGlyph.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace VLDesign {
class FieldSelect;
}

namespace velmo {
class TerminalModel;
}

namespace velmo::chart {

class ChartPane;
class ChartStyleEditor;
class ChartViewModel;
class OneClickStrip;

namespace detail {
class ChartPopover;
}

// The toolbar's square icon button: 26 pt, its glyph at 15 pt, accent when
// active, the selection look under the pointer.
class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolButton(const VLDesign::WebGlyph& glyph, const QString& help, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    VLDesign::WebGlyph m_glyph;
    bool m_active = false;
    bool m_hovering = false;
};

// The five chart-type buttons in one rounded tray.
class ChartTypePicker : public QWidget {
    Q_OBJECT
public:
    explicit ChartTypePicker(ChartViewModel& chart, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The button under `point`, if any.
    std::optional<ChartType> typeAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF buttonRect(int index) const;
    ChartViewModel& m_chart;
};

class ChartToolbar : public QWidget {
    Q_OBJECT
public:
    ChartToolbar(TerminalModel& model, ChartViewModel& chart, QWidget* parent = nullptr);
    // Closes what it opened: the popovers and the sheet call back into it.
    ~ChartToolbar() override;

    VLDesign::FieldSelect* symbolSelect() const { return m_symbol; }
    VLDesign::FieldSelect* timeframeSelect() const { return m_timeframe; }
    ChartTypePicker* typePicker() const { return m_types; }
    ToolButton* measureButton() const { return m_measure; }
    ToolButton* clearButton() const { return m_clear; }
    ToolButton* freeMoveButton() const { return m_freeMove; }
    ToolButton* indicatorsButton() const { return m_indicators; }
    ToolButton* drawToolsButton() const { return m_drawTools; }
    ToolButton* pendingPickButton() const { return m_pendingPick; }
    ToolButton* alertPickButton() const { return m_alertPick; }
    ToolButton* chartStyleButton() const { return m_chartStyle; }
    OneClickStrip* oneClickStrip() const { return m_strip; }

    // The pane whose armed pick the pick buttons write, whose New Order the
    // strip calls and whose notice shows a failed one-click order.
    void setPane(ChartPane* pane);

    // The popovers and the chart colours sheet, shown inside the window.
    bool showIndicators() const;
    void setShowIndicators(bool show);
    bool showTools() const;
    void setShowTools(bool show);
    bool showChartStyle() const;
    void setShowChartStyle(bool show);
    detail::ChartPopover* indicatorsPopover() const;
    detail::ChartPopover* toolsPopover() const;
    ChartStyleEditor* chartStyleSheet() const;

    // What choosing in the selects does (also reached by the pop-up menus).
    void chooseSymbol(const QString& symbol);
    void chooseTimeframe(const QString& value);

    // How many of the steps by which a narrow toolbar gives way are taken.
    int stepsTaken() const { return m_stepsTaken; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fitWidth();
    void sync();
    void applyPalette();
    void pressPendingPick();
    void pressAlertPick();

    TerminalModel& m_model;
    ChartViewModel& m_chart;
    VLDesign::FieldSelect* m_symbol;
    VLDesign::FieldSelect* m_timeframe;
    ChartTypePicker* m_types;
    ToolButton* m_measure;
    ToolButton* m_clear;
    ToolButton* m_freeMove;
    ToolButton* m_indicators;
    ToolButton* m_drawTools;
    ToolButton* m_pendingPick;
    ToolButton* m_alertPick;
    ToolButton* m_chartStyle;
    OneClickStrip* m_strip;
    QWidget* m_typesSeparator;
    QHBoxLayout* m_row;
    QHBoxLayout* m_tools;
    int m_stepsTaken = 0;
    QPointer<ChartPane> m_pane;
    QPointer<detail::ChartPopover> m_indicatorsPopover;
    QPointer<detail::ChartPopover> m_toolsPopover;
    QPointer<ChartStyleEditor> m_styleSheet;
};

} // namespace velmo::chart
