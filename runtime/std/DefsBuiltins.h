#pragma once

#include "runtime/std/Registry.h"

// The "Maths", "Text" and "Collections" groups; the random functions come last.
namespace vesk::stdlib::defs_builtins {

void define(registry::Registry& registry);

} // namespace vesk::stdlib::defs_builtins
