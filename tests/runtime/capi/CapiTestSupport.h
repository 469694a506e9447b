#pragma once

// Bundles written by the bundle writer, opened and driven through the C functions.

#include "runtime/capi/vesk.h"
#include "runtime/std/HostTable.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Under ASan: GCC names it with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_TEST_UNDER_ASAN 1
#endif
#endif

#if defined(VESK_TEST_UNDER_ASAN)
// The sanitizer runtime's own count (GCC ships no header for it): its allocator stands in
// for the C library's, whose counts then stay still.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vesk::capi::test {

// Bytes the process's allocator has handed out and not had back, on every thread.
inline std::int64_t bytesInUse()
{
#if defined(VESK_TEST_UNDER_ASAN)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

// Whether the bytes in use come back to at most `base` plus `slack`: what a run held may be
// freed on the runtime's own thread after its reply. False after a hang's time.
inline bool bytesComeBackTo(std::int64_t base, std::int64_t slack)
{
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until;) {
        if (bytesInUse() <= base + slack)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The most bytes in use above what was in use at its making, looked at on a thread of its
// own until it goes. What lasts shorter than a look may be missed, so it shows a floor of
// the peak: a test of a bound can only pass more easily for it, never fail for load.
class PeakBytes {
public:
    PeakBytes() : m_base(bytesInUse()), m_watch([this] { watch(); }) {}
    ~PeakBytes() { stop(); }
    PeakBytes(const PeakBytes&) = delete;
    PeakBytes& operator=(const PeakBytes&) = delete;

    // Stops looking; the peak so far.
    std::int64_t stop()
    {
        if (m_watch.joinable()) {
            m_done = true;
            m_watch.join();
        }
        return m_peak;
    }

private:
    void watch()
    {
        while (!m_done) {
            m_peak = std::max<std::int64_t>(m_peak, bytesInUse() - m_base);
            std::this_thread::yield();
        }
    }

    std::int64_t m_base;
    std::atomic<std::int64_t> m_peak{0};
    std::atomic<bool> m_done{false};
    std::thread m_watch;
};

namespace bw = velmo::bundlewriter;

struct ChartCloser {
    void operator()(VeskChart* chart) const { vesk_chart_close(chart); }
};
using ChartPtr = std::unique_ptr<VeskChart, ChartCloser>;

// Takes a reply over and frees it.
inline std::string take(char* reply)
{
    EXPECT_NE(reply, nullptr);
    if (!reply)
        return {};
    std::string text(reply);
    vesk_string_free(reply);
    return text;
}

inline bw::OpSpec op(std::string_view mnemonic, std::int64_t a = 0, std::uint32_t b = 0)
{
    return bw::op(mnemonic, static_cast<std::uint32_t>(a), b);
}

inline bw::OpSpec callHost(std::string_view name, std::uint32_t argc)
{
    const auto* row = stdlib::hosts::table().find(name);
    EXPECT_NE(row, nullptr) << name;
    return bw::op("CallHost", row ? row->index : 0, argc);
}

// A program under construction with the manifest and schema of its bundle.
struct Indicator {
    bw::BundleSpec spec;

    Indicator()
    {
        spec.manifest = R"({"kind":"indicator","name":"Demo"})";
        spec.schema = R"({"inputs":[]})";
        spec.image.name = "demo";
    }

    std::uint32_t constant(bw::ConstantSpec c)
    {
        spec.image.constants.push_back(std::move(c));
        return static_cast<std::uint32_t>(spec.image.constants.size() - 1);
    }
    std::uint32_t num(double v) { return constant(bw::ConstantSpec::Num(v)); }
    std::uint32_t integer(std::int64_t v) { return constant(bw::ConstantSpec::Int(v)); }
    std::uint32_t text(std::string_view v) { return constant(bw::ConstantSpec::Text(v)); }

    std::uint16_t function(std::vector<bw::OpSpec> code, std::uint16_t slots = 0)
    {
        bw::FunctionSpec f;
        f.name = "f" + std::to_string(spec.image.functions.size());
        f.slots = slots;
        f.code = std::move(code);
        spec.image.functions.push_back(std::move(f));
        return static_cast<std::uint16_t>(spec.image.functions.size() - 1);
    }

    // A plot drawn from a function that returns what `code` leaves on the stack.
    void plot(std::string title, std::vector<bw::OpSpec> code)
    {
        code.push_back(op("Return"));
        bw::PlotSpec p;
        p.title = std::move(title);
        p.function = function(std::move(code));
        spec.image.plots.push_back(std::move(p));
    }

    void handler(std::string name, std::vector<bw::OpSpec> code, std::uint16_t slots = 0)
    {
        code.push_back(op("ReturnNone"));
        spec.image.handlers.emplace_back(std::move(name), function(std::move(code), slots));
    }

    bw::Bytes bytes() const
    {
        bw::BundleSpec written = spec;
        if (written.image.functions.empty())
            written.image.functions.push_back(bw::FunctionSpec{"main", 0, 0, 0, {}, {bw::op("ReturnNone")}, {}});
        return bw::write(written);
    }

    ChartPtr open() const
    {
        const bw::Bytes b = bytes();
        ChartPtr chart(vesk_chart_open(b.data(), b.size()));
        EXPECT_NE(chart, nullptr);
        return chart;
    }
};

// The bars of a calculation; only close is given unless a test sets more.
struct Bars {
    explicit Bars(std::vector<double> closes) : close(std::move(closes)) {}

    std::vector<double> close;
    std::vector<std::int64_t> time;
    std::vector<double> open, high, low, volume, spread;

    static const double* data(const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); }

    std::string calculate(VeskChart* chart, const double** out = nullptr,
                          const VeskSymbolSpec* symbol = nullptr) const
    {
        return take(vesk_chart_calculate(chart, time.empty() ? nullptr : time.data(), data(open), data(high),
                                         data(low), data(close), data(volume), data(spread), close.size(),
                                         symbol, out));
    }
};

inline std::vector<double> row(const double* values, std::size_t plot, std::size_t count)
{
    return std::vector<double>(values + plot * count, values + (plot + 1) * count);
}

// The processor time of `clock`: a thread's, or the whole process's.
inline std::chrono::nanoseconds processorTime(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A calculation on a thread of its own, timed by that thread's processor clock: the work a
// run does before or after a stop reads the same on a busy machine as on a quiet one,
// where the clock on the wall also counts the time the thread waited for a processor. The
// thread stays until the test has read its clock; a run that does not end is left to go on
// with its handle and what it shares here.
class CalculationAside {
public:
    CalculationAside(VeskChart* chart, Bars bars) : m_shared(std::make_shared<Shared>())
    {
        std::promise<clockid_t> clock;
        auto clockReady = clock.get_future();
        m_thread = std::thread([shared = m_shared, chart, bars = std::move(bars), clock = std::move(clock)]() mutable {
            clockid_t own{};
            pthread_getcpuclockid(pthread_self(), &own);
            clock.set_value(own);
            std::string reply = bars.calculate(chart);
            shared->processorAtEnd = processorTime(own);
            shared->reply.set_value(std::move(reply));
            shared->leave.get_future().wait();
        });
        m_clock = clockReady.get();
        m_replied = m_shared->reply.get_future();
    }
    explicit CalculationAside(VeskChart* chart) : CalculationAside(chart, Bars{{1, 2}}) {}
    ~CalculationAside()
    {
        m_shared->leave.set_value();
        if (m_replied.valid() && m_replied.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            m_thread.detach();
        else
            m_thread.join();
    }
    CalculationAside(const CalculationAside&) = delete;
    CalculationAside& operator=(const CalculationAside&) = delete;

    std::future<std::string>& replied() { return m_replied; }
    std::chrono::nanoseconds processor() const { return processorTime(m_clock); }
    // Once replied: the run's processor time in all.
    std::chrono::nanoseconds processorAtEnd() const { return m_shared->processorAtEnd; }

    // Whether the run replied before it had `work` of processor time: looked at every
    // millisecond, so a stop that follows lands a look's worth of work late at most,
    // whatever the thread waited for a processor.
    bool endsWithin(std::chrono::nanoseconds work)
    {
        while (m_replied.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            if (processor() >= work)
                return false;
        }
        return true;
    }

    // Stops the run; the processor time it spent from the stop to its reply, or none when
    // it has not replied within `hang` (a hang: only that ends the wait).
    std::optional<std::chrono::nanoseconds> stop(VeskChart* chart, std::chrono::nanoseconds hang)
    {
        const auto atStop = processor();
        vesk_chart_stop(chart, 1);
        if (m_replied.wait_for(hang) != std::future_status::ready)
            return std::nullopt;
        return processorAtEnd() - atStop;
    }

private:
    struct Shared {
        std::promise<std::string> reply;
        std::promise<void> leave;
        std::chrono::nanoseconds processorAtEnd{};
    };
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    clockid_t m_clock{};
    std::future<std::string> m_replied;
};

}  // namespace vesk::capi::test
