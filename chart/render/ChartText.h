#pragma once
// The chart's texts and the numbers behind them, as pure functions: what the
// painters write is decided here and tested without a painter. Numbers never
// follow the process locale, and dates read in English month names, UTC.
#include "core/AccountState.h"
#include "core/Timeframe.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmo::chart {

// A compact span: "0m", "45m", "1h 30m", "1d 1h". Days drop the minutes.
QString measureDuration(std::int64_t minutes);

// How far `price` lies from the position's entry, in pips ("+15.0 pips") and,
// when the position carries its money per unit, in the account currency
// ("+15.0 pips  +150.00 USD"). Positive on the profitable side.
QString levelReadout(const Position& position, double price, std::int64_t digits, const QString& currency);

// The price-grid step for a visible range: 1, 2 or 5 times a power of ten,
// about seven lines over the range; 1 for an empty range. Not finite or not
// positive: no price lines.
double gridStep(double range);

// Fade of an axis label or grid line at `y` points below the canvas top.
double gridFade(double y);

// Every `timeLabelStep` bars from the first visible one.
int timeLabelStep(int visibleBars);

// A bar's start time ("03 Mar" on D1, "03 Mar 14:30" below).
QString axisTimeText(std::int64_t ms, Timeframe tf);

// "EURUSD  H1".
QString captionText(const QString& symbol, Timeframe tf);

// The time left in the current bar: from the last candle when its bar is
// under way at `nowMs` (server time), else from the clock. None when the
// market is closed.
std::optional<QString> countdownText(double nowMs, Timeframe tf, std::optional<std::int64_t> lastCandleT,
                                     bool marketOpen);

} // namespace velmo::chart
