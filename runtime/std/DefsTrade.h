#pragma once

#include "runtime/std/Registry.h"

#include <vector>

// The "Trading" group: `trade`, `positions`, `orders` and `history`.
namespace vesk::stdlib::defs_trade {

// The seven parameters of `trade.buy` and `trade.sell`; a new list each call.
std::vector<Parameter> entry_params();
// The eight parameters of the limit and stop orders; a new list each call.
std::vector<Parameter> pending_params();

void define(registry::Registry& registry);

} // namespace vesk::stdlib::defs_trade
