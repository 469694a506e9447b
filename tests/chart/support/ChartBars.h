#pragma once
// Bars and waiting shared by the chart's widget tests: a smooth H1 wave
// around 1.0850 from 03 Mar 2024, and a bounded wait on the event loop that
// also runs deferred deletes (sheets and pop-overs go that way).
#include "core/MarketRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmo::chart::test {

inline constexpr std::int64_t kHour = 3600000;
inline constexpr std::int64_t kFirstBar = 1709424000000; // 03 Mar 2024 00:00 UTC

inline std::vector<Candle> waveBars(int count)
{
    std::vector<Candle> list;
    double close = 1.0850;
    for (int i = 0; i < count; ++i) {
        const double open = close;
        close = open + 0.0006 * std::sin(i * 0.21) + 0.0003 * std::cos(i * 0.73);
        list.push_back({.t = kFirstBar + i * kHour,
                        .o = open,
                        .h = std::max(open, close) + 0.0003,
                        .l = std::min(open, close) - 0.0002,
                        .c = close,
                        .v = 1000.0 + i});
    }
    return list;
}

template <typename Pred>
bool waitFor(Pred pred, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return pred();
}

} // namespace velmo::chart::test
