#include "runtime/vm/Methods.h"

#include "runtime/vm/Vm.h"

namespace vesk::vm {

RuntimeResult<Value> higher_order(std::string_view method, const Array& receiver, Args args, interp::Vm& vm,
                                  Host& host)
{
    const Value callback = argument(args, 0);
    // Callbacks may change the receiver; the iteration walks what it held at the start.
    if (auto error = vm.check_allocation(receiver.items.size() * sizeof(Value)))
        return std::move(*error);
    auto snapshot = copy_charged(receiver.items.begin(), receiver.items.end());
    if (!snapshot)
        return vm.overrun_error();
    const std::vector<Value> items = std::move(*snapshot);
    // The copy, the keys and the output are the script's while the walk lasts: the heap
    // counts them, so callbacks that walk again (a map inside a map) meet the limit.
    heap::Charge held(items.capacity() * sizeof(Value));

    // A callback that is a built-in runs no instructions: each call is charged to the
    // run's clock here, so that a long walk still stops for it. What a call made may be
    // kept (map keeps it): the walk ends at the first call after which the heap is over.
    WorkMeter meter;
    auto call = [&](std::initializer_list<Value> arguments) -> RuntimeResult<Value> {
        if (!meter.add(1))
            return vm.overrun_error();
        auto result = vm.call_value(callback, std::span<const Value>(arguments.begin(), arguments.size()), host);
        if (result && vm.over_heap())
            return vm.error_at(std::string(interp::Vm::kMemoryMessage));
        return result;
    };

    if (method == "map" || method == "filter") {
        const bool map = method == "map";
        std::vector<Value> out;
        if (map) {
            if (auto error = vm.check_allocation(items.size() * sizeof(Value)))
                return std::move(*error);
            out.reserve(items.size());
        }
        heap::Charge outHeld(out.capacity() * sizeof(Value));
        std::size_t counted = out.capacity();
        for (const Value& item : items) {
            auto result = call({item});
            if (!result)
                return result.error();
            if (map)
                out.push_back(std::move(result.value()));
            else if (result.value().truthy())
                out.push_back(item);
            if (out.capacity() > counted) {
                outHeld.add((out.capacity() - counted) * sizeof(Value));
                counted = out.capacity();
            }
        }
        return Value::array(std::move(out));
    }
    if (method == "find" || method == "any" || method == "all") {
        const bool wantTruthy = method != "all";
        for (const Value& item : items) {
            auto result = call({item});
            if (!result)
                return result.error();
            if (result.value().truthy() == wantTruthy) {
                if (method == "find")
                    return item;
                return Value::boolean(wantTruthy);
            }
        }
        if (method == "find")
            return Value();
        return Value::boolean(!wantTruthy);
    }
    if (method == "reduce") {
        Value accumulator = argument(args, 1);
        for (const Value& item : items) {
            auto result = call({accumulator, item});
            if (!result)
                return result.error();
            accumulator = std::move(result.value());
        }
        return accumulator;
    }
    if (method == "sortBy") {
        std::vector<double> keys;
        if (!room_for(items.size() * kSortBytesPerItem))
            return vm.overrun_error();
        keys.reserve(items.size());
        const heap::Charge keysHeld(keys.capacity() * sizeof(double));
        for (const Value& item : items) {
            auto result = call({item});
            if (!result)
                return result.error();
            keys.push_back(number_of(result.value()));
        }
        auto sorted = sort_by_keys(items, keys);
        if (!sorted)
            return vm.overrun_error();
        return Value::array(std::move(*sorted));
    }
    return Value();
}

}  // namespace vesk::vm
