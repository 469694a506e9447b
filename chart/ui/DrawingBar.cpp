#include "chart/ui/DrawingBar.h"

namespace velmo::chart {

DrawingBar::DrawingBar(ChartViewModel& chart, QWidget* parent) : QWidget(parent), m_chart(chart) { hide(); }

void DrawingBar::place(QSizeF) {}

} // namespace velmo::chart
