/*
 * Gives the chart pane a named placeholder body that ignores the model, chart and order inputs,
 * and repaints only when its dark flag actually changes.
 */
#include "app/standins/StandInViews.h"

#include "core/TerminalModel.h"


namespace velmo {


ChartPane::ChartPane(TerminalModel&, chart::ChartViewModel&, std::function<void()>, QWidget* parent)
    : PlaceholderView(QStringLiteral("ChartPane"), true, parent)
{
}

void ChartPane::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

} // namespace velmo
