#include "chart/model/DelayedCall.h"

namespace velmo::chart {

TimerDelayedCall::TimerDelayedCall()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // Moved out first: the callback may start the next call.
        std::function<void()> callback = std::move(m_callback);
        m_callback = nullptr;
        if (callback)
            callback();
    });
}

void TimerDelayedCall::start(int delayMs, std::function<void()> callback)
{
    m_callback = std::move(callback);
    m_timer.start(delayMs);
}

void TimerDelayedCall::cancel()
{
    m_timer.stop();
    m_callback = nullptr;
}

} // namespace velmo::chart
