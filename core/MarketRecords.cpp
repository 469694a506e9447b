#include "core/MarketRecords.h"

#include "core/detail/Fields.h"
#include "core/detail/RecordHash.h"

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
    return decodeFields<Candle>(j,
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
