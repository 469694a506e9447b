#pragma once

// A run's text budget for tests of single operations: as much heap as a test gives it, a
// clock that never runs out, and a count of the operation's looks at that clock, each of
// which comes after TextBudget::kWorkPerClockLook units of work.

#include "runtime/vm/Value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vesk::vm::test {

class CountingBudget final : public TextBudget {
public:
    explicit CountingBudget(std::size_t heap = std::numeric_limits<std::size_t>::max())
        : m_heap(heap), m_scope((set_heap_ceiling(ceilingAbove(heap)), *this))
    {
    }

    std::size_t room() const override { return std::min(m_heap, free_heap()); }
    bool out_of_time() override
    {
        ++looks;
        return false;
    }

    // The work charged so far, to within one look's worth.
    std::size_t work() const { return looks * kWorkPerClockLook; }

    std::size_t looks = 0;

private:
    // `heap` bytes above what is live now, or none.
    static std::int64_t ceilingAbove(std::size_t heap)
    {
        constexpr auto kNone = std::numeric_limits<std::int64_t>::max();
        const std::int64_t live = heap::live();
        return heap >= static_cast<std::size_t>(kNone - live) ? kNone : live + static_cast<std::int64_t>(heap);
    }

    std::size_t m_heap;
    Scope m_scope;
};

}  // namespace vesk::vm::test
