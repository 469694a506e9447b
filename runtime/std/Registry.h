#pragma once

#include "runtime/std/Type.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::stdlib::registry {

enum class ProgramKind : std::uint8_t {
    Bot = 0,
    Indicator = 1,
    Backtest = 2,
};

// The bot permission an entry needs. Network, Ai, Notify and Email are, in this
// order, the capability fields of the bot permission record.
enum class Permission : std::uint8_t {
    Network = 0,
    Ai = 1,
    Notify = 2,
    Email = 3,
    Trade = 4,
    None = 255,
};

// Kind lists live as long as the program; entries borrow them.
inline constexpr ProgramKind kAllKinds[] = {ProgramKind::Bot, ProgramKind::Indicator, ProgramKind::Backtest};
inline constexpr ProgramKind kBotKinds[] = {ProgramKind::Bot, ProgramKind::Backtest};
inline constexpr ProgramKind kChartKinds[] = {ProgramKind::Indicator, ProgramKind::Backtest};
inline constexpr ProgramKind kLiveBotOnly[] = {ProgramKind::Bot};
inline constexpr ProgramKind kBacktestOnly[] = {ProgramKind::Backtest};

// Documentation passed with every registration; both texts live as long as the program.
struct Docs {
    std::string_view doc;
    std::string_view example = {};
};

struct Entry {
    std::string name; // the global's name, or the method's name without its key
    Type type;
    std::string_view doc;
    std::string_view example;
    std::string_view group;
    std::span<const ProgramKind> kinds;
    Permission permission = Permission::None;
    bool pure = false;
};

// Both maps iterate in byte order of their keys.
struct Registry {
    // Every name registered a second time, in order: a global's name, or key "#" method.
    std::vector<std::string> duplicates;
    std::map<std::string, Entry, std::less<>> globals;
    // Type keys are borrowed texts that live as long as the program ("text", "array", ...).
    std::map<std::string_view, std::map<std::string, Entry, std::less<>>> methods;
};

// The context one group registers through. A plain value: definitions make one per
// group and may change its context between registrations.
struct Builder {
    std::span<const ProgramKind> kinds;
    std::string_view group;
    Registry& registry;
    Permission permission = Permission::None;
    bool pure = false;

    // Registers a global; a later registration of the same name replaces the earlier one.
    Builder& add(std::string_view name, Type type, Docs docs);
    // Registers a method filed under a type key; `key` must outlive the registry.
    Builder& method(std::string_view key, std::string_view name, Type type, Docs docs);

private:
    Entry entry(std::string_view name, Type type, Docs docs) const;
};

} // namespace vesk::stdlib::registry
