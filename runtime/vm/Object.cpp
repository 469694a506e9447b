#include "runtime/vm/Object.h"

#include <vector>

namespace vesk::vm {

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
        delete next;
    }
    draining = false;
}

}  // namespace vesk::vm
