#include "runtime/vm/Series.h"

#include <array>

namespace vesk::vm {
namespace {

constexpr std::array<std::string_view, 10> kKindNames = {
    "open", "high", "low", "close", "volume", "spread", "time", "hl2", "hlc3", "ohlc4",
};

}  // namespace

std::optional<SeriesKind> series_kind_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (kKindNames[i] == name)
            return static_cast<SeriesKind>(i);
    }
    return std::nullopt;
}

std::string_view series_kind_name(SeriesKind kind)
{
    const auto code = static_cast<std::size_t>(kind);
    return code < kKindNames.size() ? kKindNames[code] : std::string_view("open");
}

void Series::store(std::vector<double> values, std::uint64_t barCount) const
{
    const std::size_t bytes = values.capacity() * sizeof(double);
    if (bytes > m_cacheAccounted) {
        // The meter is the object's own bookkeeping, not part of its value.
        const_cast<Series*>(this)->account(bytes - m_cacheAccounted);
        m_cacheAccounted = bytes;
    }
    m_cache.values = std::move(values);
    m_cache.barCount = barCount;
    m_cache.valid = true;
}

Ref<Series> Series::source(SeriesKind kind)
{
    return makeRef<Series>(PriceNode{kind, std::nullopt, std::nullopt});
}

Ref<Series> Series::price(SeriesKind kind, std::optional<std::string> symbol,
                          std::optional<std::string> timeframe)
{
    return makeRef<Series>(PriceNode{kind, std::move(symbol), std::move(timeframe)});
}

Ref<Series> Series::constant(double value)
{
    return makeRef<Series>(ConstantNode{value});
}

Ref<Series> Series::unary(SeriesOp op, Ref<Series> operand)
{
    return makeRef<Series>(UnaryNode{std::move(operand), op});
}

Ref<Series> Series::binary(SeriesOp op, Ref<Series> left, Ref<Series> right)
{
    return makeRef<Series>(BinaryNode{std::move(left), std::move(right), op});
}

Ref<Series> Series::indicator(std::string name, std::vector<Ref<Series>> inputs,
                              std::vector<double> parameters, std::uint8_t output)
{
    return makeRef<Series>(
        IndicatorNode{std::move(name), std::move(inputs), std::move(parameters), output});
}

Ref<Series> Series::buffer(Ref<FloatBuffer> buffer)
{
    return makeRef<Series>(BufferNode{std::move(buffer)});
}

}  // namespace vesk::vm
