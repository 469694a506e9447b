/*
 * Assembles the full built-in catalogue: builtins() creates one Registry and passes it through
 * each group's define function in a fixed order. The Network, Storage and System groups are
 * defined in this file. Each entry is added through a Builder that carries a kinds set, a group
 * name, a permission and a final flag. Entries that differ in these go through separate Builders,
 * or through a Builder whose fields are changed between adds. Member lists are written as
 * signature strings and parsed by detail::parseMembers, with a Scope supplying the named types and
 * parameter lists that the strings refer to.
 */
#include "runtime/std/Builtins.h"

#include "runtime/std/DefsBuiltins.h"
#include "runtime/std/DefsCore.h"
#include "runtime/std/DefsDraw.h"
#include "runtime/std/DefsTrade.h"
#include "runtime/std/Indicators.h"
#include "runtime/std/detail/Notation.h"

namespace vesk::stdlib {

namespace {

using detail::Row;
using registry::Builder;
using registry::Permission;
using registry::Registry;

// ---- Network

constexpr std::string_view kHttpMembers[] = {
    "get(<query>) -> Response",
    "post(<body>) -> Response",
    "put(<body>) -> Response",
    "patch(<body>) -> Response",
    "delete(<body>) -> Response",
    "json(<query>) -> any",
};

constexpr std::string_view kAiMembers[] = {
    "ask(model: text, named prompt: text, named system?: text, named key?: text, named maxTokens?: int, "
    "named temperature?: num) -> text",
    "json(model: text, named prompt: text, named schema?: any, named key?: text) -> any",
    "embed(model: text, value: text, named key?: text) -> array<num>",
    "models() -> array<text>",
};

void defineNetwork(Registry& registry)
{
    // The scope must hold Response and both parameter lists before kHttpMembers is parsed, since
    // those signatures name Response and use <query> and <body>.
    detail::Scope scope;
    // Response's fields are parsed from one comma-separated string; parseMembers takes both this
    // form and an array of strings, as kHttpMembers shows below.
    scope.type(types::structure("Response", detail::parseMembers("ok: bool, status: int, body: text, headers: any")));
    scope.list("query", detail::parseParams("url: text, named headers?: any, named timeout?: duration"));
    scope.list("body", detail::parseParams("url: text, named body?: any, named json?: any, named headers?: any, "
                                           "named timeout?: duration"));

    Builder builder{registry::kBotKinds, "Network", registry, Permission::Network, false};
    builder.add("http", types::object("http", detail::parseMembers(kHttpMembers, scope)),
                {"Calls a web service. Only addresses listed in the permissions block are reachable."});
    constexpr Row kWebhook[] = {{"webhook(url: text, payload: any) -> bool", "Posts a payload to a declared address."}};
    detail::addGlobals(builder, kWebhook);

    // Changing the permission affects only later adds, so http and webhook stay under
    // Permission::Network and ai alone needs Permission::Ai.
    builder.permission = Permission::Ai;
    // kAiMembers names no custom type, so it is parsed without a scope.
    builder.add("ai", types::object("ai", detail::parseMembers(kAiMembers)),
                {"Asks a language model. The model comes from an input model and the key from an input secret.",
                 "ai.ask(aiModel, key: aiKey, prompt: \"Long or short?\")"});
}

// ---- Storage

constexpr std::string_view kStoreMembers[] = {
    "get(key: text) -> any?",
    "set(key: text, value: any) -> none",
    "delete(key: text) -> bool",
    "has(key: text) -> bool",
    "keys() -> array<text>",
    "clear() -> none",
};

constexpr std::string_view kGlobalsMembers[] = {
    "get(key: text) -> any?",
    "set(key: text, value: any) -> none",
    "delete(key: text) -> bool",
    "keys() -> array<text>",
};

constexpr std::string_view kTimerMembers[] = {
    "every(interval: duration) -> none",
    "stop() -> none",
    "interval: duration",
};

constexpr std::string_view kBotMembers[] = {
    "id: text",
    "name: text",
    "version: text",
    "magic: int",
    "isTesting: bool",
    "isOptimising: bool",
    "stop(reason?: text) -> none",
    "pause(reason?: text) -> none",
};

void defineStorage(Registry& registry)
{
    // All four objects share one Builder, with the same kinds, Permission::None and a false final
    // flag.
    Builder builder{registry::kBotKinds, "Storage", registry, Permission::None, false};
    builder.add("store", types::object("store", detail::parseMembers(kStoreMembers)),
                {"Values that survive a restart, private to this bot instance."});
    builder.add("globals", types::object("globals", detail::parseMembers(kGlobalsMembers)),
                {"Values shared by every bot on the account."});
    builder.add("timer", types::object("timer", detail::parseMembers(kTimerMembers)), {"Drives the onTimer handler."});
    builder.add("bot", types::object("bot", detail::parseMembers(kBotMembers)), {"The running program itself."});
}

// ---- System, and the Chart group's `sound`

constexpr std::string_view kLogMembers[] = {
    "info(...any) -> none",
    "warn(...any) -> none",
    "error(...any) -> none",
    "debug(...any) -> none",
};

constexpr std::string_view kResourceMembers[] = {
    "read(name: text) -> text",
    "exists(name: text) -> bool",
    "list() -> array<text>",
};

constexpr std::string_view kRuntimeMembers[] = {
    "steps: int",
    "elapsed: num",
    "stepBudget: int",
    "heapUsed: num",
};

constexpr std::string_view kTesterMembers[] = {
    "stat(name: text) -> num",
    "isActive: bool",
};

void defineSystem(Registry& registry)
{
    // Separate Builders split the System entries by their settings: effects and readers differ
    // only in the final flag, notify and email each carry their own permission under kLiveBotOnly,
    // and tester uses kBacktestOnly.
    Builder effects{registry::kAllKinds, "System", registry, Permission::None, false};
    effects.add("log", types::object("log", detail::parseMembers(kLogMembers)),
                {"Writes to the bot journal, which the trader can read."});
    constexpr Row kAlert[] = {{"alert(...any) -> none", "Raises an alert in the terminal."}};
    detail::addGlobals(effects, kAlert);

    Builder readers{registry::kAllKinds, "System", registry, Permission::None, true};
    readers.add("resource", types::object("resource", detail::parseMembers(kResourceMembers)),
                {"Files bundled with the program or supplied through a file input."});
    readers.add("runtime", types::object("runtime", detail::parseMembers(kRuntimeMembers)),
                {"How much of this event's budget has been used."});

    Builder notify{registry::kLiveBotOnly, "System", registry, Permission::Notify, false};
    constexpr Row kNotify[] = {
        {"notify(title: text, body?: text) -> none", "Sends a push notification to the trader's phone."},
    };
    detail::addGlobals(notify, kNotify);

    Builder email{registry::kLiveBotOnly, "System", registry, Permission::Email, false};
    constexpr Row kEmail[] = {{"email(subject: text, body: text) -> none", "Emails the trader."}};
    detail::addGlobals(email, kEmail);

    // sound is registered under the Chart group and kChartKinds, even though it is defined
    // alongside the System entries.
    Builder chart{registry::kChartKinds, "Chart", registry, Permission::None, false};
    constexpr Row kSound[] = {{"sound(name: text) -> none", "Plays a sound in the terminal."}};
    detail::addGlobals(chart, kSound);

    Builder tester{registry::kBacktestOnly, "System", registry, Permission::None, true};
    tester.add("tester", types::object("tester", detail::parseMembers(kTesterMembers)), {"Backtest statistics."});
}

} // namespace

Registry builtins()
{
    Registry registry;
    // Core definitions go in first and the remaining groups follow in the order of these calls, so
    // moving a call changes the order in which entries reach the registry.
    defs_core::define(registry);

    // indicators::define receives a ready Builder rather than the registry, so the group name,
    // kinds, permission and flag of every indicator are fixed here.
    Builder indicatorsGroup{registry::kAllKinds, "Indicators", registry, Permission::None, true};
    indicators::define(indicatorsGroup);

    defs_trade::define(registry);
    defineNetwork(registry);
    defineStorage(registry);
    defineSystem(registry);
    defs_builtins::define(registry);
    defs_draw::define(registry);
    return registry;
}

} // namespace vesk::stdlib
