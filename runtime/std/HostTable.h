#pragma once

#include "runtime/std/Registry.h"
#include "runtime/std/Type.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The host-function table: bytecode host calls address the catalogue by row
// position, so the set of names and their byte order are a contract with every
// compiled bundle.
namespace vesk::stdlib::hosts {

struct HostFn {
    // A global ("sma"), a global object's member ("log.info") or a method ("text#len").
    std::string name;
    // A function's result type; for any other row the registered type itself.
    Type type;
    std::uint16_t index = 0;
    bool has_rest = false;
    // Declared parameters; 0 for rows that are not functions.
    std::uint8_t max_args = 0;
    // Parameters before the first optional one; 0 for rows that are not functions.
    std::uint8_t min_args = 0;
};

struct HostTable {
    std::vector<HostFn> fns; // fns[i].index == i
    std::map<std::string, HostFn, std::less<>> by_name;

    // The row named so, or null; logarithmic.
    const HostFn* find(std::string_view name) const;
};

// The process-wide table, built on first use (thread-safe) and never changed after.
const HostTable& table();

// Builds a table from the whole catalogue.
HostTable build();
// Builds a table from any registry; the registry is consumed.
HostTable build(registry::Registry registry);

// One row per line: index, name, type, min args, max args, rest flag, separated by single spaces.
void writeRows(std::ostream& out, const HostTable& table);

} // namespace vesk::stdlib::hosts
