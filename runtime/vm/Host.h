#pragma once

// What the interpreter and its built-ins may ask of the outside world: bars, the
// instrument, the current bar, the time, the journal and every named host call
// the built-ins do not serve themselves.

#include "runtime/vm/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vesk::vm {

// Seven arrays of equal length; the number of bars is the length of close.
struct BarData {
    std::vector<std::int64_t> time;  // bar open times
    std::vector<double> open;
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
    std::vector<double> volume;
    std::vector<double> spread;

    std::size_t barCount() const { return close.size(); }
};

// The runtime's own instrument description (not the terminal's wire record).
struct SymbolSpec {
    std::string name = "EURUSD";
    std::int64_t digits = 5;
    double point = 0.00001;
    double pip = 0.0001;
    double tickSize = 0.00001;
    double tickValue = 1;
    double contractSize = 100000;
    double volumeMin = 0.01;
    double volumeMax = 100;
    double volumeStep = 0.01;
    double bid = 0;
    double ask = 0;
};

// The failure of a script run; line is 0 until the interpreter attaches one.
struct RuntimeError {
    std::string message;
    std::uint32_t line = 0;
};

// A value or a runtime error. The runtime reports failures as values.
template <class T>
class [[nodiscard]] RuntimeResult {
public:
    RuntimeResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    RuntimeResult(RuntimeError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only after ok().
    T& value() & { return *std::get_if<0>(&m_state); }
    const T& value() const& { return *std::get_if<0>(&m_state); }
    T&& value() && { return std::move(*std::get_if<0>(&m_state)); }

    // Only after !ok().
    const RuntimeError& error() const { return *std::get_if<1>(&m_state); }

private:
    std::variant<T, RuntimeError> m_state;
};

class Host {
public:
    virtual ~Host() = default;

    virtual bool capability(std::string_view identifier) const = 0;
    virtual const BarData& bars() const = 0;
    // The bars of another instrument or timeframe; null when the host has none.
    virtual const BarData* bars_of(std::string_view symbol, std::string_view timeframe) const = 0;
    virtual std::int64_t bar_index() const = 0;
    virtual bool is_new_bar() const = 0;
    virtual const SymbolSpec& symbol() const = 0;
    // A time value: milliseconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t now() const = 0;
    virtual RuntimeResult<Value> call(std::string_view name, std::span<const Value> args) = 0;
    virtual void log(std::string_view level, std::string_view message) = 0;
};

} // namespace vesk::vm
