#pragma once
// Holds a script's runs to their limits as the process sees them, not as the runtime's own
// meters say: a run's memory and time are what a hostile script would spend.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmo::fuzz {

// What one watched call may use.
struct RunLimits {
    std::size_t heapBytes = 0;           // each run's heap limit
    std::chrono::milliseconds time{0};   // each run's time limit
    std::size_t runs = 1;                // the runs the call makes, each under those limits
    std::size_t machineryBytes = 0;      // what the call holds outside the heap count by design
};

// Watches one call that runs a script on this thread. The call is a finding, reported with
// the allocation's stack and ended with abort(), when
// - the bytes allocated during the call, less what the runtime's heap count took on in that
//   time, pass twice the heap limit plus the machinery's bytes: a script's data kept
//   outside the count (caught at the allocation that passes it, before it grows further);
// - its thread's processor time passes five time limits per run plus a quarter of a
//   second. Processor time, as a loaded machine stretches wall time alone; a runtime
//   that looks at its clock stops within its limit of either.
class RunWatch {
public:
    RunWatch(const char* what, const RunLimits& limits);
    ~RunWatch();
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

private:
    const char* m_what;
    std::chrono::nanoseconds m_allowedTime;
    std::chrono::nanoseconds m_startTime;
    std::chrono::steady_clock::time_point m_startWall;
};

// Ends the process with a report when the script objects alive on this thread hold other
// than `liveBefore` bytes, the runtime's heap count before `what` began: nothing a
// calculation makes outlives it, reference cycles included.
void checkNothingOutlived(std::int64_t liveBefore, const char* what);

}  // namespace velmo::fuzz
