#pragma once
#include <utility>

namespace velmo::detail {

// Assigns when the value differs and says whether it did, so a setter emits
// its change signal only on a real change. A NaN never equals itself, so it
// always counts as a change.
template <class T>
bool changeTo(T& field, T value)
{
    if (value == field)
        return false;
    field = std::move(value);
    return true;
}

} // namespace velmo::detail
