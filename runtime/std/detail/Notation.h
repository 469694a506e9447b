#pragma once

// Reads the catalogue's signature notation, so the definitions can be kept as
// one readable row per function, member or record:
//
//   member   := name "(" params ")" "->" type  |  name ":" type
//   type     := base "?"*
//   base     := primitive | RecordName | "series<" type ">" | "array<" type ">"
//             | "fn(" params ")" "->" type
//   param    := ["named"] name ["?"] ":" type  |  "..." type (last)  |  "<" list ">"
//
// "<list>" splices a parameter list kept in the scope (the style options, the
// trading entry list, ...). The rows are fixed data, so malformed text is a
// programming error: it throws std::logic_error naming the text.

#include "runtime/std/Registry.h"
#include "runtime/std/Type.h"

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::stdlib::detail {

// Named records and parameter lists a row may refer to.
class Scope {
public:
    // Makes a structure or object type known under its own name.
    Scope& type(Type record);
    Scope& list(std::string_view name, std::vector<Parameter> params);

    const Type* findType(std::string_view name) const;
    const std::vector<Parameter>* findList(std::string_view name) const;

private:
    std::map<std::string, Type, std::less<>> m_types;
    std::map<std::string, std::vector<Parameter>, std::less<>> m_lists;
};

Type parseType(std::string_view text, const Scope& scope = {});
// "name(params) -> R" gives a function type; "name: T" the plain type.
std::pair<std::string, Type> parseMember(std::string_view text, const Scope& scope = {});
// A comma-separated list of members, such as a record's fields.
MemberList parseMembers(std::string_view text, const Scope& scope = {});
MemberList parseMembers(std::span<const std::string_view> rows, const Scope& scope = {});
// A comma-separated parameter list without the parentheses.
std::vector<Parameter> parseParams(std::string_view text, const Scope& scope = {});

// One global (or method) written as a member row, with its documentation line.
struct Row {
    std::string_view signature;
    std::string_view doc;
};

void addGlobals(registry::Builder& builder, std::span<const Row> rows, const Scope& scope = {});
void addMethods(registry::Builder& builder, std::string_view key, std::span<const Row> rows,
                const Scope& scope = {});

} // namespace vesk::stdlib::detail
