#pragma once
// Market data and price alerts as the platform sends them: quotes,
// instruments, chart bars, alerts and take-profit steps. Decode-only except
// TpLevel, which order requests also send. Each fromJson throws DecodingError.
#include "core/DecodingError.h"
#include "core/FlexibleDate.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmo {

// The live price of one instrument; always kept in a map keyed by symbol.
struct Quote {
    double bid = 0;
    double ask = 0;
    bool observed = false;

    static Quote fromJson(const nlohmann::json& value);
    bool operator==(const Quote&) const = default;
};

// One tradable instrument. Identity: sym.
struct SymbolSpec {
    QString sym;
    QString name;
    std::int64_t digits = 0;
    QString group;
    double contract = 0;
    double minLot = 0;
    double maxLot = 0;
    double lotStep = 0;
    bool open = false;

    static SymbolSpec fromJson(const nlohmann::json& value);
    bool operator==(const SymbolSpec&) const = default;
};

// One chart bar. Identity: t, the bar's start in epoch milliseconds.
struct Candle {
    std::int64_t t = 0;
    double o = 0;
    double h = 0;
    double l = 0;
    double c = 0;
    std::optional<double> v;

    // The wire keys, in the order fromMembers takes their values.
    static constexpr std::array<std::string_view, 6> keys{"t", "o", "h", "l", "c", "v"};

    static Candle fromJson(const nlohmann::json& value);
    // By the same rules from members found by a reader of the text (null: absent).
    static Candle fromMembers(const std::array<const nlohmann::json*, 6>& members);
    bool operator==(const Candle&) const = default;
};

// One price alert. Identity: id. Waiting while triggeredAt is empty.
struct Alert {
    std::int64_t id = 0;
    QString symbol;
    QString op; // "above" or "below"
    double price = 0;
    QString note;
    std::optional<FlexibleDate> triggeredAt;
    std::optional<FlexibleDate> createdAt;

    static Alert fromJson(const nlohmann::json& value);
    bool operator==(const Alert&) const = default;
};

// One step of a take-profit ladder: close `volume` lots at `price`.
struct TpLevel {
    double price = 0;
    double volume = 0;

    static TpLevel fromJson(const nlohmann::json& value);
    // {"price": ..., "volume": ...}. Callers send only finite values: a
    // non-finite double would be written as null.
    nlohmann::json toJson() const;
    bool operator==(const TpLevel&) const = default;
};

size_t qHash(const Quote& q, size_t seed = 0);
size_t qHash(const SymbolSpec& s, size_t seed = 0);
size_t qHash(const Candle& c, size_t seed = 0);
size_t qHash(const Alert& a, size_t seed = 0);
size_t qHash(const TpLevel& t, size_t seed = 0);

} // namespace velmo
