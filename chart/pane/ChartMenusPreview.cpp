/*
 * Places the indicator picker and the tool picker side by side and fills the background behind
 * them. The size hint adds padding around the pair. Each resize centres the pair again.
 */
#include "chart/pane/ChartMenusPreview.h"

#include "chart/pane/IndicatorPicker.h"
#include "chart/pane/ToolPicker.h"
#include "design/EnvironmentValues.h"

#include <QPainter>

namespace velmo::chart {

ChartMenusPreview::ChartMenusPreview(ChartViewModel& chart, QWidget* parent)
    : QWidget(parent), m_indicators(new IndicatorPicker(chart, this)), m_tools(new ToolPicker(chart, {}, this))
{
    setObjectName(QStringLiteral("ChartMenusPreview"));
}

QSize ChartMenusPreview::sizeHint() const
{
    return {padding + IndicatorPicker::pickerWidth + gap + ToolPicker::pickerWidth + padding,
            padding + IndicatorPicker::pickerHeight + padding};
}

void ChartMenusPreview::resizeEvent(QResizeEvent*)
{
    // The row is centred; when the view is smaller than row and padding, the
    // padding gives way first.
    const int rowWidth = IndicatorPicker::pickerWidth + gap + ToolPicker::pickerWidth;
    // Integer division can leave the pair up to one point left of centre. A view 10 pt narrower
    // than the pair gives left -5, so the pair overflows equally on both sides.
    const int left = (width() - rowWidth) / 2;
    const int top = (height() - IndicatorPicker::pickerHeight) / 2;
    m_indicators->move(left, top);
    m_tools->move(left + IndicatorPicker::pickerWidth + gap, top);
}

void ChartMenusPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), VLDesign::Env::palette(this).windowBackground());
}

} // namespace velmo::chart
