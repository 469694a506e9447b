/*
 * Collapses many requests in one event-loop turn into one queued call on the owner; that call runs
 * the work only if the flag is still set, so runNow() in between cancels it.
 */
#include "core/EndOfTurn.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace velmo {

EndOfTurn::EndOfTurn(QObject& owner, std::function<void()> work) : m_owner(owner), m_work(std::move(work)) {}

void EndOfTurn::request()
{
    // A repeat ask in the same turn finds the flag set and posts nothing.
    if (m_requested)
        return;
    m_requested = true;
    QMetaObject::invokeMethod(
        &m_owner,
        [this] {
            // Done meanwhile by runNow(): nothing is left to do.
            if (std::exchange(m_requested, false))
                m_work();
        },
        Qt::QueuedConnection);
}

void EndOfTurn::runNow()
{
    m_requested = false;
    m_work();
}

} // namespace velmo
