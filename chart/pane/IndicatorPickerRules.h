#pragma once
// The indicator picker's rules, free of widgets: its rows in order, the
// parameter rows under each switch with their bounds and steps, the lower-pane
// limit and lock, and how a stepper press moves a value.
#include "chart/model/IndicatorSettings.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace velmo::chart::picker {

// At most this many built-in lower panes may be switched on from the picker.
inline constexpr int lowerPaneLimit = 2;

// One parameter row: an integer field (step 1) or a decimal field.
struct ParamRow {
    QString title;
    std::int64_t IndicatorSettings::*integer = nullptr;
    double IndicatorSettings::*decimal = nullptr;
    double minimum = 0;
    double maximum = 0;
    double step = 1;

    bool isInteger() const { return integer != nullptr; }
};

// One switch row with the parameter rows shown under it while it is on.
struct SwitchRow {
    QString title;
    bool IndicatorSettings::*on = nullptr;
    std::vector<ParamRow> params;
};

const std::vector<SwitchRow>& overlayRows();
const std::vector<SwitchRow>& paneRows();

// "Lower Panes · n/2" (shown upper-cased by its section).
QString lowerPanesTitle(const IndicatorSettings& settings);
QString lowerPanesFooter();
// A pane switch that is off is locked while the limit is reached; one that is
// on never is, so the trader can always make room.
bool paneLocked(const IndicatorSettings& settings, bool switchOn);

// The value after one press (`direction` +1 or -1). A press that would leave
// the range leaves an in-range value as it is; a value already outside the
// range (stored elsewhere) is brought to the nearest bound.
std::int64_t steppedInteger(std::int64_t value, int direction, std::int64_t minimum, std::int64_t maximum);
double steppedDecimal(double value, int direction, double step, double minimum, double maximum);
// The value as a row shows it: "%lld" for integers, "%.1f" for decimals.
QString paramText(const ParamRow& row, const IndicatorSettings& settings);
// `settings` with one press applied to the row's field.
IndicatorSettings pressed(IndicatorSettings settings, const ParamRow& row, int direction);

} // namespace velmo::chart::picker
