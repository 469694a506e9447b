#pragma once
// Instrument groups as plain values a test can compare: each group's name and
// its symbols in order.
#include "trading/InstrumentGroups.h"

#include <QString>

#include <utility>
#include <vector>

namespace velmo::test {

using GroupShape = std::vector<std::pair<QString, std::vector<QString>>>;

inline GroupShape groupShape(const std::vector<InstrumentGroup>& groups)
{
    GroupShape out;
    for (const InstrumentGroup& group : groups) {
        std::vector<QString> syms;
        for (const SymbolSpec& s : group.specs)
            syms.push_back(s.sym);
        out.emplace_back(group.group, syms);
    }
    return out;
}

} // namespace velmo::test
