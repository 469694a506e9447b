#pragma once
// The legend line of one built-in indicator: its key, name, parameter text,
// fixed colour and the switch that takes it off the chart. Made from the
// chart's indicator settings for the overlays that are on, or for one lower
// pane by its key.
#include "chart/model/IndicatorSettings.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo::chart {

class ChartViewModel;

struct LegendEntry {
    QString id;
    QString name;
    QString params;
    QColor color;
    bool IndicatorSettings::*on = nullptr;

    // Clears this indicator's switch and nothing else.
    void turnOff(IndicatorSettings& settings) const { settings.*on = false; }

    // The overlays switched on (hidden ones too), in their fixed order.
    static std::vector<LegendEntry> active(const IndicatorSettings& settings);
    // The lower pane of `key` (exact match), whether on or not; none for any other key.
    static std::optional<LegendEntry> pane(const QString& key, const IndicatorSettings& settings);

    bool operator==(const LegendEntry&) const = default;
};

// 0xRRGGBB as an opaque colour.
QColor colorFromRGB(std::uint32_t rgb);
// The user's colour for the entry when there is one, else its fixed colour.
QColor legendSwatch(const LegendEntry& entry, const QHash<QString, std::uint32_t>& overrides);

// Hide or show a built-in indicator; the whole hidden set is stored each time.
void toggleHidden(ChartViewModel& chart, const QString& key);
// Take a built-in indicator off the chart: unhidden first, then switched off
// and stored; its parameters and colour stay for next time.
void removeIndicator(ChartViewModel& chart, const LegendEntry& entry);

} // namespace velmo::chart
