#pragma once

#include "runtime/vm/Operators.h"
#include "runtime/vm/Value.h"

#include <optional>
#include <string_view>

namespace vesk::vm {

// A built-in whose result depends on its arguments only: mathematics, rounding,
// array statistics, text conversion and formatting, colours, constants, statuses
// and the name-texts (timeframes, plot and line styles, corners, panels). Some
// share one function and tell themselves apart by the called name.
using PureFunction = Value (*)(std::string_view name, Args args);

// The built-in of that exact name (case-sensitive), or null when the name is not
// one of them. Lets a caller resolve a host-table row once.
PureFunction find_pure(std::string_view name);

// Calls the named built-in; nothing when the name is refused. Never fails:
// unusable arguments give NaN, 0, an empty text or a default.
std::optional<Value> pure_call(std::string_view name, Args args);

}  // namespace vesk::vm
