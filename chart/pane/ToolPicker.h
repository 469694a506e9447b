#pragma once
// The drawing tools popover's content: one row per drawing tool (the active
// one ticked), and Clear All Drawings. A click on a row makes its tool active,
// or turns the active tool off; every click then tells the owner, which
// closes the popover.
#include "chart/model/DrawTool.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace velmo::chart {

class AppleRow;
class ChartViewModel;

class ToolPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerWidth = 280;
    static constexpr int pickerHeight = 460;

    ToolPicker(ChartViewModel& chart, std::function<void()> onPick, QWidget* parent = nullptr);

    // The row of `tool` (none for measure) and the clear row, for clicks.
    AppleRow* rowOf(DrawTool tool) const;
    AppleRow* clearRow() const { return m_clear; }

    // What a click on a row does.
    void pick(DrawTool tool);
    void clearAll();

    QSize sizeHint() const override { return {pickerWidth, pickerHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChartViewModel& m_chart;
    std::function<void()> m_onPick;
    std::vector<std::pair<DrawTool, AppleRow*>> m_rows;
    AppleRow* m_clear;
};

} // namespace velmo::chart
