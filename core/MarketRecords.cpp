/*
 * Decodes the market records from JSON by declaring, for each type, which keys are required or
 * optional and which member each one fills. Candle can also be built from members another reader
 * already found; both of its paths go through fromMembers, so the rules match. Each qHash takes
 * every field the defaulted operator== compares, so equal records hash equal.
 */
#include "core/MarketRecords.h"

#include "core/detail/Fields.h"
#include "core/detail/RecordHash.h"

#include <algorithm>

namespace velmo {

using detail::decodeFields;
using detail::optional;
using detail::required;

Quote Quote::fromJson(const nlohmann::json& j)
{
    return decodeFields<Quote>(j,
        required("bid", &Quote::bid),
        required("ask", &Quote::ask),
        required("observed", &Quote::observed));
}

SymbolSpec SymbolSpec::fromJson(const nlohmann::json& j)
{
    return decodeFields<SymbolSpec>(j,
        required("sym", &SymbolSpec::sym),
        required("name", &SymbolSpec::name),
        required("digits", &SymbolSpec::digits),
        required("group", &SymbolSpec::group),
        required("contract", &SymbolSpec::contract),
        required("minLot", &SymbolSpec::minLot),
        required("maxLot", &SymbolSpec::maxLot),
        required("lotStep", &SymbolSpec::lotStep),
        required("open", &SymbolSpec::open));
}

Candle Candle::fromJson(const nlohmann::json& j)
{
    // The object check comes before the lookups; the slots follow the order of keys, as
    // fromMembers expects.
    detail::requireObject(j);
    std::array<const nlohmann::json*, 6> members{};
    for (std::size_t k = 0; k < keys.size(); ++k)
        members[k] = detail::member(j, keys[k]);
    return fromMembers(members);
}

Candle Candle::fromMembers(const std::array<const nlohmann::json*, 6>& members)
{
    // Maps a wire key to its slot by its position in keys, so "c" maps to slot 4; every key asked
    // for below is in keys, so the index stays inside the array.
    const auto find = [&](std::string_view key) {
        return members[std::size_t(std::find(keys.begin(), keys.end(), key) - keys.begin())];
    };
    return detail::decodeFieldsFrom<Candle>(find,
        required("t", &Candle::t),
        required("o", &Candle::o),
        required("h", &Candle::h),
        required("l", &Candle::l),
        required("c", &Candle::c),
        optional("v", &Candle::v));
}

Alert Alert::fromJson(const nlohmann::json& j)
{
    return decodeFields<Alert>(j,
        required("id", &Alert::id),
        required("symbol", &Alert::symbol),
        required("op", &Alert::op),
        required("price", &Alert::price),
        required("note", &Alert::note),
        optional("triggeredAt", &Alert::triggeredAt),
        optional("createdAt", &Alert::createdAt));
}

TpLevel TpLevel::fromJson(const nlohmann::json& j)
{
    return decodeFields<TpLevel>(j,
        required("price", &TpLevel::price),
        required("volume", &TpLevel::volume));
}

// Writes the same two keys that fromJson requires, so a level decodes back from its own output.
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
