#pragma once

#include "runtime/std/Registry.h"

// The "Price data", "Account", "Time" and "General" groups, in this order.
namespace vesk::stdlib::defs_core {

void define(registry::Registry& registry);

} // namespace vesk::stdlib::defs_core
