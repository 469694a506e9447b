/*
 * Static tables of switch rows and their parameter rows, which the picker builds its widgets from,
 * plus pure functions for section text, the lower-pane lock and the value after a stepper press.
 * Each table is built on its first call and returned by reference, so its field pointers and order
 * stay the same for the program's life. pressed uses ParamRow::isInteger to choose integer or
 * decimal stepping, and writes the result into a copy of the settings it is given.
 */
#include "chart/pane/IndicatorPickerRules.h"

#include "design/CFormat.h"

#include <algorithm>
#include <cmath>

namespace velmo::chart::picker {

namespace {

using S = IndicatorSettings;

ParamRow integer(const char* title, std::int64_t S::*field, double minimum, double maximum)
{
    // The decimal pointer is left null, which makes isInteger true; the step is fixed at 1.
    return {QString::fromUtf8(title), field, nullptr, minimum, maximum, 1};
}

ParamRow decimal(const char* title, double S::*field, double minimum, double maximum, double step)
{
    // The integer pointer is left null, so isInteger is false and pressed uses steppedDecimal.
    return {QString::fromUtf8(title), nullptr, field, minimum, maximum, step};
}

} // namespace

const std::vector<SwitchRow>& overlayRows()
{
    // This order is the order of the rows on screen and of each switch's parameter rows, which the
    // picker matches by index.
    static const std::vector<SwitchRow> rows{
        {"Moving Average (SMA)", &S::smaOn, {integer("Period", &S::smaPeriod, 2, 200)}},
        {"Exponential MA (EMA)", &S::emaOn, {integer("Period", &S::emaPeriod, 2, 200)}},
        {"Bollinger Bands",
         &S::bbOn,
         {integer("Period", &S::bbPeriod, 2, 100), decimal("Deviation", &S::bbMult, 1.0, 4.0, 0.5)}},
        {"Parabolic SAR", &S::psarOn, {}},
        {"Donchian Channels", &S::donchianOn, {integer("Period", &S::donchianPeriod, 2, 200)}},
        {"Keltner Channels",
         &S::keltnerOn,
         {integer("EMA Period", &S::keltnerPeriod, 2, 100), integer("ATR Period", &S::keltnerAtr, 2, 100),
          decimal("Multiplier", &S::keltnerMult, 1.0, 4.0, 0.5)}},
        {"SuperTrend",
         &S::superOn,
         {integer("ATR Period", &S::superAtr, 2, 100), decimal("Multiplier", &S::superMult, 1.0, 6.0, 0.5)}},
        {"Ichimoku Cloud", &S::ichimokuOn, {}},
        {"Envelopes",
         &S::envOn,
         {integer("Period", &S::envPeriod, 2, 200), decimal("Percent", &S::envPct, 0.2, 5.0, 0.2)}},
    };
    return rows;
}

const std::vector<SwitchRow>& paneRows()
{
    static const std::vector<SwitchRow> rows{
        {"RSI", &S::rsiOn, {integer("Period", &S::rsiPeriod, 2, 100)}},
        {"MACD",
         &S::macdOn,
         {integer("Fast", &S::macdFast, 2, 50), integer("Slow", &S::macdSlow, 3, 100),
          integer("Signal", &S::macdSignal, 2, 50)}},
        {"Stochastic", &S::stochOn, {integer("%K", &S::stochK, 2, 50), integer("%D", &S::stochD, 1, 20)}},
        {"ATR", &S::atrOn, {integer("Period", &S::atrPeriod, 2, 100)}},
        {"CCI", &S::cciOn, {integer("Period", &S::cciPeriod, 2, 100)}},
        {"Williams %R", &S::williamsOn, {integer("Period", &S::williamsPeriod, 2, 100)}},
        {"Momentum (ROC)", &S::rocOn, {integer("Period", &S::rocPeriod, 2, 100)}},
        {"Volume", &S::volOn, {}},
    };
    return rows;
}

QString lowerPanesTitle(const IndicatorSettings& settings)
{
    // With one pane on and the limit of 2, this gives "Lower Panes · 1/2".
    return QStringLiteral("Lower Panes \u00B7 %1/%2").arg(settings.lowerPaneIDs().size()).arg(lowerPaneLimit);
}

QString lowerPanesFooter()
{
    return QStringLiteral("Up to %1 lower-pane indicators at a time. Volume is tick volume: how many price changes "
                          "printed in each bar. A CFD has no real traded size, so this is what volume means here.")
        .arg(lowerPaneLimit);
}

bool paneLocked(const IndicatorSettings& settings, bool switchOn)
{
    // With RSI and MACD on and the limit at 2, Stochastic (off) is locked and RSI (on) is not.
    return !switchOn && settings.lowerPaneIDs().size() >= lowerPaneLimit;
}

std::int64_t steppedInteger(std::int64_t value, int direction, std::int64_t minimum, std::int64_t maximum)
{
    // An out-of-range value is clamped whatever the direction: 250 with maximum 200 and direction
    // -1 gives 200, not 249.
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    // Any positive direction steps up, and zero or negative steps down, always by 1.
    if (direction > 0)
        return value < maximum ? value + 1 : value;
    return value > minimum ? value - 1 : value;
}

double steppedDecimal(double value, int direction, double step, double minimum, double maximum)
{
    // Tolerance for sums of steps that are not exact in binary (0.2 + 0.4).
    const double slack = step * 1e-6;
    // NaN and both infinities give the minimum, even +infinity.
    if (!std::isfinite(value) || value < minimum - slack)
        return minimum;
    if (value > maximum + slack)
        return maximum;
    const double next = value + (direction > 0 ? step : -step);
    // With bbMult 4.0, step 0.5 and maximum 4.0, the next value 4.5 is past the bound, so 4.0 is
    // returned unchanged.
    if (next > maximum + slack || next < minimum - slack)
        return value;
    // Keep repeated presses on the step's decimal grid: 0.2 + 0.2 + 0.2 is 0.6.
    return std::clamp(std::round(next * 1e9) / 1e9, minimum, maximum);
}

QString paramText(const ParamRow& row, const IndicatorSettings& settings)
{
    if (row.isInteger())
        return QString::number(settings.*row.integer);
    // One decimal place, which shows the 0.2 and 0.5 steps of the tables exactly.
    return VLDesign::cFormat("%.1f", settings.*row.decimal);
}

IndicatorSettings pressed(IndicatorSettings settings, const ParamRow& row, int direction)
{
    // The bounds are stored as doubles and converted to int64 for integer rows.
    if (row.isInteger())
        settings.*row.integer = steppedInteger(settings.*row.integer, direction, std::int64_t(row.minimum),
                                               std::int64_t(row.maximum));
    else
        settings.*row.decimal = steppedDecimal(settings.*row.decimal, direction, row.step, row.minimum, row.maximum);
    return settings;
}

} // namespace velmo::chart::picker
