#pragma once
// One callback run after a delay; starting again replaces the pending one.
// The chart's delayed drawings save runs through it, so tests can drive the
// delay with their own clock instead of sleeping.
#include <QTimer>

#include <functional>

namespace velmo::chart {

class DelayedCall {
public:
    virtual ~DelayedCall() = default;
    virtual void start(int delayMs, std::function<void()> callback) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

// The running terminal's: a single-shot timer on the main thread.
class TimerDelayedCall final : public DelayedCall {
public:
    TimerDelayedCall();
    void start(int delayMs, std::function<void()> callback) override;
    void cancel() override;
    bool isPending() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_callback;
};

} // namespace velmo::chart
