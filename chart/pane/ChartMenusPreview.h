#pragma once
// The chart's two pickers side by side, for the screenshot renderer: the
// indicator picker and the drawing tool picker at their own sizes, 24 pt
// apart and top-aligned, centred on the window background.
#include <QWidget>

namespace velmo::chart {

class ChartViewModel;
class IndicatorPicker;
class ToolPicker;

class ChartMenusPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 24;
    static constexpr int padding = 24;

    explicit ChartMenusPreview(ChartViewModel& chart, QWidget* parent = nullptr);

    IndicatorPicker* indicatorPicker() const { return m_indicators; }
    ToolPicker* toolPicker() const { return m_tools; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    IndicatorPicker* m_indicators;
    ToolPicker* m_tools;
};

} // namespace velmo::chart
