// The exported C functions. Each one is noexcept and catches everything: the only
// exceptions below are allocation failures, which become a failure reply when one can
// still be allocated.

#include "runtime/capi/vesk.h"

#include "runtime/capi/Chart.h"
#include "runtime/capi/Registry.h"
#include "runtime/capi/Reply.h"
#include "runtime/vm/Vm.h"

#include <cstdlib>

using vesk::capi::Chart;
using vesk::capi::Registry;

namespace {

// If even the failure reply cannot be allocated, the caller gets a null reply.
char* outOfMemory() noexcept
{
    try {
        return vesk::capi::to_c(vesk::capi::failure(vesk::vm::interp::Vm::kMemoryMessage));
    } catch (...) {
        return nullptr;
    }
}

// Every reply-returning export goes through here. An unknown or closed handle gives the not-open
// failure, and any exception from the lookup or the work becomes the memory failure.
template <class Work>
char* reply(const VeskChart* handle, Work work) noexcept
{
    try {
        Chart* chart = Registry::shared().find(handle);
        if (!chart)
            return vesk::capi::to_c(vesk::capi::failure(vesk::capi::kNotOpenMessage));
        return vesk::capi::to_c(work(*chart));
    } catch (...) {
        return outOfMemory();
    }
}

}  // namespace

extern "C" {

VESK_EXPORT VeskChart* vesk_chart_open(const uint8_t* bytes, size_t len) noexcept
{
    try {
        auto chart = Chart::open(bytes, len);
        // A chart that add cannot place is destroyed along with add's argument, and the caller
        // gets null.
        return chart ? Registry::shared().add(std::move(chart)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

VESK_EXPORT void vesk_chart_close(VeskChart* chart) noexcept
{
    try {
        // The chart that remove hands back is destroyed at the end of this statement, after the
        // registry mutex is released, so other handles do not wait on its teardown.
        Registry::shared().remove(chart);
    } catch (...) {
    }
}

VESK_EXPORT char* vesk_chart_describe(const VeskChart* chart) noexcept
{
    return reply(chart, [](const Chart& c) { return c.describe(); });
}

VESK_EXPORT char* vesk_chart_inputs(VeskChart* chart, const char* json) noexcept
{
    return reply(chart, [json](Chart& c) { return c.setInputs(json); });
}

VESK_EXPORT char* vesk_chart_calculate(VeskChart* chart, const int64_t* time, const double* open,
                                       const double* high, const double* low, const double* close,
                                       const double* volume, const double* spread, size_t count,
                                       const VeskSymbolSpec* symbol, const double** out) noexcept
{
    // The lambda captures this struct and `out` by reference; calculate may write the plot
    // buffer's address through `out`.
    const vesk::capi::BarArrays bars{time, open, high, low, close, volume, spread, count};
    return reply(chart, [&](Chart& c) { return c.calculate(bars, symbol, out); });
}

VESK_EXPORT void vesk_chart_stop(VeskChart* chart, int stop) noexcept
{
    try {
        // This only stores the atomic flag, so it can run while another thread is calculating on
        // the same chart.
        if (Chart* c = Registry::shared().find(chart))
            c->setStopped(stop != 0);
    } catch (...) {
    }
}

// NULL is accepted and ignored.
VESK_EXPORT void vesk_string_free(char* text) noexcept
{
    if (!text)
        return;
    text[0] = '\0';
    std::free(text);
}

}  // extern "C"
