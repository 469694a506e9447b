/*
 * Registers the core groups — Price data, Account, Time and General — in that order through
 * define(). Each group uses one Builder under kAllKinds with Permission::None. Objects are built
 * from member signature strings, and any structures named in those signatures are first placed in
 * a local Scope so parseMembers can resolve them. Scopes are local to each function, so Tick is
 * declared separately in both price data and account. Only clearError, added last after pure is
 * cleared, is registered as impure.
 */
#include "runtime/std/DefsCore.h"

#include "runtime/std/Shapes.h"
#include "runtime/std/detail/Notation.h"

#include <string>

namespace vesk::stdlib::defs_core {

namespace {

using detail::Row;
using registry::Builder;
using registry::kAllKinds;
using registry::Permission;

// ---- Price data

constexpr Row kPriceSeries[] = {
    {"close: series<num>", "Closing price of each bar."},
    {"open: series<num>", "Opening price of each bar."},
    {"high: series<num>", "Highest price of each bar."},
    {"low: series<num>", "Lowest price of each bar."},
    {"volume: series<num>", "Tick volume of each bar."},
    {"spread: series<num>", "Spread in points at each bar."},
    {"time: series<time>", "Opening time of each bar, in server time."},
    {"hl2: series<num>", "Midpoint of the bar's range."},
    {"hlc3: series<num>", "Average of high, low and close."},
    {"ohlc4: series<num>", "Average of open, high, low and close."},
};

// rates and ticks return arrays of Bar and Tick, which the scope passed to parseMembers must
// already hold.
constexpr std::string_view kBarsMembers[] = {
    "count: int",
    "index: int",
    "isNew: bool",
    "shift(at: time) -> int",
    "time(index: int) -> time",
    "rates(count: int) -> array<Bar>",
    "ticks(from: time, count: int) -> array<Tick>",
};

// Field lists for structures are one string of name: type pairs separated by commas, unlike the
// per-member arrays used for objects.
constexpr std::string_view kBarFields = "time: time, open: price, high: price, low: price, close: price, "
                                        "volume: num, spread: num";
// Shared by definePriceData and defineAccount, so both Tick structures have the same fields.
constexpr std::string_view kTickFields = "time: time, bid: price, ask: price, last: price, volume: num";

void definePriceData(registry::Registry& registry)
{
    Builder builder{kAllKinds, "Price data", registry, Permission::None, true};
    detail::addGlobals(builder, kPriceSeries);

    // Bar and Tick go in before bars is parsed, and SeriesSet only afterwards, just before the
    // series object that returns it.
    detail::Scope scope;
    scope.type(types::structure("Bar", detail::parseMembers(kBarFields)));
    scope.type(types::structure("Tick", detail::parseMembers(kTickFields)));
    builder.add("bars", types::object("bars", detail::parseMembers(kBarsMembers, scope)),
                {"The bar series this program is attached to."});

    scope.type(shapes::series_set());
    // A one-line signature string is enough because series has a single member, of, which returns
    // a SeriesSet from the scope.
    const Type series = types::object("series", detail::parseMembers("of(symbol: text, timeframe?: text) -> SeriesSet", scope));
    builder.add("series", series, {"Bars of another instrument or timeframe."});
}

// ---- Account

constexpr std::string_view kAccountMembers[] = {
    "login: int",
    "name: text",
    "server: text",
    "company: text",
    "currency: text",
    "balance: num",
    "credit: num",
    "equity: num",
    "profit: num",
    "margin: num",
    "freeMargin: num",
    "marginLevel: num",
    "marginCall: num",
    "stopOut: num",
    "leverage: int",
    "isDemo: bool",
    "tradeAllowed: bool",
    "hedging: bool",
};

// sessionQuote and sessionTrade return Session, so defineAccount declares it before parsing this
// list.
constexpr std::string_view kSymbolMembers[] = {
    "name: text",
    "description: text",
    "bid: price",
    "ask: price",
    "last: price",
    "spread: num",
    "digits: int",
    "point: num",
    "pip: num",
    "tickSize: num",
    "tickValue: num",
    "contractSize: num",
    "volumeMin: lots",
    "volumeMax: lots",
    "volumeStep: lots",
    "stopsLevel: int",
    "freezeLevel: int",
    "swapLong: num",
    "swapShort: num",
    "tradeAllowed: bool",
    "sessionOpen: bool",
    "time: time",
    "high: price",
    "low: price",
    "currencyBase: text",
    "currencyProfit: text",
    "currencyMargin: text",
    "marginRate(orderType: text) -> num",
    "sessionQuote(day: int, index: int) -> Session",
    "sessionTrade(day: int, index: int) -> Session",
    "normalize(value: num) -> price",
    "normalizeLots(value: num) -> lots",
};

// Fields of the SymbolInfo structure returned by symbols.info. They are much like symbol's
// properties, but without last, time, high, low or any method, and with a category field that
// symbol lacks.
constexpr std::string_view kSymbolInfoFields =
    "name: text, description: text, bid: price, ask: price, spread: num, digits: int, point: num, pip: num, "
    "tickSize: num, tickValue: num, contractSize: num, volumeMin: lots, volumeMax: lots, volumeStep: lots, "
    "stopsLevel: int, freezeLevel: int, swapLong: num, swapShort: num, tradeAllowed: bool, sessionOpen: bool, "
    "currencyBase: text, currencyProfit: text, currencyMargin: text, category: text";

constexpr std::string_view kSymbolsMembers[] = {
    "list() -> array<text>",
    "info(name: text) -> SymbolInfo",
    "select(name: text, on: bool) -> bool",
    "tick(name: text) -> Tick",
    "book(name: text) -> array<BookEntry>",
};

// Account and symbols share one Builder and one Scope; the account object needs no scope because
// all its members are primitives.
void defineAccount(registry::Registry& registry)
{
    Builder builder{kAllKinds, "Account", registry, Permission::None, true};
    builder.add("account", types::object("account", detail::parseMembers(kAccountMembers)),
                {"The trading account this program runs on."});

    // The scope grows as the function runs: Session for symbol, then SymbolInfo, Tick and
    // BookEntry for symbols, each added before the list that names it is parsed.
    detail::Scope scope;
    scope.type(types::structure("Session", detail::parseMembers("from: time, to: time")));
    builder.add("symbol", types::object("symbol", detail::parseMembers(kSymbolMembers, scope)),
                {"The instrument this program is attached to."});

    scope.type(types::structure("SymbolInfo", detail::parseMembers(kSymbolInfoFields)));
    scope.type(types::structure("Tick", detail::parseMembers(kTickFields)));
    scope.type(types::structure("BookEntry", detail::parseMembers("type: text, price: price, volume: num")));
    builder.add("symbols", types::object("symbols", detail::parseMembers(kSymbolsMembers, scope)),
                {"Every instrument the account can trade."});
}

// ---- Time

constexpr std::string_view kClockMembers[] = {
    "now: time",
    "local: time",
    "gmt: time",
    "server: time",
    "gmtOffset: int",
    "dst: bool",
    "of(year: int, month: int, day: int, hour?: int, minute?: int, second?: int) -> time",
    "parse(value: text, format?: text) -> time",
    "startOfDay(at: time) -> time",
    "startOfWeek(at: time) -> time",
    "startOfMonth(at: time) -> time",
    "isWeekend(at: time) -> bool",
    "inSession(from: text, to: text) -> bool",
    "ticks() -> int",
};

// Attached to the time type by addMethods in defineTime rather than added as globals.
constexpr Row kTimeMethods[] = {
    {"year: int", "Calendar year."},
    {"month: int", "Month, 1 to 12."},
    {"day: int", "Day of the month."},
    {"hour: int", "Hour, 0 to 23."},
    {"minute: int", "Minute, 0 to 59."},
    {"second: int", "Second, 0 to 59."},
    {"dayOfWeek: int", "Day of the week, 0 is Sunday."},
    {"dayOfYear: int", "Day of the year."},
    {"format(pattern: text) -> text", "Formats the instant."},
};

// clock and the time methods share one pure Builder; kClockMembers uses only primitive types, so
// no scope is needed.
void defineTime(registry::Registry& registry)
{
    Builder builder{kAllKinds, "Time", registry, Permission::None, true};
    builder.add("clock", types::object("clock", detail::parseMembers(kClockMembers)),
                {"Clocks and calendar helpers. Bar times are always server time."});
    detail::addMethods(builder, "time", kTimeMethods);
}

// ---- General

constexpr std::string_view kTimeframes[] = {
    "M1", "M2", "M3", "M4", "M5", "M6", "M10", "M12", "M15", "M20", "M30",
    "H1", "H2", "H3", "H4", "H6", "H8", "H12", "D1", "W1", "MN1",
};

// The price series that have a price source, in registration order.
constexpr std::string_view kPriceSourceSeries[] = {"close", "open", "high", "low", "hl2", "hlc3", "ohlc4"};

constexpr std::string_view kNamedColours[] = {
    "red", "green", "blue", "orange", "yellow", "purple", "pink", "teal",
    "grey", "gray", "white", "black", "buyColor", "sellColor", "transparent",
};

constexpr Row kConstants[] = {
    {"PI: num", "Ratio of a circle's circumference to its diameter."},
    {"E: num", "Base of the natural logarithm."},
    {"INF: num", "Positive infinity."},
    {"EPSILON: num", "Smallest meaningful difference between two num values."},
    {"INT_MAX: int", "Largest int."},
    {"INT_MIN: int", "Smallest int."},
    {"pip: num", "One pip of the attached instrument."},
    {"point: num", "One point of the attached instrument."},
    {"digits: int", "Price decimals of the attached instrument."},
};

constexpr Row kConversions[] = {
    {"lots(value: num) -> lots", "Converts a number to a volume, snapped to the instrument's step."},
    {"price(value: num) -> price", "Converts a number to a price, rounded to the instrument's digits."},
    {"int(value: any) -> int", "Converts to a whole number, truncating toward zero."},
    {"num(value: any) -> num", "Converts to a number."},
    {"bool(value: any) -> bool", "Converts to true or false."},
    {"rgba(r: int, g: int, b: int, a?: num) -> color", "Builds a colour from components."},
};

constexpr Row kClearError[] = {
    {"clearError() -> none", "Clears the last error."},
};

void defineGeneral(registry::Registry& registry)
{
    // Every General entry is pure until the flag is cleared before clearError.
    Builder builder{kAllKinds, "General", registry, Permission::None, true};
    // The status members use the status type: ok is a value, and failed builds one from a reason.
    builder.add("status", types::object("status", detail::parseMembers("ok: status, failed(reason: text) -> status")),
                {"What onInit returns."});
    builder.add("timeframe", types::object("timeframe", detail::parseMembers("name: text, seconds: int, minutes: int")),
                {"The timeframe this program runs on."});

    // Each timeframe name becomes a global of type text; the table holds 21 names, from M1 to MN1.
    for (std::string_view name : kTimeframes)
        builder.add(name, Primitive::Text, {"A timeframe."});
    // Prefixes each name, so close becomes src_close; volume, spread and time are left out of the
    // table.
    for (std::string_view series : kPriceSourceSeries)
        builder.add("src_" + std::string(series), Primitive::Text, {"A price source."});
    // Both grey and gray are registered, each as its own Color global.
    for (std::string_view name : kNamedColours)
        builder.add(name, Primitive::Color, {"A named colour."});
    detail::addGlobals(builder, kConstants);

    builder.add("lastError", types::object("lastError", detail::parseMembers("code: int, message: text")),
                {"The most recent runtime error."});
    detail::addGlobals(builder, kConversions);
    // Cleared last, so only clearError goes in as impure; any row added after this line would also
    // be registered with pure set to false.
    builder.pure = false;
    detail::addGlobals(builder, kClearError);
}

} // namespace

// Calls the four groups in a fixed order, and entries reach the registry in that order, starting
// with Price data.
void define(registry::Registry& registry)
{
    definePriceData(registry);
    defineAccount(registry);
    defineTime(registry);
    defineGeneral(registry);
}

} // namespace vesk::stdlib::defs_core
