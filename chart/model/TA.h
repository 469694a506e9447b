#pragma once
// The built-in indicator formulas: pure functions from price lists to series
// aligned index for index with the input, none during the warm-up. Windowed
// extremes come from a monotonic deque (exact, linear); sums keep the
// formulas' own arithmetic, running only where a running sum is the formula
// (the simple average), per window elsewhere, so results match the
// definitions to the last bit.
//
// Any period is safe: one that gives no result yields every index none.
// Non-finite inputs never crash and give output of the right length; callers
// treat a non-finite output as no value.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmo::chart::TA {

using Series = std::vector<std::optional<double>>;
using Values = std::span<const double>;

struct Bands {
    Series mid, upper, lower;
};
struct Bands3 {
    Series upper, mid, lower;
};
struct MACD {
    Series macd, signal, hist;
};
struct Stoch {
    Series k, d;
};
struct SuperTrend {
    Series line;
    std::vector<bool> up;
};
struct Ichimoku {
    Series tenkan, kijun, spanA, spanB;
};

Series sma(Values values, std::int64_t n);
Series ema(Values values, std::int64_t n);
Bands bollinger(Values values, std::int64_t n, double k);
Series rsi(Values values, std::int64_t n);
MACD macd(Values values, std::int64_t fast, std::int64_t slow, std::int64_t signal);
Stoch stochastic(Values highs, Values lows, Values closes, std::int64_t kn, std::int64_t dn);
Series atr(Values highs, Values lows, Values closes, std::int64_t n);
Series cci(Values highs, Values lows, Values closes, std::int64_t n);
Series roc(Values values, std::int64_t n);
Series psar(Values highs, Values lows, double step, double maximum);
Bands3 donchian(Values highs, Values lows, std::int64_t n);
Bands3 envelopes(Values values, std::int64_t n, double percent);
Bands3 keltner(Values highs, Values lows, Values closes, std::int64_t n, std::int64_t atrPeriod, double mult);
SuperTrend supertrend(Values highs, Values lows, Values closes, std::int64_t atrPeriod, double mult);
Ichimoku ichimoku(Values highs, Values lows);

} // namespace velmo::chart::TA
