#include "runtime/vm/Object.h"

#include "runtime/vm/Value.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef VESK_TRACK_OBJECTS
#include <cstddef>
#include <cstdint>
#endif

namespace vesk::vm {
namespace {

// This thread's heap: read on every charge, every object made and every one freed. One
// trivially destructible block in the initial-exec model, so that inside the shared
// library each use is an offset from the thread pointer, not a call to __tls_get_addr
// (nor a look at a guard for a destructor).
struct ThreadHeap {
    std::int64_t live = 0;
    std::int64_t ceiling = std::numeric_limits<std::int64_t>::max();
    // The innermost open region, or null.
    heap::Region* region = nullptr;
    // Objects whose last owner let go, waiting in Object::destroy's loop, linked through
    // their counts as set-aside objects are.
    Object* pending = nullptr;
    bool draining = false;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local ThreadHeap t_heap;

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

// The first object's header, inverted; 0 is an empty list. One list for every thread,
// since a stopped region's objects are freed on another thread than made them. A plain
// integer, and a lock never destroyed, so objects held by statics can still unlink
// themselves at the process's end.
std::uintptr_t g_first = 0;
std::mutex& trackingLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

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
// budget, which ends the run with its memory error. A thread that runs no script (the one
// freeing stopped regions) has neither, so what it takes over is only counted.
void charge(std::size_t bytes) noexcept
{
    t_heap.live += static_cast<std::int64_t>(bytes);
    if (t_heap.live > t_heap.ceiling) [[unlikely]] {
        if (TextBudget* run = TextBudget::current())
            run->note(TextBudget::Overrun::Memory);
    }
}

// The one path every give-back takes, on the account of the thread that frees.
void discharge(std::size_t bytes) noexcept
{
    t_heap.live -= static_cast<std::int64_t>(bytes);
}

}  // namespace

std::int64_t heap::live() noexcept
{
    return t_heap.live;
}

heap::Ceiling::Ceiling(std::int64_t bytes) noexcept : m_previous(std::exchange(t_heap.ceiling, bytes)) {}

heap::Ceiling::~Ceiling()
{
    t_heap.ceiling = m_previous;
}

std::size_t heap::room() noexcept
{
    return t_heap.live >= t_heap.ceiling ? 0 : static_cast<std::size_t>(t_heap.ceiling - t_heap.live);
}

std::vector<Object*> heap::objects()
{
    std::vector<Object*> objects;
#ifdef VESK_TRACK_OBJECTS
    const std::lock_guard lock(trackingLock());
    // Every object type derives from Object alone, so the allocation is the object.
    for (Links* links = shown(g_first); links; links = shown(links->next))
        objects.push_back(static_cast<Object*>(static_cast<void*>(reinterpret_cast<std::byte*>(links) + kHeader)));
#endif
    return objects;
}

heap::Charge& heap::Charge::operator=(Charge&& other) noexcept
{
    if (this != &other) {
        discharge(m_bytes);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

heap::Charge::~Charge()
{
    discharge(m_bytes);
}

void heap::Charge::add(std::size_t bytes) noexcept
{
    m_bytes += bytes;
    charge(bytes);
}

// What a stopped region leaves to be freed elsewhere.
struct heap::Region::Remains {
    Container* first = nullptr;  // the region's list, its head moved here
    Object* setAside = nullptr;
    std::size_t bytes = 0;       // taken off the meter of the thread that made them
    Remains* next = nullptr;     // in the queue of remains awaiting their turn
};

// Frees what stopped regions handed over, one region after another, on a thread of its
// own that lasts as long as the process: a process may end while it frees, as it may
// while a calculation runs.
class heap::Region::Reaper {
public:
    // Null when none could be made: the remains are then freed where they are.
    static Reaper* shared() noexcept
    {
        static Reaper* reaper = new (std::nothrow) Reaper;
        return reaper;
    }

    // Starts the thread on first use; false when it cannot be started.
    bool start() noexcept
    {
        const std::lock_guard lock(m_lock);
        if (!m_started) {
            try {
                std::thread([this] { run(); }).detach();
            } catch (...) {
                return false;
            }
            m_started = true;
        }
        return true;
    }

    void add(Remains* remains) noexcept
    {
        {
            const std::lock_guard lock(m_lock);
            remains->next = m_queue;
            m_queue = remains;
            ++m_waiting;
            m_waitingBytes += remains->bytes;
        }
        m_wake.notify_all();
    }

    void hold(bool held)
    {
        {
            const std::lock_guard lock(m_lock);
            m_held = held;
        }
        m_wake.notify_all();
    }

    std::size_t waiting()
    {
        const std::lock_guard lock(m_lock);
        return m_waiting;
    }

    bool waitUntilFreed(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_lock);
        return m_freed.wait_for(lock, limit, [this] { return m_waiting == 0; });
    }

    bool waitForRoom(std::size_t most, std::chrono::steady_clock::time_point deadline,
                     const std::atomic<bool>* stop)
    {
        std::unique_lock lock(m_lock);
        while (m_waitingBytes > most) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || (stop && stop->load(std::memory_order_relaxed)))
                return false;
            // A stop is a flag, not a notice: looked at every millisecond.
            m_freed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(1)));
        }
        return true;
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_queue && !m_held; });
            Remains* remains = std::exchange(m_queue, m_queue->next);
            const std::size_t bytes = remains->bytes;
            lock.unlock();
            freeRemains(*remains);
            delete remains;
            lock.lock();
            --m_waiting;
            m_waitingBytes -= bytes;
            m_freed.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_freed;
    Remains* m_queue = nullptr;
    std::size_t m_waiting = 0;
    std::size_t m_waitingBytes = 0;
    bool m_started = false;
    bool m_held = false;
};

heap::Region::Region(const std::atomic<bool>* stop) noexcept
    : m_outer(std::exchange(t_heap.region, this))
    , m_stop(stop)
    , m_liveAtOpen(t_heap.live)
{
}

heap::Region::~Region()
{
    t_heap.region = m_outer;
    if (stopped() && (m_first || m_setAside) && handOver())
        return;
    // Freed here, the set-aside objects first, as freeRemains() does.
    Remains here{nullptr, std::exchange(m_setAside, nullptr)};
    freeRemains(here);
    emptyCycles(m_first);
}

bool heap::Region::handOver() noexcept
{
    Reaper* reaper = Reaper::shared();
    auto* remains = reaper && reaper->start() ? new (std::nothrow) Remains : nullptr;
    if (!remains)
        return false;
    remains->first = std::exchange(m_first, nullptr);
    if (remains->first)
        remains->first->m_link = &remains->first;
    remains->setAside = std::exchange(m_setAside, nullptr);
    // The work keeps nothing it made: what the meter gained since the region opened is
    // what is handed over, given back here and charged to the thread that frees it, whose
    // account each object then gives its own bytes back to.
    remains->bytes = static_cast<std::size_t>(std::max<std::int64_t>(t_heap.live - m_liveAtOpen, 0));
    discharge(remains->bytes);
    reaper->add(remains);
    return true;
}

bool heap::Region::stopped() noexcept
{
    if (!m_stopped && m_stop && m_stop->load(std::memory_order_relaxed))
        m_stopped = true;
    return m_stopped;
}

// A set-aside object has no owner left, so its count holds the link to the next one:
// setting aside allocates nothing.
static_assert(sizeof(std::size_t) >= sizeof(std::uintptr_t));

bool heap::Region::setsAside(Object* object) noexcept
{
    if (!stopped())
        return false;
    object->m_refs = reinterpret_cast<std::uintptr_t>(m_setAside);
    m_setAside = object;
    return true;
}

void heap::Region::emptyCycles(Container*& first) noexcept
{
    while (Container* container = first) {
        container->unlist();
        // Held while it is emptied: its contents may be all that keeps it alive.
        container->retain();
        container->dropContents();
        container->release();
    }
}

// With their region closed, nothing freed here is set aside by it again. The set-aside
// objects go first: freeing one unlists it, and only what is left listed is held by a
// cycle.
void heap::Region::freeRemains(Remains& remains) noexcept
{
    charge(remains.bytes);
    for (Object* object = std::exchange(remains.setAside, nullptr); object;) {
        Object* next = reinterpret_cast<Object*>(object->m_refs);
        object->m_refs = 0;
        Object::destroy(object);
        object = next;
    }
    emptyCycles(remains.first);
}

void heap::Region::end() noexcept
{
    if (live() - m_liveAtOpen >= kHandOverBytes)
        m_stopped = true;
}

bool heap::Region::wait_for_room(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop)
{
    Reaper* reaper = Reaper::shared();
    return !reaper || reaper->waitForRoom(static_cast<std::size_t>(kMostAwaitingBytes), deadline, stop);
}

void heap::Region::hold_freeing(bool held)
{
    if (Reaper* reaper = Reaper::shared())
        reaper->hold(held);
}

std::size_t heap::Region::awaiting_free()
{
    Reaper* reaper = Reaper::shared();
    return reaper ? reaper->waiting() : 0;
}

bool heap::Region::wait_until_freed(std::chrono::milliseconds limit)
{
    Reaper* reaper = Reaper::shared();
    return !reaper || reaper->waitUntilFreed(limit);
}

Container::Container() noexcept
{
    if (heap::Region* region = t_heap.region) {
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
    discharge(bytes);
}

void* Object::operator new(std::size_t size)
{
#ifdef VESK_TRACK_OBJECTS
    auto* links = static_cast<Links*>(::operator new(kHeader + size));
    const std::lock_guard lock(trackingLock());
    links->previous = 0;
    links->next = g_first;
    if (Links* first = shown(g_first))
        first->previous = hidden(links);
    g_first = hidden(links);
    void* pointer = reinterpret_cast<std::byte*>(links) + kHeader;
#else
    void* pointer = ::operator new(size);
#endif
    charge(size);
    return pointer;
}

void Object::operator delete(void* pointer, std::size_t size) noexcept
{
    discharge(size);
#ifdef VESK_TRACK_OBJECTS
    auto* links = reinterpret_cast<Links*>(static_cast<std::byte*>(pointer) - kHeader);
    {
        const std::lock_guard lock(trackingLock());
        if (Links* previous = shown(links->previous))
            previous->next = links->next;
        else
            g_first = links->next;
        if (Links* next = shown(links->next))
            next->previous = links->previous;
    }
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
    ThreadHeap& thread = t_heap;
    if (thread.region && thread.region->setsAside(object))
        return;
    object->m_refs = reinterpret_cast<std::uintptr_t>(thread.pending);
    thread.pending = object;
    if (thread.draining)
        return;
    thread.draining = true;
    while (Object* next = thread.pending) {
        thread.pending = reinterpret_cast<Object*>(next->m_refs);
        next->m_refs = 0;
        discharge(next->m_accounted);
        delete next;
    }
    thread.draining = false;
}

}  // namespace vesk::vm
