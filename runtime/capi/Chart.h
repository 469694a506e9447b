#pragma once

// One opened indicator behind a C handle: its bundle, the input values set last and the
// buffer of the last calculation's plot values.

#include "runtime/capi/vesk.h"
#include "runtime/format/Bundle.h"
#include "runtime/json/Json.h"
#include "runtime/vm/Host.h"
#include "runtime/vm/Value.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vesk::capi {

inline constexpr std::string_view kNotOpenMessage = "That indicator is not open.";
inline constexpr std::string_view kNoBarsMessage = "No bars were passed.";
// More plots than any chart draws: each costs a row of values per bar and a line per frame.
inline constexpr std::size_t kMaxPlots = 256;
inline constexpr std::string_view kTooManyPlotsMessage =
    "This indicator declares more plots than a chart can draw (at most 256).";

// The caller's bar arrays; every pointer but close may be null.
struct BarArrays {
    const int64_t* time = nullptr;
    const double* open = nullptr;
    const double* high = nullptr;
    const double* low = nullptr;
    const double* close = nullptr;
    const double* volume = nullptr;
    const double* spread = nullptr;
    size_t count = 0;
};

class Chart {
public:
    // Null for unreadable bytes and for bot bundles.
    static std::unique_ptr<Chart> open(const uint8_t* bytes, size_t length);

    // Replies, as the C functions return them.
    std::string describe() const;
    std::string setInputs(const char* json);
    std::string calculate(const BarArrays& bars, const VeskSymbolSpec* symbol, const double** out);
    // While set, a calculation (running on another thread, or started later) ends at its
    // next look at the clock. Any thread may set it.
    void setStopped(bool stopped) { m_stop.store(stopped, std::memory_order_relaxed); }

private:
    // An input as set, converted afresh for every run: nothing of one run leaks into the
    // next, and a run shares no object with the handle, so a stopped run's objects can be
    // freed on another thread while the handle goes on.
    struct Input {
        std::string name;
        std::string type;
        json::Json json;
    };

    explicit Chart(format::Bundle bundle);
    std::vector<std::pair<std::string, vm::Value>> runInputs() const;

    format::Bundle m_bundle;  // its image moved into m_image
    std::shared_ptr<const vm::bytecode::Image> m_image;
    std::vector<Input> m_inputs;
    std::vector<double> m_plotBuffer;
    // The bars of the last run, kept between runs: live quotes change the
    // forming bar only, so a run writes just what differs from the last one.
    vm::BarData m_bars;
    std::atomic<bool> m_stop{false};
};

}  // namespace vesk::capi
