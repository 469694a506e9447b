/*
 * Maps each ChartType to its stored string and back through one table indexed by the enum's value.
 */
#include "chart/model/ChartType.h"

namespace velmo::chart {

namespace {
constexpr const char* kRaw[] = {"candles", "heikin", "bars", "line", "area"};
// rawValue indexes this table by the enum value, so its order must match the enum's declaration
// order.
static_assert(std::size(kRaw) == allChartTypes.size());
} // namespace

QString rawValue(ChartType type) { return QString::fromLatin1(kRaw[static_cast<int>(type)]); }

std::optional<ChartType> chartTypeFromRaw(QStringView raw)
{
    for (ChartType type : allChartTypes) {
        if (raw == QLatin1String(kRaw[static_cast<int>(type)]))
            return type;
    }
    // An unknown string gives none.
    return std::nullopt;
}

} // namespace velmo::chart
