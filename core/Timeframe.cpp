/*
 * Converts timeframes between raw minute counts, display labels and JSON integers; decoding checks
 * the number with timeframeFromMinutes, so only the seven listed values are accepted.
 */
#include "core/Timeframe.h"

#include "core/detail/Json.h"

namespace velmo {

std::optional<Timeframe> timeframeFromMinutes(std::int64_t minutes)
{
    // A linear search over allTimeframes: 15 returns m15, while 7 matches none and returns
    // nullopt.
    for (Timeframe tf : allTimeframes) {
        if (static_cast<std::int64_t>(tf) == minutes)
            return tf;
    }
    return std::nullopt;
}

QString timeframeLabel(Timeframe tf)
{
    switch (tf) {
    case Timeframe::m1: return QStringLiteral("M1");
    case Timeframe::m5: return QStringLiteral("M5");
    case Timeframe::m15: return QStringLiteral("M15");
    case Timeframe::m30: return QStringLiteral("M30");
    case Timeframe::h1: return QStringLiteral("H1");
    case Timeframe::h4: return QStringLiteral("H4");
    case Timeframe::d1: return QStringLiteral("D1");
    }
    // Reached only by a value cast from an int outside the enumerators, which gets an empty label.
    return {};
}

Timeframe decodeTimeframe(const nlohmann::json& value)
{
    if (auto tf = timeframeFromMinutes(detail::decode<std::int64_t>(value)))
        return *tf;
    throw DecodingError(": not a timeframe");
}

nlohmann::json encodeTimeframe(Timeframe tf) { return minutes(tf); }

} // namespace velmo
