#pragma once
// The chart's colours for one appearance, as a value. The root view hands the
// chart the light or dark set with the appearance; painters receive it and
// read no process-wide state.
#include <QColor>

namespace velmo::chart {

struct ChartColors {
    bool isDark = true;
    QColor chartBg;       // background where the chart style sets none
    QColor chartGrid;     // grid and reference lines
    QColor chartAxisText; // axis and scale labels
    QColor chartDivider;  // axis and pane dividers
    QColor accent;
    QColor up;
    QColor down;
    QColor textPrimary; // caption text
    QColor sheetFill;   // label boxes of the crosshair and the measure tool
    QColor cardBorder;

    // Built once on first use, never changed. A chart not yet handed a set
    // draws with dark().
    static const ChartColors& light();
    static const ChartColors& dark();
    static const ChartColors& forDark(bool dark) { return dark ? ChartColors::dark() : light(); }

    bool operator==(const ChartColors&) const = default;
};

} // namespace velmo::chart
