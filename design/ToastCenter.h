#pragma once
// Holds the one toast shown at a time and hides it 3.2 s after the latest
// show(): a new toast replaces the current one at once and restarts the
// countdown, so only the latest call's timer can hide anything. Main thread
// only. The countdown runs on an injectable Timer (a QTimer by default), so
// tests drive time by hand.
#include "design/VLToast.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace VLDesign {

class ToastCenter : public QObject {
    Q_OBJECT
public:
    // A one-shot countdown. start() replaces any pending countdown; after
    // cancel() (or a newer start()) the older callback must never run.
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
        virtual void cancel() = 0;
    };

    static constexpr std::chrono::milliseconds hideDelay{3200};

    explicit ToastCenter(std::unique_ptr<Timer> timer = nullptr, QObject* parent = nullptr);
    ~ToastCenter() override;

    void show(const QString& text, VLToast::Tone tone);
    const std::optional<VLToast>& current() const { return m_current; }

Q_SIGNALS:
    // After `current` changed: a toast shown, replaced or hidden.
    void currentChanged();

private:
    std::optional<VLToast> m_current;
    std::unique_ptr<Timer> m_timer;
    quint64 m_generation = 0;
};

} // namespace VLDesign
