#pragma once

// The open charts behind the C handles. A handle is a token of slot and generation, not
// an address: a closed or made-up handle finds nothing instead of freed memory, and a
// slot reused by a later open gets a new generation, so a stale handle never reaches it.

#include "runtime/capi/Chart.h"
#include "runtime/capi/vesk.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk::capi {

class Registry {
public:
    // The process-wide registry; never destroyed, so handles closed during exit stay safe.
    static Registry& shared();

    VeskChart* add(std::unique_ptr<Chart> chart);
    // Null for null, closed and unknown handles. The chart stays valid until removed;
    // a handle is used by one thread at a time, so nobody removes it meanwhile.
    Chart* find(const VeskChart* handle) const;
    std::unique_ptr<Chart> remove(const VeskChart* handle);

private:
    struct Slot {
        std::uint32_t generation = 1;
        std::unique_ptr<Chart> chart;
    };

    // Only lookups, adds and removes hold it, never a chart's work: different handles
    // never wait on each other's calculations.
    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_free;
};

}  // namespace vesk::capi
