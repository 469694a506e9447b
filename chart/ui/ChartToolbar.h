#pragma once
// The row across the top of the chart pane: instrument and timeframe selects,
// the chart-type picker, the measure tool, clear all drawings and free move.
// It keeps no state: every control reads and writes the terminal model or
// the chart model.
#include "chart/model/ChartType.h"
#include "design/WebGlyph.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace VLDesign {
class FieldSelect;
}

namespace velmo {
class TerminalModel;
}

namespace velmo::chart {

class ChartViewModel;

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

    VLDesign::FieldSelect* symbolSelect() const { return m_symbol; }
    VLDesign::FieldSelect* timeframeSelect() const { return m_timeframe; }
    ChartTypePicker* typePicker() const { return m_types; }
    ToolButton* measureButton() const { return m_measure; }
    ToolButton* clearButton() const { return m_clear; }
    ToolButton* freeMoveButton() const { return m_freeMove; }

    // What choosing in the selects does (also reached by the pop-up menus).
    void chooseSymbol(const QString& symbol);
    void chooseTimeframe(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void sync();
    void applyPalette();

    TerminalModel& m_model;
    ChartViewModel& m_chart;
    VLDesign::FieldSelect* m_symbol;
    VLDesign::FieldSelect* m_timeframe;
    ChartTypePicker* m_types;
    ToolButton* m_measure;
    ToolButton* m_clear;
    ToolButton* m_freeMove;
};

} // namespace velmo::chart
