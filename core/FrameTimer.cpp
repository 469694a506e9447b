/*
 * Runs one stored callback a single frame (kFrameMs) after arm(), on a single-shot precise timer.
 * While the timer is active, arm() ignores new callbacks, so requests within one frame all lead to
 * the first callback. make() hands out this Qt implementation behind the FrameTimer interface.
 */
#include "core/FrameTimer.h"

#include <QTimer>

namespace velmo {

namespace {

class QtFrameTimer final : public FrameTimer {
public:
    QtFrameTimer()
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kFrameMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Taken out first: the callback may arm the timer again.
            const std::function<void()> fire = std::move(m_fire);
            // A moved-from std::function has no specified state, so it is cleared explicitly.
            m_fire = nullptr;
            if (fire)
                fire();
        });
    }

    void arm(std::function<void()> fire) override
    {
        // The first callback of a frame wins. Later ones are dropped, not queued.
        if (m_timer.isActive())
            return;
        m_fire = std::move(fire);
        m_timer.start();
    }

    bool armed() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace

std::unique_ptr<FrameTimer> FrameTimer::make() { return std::make_unique<QtFrameTimer>(); }

} // namespace velmo
