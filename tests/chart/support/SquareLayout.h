#pragma once
// A 600 × 600 plot over prices 0…600 with sixty one-minute bars: bar i sits
// at x = 10 i + 5, price p at y = 600 − p. Hit tests and gesture rules
// measure against it.
#include "chart/layout/ChartLayout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmo::chart::test {

inline constexpr double kMinuteBar = 60000;

inline ChartLayout squareLayout() {
  auto candles = std::make_shared<std::vector<Candle>>();
  for (int i = 0; i < 60; ++i)
    candles->push_back(Candle{.t = std::int64_t(kMinuteBar) * i,
                              .o = 1,
                              .h = 2,
                              .l = 1,
                              .c = 1.5,
                              .v = std::nullopt});
  ChartLayout layout;
  layout.size = {658, 620};
  layout.candles = candles;
  layout.start = 0;
  layout.end = 60;
  layout.mainRect = QRectF(0, 0, 600, 600);
  layout.lo = 0;
  layout.hi = 600;
  layout.slot = 10;
  return layout;
}

inline DataPoint squarePoint(int bar, double price) {
  return {bar * kMinuteBar, price};
}

} // namespace velmo::chart::test
