#pragma once

#include "runtime/std/Type.h"

namespace vesk::stdlib::shapes {

// The object "SeriesSet": the ten price series of a bar set plus its bar count.
// Each call builds a new value.
Type series_set();

} // namespace vesk::stdlib::shapes
