/*
 * Turns a host call that names an indicator into unevaluated indicator nodes, found by exact name
 * in the single-output table first, then the multi-output one. Leading arguments up to the row's
 * series-argument count become series inputs, and the arguments after them become numeric
 * parameters. A multi-output call builds one node per output. These nodes share the same inputs
 * and parameters, differ only in output index, and come back as a map keyed by output name.
 */
#include "runtime/vm/SeriesBuiltins.h"

#include <string>
#include <utility>
#include <vector>

namespace vesk::vm {

namespace {

// Rows give the name, how many leading arguments are series, and a parameter count the code never
// reads. For example, "crossesOver" takes two series and "atr" none, so every argument of "atr" is
// a parameter.
constexpr SeriesBuiltin kSeriesBuiltins[] = {
    {"sma", 1, 1},         {"ema", 1, 1},          {"smma", 1, 1},       {"lwma", 1, 1},
    {"dema", 1, 1},        {"tema", 1, 1},         {"ma", 1, 2},         {"rsi", 1, 1},
    {"stddev", 1, 1},      {"highest", 1, 1},      {"lowest", 1, 1},     {"sum", 1, 1},
    {"avg", 1, 1},         {"momentum", 1, 1},     {"roc", 1, 1},        {"cum", 1, 0},
    {"offset", 1, 1},      {"nz", 1, 1},           {"highestBar", 1, 1}, {"lowestBar", 1, 1},
    {"atr", 0, 1},         {"trueRange", 0, 0},    {"cci", 1, 1},        {"williamsR", 0, 1},
    {"obv", 0, 0},         {"ad", 0, 0},           {"mfi", 0, 1},        {"volumes", 0, 0},
    {"sar", 0, 2},         {"osma", 1, 3},         {"ao", 0, 0},         {"ac", 0, 0},
    {"bullsPower", 0, 1},  {"bearsPower", 0, 1},   {"barsSince", 1, 0},  {"changed", 1, 0},
    {"rising", 1, 1},      {"falling", 1, 1},      {"crossesOver", 2, 0}, {"crossesUnder", 2, 0},
    {"correlation", 2, 1},
};
// Pins the row count that the header's description of series_builtins states, so adding or
// removing a row without updating it fails to compile.
static_assert(std::size(kSeriesBuiltins) == 41);

// Rows give the name, output names in index order, how many outputs are used, and the series and
// parameter counts. Where outputCount is 2, the empty third name is never emitted because the loop
// stops at outputCount.
constexpr MultiOutputBuiltin kMultiOutputBuiltins[] = {
    {"macd", {"line", "signal", "histogram"}, 3, 1, 3},
    {"bands", {"upper", "basis", "lower"}, 3, 1, 2},
    {"stoch", {"k", "d", ""}, 2, 0, 3},
    {"adx", {"main", "plusDi", "minusDi"}, 3, 0, 1},
    {"adxWilder", {"main", "plusDi", "minusDi"}, 3, 0, 1},
    {"envelopes", {"upper", "lower", ""}, 2, 1, 2},
    {"alligator", {"jaw", "teeth", "lips"}, 3, 0, 3},
    {"linreg", {"value", "slope", "intercept"}, 3, 1, 1},
};
static_assert(std::size(kMultiOutputBuiltins) == 8);

// Arguments 0 .. count-1 as series: a series is shared, a numeric value becomes
// a constant, anything else (or a missing argument) a NaN constant.
std::vector<Ref<Series>> seriesInputs(Args args, std::size_t count)
{
    std::vector<Ref<Series>> inputs;
    inputs.reserve(count);
    // One entry per index, even for a missing argument, so the result always has exactly count
    // inputs.
    for (std::size_t i = 0; i < count; ++i) inputs.push_back(as_series(argument(args, i)));
    return inputs;
}

} // namespace

std::span<const SeriesBuiltin> series_builtins()
{
    return kSeriesBuiltins;
}

std::span<const MultiOutputBuiltin> multi_output_builtins()
{
    return kMultiOutputBuiltins;
}

std::optional<Value> series_call(std::string_view name, Args args)
{
    for (const SeriesBuiltin& builtin : kSeriesBuiltins) {
        // Names compare case-sensitively, and the first matching row wins.
        if (builtin.name != name) continue;
        return Value::series(Series::indicator(std::string(name), seriesInputs(args, builtin.seriesArguments),
                                               numbers(args, builtin.seriesArguments), 0));
    }
    for (const MultiOutputBuiltin& builtin : kMultiOutputBuiltins) {
        if (builtin.name != name) continue;
        const std::vector<Ref<Series>> inputs = seriesInputs(args, builtin.seriesArguments);
        const std::vector<double> parameters = numbers(args, builtin.seriesArguments);
        ValueMap outputs;
        for (std::uint8_t index = 0; index < builtin.outputCount; ++index) {
            // The loop index is the node's output slot: for "macd", "signal" is output 1. The
            // names in each row differ, so no emplace is dropped.
            outputs.emplace(std::string(builtin.outputs[index]),
                            Value::series(Series::indicator(std::string(name), inputs, parameters, index)));
        }
        return Value::map(std::move(outputs));
    }
    // A name in neither table, including "SMA" against "sma", is refused here.
    return std::nullopt;
}

} // namespace vesk::vm
