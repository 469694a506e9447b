/*
 * Enforces the limits described in RunWatch.h for one call at a time on each thread. The
 * constructor installs the allocator hooks once per process, then fills a thread-local record that
 * the hooks update on every allocation and free while a call is watched. The destructor stops the
 * watch and then checks processor time. checkNothingOutlived stands apart: it compares the
 * runtime's heap count against a value the caller read beforehand.
 */
#include "RunWatch.h"

#include "runtime/vm/Object.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velmo::fuzz {
namespace {

constexpr std::int64_t kOutsideHeapFactor = 2;
constexpr std::int64_t kTimeFactor = 5;
constexpr std::chrono::milliseconds kTimeSlack{250};

// The watched call on this thread. Plain integers: the allocator's hooks read them.
struct Watched {
    const char* what = nullptr;  // null: nothing watched
    std::int64_t allocated = 0;  // bytes allocated less bytes freed since the call began
    std::int64_t liveAtStart = 0;
    std::int64_t allowed = 0;
};
// Thread-local, because the hooks run on the allocating thread, so each thread's watched call
// keeps its own totals.
thread_local Watched t_watched;

void onAllocate(const volatile void*, std::size_t size)
{
    Watched& watched = t_watched;
    if (!watched.what)
        return;
    watched.allocated += static_cast<std::int64_t>(size);
    // Net bytes allocated, less the heap count's growth since the start. For example, 10000 bytes
    // allocated while the heap grew by 6000 leaves 4000 outside.
    const std::int64_t outside = watched.allocated - (vesk::vm::heap::live() - watched.liveAtStart);
    if (outside <= watched.allowed)
        return;
    const char* what = watched.what;
    // Cleared before printing, so allocations made by fprintf or by the stack trace do not trigger
    // this check again.
    watched.what = nullptr;
    std::fprintf(stderr, "==RunWatch== %s allocated %lld bytes outside the heap count, past the %lld it may\n", what,
                 static_cast<long long>(outside), static_cast<long long>(watched.allowed));
    __sanitizer_print_stack_trace();
    std::abort();
}

void onFree(const volatile void* pointer)
{
    Watched& watched = t_watched;
    if (watched.what && pointer)
        watched.allocated -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
}

std::chrono::nanoseconds threadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

// Allowed time: with time 100 ms and runs 3, it is 100 × 5 × 3 + 250 = 1750 ms.
RunWatch::RunWatch(const char* what, const RunLimits& limits)
    : m_what(what)
    , m_allowedTime(std::chrono::nanoseconds(limits.time) * kTimeFactor * static_cast<std::int64_t>(limits.runs) + kTimeSlack)
{
    // Static, so the hooks are installed on the first construction only.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree) != 0;
    if (!hooked) {
        std::fputs("==RunWatch== the allocator takes no more hooks\n", stderr);
        std::abort();
    }
    t_watched = Watched{what, 0, vesk::vm::heap::live(),
                        kOutsideHeapFactor * static_cast<std::int64_t>(limits.heapBytes) +
                            static_cast<std::int64_t>(limits.machineryBytes)};
    m_startWall = std::chrono::steady_clock::now();
    m_startTime = threadTime();
}

RunWatch::~RunWatch()
{
    // Stops the watch first, so allocations during the checks and the report are not counted.
    t_watched.what = nullptr;
    // The thread's processor time cannot pass the time gone by, which is read without a
    // system call: the thread's clock is read only when that has passed the allowance.
    if (std::chrono::steady_clock::now() - m_startWall <= m_allowedTime)
        return;
    const std::chrono::nanoseconds spent = threadTime() - m_startTime;
    if (spent <= m_allowedTime)
        return;
    std::fprintf(stderr, "==RunWatch== %s took %lld ms of processor time, past the %lld ms it may\n", m_what,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(m_allowedTime).count()));
    std::abort();
}

void checkNothingOutlived(std::int64_t liveBefore, const char* what)
{
    const std::int64_t outlived = vesk::vm::heap::live() - liveBefore;
    // Any difference aborts, whether the heap count grew or shrank.
    if (outlived == 0)
        return;
    std::fprintf(stderr, "==RunWatch== %lld bytes of script objects outlived %s (%zu objects alive)\n",
                 static_cast<long long>(outlived), what, vesk::vm::heap::objects().size());
    std::abort();
}

}  // namespace velmo::fuzz
