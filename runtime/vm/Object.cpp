#include "runtime/vm/Object.h"

#include <vector>

#ifdef VESK_TRACK_OBJECTS
#include <cstdint>
#include <unordered_set>
#endif

namespace vesk::vm {
namespace {

thread_local std::int64_t t_live = 0;

#ifdef VESK_TRACK_OBJECTS
// Never destroyed: objects held by statics are freed after thread-local storage is gone.
// The addresses are kept inverted, so the leak checker does not take the registry for an
// owner and still reports objects nothing else holds.
std::unordered_set<std::uintptr_t>& tracked()
{
    thread_local auto* objects = new std::unordered_set<std::uintptr_t>;
    return *objects;
}

std::uintptr_t hidden(void* pointer)
{
    return ~reinterpret_cast<std::uintptr_t>(pointer);
}
#endif

}  // namespace

std::int64_t heap::live() noexcept
{
    return t_live;
}

std::vector<Object*> heap::objects()
{
    std::vector<Object*> objects;
#ifdef VESK_TRACK_OBJECTS
    // Every object type derives from Object alone, so the allocation is the object.
    for (const std::uintptr_t inverted : tracked())
        objects.push_back(static_cast<Object*>(reinterpret_cast<void*>(~inverted)));
#endif
    return objects;
}

void Object::account(std::size_t bytes) noexcept
{
    m_accounted += bytes;
    t_live += static_cast<std::int64_t>(bytes);
}

void* Object::operator new(std::size_t size)
{
    void* pointer = ::operator new(size);
    t_live += static_cast<std::int64_t>(size);
#ifdef VESK_TRACK_OBJECTS
    tracked().insert(hidden(pointer));
#endif
    return pointer;
}

void Object::operator delete(void* pointer, std::size_t size) noexcept
{
    t_live -= static_cast<std::int64_t>(size);
#ifdef VESK_TRACK_OBJECTS
    tracked().erase(hidden(pointer));
#endif
    ::operator delete(pointer);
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
