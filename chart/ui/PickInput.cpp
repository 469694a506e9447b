#include "chart/ui/PickInput.h"

#include "chart/layout/ChartLayout.h"

namespace velmo::chart {

double pickPriceAt(const ChartLayout&, double) { return 0; }

void PickInput::changed(double) {}

PickOutcome PickInput::ended(std::optional<ChartPick>, double, int)
{
    m_price.reset();
    return {};
}

void paintPickLine(QPainter&, const ChartLayout&, double, int, const VLDesign::Palette&) {}

} // namespace velmo::chart
