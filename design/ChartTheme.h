#pragma once
// The chart's colours, light or dark by one process-wide flag that the app's
// root view sets with the appearance; the chart canvas reads them while it
// draws. Main thread only.
#include <QColor>

namespace velmo::chart::Theme {

// True until the root view first writes it, so a chart drawn before that is dark.
bool isDark();
void setDark(bool dark);

// Each read follows isDark() at that moment.
QColor chartBg();
QColor chartGrid();
QColor chartAxisText();
QColor chartDivider();
QColor accent();
QColor up();
QColor down();
QColor textPrimary();
QColor sheetFill();
QColor cardBorder();

} // namespace velmo::chart::Theme
