#include "runtime/std/HostTable.h"

#include "runtime/std/Builtins.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace vesk::stdlib::hosts {

namespace {

struct NamedType {
    std::string name;
    Type type;
};

// Globals in name order, each object global followed by its members (one level
// only); then methods by key and name.
std::vector<NamedType> collect(const registry::Registry& registry)
{
    std::vector<NamedType> rows;
    for (const auto& [name, entry] : registry.globals) {
        rows.push_back({name, entry.type});
        if (entry.type.tag() != TypeTag::Object)
            continue;
        for (const auto& [member, memberType] : entry.type.fields().members)
            rows.push_back({name + "." + member, memberType});
    }
    for (const auto& [key, methods] : registry.methods) {
        for (const auto& [name, entry] : methods)
            rows.push_back({std::string(key) + "#" + name, entry.type});
    }
    return rows;
}

std::uint8_t countArgs(std::size_t count)
{
    // The catalogue is fixed data far below this; a larger list is a catalogue bug.
    if (count > std::numeric_limits<std::uint8_t>::max())
        throw std::logic_error("host function with more than 255 parameters");
    return static_cast<std::uint8_t>(count);
}

HostFn hostFn(NamedType row, std::uint16_t index)
{
    HostFn fn{std::move(row.name), row.type, index, false, 0, 0};
    if (!row.type.isFunction())
        return fn;
    const Signature& sig = row.type.signature();
    const auto firstOptional =
        std::find_if(sig.params.begin(), sig.params.end(), [](const Parameter& param) { return param.optional; });
    fn.type = sig.ret;
    fn.has_rest = sig.rest.has_value();
    fn.max_args = countArgs(sig.params.size());
    fn.min_args = countArgs(static_cast<std::size_t>(firstOptional - sig.params.begin()));
    return fn;
}

} // namespace

const HostFn* HostTable::find(std::string_view name) const
{
    auto found = by_name.find(name);
    return found == by_name.end() ? nullptr : &found->second;
}

HostTable build(registry::Registry registry)
{
    std::vector<NamedType> rows = collect(registry);
    // std::string compares as unsigned bytes, so a prefix sorts before its extensions
    // and "#" (0x23) before "." (0x2E). Stable, so of equal names the first collected stays.
    std::stable_sort(rows.begin(), rows.end(), [](const NamedType& a, const NamedType& b) { return a.name < b.name; });
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const NamedType& a, const NamedType& b) { return a.name == b.name; }),
               rows.end());
    if (rows.size() > std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1)
        throw std::logic_error("host-function table exceeds 16-bit positions");

    HostTable table;
    table.fns.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        HostFn fn = hostFn(std::move(rows[i]), static_cast<std::uint16_t>(i));
        table.by_name.emplace(fn.name, fn);
        table.fns.push_back(std::move(fn));
    }
    return table;
}

HostTable build() { return build(builtins()); }

const HostTable& table()
{
    // The first caller builds it, concurrent callers wait. Never destroyed: a
    // calculation's thread may still read it while the program's statics go.
    static const HostTable* const instance = new HostTable(build());
    return *instance;
}

void writeRows(std::ostream& out, const HostTable& table)
{
    for (const HostFn& fn : table.fns) {
        out << fn.index << ' ' << fn.name << ' ' << notation(fn.type) << ' ' << unsigned{fn.min_args} << ' '
            << unsigned{fn.max_args} << ' ' << (fn.has_rest ? "true" : "false") << '\n';
    }
}

} // namespace vesk::stdlib::hosts
