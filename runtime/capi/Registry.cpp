/*
 * Maps opaque C handles to charts. add fills a freed slot or appends a new one, then packs the
 * slot and its generation into the pointer's bits. find and remove unpack a handle and check its
 * generation under the mutex. remove bumps the generation, so every earlier handle to that slot
 * then misses.
 */
#include "runtime/capi/Registry.h"

#include <bit>

namespace vesk::capi {
namespace {

static_assert(sizeof(void*) == sizeof(std::uint64_t), "handles carry 64-bit tokens");

// Low word: slot + 1, so no handle is null; high word: the slot's generation.
VeskChart* handleOf(std::uint32_t slot, std::uint32_t generation)
{
    // For example, slot 0 with generation 1 gives the token 0x0000000100000001.
    const std::uint64_t token = (std::uint64_t{generation} << 32) | (std::uint64_t{slot} + 1);
    return std::bit_cast<VeskChart*>(token);
}

struct Token {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    bool valid = false;
};

Token tokenOf(const VeskChart* handle)
{
    const auto token = std::bit_cast<std::uint64_t>(handle);
    const auto low = static_cast<std::uint32_t>(token);
    // A low word of zero is never issued, since slots are stored plus one, so it marks null or
    // made-up handles.
    if (low == 0)
        return {};
    return {low - 1, static_cast<std::uint32_t>(token >> 32), true};
}

}  // namespace

Registry& Registry::shared()
{
    // The registry is leaked on purpose, so it is never destroyed.
    static Registry* registry = new Registry;
    return *registry;
}

VeskChart* Registry::add(std::unique_ptr<Chart> chart)
{
    std::lock_guard lock(m_mutex);
    std::uint32_t slot = 0;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        // This cap keeps slot + 1 within 32 bits and never wrapping to zero.
        if (m_slots.size() >= 0xFFFFFFFEu)
            return nullptr;
        m_free.reserve(m_slots.size() + 1);  // so remove() never needs to allocate
        m_slots.emplace_back();
        slot = static_cast<std::uint32_t>(m_slots.size() - 1);
    }
    m_slots[slot].chart = std::move(chart);
    return handleOf(slot, m_slots[slot].generation);
}

Chart* Registry::find(const VeskChart* handle) const
{
    const Token token = tokenOf(handle);
    std::lock_guard lock(m_mutex);
    if (!token.valid || token.slot >= m_slots.size() || m_slots[token.slot].generation != token.generation)
        return nullptr;
    return m_slots[token.slot].chart.get();
}

std::unique_ptr<Chart> Registry::remove(const VeskChart* handle)
{
    const Token token = tokenOf(handle);
    std::lock_guard lock(m_mutex);
    if (!token.valid || token.slot >= m_slots.size())
        return nullptr;
    Slot& slot = m_slots[token.slot];
    // A made-up handle that carries the current generation of a free slot finds no chart here, so
    // that slot is never pushed onto m_free twice.
    if (slot.generation != token.generation || !slot.chart)
        return nullptr;
    ++slot.generation;
    m_free.push_back(token.slot);
    return std::move(slot.chart);
}

}  // namespace vesk::capi
