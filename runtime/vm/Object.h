#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace vesk::vm {

class Object;

namespace heap {
// Bytes held by the script objects alive on this thread: the objects themselves, what
// they report through Object::account and what a Charge holds. The interpreter compares
// it against its budget.
std::int64_t live() noexcept;
// The objects alive on this thread, when built with VESK_TRACK_OBJECTS (the fuzz targets,
// which tell garbage kept by a reference cycle from a leak); empty otherwise.
std::vector<Object*> objects();

// Bytes a run holds outside its objects (the journal and comment of its reply, the rows
// of its plots), on this thread's meter for as long as the charge lives.
class Charge {
public:
    Charge() noexcept = default;
    explicit Charge(std::size_t bytes) noexcept { add(bytes); }
    Charge(Charge&& other) noexcept : m_bytes(std::exchange(other.m_bytes, 0)) {}
    Charge& operator=(Charge&& other) noexcept;
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;
    ~Charge();

    void add(std::size_t bytes) noexcept;

private:
    std::size_t m_bytes = 0;
};
}  // namespace heap

// Base of every shared runtime object (texts, series, arrays, maps, records,
// closures). The runtime is single-threaded per call, so the count is a plain
// integer. Freeing goes through one drain loop (see Object.cpp) so that
// releasing a deeply nested structure never recurses on the native stack.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    void retain() noexcept { ++m_refs; }
    void release() noexcept
    {
        if (--m_refs == 0)
            destroy(this);
    }
    std::size_t refCount() const noexcept { return m_refs; }

    // Adds storage held outside the object (text bytes, element buffers) to the heap
    // meter; given back when the object is freed.
    void account(std::size_t bytes) noexcept;

    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size) noexcept;

private:
    static void destroy(Object* object) noexcept;

    std::size_t m_refs = 0;
    std::size_t m_accounted = 0;
};

// An owning pointer to a shared object: copying shares, the last owner frees.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    explicit Ref(T* object) noexcept : m_ptr(object)
    {
        if (m_ptr)
            m_ptr->retain();
    }
    Ref(const Ref& other) noexcept : Ref(other.m_ptr) {}
    Ref(Ref&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) noexcept : Ref(other.get())
    {
    }
    ~Ref()
    {
        if (m_ptr)
            m_ptr->release();
    }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    T* get() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.m_ptr == b.m_ptr; }

private:
    T* m_ptr = nullptr;
};

template <class T, class... Args>
Ref<T> makeRef(Args&&... args)
{
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace vesk::vm
