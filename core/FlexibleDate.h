#pragma once
// A point in time as the platform sends it: a number of seconds or
// milliseconds since the epoch, an RFC 3339 text with or without a fraction
// of the second, or such a number written as text. Decoding never fails once
// there is a value: anything unreadable is the epoch itself.
#include "core/DecodingError.h"

#include <QHashFunctions>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace velmo {

struct FlexibleDate {
    // Seconds since 1970-01-01T00:00:00Z; always finite.
    double date = 0;

    static FlexibleDate fromJson(const nlohmann::json& value);
    // Numbers of at least 10^12 are milliseconds, smaller ones seconds.
    static FlexibleDate fromNumber(double n);
    // RFC 3339 date-time ("2023-11-14T22:13:20Z", "...20.250+02:00"); with
    // `fractional` the fraction of the second is required, without it refused.
    static std::optional<double> parseInternetDateTime(std::string_view text, bool fractional);

    bool operator==(const FlexibleDate&) const = default;
};

inline size_t qHash(const FlexibleDate& d, size_t seed = 0) { return ::qHash(d.date, seed); }

} // namespace velmo
