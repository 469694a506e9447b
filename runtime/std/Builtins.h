#pragma once

#include "runtime/std/Registry.h"

namespace vesk::stdlib {

// The complete catalogue, filled in its fixed order. A pure function of fixed
// data: every call returns an equal registry.
registry::Registry builtins();

} // namespace vesk::stdlib
