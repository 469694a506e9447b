#pragma once
// The bar length of a chart. The raw value is the length in minutes: what the
// candles request sends as `tf` and what the chart stores.
#include "core/DecodingError.h"

#include <QHashFunctions>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace velmo {

enum class Timeframe : int { m1 = 1, m5 = 5, m15 = 15, m30 = 30, h1 = 60, h4 = 240, d1 = 1440 };

// Every timeframe, shortest first: the order the chart toolbar offers them in.
inline constexpr std::array<Timeframe, 7> allTimeframes = {Timeframe::m1,  Timeframe::m5, Timeframe::m15,
                                                           Timeframe::m30, Timeframe::h1, Timeframe::h4,
                                                           Timeframe::d1};

inline constexpr int minutes(Timeframe tf) { return static_cast<int>(tf); }

inline size_t qHash(Timeframe tf, size_t seed = 0) { return ::qHash(minutes(tf), seed); }

// Only the seven raw values name a timeframe.
std::optional<Timeframe> timeframeFromMinutes(std::int64_t minutes);

// "M1", "M5", "M15", "M30", "H1", "H4", "D1".
QString timeframeLabel(Timeframe tf);

// A JSON integer that is one of the seven raw values; anything else throws DecodingError.
Timeframe decodeTimeframe(const nlohmann::json& value);
nlohmann::json encodeTimeframe(Timeframe tf);

} // namespace velmo
