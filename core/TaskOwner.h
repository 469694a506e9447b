#pragma once
// The one owner of an object's coroutines. A coroutine the object starts
// takes a ticket before its first await and asks it after every await; the
// owner's close() fails every ticket at once, first thing as the object goes,
// while all its members still stand. A coroutine resumed after that (the
// object's client aborting its replies as it goes, a timer firing later)
// leaves without touching a member, whatever order the members go in.
//
//     const TaskOwner::Ticket self = m_tasks.ticket();
//     auto reply = co_await m_api->get(...);
//     if (!self)
//         co_return;
//
// A ticket outlives its owner: asking it after the object is gone is safe.
// Main thread only.
#include <memory>

namespace velmo {

class TaskOwner {
public:
    class Ticket {
    public:
        explicit operator bool() const { return *m_open; }

    private:
        friend class TaskOwner;
        explicit Ticket(std::shared_ptr<const bool> open) : m_open(std::move(open)) {}
        std::shared_ptr<const bool> m_open;
    };

    TaskOwner() = default;
    TaskOwner(const TaskOwner&) = delete;
    TaskOwner& operator=(const TaskOwner&) = delete;
    // Closes: a forgotten close() still fails the tickets.
    ~TaskOwner() { close(); }

    Ticket ticket() const { return Ticket(m_open); }
    // Every ticket taken or yet to be taken fails from now on.
    void close() { *m_open = false; }
    bool closed() const { return !*m_open; }

private:
    std::shared_ptr<bool> m_open = std::make_shared<bool>(true);
};

} // namespace velmo
