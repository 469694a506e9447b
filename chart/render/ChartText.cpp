/*
 * Implements the chart's text and number helpers. Each one is a function of its arguments alone,
 * apart from two date formatters that are built once and then shared.
 */
#include "chart/render/ChartText.h"

#include "core/Fmt.h"
#include "design/CFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace velmo::chart {

QString measureDuration(std::int64_t minutes)
{
    if (minutes < 1)
        return QStringLiteral("0m");
    QStringList parts;
    // 90 gives "1h 30m"; 1500 gives "1d 1h", with the minutes dropped because they print only
    // under a day; 1440 gives "1d" and 60 gives "1h".
    if (minutes >= 1440)
        parts << QString::number(minutes / 1440) + u'd';
    if (minutes % 1440 >= 60)
        parts << QString::number(minutes % 1440 / 60) + u'h';
    if (minutes < 1440 && minutes % 60 != 0)
        parts << QString::number(minutes % 60) + u'm';
    return parts.join(u' ');
}

QString levelReadout(const Position& position, double price, std::int64_t digits, const QString& currency)
{
    // Any side other than "buy", compared without case, counts as a sell, so the move is positive
    // when it favours the position.
    const double sign = position.side.toLower() == u"buy" ? 1 : -1;
    const double move = sign * (price - position.openPrice);
    // A pip is one unit of the second-last digit: with 5 digits a move of 0.0015 times 10^4 gives
    // 15.0 pips; 0 or 1 digit uses 10^0.
    const double pips = move * std::pow(10.0, double(std::clamp<std::int64_t>(digits - 1, 0, 17)));
    const QString text = VLDesign::cFormat("%+.1f pips", pips);
    if (!position.moneyPerUnit)
        return text;
    const double money = move * *position.moneyPerUnit;
    // Only a positive amount gets a leading "+"; zero gets none.
    return text + QStringLiteral("  ") + (money > 0 ? QStringLiteral("+") : QString()) + Fmt::grouped(money) + u' ' +
           currency;
}

double gridStep(double range)
{
    // Written as !(range > 0) so that NaN also returns 1.
    if (!(range > 0))
        return 1;
    // Example: range 0.014 gives raw 0.002, m 0.001 and r 2, so the step is 2 × m = 0.002.
    const double raw = range / 7;
    const double m = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / m;
    if (r < 1.5)
        return m;
    if (r < 3)
        return 2 * m;
    if (r < 7)
        return 5 * m;
    return 10 * m;
}

// Clamped to [0.28, 1]: 0.28 at the top, rising to full at 58 points down and below.
double gridFade(double y) { return std::max(std::min(y / 58, 1.0), 0.28); }

// About five labels across: 23 bars give a step of 4, and fewer than 5 bars label every bar.
int timeLabelStep(int visibleBars) { return visibleBars >= 5 ? visibleBars / 5 : 1; }

QString axisTimeText(std::int64_t ms, Timeframe tf)
{
    // English month names whatever the user's locale: the axis reads the same everywhere.
    static const Fmt::DateFormatter day(QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("dd MMM"),
                                        Fmt::DateFormatter::Zone::utc);
    static const Fmt::DateFormatter intraday(QLocale(QLocale::English, QLocale::UnitedStates),
                                             QStringLiteral("dd MMM HH:mm"), Fmt::DateFormatter::Zone::utc);
    // Bar times are in milliseconds and the formatter takes seconds.
    return (tf == Timeframe::d1 ? day : intraday).string(double(ms) / 1000.0);
}

QString captionText(const QString& symbol, Timeframe tf) { return symbol + QStringLiteral("  ") + timeframeLabel(tf); }

std::optional<QString> countdownText(double nowMs, Timeframe tf, std::optional<std::int64_t> lastCandleT,
                                     bool marketOpen)
{
    if (!marketOpen || !std::isfinite(nowMs))
        return std::nullopt;
    const double barMs = double(minutes(tf)) * 60000;
    // The time to the next multiple of the bar length counted from the epoch.
    double remaining = barMs - std::fmod(nowMs, barMs);
    if (remaining > barMs) // fmod of a time before 1970 is negative
        remaining -= barMs;
    if (lastCandleT) {
        // The last candle's bar ends one bar after its start; that end is used only while it lies
        // between now and one bar ahead.
        const double c = double(*lastCandleT) + barMs - nowMs;
        if (c >= 0 && c <= barMs)
            remaining = c;
    }
    // Remaining seconds are truncated; the bar length is passed in seconds alongside.
    return Fmt::countdown(std::int64_t(remaining / 1000), std::int64_t(minutes(tf)) * 60);
}

} // namespace velmo::chart
