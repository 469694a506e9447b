#pragma once
// The floating bar of the selected drawing: Edit, Delete and Close, placed
// above the drawing (below it near the plot's top) and kept off the plot's
// sides.
#include <QWidget>

#include <functional>

namespace velmo::chart {

class ChartViewModel;

class DrawingBar : public QWidget {
    Q_OBJECT
public:
    explicit DrawingBar(ChartViewModel& chart, QWidget* parent = nullptr);

    // Opens the drawing style sheet (the layer presents it).
    std::function<void()> onEdit;
    // Shows or hides the bar and centres it for a layer of `layerSize`.
    void place(QSizeF layerSize);

private:
    ChartViewModel& m_chart;
};

} // namespace velmo::chart
