#pragma once

#include "runtime/capi/vesk.h"
#include "runtime/vm/Host.h"

namespace vesk::capi {

// The runtime's instrument from the caller's record: defaults for NULL, for an empty or
// NULL name, for digits of 0 or less and for every double that is not greater than zero.
vm::SymbolSpec symbol_spec(const VeskSymbolSpec* record);

}  // namespace vesk::capi
