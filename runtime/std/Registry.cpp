/*
 * Files registrations into the builder's registry, as globals or as methods under a type key. Each
 * entry is stamped with the builder's current group, kinds, permission and purity. A name
 * registered again is logged in duplicates, and its entry is overwritten.
 */
#include "runtime/std/Registry.h"

#include <utility>

namespace vesk::stdlib::registry {

Entry Builder::entry(std::string_view name, Type type, Docs docs) const
{
    return Entry{std::string(name), std::move(type), docs.doc, docs.example, group, kinds, permission, pure};
}

Builder& Builder::add(std::string_view name, Type type, Docs docs)
{
    auto found = registry.globals.find(name);
    if (found != registry.globals.end()) {
        registry.duplicates.emplace_back(name);
        found->second = entry(name, std::move(type), docs);
    } else {
        registry.globals.emplace(std::string(name), entry(name, std::move(type), docs));
    }
    return *this;
}

Builder& Builder::method(std::string_view key, std::string_view name, Type type, Docs docs)
{
    // operator[] creates the inner map the first time a key is used; the map stores the key view
    // itself, which is why the key text must outlive the registry.
    auto& byName = registry.methods[key];
    auto found = byName.find(name);
    if (found != byName.end()) {
        // A repeated method is logged as key, '#', then name: key "text" with name "trim" gives
        // "text#trim".
        std::string duplicate(key);
        duplicate += '#';
        duplicate += name;
        registry.duplicates.push_back(std::move(duplicate));
        found->second = entry(name, std::move(type), docs);
    } else {
        byName.emplace(std::string(name), entry(name, std::move(type), docs));
    }
    return *this;
}

} // namespace vesk::stdlib::registry
