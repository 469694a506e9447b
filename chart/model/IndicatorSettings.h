#pragma once
// The switches and parameters of the seventeen built-in indicators. The
// record holds whatever it is given: the editors keep parameters in range,
// and the formulas give a result for any period, so the drawn series is the
// one whose parameters the legend shows.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace velmo::chart {

// The 41 fields in declaration order: type, name, default. The stored JSON
// has exactly these keys.
#define VELMO_INDICATOR_FIELDS(X)   \
    X(bool, smaOn, false)           \
    X(std::int64_t, smaPeriod, 20)  \
    X(bool, emaOn, false)           \
    X(std::int64_t, emaPeriod, 50)  \
    X(bool, bbOn, false)            \
    X(std::int64_t, bbPeriod, 20)   \
    X(double, bbMult, 2.0)          \
    X(bool, psarOn, false)          \
    X(double, psarStep, 0.02)       \
    X(double, psarMax, 0.2)         \
    X(bool, donchianOn, false)      \
    X(std::int64_t, donchianPeriod, 20) \
    X(bool, keltnerOn, false)       \
    X(std::int64_t, keltnerPeriod, 20) \
    X(std::int64_t, keltnerAtr, 10) \
    X(double, keltnerMult, 2.0)     \
    X(bool, envOn, false)           \
    X(std::int64_t, envPeriod, 20)  \
    X(double, envPct, 1.0)          \
    X(bool, superOn, false)         \
    X(std::int64_t, superAtr, 10)   \
    X(double, superMult, 3.0)       \
    X(bool, ichimokuOn, false)      \
    X(bool, rsiOn, false)           \
    X(std::int64_t, rsiPeriod, 14)  \
    X(bool, macdOn, false)          \
    X(std::int64_t, macdFast, 12)   \
    X(std::int64_t, macdSlow, 26)   \
    X(std::int64_t, macdSignal, 9)  \
    X(bool, stochOn, false)         \
    X(std::int64_t, stochK, 14)     \
    X(std::int64_t, stochD, 3)      \
    X(bool, atrOn, false)           \
    X(std::int64_t, atrPeriod, 14)  \
    X(bool, cciOn, false)           \
    X(std::int64_t, cciPeriod, 20)  \
    X(bool, williamsOn, false)      \
    X(std::int64_t, williamsPeriod, 14) \
    X(bool, rocOn, false)           \
    X(std::int64_t, rocPeriod, 10)  \
    X(bool, volOn, false)

// The built-in indicator keys with their switches: overlays first, then the
// lower panes in their fixed order.
#define VELMO_INDICATOR_KEYS(X) \
    X("sma", smaOn)             \
    X("ema", emaOn)             \
    X("bb", bbOn)               \
    X("psar", psarOn)           \
    X("donchian", donchianOn)   \
    X("keltner", keltnerOn)     \
    X("env", envOn)             \
    X("super", superOn)         \
    X("ichimoku", ichimokuOn)   \
    X("rsi", rsiOn)             \
    X("macd", macdOn)           \
    X("stoch", stochOn)         \
    X("atr", atrOn)             \
    X("cci", cciOn)             \
    X("williams", williamsOn)   \
    X("roc", rocOn)             \
    X("vol", volOn)

struct IndicatorSettings {
#define VELMO_INDICATOR_MEMBER(type, name, initial) type name = initial;
    VELMO_INDICATOR_FIELDS(VELMO_INDICATOR_MEMBER)
#undef VELMO_INDICATOR_MEMBER

    // Keys of the switched-on lower panes, always in the order
    // rsi, macd, stoch, atr, cci, williams, roc, vol.
    QStringList lowerPaneIDs() const;
    // The switch a built-in key stands for; null for any other key.
    bool* switchFor(QStringView key);

    // Strict: every one of the 41 keys present with its type, all numbers
    // finite; anything else gives none.
    static std::optional<IndicatorSettings> decode(const QByteArray& data);
    // None when a parameter is not finite.
    std::optional<QByteArray> encode() const;

    bool operator==(const IndicatorSettings&) const = default;
};

// The seventeen keys, overlays first.
const QStringList& builtInIndicatorKeys();

} // namespace velmo::chart
