#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace vesk::vm {

class Object;
class Container;

namespace heap {
// Bytes held by the script objects alive on this thread: the objects themselves, what
// they report through Object::account and what a Charge holds. The interpreter compares
// it against its budget.
std::int64_t live() noexcept;

// The most live() may reach while the run on this thread lasts. Every charge (an object,
// what it accounts, a Charge) goes through one place that compares the total with it, so
// no storage held for a script passes it unnoticed: the run's budget is told, and the run
// ends with its memory error at its next look (after the built-in, at the loop's next
// check). Storage that can be weighed before it is made asks room_for first and is not
// made. Installed for as long as the ceiling lives; the one before comes back after.
class Ceiling {
public:
    explicit Ceiling(std::int64_t bytes) noexcept;
    ~Ceiling();
    Ceiling(const Ceiling&) = delete;
    Ceiling& operator=(const Ceiling&) = delete;

private:
    std::int64_t m_previous;
};
// What live() may still grow by under the ceiling; zero once it is passed.
std::size_t room() noexcept;
// The objects alive, when built with VESK_TRACK_OBJECTS (the fuzz targets, which tell
// garbage kept by a reference cycle from a leak); empty otherwise. Objects a stopped
// region handed over (see Region) are freed on another thread, so this lists every
// thread's objects.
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

// What one run makes. While a region is open, the containers made on its thread are
// listed in it. It is opened around work that keeps nothing it makes (a calculation,
// whose interpreter and host are gone before its region closes), so a container still
// listed when the region closes is held only by a reference cycle: each is emptied,
// which frees the cycles and all they hold. One thread's regions nest; the innermost
// lists what is made.
//
// A region may watch a stop flag that another thread sets when it no longer wants the
// work's result. Once the flag is seen set, the objects the work lets go of are set
// aside instead of freed, and when the region closes they and its containers go to a
// thread of their own to be freed: a stopped run answers without waiting for a teardown
// of millions of objects. The region's bytes leave this thread's meter with them. The
// work keeps nothing it makes, so nothing handed over is shared with what stays.
//
// However the work ends (finished, out of time, failed), the caller may end() the region
// before it lets go of the work's state: from then on it goes as after a stop, so the
// caller's answer never waits for a teardown.
class Region {
public:
    Region() noexcept : Region(nullptr) {}
    explicit Region(const std::atomic<bool>* stop) noexcept;
    ~Region();
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    // The work is over: what it lets go of from here is set aside as after a stop and
    // goes to the freeing thread when the region closes. A region whose work holds less
    // than kHandOverBytes frees it in place, which costs less than handing it over.
    void end() noexcept;
    static constexpr std::int64_t kHandOverBytes = std::int64_t{1} << 20;

    // Waits until what closed regions handed over and is not yet freed holds at most
    // kMostAwaitingBytes, or until `deadline` or a stop: whether it does. Work that starts
    // only then leaves no more waiting than that however fast it hands over, since one
    // thread frees what every calculation's thread makes.
    static bool wait_for_room(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop);
    // Two of the largest heaps a run may have: one being freed, one waiting its turn.
    static constexpr std::int64_t kMostAwaitingBytes = std::int64_t{512} << 20;

    // Tests only. While held, nothing handed over is freed.
    static void hold_freeing(bool held);
    // The closed regions whose objects wait to be freed on the other thread.
    static std::size_t awaiting_free();
    // Waits until none waits, at most `limit`; whether none does.
    static bool wait_until_freed(std::chrono::milliseconds limit);

private:
    friend class vm::Container;
    friend class vm::Object;
    struct Remains;
    class Reaper;
    // Whether `object`, whose last owner let go, is set aside instead of freed.
    bool setsAside(Object* object) noexcept;
    bool stopped() noexcept;
    // Gives the containers and the set-aside objects to the reaper's thread; false when
    // there is none to give them to.
    bool handOver() noexcept;
    static void emptyCycles(Container*& first) noexcept;
    static void freeRemains(Remains& remains) noexcept;

    Region* m_outer;
    Container* m_first = nullptr;
    const std::atomic<bool>* m_stop;
    bool m_stopped = false;  // stopped or ended: what is let go of is set aside
    Object* m_setAside = nullptr;  // linked through their counts (see setsAside)
    std::int64_t m_liveAtOpen;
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
    // Gives back storage accounted before and freed while the object lives (a map's entry).
    void give_back(std::size_t bytes) noexcept;

    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size) noexcept;

private:
    friend class heap::Region;
    static void destroy(Object* object) noexcept;

    std::size_t m_refs = 0;
    std::size_t m_accounted = 0;
};

// An object whose references a script can change after it is made (an array, a map):
// the only kind that can close a reference cycle, since every other object holds only
// what existed before it. One made while a heap::Region is open is listed in it until
// it is freed or the region closes.
class Container : public Object {
public:
    ~Container() override { unlist(); }

protected:
    Container() noexcept;

private:
    friend class heap::Region;
    // Drops everything the container holds. Dropping may free the container itself, so
    // the contents are moved out before they are released.
    virtual void dropContents() noexcept = 0;
    void unlist() noexcept
    {
        if (m_link) {
            *m_link = m_next;
            if (m_next)
                m_next->m_link = m_link;
            m_link = nullptr;
        }
    }

    // The region's list: the pointer that points here, and the next container.
    Container** m_link = nullptr;
    Container* m_next = nullptr;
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
