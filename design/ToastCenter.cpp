#include "design/ToastCenter.h"

#include <QTimer>

namespace VLDesign {

namespace {

class QtTimer final : public ToastCenter::Timer {
public:
    QtTimer() { m_timer.setSingleShot(true); }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_timer.stop();
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
        m_timer.start(delay);
    }
    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

ToastCenter::ToastCenter(std::unique_ptr<Timer> timer, QObject* parent)
    : QObject(parent), m_timer(timer ? std::move(timer) : std::make_unique<QtTimer>())
{
}

ToastCenter::~ToastCenter()
{
    m_timer->cancel();
}

void ToastCenter::show(const QString& text, VLToast::Tone tone)
{
    m_current = VLToast(text, tone);
    Q_EMIT currentChanged();
    m_timer->cancel();
    // The generation check keeps a countdown that fires late (one a timer
    // failed to cancel) from hiding a newer toast.
    const quint64 generation = ++m_generation;
    m_timer->start(hideDelay, [this, generation] {
        if (generation != m_generation || !m_current)
            return;
        m_current.reset();
        Q_EMIT currentChanged();
    });
}

} // namespace VLDesign
