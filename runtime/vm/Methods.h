#pragma once

// Methods of texts, arrays, maps, times and series: host calls named receiver type, "#",
// method name ("text#trim"). The receiver is argument 0.

#include "runtime/vm/Host.h"
#include "runtime/vm/Operators.h"
#include "runtime/vm/Sorting.h"
#include "runtime/vm/Value.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vesk::vm {

namespace interp {
class Vm;
}

// A method's number for call_method, or -1 when method_call would decline the name for
// every receiver. Lets the interpreter resolve a host-table row once.
int find_method(std::string_view name);

// Nothing when declined (the host gets the call then); otherwise a value, or an error
// from a callback or from a result too large for the heap budget.
std::optional<RuntimeResult<Value>> call_method(int method, Args args, Host& host, interp::Vm& vm);
std::optional<RuntimeResult<Value>> method_call(std::string_view name, Args args, Host& host, interp::Vm& vm);

// map, filter, find, any, all, reduce and sortBy over a snapshot of the receiver; args are
// the method's own arguments (the callback first). Other names give none.
RuntimeResult<Value> higher_order(std::string_view method, const Array& receiver, Args args, interp::Vm& vm,
                                  Host& host);

// The items in the stable order of their keys (stable_order); nothing when the run's time
// ran out (the overrun is noted).
std::optional<std::vector<Value>> sort_by_keys(const std::vector<Value>& items, const std::vector<double>& keys);

}  // namespace vesk::vm
