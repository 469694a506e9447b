/*
 * Registers the trading catalogue for bot program kinds: a `trade` object whose calls need Trade
 * permission, and the `positions`, `orders` and `history` query objects. Record types and the
 * shared entry and pending parameter lists go into one detail::Scope before any notation is
 * parsed, because member signatures name Position, Order, TradeResult, Deal and ClosedPosition and
 * splice `<entry>` or `<pending>`. The builder's permission and pure settings are changed between
 * adds, so the order of the add calls decides which settings each global is registered with.
 */
#include "runtime/std/DefsTrade.h"

#include "runtime/std/detail/Notation.h"

namespace vesk::stdlib::defs_trade {

namespace {

using registry::Builder;
using registry::Permission;

constexpr std::string_view kPositionFields =
    "ticket: int, symbol: text, type: text, volume: lots, openPrice: price, currentPrice: price, sl: price, "
    "tp: price, profit: num, swap: num, commission: num, openTime: time, magic: int, comment: text, "
    "botId: text, isLong: bool, isShort: bool, pips: num, age: duration";

constexpr std::string_view kOrderFields =
    "ticket: int, symbol: text, type: text, volume: lots, price: price, sl: price, tp: price, expiry: time, "
    "placedTime: time, magic: int, comment: text, botId: text";

constexpr std::string_view kTradeResultFields =
    "ok: bool, ticket: int, price: price, volume: lots, retcode: int, error: text, message: text";

constexpr std::string_view kDealFields =
    "ticket: int, order: int, position: int, symbol: text, type: text, entry: text, volume: lots, "
    "price: price, profit: num, commission: num, swap: num, fee: num, time: time, magic: int, comment: text";

constexpr std::string_view kClosedPositionFields =
    "ticket: int, symbol: text, type: text, volume: lots, openPrice: price, closePrice: price, profit: num, "
    "swap: num, commission: num, openTime: time, closeTime: time, magic: int, comment: text, reason: text, "
    "pips: num";

// "<entry>" and "<pending>" splice the shared lists; each function gets its own copy.
constexpr std::string_view kTradeMembers[] = {
    "buy(<entry>) -> TradeResult",
    "sell(<entry>) -> TradeResult",
    "buyLimit(<pending>) -> TradeResult",
    "sellLimit(<pending>) -> TradeResult",
    "buyStop(<pending>) -> TradeResult",
    "sellStop(<pending>) -> TradeResult",
    "buyStopLimit(stopPrice: price, <pending>) -> TradeResult",
    "sellStopLimit(stopPrice: price, <pending>) -> TradeResult",
    "close(position: Position) -> TradeResult",
    "closePartial(position: Position, volume: lots) -> TradeResult",
    "closeAll(named symbol?: text, named magic?: int) -> int",
    "closeProfitable(named symbol?: text) -> int",
    "closeLosing(named symbol?: text) -> int",
    "modify(position: Position, named sl?: price, named tp?: any) -> TradeResult",
    "modifyPending(order: Order, named price?: price, named sl?: price, named tp?: any, named expiry?: time) -> TradeResult",
    "cancel(order: Order) -> TradeResult",
    "cancelAll(named symbol?: text) -> int",
    "reverse(position: Position) -> TradeResult",
    "breakEven(position: Position, named offsetPips?: num) -> TradeResult",
    "trail(position: Position, named distancePips: num, named stepPips?: num) -> TradeResult",
    "calcMargin(type: text, symbol: text, volume: lots, price: price) -> num",
    "calcProfit(type: text, symbol: text, volume: lots, openPrice: price, closePrice: price) -> num",
    "result: TradeResult",
};

// count takes an optional positional symbol and an optional named magic filter; the other filtered
// queries take only an optional symbol.
constexpr std::string_view kPositionsMembers[] = {
    "all() -> array<Position>",
    "mine() -> array<Position>",
    "count(symbol?: text, named magic?: int) -> int",
    "bySymbol(symbol: text) -> array<Position>",
    "byTicket(ticket: int) -> Position?",
    "byMagic(magic: int) -> array<Position>",
    "profit(symbol?: text) -> num",
    "volume(symbol?: text) -> lots",
    "longVolume(symbol?: text) -> lots",
    "shortVolume(symbol?: text) -> lots",
    "oldest(symbol?: text) -> Position?",
    "newest(symbol?: text) -> Position?",
};

constexpr std::string_view kOrdersMembers[] = {
    "all() -> array<Order>",
    "mine() -> array<Order>",
    "count(symbol?: text) -> int",
    "bySymbol(symbol: text) -> array<Order>",
    "byTicket(ticket: int) -> Order?",
    "byMagic(magic: int) -> array<Order>",
};

// Every query takes a required start time and an optional end time.
constexpr std::string_view kHistoryMembers[] = {
    "deals(from: time, to?: time) -> array<Deal>",
    "positions(from: time, to?: time) -> array<ClosedPosition>",
    "orders(from: time, to?: time) -> array<Order>",
    "profit(from: time, to?: time) -> num",
    "count(from: time, to?: time) -> int",
};

} // namespace

// volume is the only parameter without `?`; the six named ones follow it, giving buy and sell
// seven parameters in the order shown.
std::vector<Parameter> entry_params()
{
    return detail::parseParams("volume: lots, named sl?: price, named tp?: any, named comment?: text, "
                               "named magic?: int, named slippage?: int, named symbol?: text");
}

// price and volume lead, both without `?`; buyStopLimit puts stopPrice before them, giving nine
// parameters in all.
std::vector<Parameter> pending_params()
{
    return detail::parseParams("price: price, volume: lots, named sl?: price, named tp?: any, named expiry?: time, "
                               "named comment?: text, named magic?: int, named symbol?: text");
}

void define(registry::Registry& registry)
{
    // Types and lists must be in the scope before the first parseMembers call that names them.
    detail::Scope scope;
    scope.type(types::structure("Position", detail::parseMembers(kPositionFields)));
    scope.type(types::structure("Order", detail::parseMembers(kOrderFields)));
    scope.type(types::structure("TradeResult", detail::parseMembers(kTradeResultFields)));
    scope.list("entry", entry_params()).list("pending", pending_params());

    // Trade permission applies to the `trade` object alone, since it is added before the builder's
    // settings are changed below.
    Builder builder{registry::kBotKinds, "Trading", registry, Permission::Trade, false};
    builder.add("trade", types::object("trade", detail::parseMembers(kTradeMembers, scope)),
                {"Places, changes and closes orders. Every call is journalled against this bot."});

    // From here every add is registered with no permission and as pure; moving these two lines
    // above the trade add would drop its Trade requirement.
    builder.permission = Permission::None;
    builder.pure = true;
    builder.add("positions", types::object("positions", detail::parseMembers(kPositionsMembers, scope)),
                {"Open positions on the account."});
    builder.add("orders", types::object("orders", detail::parseMembers(kOrdersMembers, scope)),
                {"Pending orders on the account."});

    // Deal and ClosedPosition join the scope only now, as only history's members name them.
    scope.type(types::structure("Deal", detail::parseMembers(kDealFields)));
    scope.type(types::structure("ClosedPosition", detail::parseMembers(kClosedPositionFields)));
    scope.type(types::structure("Order", detail::parseMembers(kOrderFields)));
    builder.add("history", types::object("history", detail::parseMembers(kHistoryMembers, scope)),
                {"Closed trades."});
}

} // namespace vesk::stdlib::defs_trade
