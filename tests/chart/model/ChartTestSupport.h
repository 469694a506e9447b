#pragma once
// Shared pieces of the chart model tests: a settings store in a temporary
// folder, a delayed-call clock the test advances by hand, and bars as the
// candles endpoint sends them.
#include "chart/model/ChartViewModel.h"
#include "chart/model/DelayedCall.h"
#include "core/APIClient.h"
#include "core/Defaults.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmo::chart::test {

// Time moves only when the test says so.
class ManualClock {
public:
    class Call final : public DelayedCall {
    public:
        explicit Call(ManualClock& clock) : m_clock(clock) {}
        void start(int delayMs, std::function<void()> callback) override
        {
            m_dueMs = m_clock.nowMs + delayMs;
            m_callback = std::move(callback);
        }
        void cancel() override { m_callback = nullptr; }
        bool isPending() const override { return bool(m_callback); }
        void fireIfDue()
        {
            if (m_callback && m_clock.nowMs >= m_dueMs)
                std::exchange(m_callback, nullptr)();
        }

    private:
        ManualClock& m_clock;
        std::int64_t m_dueMs = 0;
        std::function<void()> m_callback;
    };

    std::unique_ptr<DelayedCall> makeCall()
    {
        auto call = std::make_unique<Call>(*this);
        m_call = call.get();
        return call;
    }
    // Moves time on one millisecond at a time, firing what falls due.
    void advance(std::int64_t ms)
    {
        for (std::int64_t i = 0; i < ms; ++i) {
            ++nowMs;
            if (m_call)
                m_call->fireIfDue();
        }
    }
    // The model owning the call is gone.
    void forget() { m_call = nullptr; }

    std::int64_t nowMs = 0;

private:
    Call* m_call = nullptr;
};

// A settings folder of its own, and models made over it.
class SettingsFolder {
public:
    QString path() const { return dir.filePath(QStringLiteral("defaults.json")); }
    // A store that reads the file afresh, as a new launch would.
    std::unique_ptr<Defaults> reopen() const { return std::make_unique<Defaults>(path()); }

    QTemporaryDir dir;
};

inline nlohmann::json bar(std::int64_t t, double close)
{
    return {{"t", t}, {"o", close}, {"h", close + 1}, {"l", close - 1}, {"c", close}, {"v", 10}};
}

// `count` bars one minute apart from t = 60000, closes 1, 2, 3, ...
inline nlohmann::json bars(int count, double firstClose = 1)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(bar(60000 * (i + 1), firstClose + i));
    return list;
}

inline std::vector<Candle> candles(int count)
{
    std::vector<Candle> list;
    for (int i = 0; i < count; ++i)
        list.push_back(Candle{.t = 60000 * (i + 1), .o = 1, .h = 2, .l = 0.5, .c = 1.5, .v = std::nullopt});
    return list;
}

} // namespace velmo::chart::test
