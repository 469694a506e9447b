#pragma once
// The instrument chooser's list: the instruments that match a search, grouped
// by their group name, groups and symbols in plain string order. Derived
// afresh on every keystroke, so it is linear in the instruments plus the sorts.
#include "core/MarketRecords.h"

#include <QString>

#include <vector>

namespace velmo {

struct InstrumentGroup {
    QString group; // as the server sent it; may be empty
    std::vector<SymbolSpec> specs;
    bool operator==(const InstrumentGroup&) const = default;
};

// `query` is trimmed of spaces and tabs; an empty one keeps every instrument,
// any other keeps those whose sym, or else name, contains it ignoring case.
// Group names are taken unchanged (the empty name is a group of its own).
// Groups sort by name and instruments by sym in plain string order, equal
// symbols keeping the server's order.
std::vector<InstrumentGroup> groupInstruments(const std::vector<SymbolSpec>& symbols, const QString& query);

} // namespace velmo
