#include "runtime/vm/Object.h"

#include "runtime/vm/Value.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#ifdef VESK_TRACK_OBJECTS
#include <cstddef>
#include <cstdint>
#endif

namespace vesk::vm {
namespace {

thread_local std::int64_t t_live = 0;
thread_local std::int64_t t_ceiling = std::numeric_limits<std::int64_t>::max();
// The innermost open region on this thread, or null.
thread_local heap::Region* t_region = nullptr;

#ifdef VESK_TRACK_OBJECTS
// Each object is allocated behind a header linking it into a list of this thread's objects,
// so tracking costs no allocation of its own. The links are kept inverted, so the leak
// checker does not take the list for an owner and still reports objects nothing else holds.
struct Links {
    std::uintptr_t previous;
    std::uintptr_t next;
};
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(sizeof(Links) <= kHeader);

// The first object's header, inverted; 0 is an empty list. A plain integer, so objects
// held by statics can still unlink themselves after thread-local destructors have run.
thread_local std::uintptr_t t_first = 0;

std::uintptr_t hidden(Links* links)
{
    return links ? ~reinterpret_cast<std::uintptr_t>(links) : 0;
}

Links* shown(std::uintptr_t inverted)
{
    return inverted ? reinterpret_cast<Links*>(~inverted) : nullptr;
}
#endif

// The one path every charge takes: a charge past the run's ceiling is told to the run's
// budget, which ends the run with its memory error.
void charge(std::size_t bytes) noexcept
{
    t_live += static_cast<std::int64_t>(bytes);
    if (t_live > t_ceiling) [[unlikely]] {
        if (TextBudget* run = TextBudget::current())
            run->note(TextBudget::Overrun::Memory);
    }
}

}  // namespace

std::int64_t heap::live() noexcept
{
    return t_live;
}

heap::Ceiling::Ceiling(std::int64_t bytes) noexcept : m_previous(std::exchange(t_ceiling, bytes)) {}

heap::Ceiling::~Ceiling()
{
    t_ceiling = m_previous;
}

std::size_t heap::room() noexcept
{
    return t_live >= t_ceiling ? 0 : static_cast<std::size_t>(t_ceiling - t_live);
}

std::vector<Object*> heap::objects()
{
    std::vector<Object*> objects;
#ifdef VESK_TRACK_OBJECTS
    // Every object type derives from Object alone, so the allocation is the object.
    for (Links* links = shown(t_first); links; links = shown(links->next))
        objects.push_back(static_cast<Object*>(static_cast<void*>(reinterpret_cast<std::byte*>(links) + kHeader)));
#endif
    return objects;
}

heap::Charge& heap::Charge::operator=(Charge&& other) noexcept
{
    if (this != &other) {
        t_live -= static_cast<std::int64_t>(m_bytes);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

heap::Charge::~Charge()
{
    t_live -= static_cast<std::int64_t>(m_bytes);
}

void heap::Charge::add(std::size_t bytes) noexcept
{
    m_bytes += bytes;
    charge(bytes);
}

heap::Region::Region() noexcept : m_outer(std::exchange(t_region, this)) {}

heap::Region::~Region()
{
    t_region = m_outer;
    while (Container* container = m_first) {
        container->unlist();
        // Held while it is emptied: its contents may be all that keeps it alive.
        container->retain();
        container->dropContents();
        container->release();
    }
}

Container::Container() noexcept
{
    if (heap::Region* region = t_region) {
        m_next = region->m_first;
        if (m_next)
            m_next->m_link = &m_next;
        m_link = &region->m_first;
        region->m_first = this;
    }
}

void Object::account(std::size_t bytes) noexcept
{
    m_accounted += bytes;
    charge(bytes);
}

void Object::give_back(std::size_t bytes) noexcept
{
    bytes = std::min(bytes, m_accounted);
    m_accounted -= bytes;
    t_live -= static_cast<std::int64_t>(bytes);
}

void* Object::operator new(std::size_t size)
{
#ifdef VESK_TRACK_OBJECTS
    auto* links = static_cast<Links*>(::operator new(kHeader + size));
    links->previous = 0;
    links->next = t_first;
    if (Links* first = shown(t_first))
        first->previous = hidden(links);
    t_first = hidden(links);
    void* pointer = reinterpret_cast<std::byte*>(links) + kHeader;
#else
    void* pointer = ::operator new(size);
#endif
    charge(size);
    return pointer;
}

void Object::operator delete(void* pointer, std::size_t size) noexcept
{
    t_live -= static_cast<std::int64_t>(size);
#ifdef VESK_TRACK_OBJECTS
    auto* links = reinterpret_cast<Links*>(static_cast<std::byte*>(pointer) - kHeader);
    if (Links* previous = shown(links->previous))
        previous->next = links->next;
    else
        t_first = links->next;
    if (Links* next = shown(links->next))
        next->previous = links->previous;
    ::operator delete(links);
#else
    ::operator delete(pointer);
#endif
}

// Deleting an object releases its members, which may free further objects. Those
// are queued here instead of deleted in place, so a chain of a million nested
// arrays or series nodes is freed by this loop at constant stack depth.
void Object::destroy(Object* object) noexcept
{
    thread_local std::vector<Object*> pending;
    thread_local bool draining = false;

    pending.push_back(object);
    if (draining)
        return;
    draining = true;
    while (!pending.empty()) {
        Object* next = pending.back();
        pending.pop_back();
        t_live -= static_cast<std::int64_t>(next->m_accounted);
        delete next;
    }
    draining = false;
}

}  // namespace vesk::vm
