#include "core/MarketRecords.h"

#include "core/detail/Json.h"
#include "core/detail/RecordHash.h"

namespace velmo {

using detail::optional;
using detail::required;
using detail::requireObject;

Quote Quote::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .bid = required<double>(j, "bid"),
        .ask = required<double>(j, "ask"),
        .observed = required<bool>(j, "observed"),
    };
}

SymbolSpec SymbolSpec::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .sym = required<QString>(j, "sym"),
        .name = required<QString>(j, "name"),
        .digits = required<std::int64_t>(j, "digits"),
        .group = required<QString>(j, "group"),
        .contract = required<double>(j, "contract"),
        .minLot = required<double>(j, "minLot"),
        .maxLot = required<double>(j, "maxLot"),
        .lotStep = required<double>(j, "lotStep"),
        .open = required<bool>(j, "open"),
    };
}

Candle Candle::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .t = required<std::int64_t>(j, "t"),
        .o = required<double>(j, "o"),
        .h = required<double>(j, "h"),
        .l = required<double>(j, "l"),
        .c = required<double>(j, "c"),
        .v = optional<double>(j, "v"),
    };
}

Alert Alert::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .id = required<std::int64_t>(j, "id"),
        .symbol = required<QString>(j, "symbol"),
        .op = required<QString>(j, "op"),
        .price = required<double>(j, "price"),
        .note = required<QString>(j, "note"),
        .triggeredAt = optional<FlexibleDate>(j, "triggeredAt"),
        .createdAt = optional<FlexibleDate>(j, "createdAt"),
    };
}

TpLevel TpLevel::fromJson(const nlohmann::json& j)
{
    requireObject(j);
    return {
        .price = required<double>(j, "price"),
        .volume = required<double>(j, "volume"),
    };
}

nlohmann::json TpLevel::toJson() const { return {{"price", price}, {"volume", volume}}; }

size_t qHash(const Quote& q, size_t seed) { return detail::hashFields(seed, q.bid, q.ask, q.observed); }

size_t qHash(const SymbolSpec& s, size_t seed)
{
    return detail::hashFields(seed, s.sym, s.name, s.digits, s.group, s.contract, s.minLot, s.maxLot, s.lotStep,
                              s.open);
}

size_t qHash(const Candle& c, size_t seed) { return detail::hashFields(seed, c.t, c.o, c.h, c.l, c.c, c.v); }

size_t qHash(const Alert& a, size_t seed)
{
    return detail::hashFields(seed, a.id, a.symbol, a.op, a.price, a.note, a.triggeredAt, a.createdAt);
}

size_t qHash(const TpLevel& t, size_t seed) { return detail::hashFields(seed, t.price, t.volume); }

} // namespace velmo
