#pragma once
// How the price series is drawn. The raw value is stored under
// "velmo.chartType" and never changes.
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace velmo::chart {

enum class ChartType { candles, heikin, bars, line, area };

inline constexpr std::array<ChartType, 5> allChartTypes = {ChartType::candles, ChartType::heikin, ChartType::bars,
                                                           ChartType::line, ChartType::area};

QString rawValue(ChartType type);
// Exact, case-sensitive match of a raw value.
std::optional<ChartType> chartTypeFromRaw(QStringView raw);

} // namespace velmo::chart
