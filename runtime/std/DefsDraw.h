#pragma once

#include "runtime/std/Registry.h"

#include <utility>
#include <vector>

// The "Chart" group: `draw`, `chart`, plots, panel widgets, then the corner,
// line-style and plot-style constants.
namespace vesk::stdlib::defs_draw {

// The twelve named, optional style options appended to every drawing call.
std::vector<Parameter> style_options();
// An object anchored at `points` (time, price) points, then the style options; returns text.
Type anchored(int points);
// An object placed at window coordinates x, y, then `extras`, then the style options; returns text.
Type windowed(const std::vector<std::pair<std::string_view, Type>>& extras);

void define(registry::Registry& registry);

} // namespace vesk::stdlib::defs_draw
