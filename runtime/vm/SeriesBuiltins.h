#pragma once

// Host calls that name an indicator or a series transformation. They compute
// nothing: each builds indicator nodes that the series evaluator fills in when
// the values are first needed, so results combine with operators and feed
// further indicators before any bar is computed.

#include "runtime/vm/Operators.h"
#include "runtime/vm/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vesk::vm {

struct SeriesBuiltin {
    std::string_view name;
    std::uint8_t seriesArguments;
    std::uint8_t numericParameters;  // documentation only: every later argument is a parameter
};

struct MultiOutputBuiltin {
    std::string_view name;
    std::array<std::string_view, 3> outputs;  // in output-index order
    std::uint8_t outputCount;
    std::uint8_t seriesArguments;
    std::uint8_t numericParameters;
};

// The 41 single-output built-ins, in table order.
std::span<const SeriesBuiltin> series_builtins();
// The 8 built-ins whose result is a map from output name to series.
std::span<const MultiOutputBuiltin> multi_output_builtins();

// A series value (or, for a multi-output name, a fresh map of series values)
// holding new indicator nodes; nothing when the name is not a series built-in.
// Never fails: unusable arguments become NaN constants or NaN parameters.
std::optional<Value> series_call(std::string_view name, Args args);

} // namespace vesk::vm
