#pragma once
// The floating bar of the selected drawing: Edit, Delete and Close, placed
// above the drawing (below it near the plot's top) and kept off the plot's
// sides.
#include <QPointF>
#include <QRectF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmo::chart {

class ChartViewModel;
class BarShadow;

// The centre of the drawing bar for a drawing at screen points `points`
// (not empty) over the price plot `mainRect`: 24 above the drawing's top,
// or 24 below its bottom (at most 16 above the plot's bottom) when that
// would not stay more than 16 below the plot's top; x at the top point,
// kept 52 from the plot's sides.
QPointF drawingBarCentre(const std::vector<QPointF>& points, const QRectF& mainRect);

class DrawingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal offset = 24;
    static constexpr qreal edgeGap = 16;
    static constexpr qreal sideGap = 52;

    explicit DrawingBar(ChartViewModel& chart, QWidget* parent = nullptr);
    ~DrawingBar() override;

    // Opens the drawing style sheet (the layer presents it).
    std::function<void()> onEdit;
    // Shows or hides the bar and centres it for a layer of `layerSize`.
    void place(QSizeF layerSize);
    // Where place() centred the bar; none while hidden.
    const std::optional<QPointF>& centre() const { return m_centre; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void replace();

    ChartViewModel& m_chart;
    QPointer<BarShadow> m_shadow; // a sibling: the layer may delete it first
    std::optional<QPointF> m_centre;
};

} // namespace velmo::chart
