/*
 * Builds the SeriesSet object type from one member list parsed with an empty scope, so each member
 * is written as a primitive or a series; types::object then sorts the members by name.
 */
#include "runtime/std/Shapes.h"

#include "runtime/std/detail/Notation.h"

namespace vesk::stdlib::shapes {

Type series_set()
{
    return types::object("SeriesSet",
                         detail::parseMembers("open: series<num>, high: series<num>, low: series<num>, "
                                              "close: series<num>, volume: series<num>, spread: series<num>, "
                                              "time: series<time>, hl2: series<num>, hlc3: series<num>, "
                                              "ohlc4: series<num>, count: int"));
}

} // namespace vesk::stdlib::shapes
