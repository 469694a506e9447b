// The order of serving: requests that wait unhandled until the test serves
// them, or until their own delay has passed.
#include "tools/sim-platform/SimPlatform.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <deque>

namespace velmo::sim {

struct SimPlatform::Queue {
    int delayMs = 0;
    // Set by stopQueueing(): whatever waits goes, one after another in order.
    bool open = false;
    std::uint64_t issued = 0;
    std::deque<std::uint64_t> waiting; // tickets, in the order their requests came
    std::set<std::uint64_t> inHand;    // served, not handled yet

    bool isWaiting(std::uint64_t ticket) const
    {
        return std::find(waiting.begin(), waiting.end(), ticket) != waiting.end();
    }
};

void SimPlatform::queueRequests(const std::string& path, int delayMs)
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Queue>& queue = m_queues[path];
    if (!queue)
        queue = std::make_shared<Queue>();
    queue->delayMs = delayMs;
}

std::size_t SimPlatform::queuedRequests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_queues.find(path);
    return it == m_queues.end() ? 0 : it->second->waiting.size();
}

bool SimPlatform::serveQueued(const std::string& path)
{
    std::unique_lock lock(m_mutex);
    const auto it = m_queues.find(path);
    if (it == m_queues.end() || it->second->waiting.empty())
        return false;
    const std::shared_ptr<Queue> queue = it->second;
    const std::uint64_t ticket = queue->waiting.front();
    queue->waiting.pop_front();
    queue->inHand.insert(ticket);
    m_wake.notify_all();
    // Served in the order the test asks: the next one only once this one is handled.
    m_wake.wait_for(lock, std::chrono::seconds(30), [&] { return m_stopping || !queue->inHand.count(ticket); });
    return true;
}

void SimPlatform::stopQueueing(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_queues.find(path);
        if (it == m_queues.end())
            return;
        it->second->open = true;
        m_queues.erase(it);
    }
    m_wake.notify_all();
}

std::shared_ptr<void> SimPlatform::waitForTurn(const httplib::Request& req)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    const auto it = m_queues.find(req.path);
    if (it == m_queues.end())
        return nullptr;
    const std::shared_ptr<Queue> queue = it->second;
    const std::uint64_t ticket = ++queue->issued;
    queue->waiting.push_back(ticket);
    const Clock::time_point deadline =
        Clock::now() + (queue->delayMs > 0 ? Clock::duration(std::chrono::milliseconds(queue->delayMs))
                                           : Clock::duration(std::chrono::seconds(30)));
    m_wake.wait_until(lock, deadline, [&] {
        return m_stopping || !queue->isWaiting(ticket)
               || (queue->open && queue->waiting.front() == ticket && queue->inHand.empty());
    });
    if (queue->isWaiting(ticket)) {
        // Its turn came without serveQueued(): the queue opened or its time is up.
        queue->waiting.erase(std::find(queue->waiting.begin(), queue->waiting.end(), ticket));
        queue->inHand.insert(ticket);
    }
    // Released when the route is done with the request: it counts as handled then.
    return std::shared_ptr<void>(nullptr, [this, queue, ticket](void*) {
        {
            std::lock_guard handled(m_mutex);
            queue->inHand.erase(ticket);
        }
        m_wake.notify_all();
    });
}

} // namespace velmo::sim
