/*
 * Places the floating Edit/Delete/Close bar of the selected drawing over the chart layer. The
 * constructor builds the button row and connects each chart signal that can move the drawing on
 * screen, or change whether the bar shows, to replace(). A resize of the parent and a change of
 * parent also call replace(), which runs place() at the parent's size. place() projects the
 * drawing's points through a fresh ChartLayout, takes a centre from drawingBarCentre and centres
 * the fixed-size bar on it. It hides the bar when actions are off or no drawing with points is
 * selected.
 */
#include "chart/ui/DrawingBar.h"

#include "chart/layout/ChartLayout.h"
#include "chart/model/ChartViewModel.h"
#include "chart/ui/ChartBarControls.h"
#include "design/EnvironmentValues.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmo::chart {

QPointF drawingBarCentre(const std::vector<QPointF>& points, const QRectF& mainRect)
{
    // An empty list gives the plot's centre; place() never passes one.
    if (points.empty())
        return mainRect.center();
    // The first point with the smallest y gives the x.
    const auto top = std::min_element(points.begin(), points.end(),
                                      [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    const double bottom =
        std::max_element(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) {
            return a.y() < b.y();
        })->y();
    double y = top->y() - DrawingBar::offset;
    // The negated test also sends a NaN y to the fallback. Example: top point at y 30 over a plot
    // starting at 0 gives y 6, which is not more than 16 below the top, so the bar goes 24 below
    // the lowest point, capped 16 above the plot's bottom.
    if (!(y > mainRect.top() + DrawingBar::edgeGap))
        y = std::min(bottom + DrawingBar::offset, mainRect.bottom() - DrawingBar::edgeGap);
    // x follows the topmost point, kept 52 from each side. On a plot narrower than 104 the
    // right-hand clamp is applied last and wins.
    double x = std::max(top->x(), mainRect.left() + DrawingBar::sideGap);
    x = std::min(x, mainRect.right() - DrawingBar::sideGap);
    return {x, y};
}

DrawingBar::DrawingBar(ChartViewModel& chart, QWidget* parent) : QWidget(parent), m_chart(chart)
{
    using VLDesign::Palette;
    using Icon = VLDesign::VLIcon::Name;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A fixed-size constraint makes the bar take its row's size hint, which place() reads to
    // centre it.
    row->setSizeConstraint(QLayout::SetFixedSize);
    const auto add = [row](QWidget* item) { row->addWidget(item, 0, Qt::AlignVCenter); };
    add(compactButton(Icon::brush, &Palette::accent, QStringLiteral("Edit"), [this] {
        if (onEdit)
            onEdit();
    }));
    add(new BarDivider(BarDivider::ruleHeight));
    // Turning the actions off makes place() hide the bar through the connected
    // showDrawingActionsChanged.
    add(compactButton(Icon::trash, &Palette::down, QStringLiteral("Delete"), [this] {
        m_chart.deleteSelected();
        m_chart.setShowDrawingActions(false);
    }));
    add(new BarDivider(BarDivider::ruleHeight));
    // Drops the selection without deleting anything; either change alone makes place() hide the
    // bar.
    add(compactButton(Icon::close, &Palette::textSecondary, QStringLiteral("Close"), [this] {
        m_chart.setSelectedDrawingID(std::nullopt);
        m_chart.setShowDrawingActions(false);
    }));
    m_shadow = new BarShadow(this, [this] { return QRectF(rect()); });
    // The bar stays hidden until place() finds a selected drawing with its actions shown.
    hide();

    // Everything that moves the drawing on screen or decides whether the bar shows.
    const auto follow = [this] { replace(); };
    for (auto signal : {&ChartViewModel::showDrawingActionsChanged, &ChartViewModel::selectedDrawingIDChanged,
                        &ChartViewModel::drawingsBySymbolChanged, &ChartViewModel::symbolChanged,
                        &ChartViewModel::tfChanged, &ChartViewModel::candlesChanged,
                        &ChartViewModel::barCountChanged, &ChartViewModel::offsetChanged,
                        &ChartViewModel::priceScaleChanged, &ChartViewModel::freeMoveChanged,
                        &ChartViewModel::priceOffsetChanged, &ChartViewModel::indicatorsChanged,
                        &ChartViewModel::hiddenIndicatorsChanged, &ChartViewModel::extraPaneCountChanged})
        connect(&chart, signal, this, follow);
    // The parent's resizes re-place the bar at the new layer size. A bar made without a parent
    // gets this filter on its ParentChange instead.
    if (parent)
        parent->installEventFilter(this);
}

bool DrawingBar::event(QEvent* event)
{
    if (takeBarPress(event))
        return true;
    if (event->type() == QEvent::ParentChange) {
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        replace();
    }
    return QWidget::event(event);
}

bool DrawingBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only the current parent's resizes count, so a filter left on an earlier parent has no
    // effect.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        replace();
    return QWidget::eventFilter(watched, event);
}

DrawingBar::~DrawingBar()
{
    // The guarded pointer is null once the layer has deleted the shadow, and then nothing is
    // detached.
    if (m_shadow)
        m_shadow->detach();
}

void DrawingBar::replace()
{
    // Without a parent there is no layer size, so the bar stays where it was.
    if (parentWidget())
        place(QSizeF(parentWidget()->size()));
}

void DrawingBar::place(QSizeF layerSize)
{
    // A drawing with no points also hides the bar, which keeps the points passed to
    // drawingBarCentre non-empty.
    const std::optional<Drawing> drawing = m_chart.showDrawingActions() ? m_chart.selectedDrawing() : std::nullopt;
    if (!drawing || drawing->points.empty()) {
        m_centre.reset();
        hide();
        return;
    }
    const ChartLayout layout = ChartLayout::make(layerSize, m_chart);
    // The timeframe's minutes are floored at 1, so xForTime never gets zero or a negative value.
    const int tfMinutes = std::max(minutes(m_chart.tf()), 1);
    std::vector<QPointF> points;
    points.reserve(drawing->points.size());
    for (const DataPoint& p : drawing->points)
        points.emplace_back(layout.xForTime(p.t, tfMinutes), layout.y(p.price));
    const QPointF centre = drawingBarCentre(points, layout.mainRect);
    m_centre = centre;
    adjustSize();
    const QSize size = sizeHint();
    // The top-left is the centre minus half the size, rounded: a centre of (200, 80) and a 120×36
    // bar give (140, 62).
    setGeometry(QRect(QPoint(int(std::lround(centre.x() - size.width() / 2.0)),
                             int(std::lround(centre.y() - size.height() / 2.0))),
                      size));
    show();
    // The bar is raised above its sibling overlays, then the shadow follows the new geometry.
    raise();
    if (m_shadow)
        m_shadow->follow();
}

void DrawingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBarCapsule(painter, QRectF(rect()), VLDesign::Env::palette(this), false);
}

} // namespace velmo::chart
