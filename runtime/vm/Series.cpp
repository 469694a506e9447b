/*
 * Maps price-source names to kind codes and back, and builds each node kind behind a shared
 * reference. It also fills a series' cache while charging that storage to the object's heap meter.
 * A cache is filled in one of two ways: store moves a finished array in, or writable hands out
 * reused storage that the caller fills before written marks it valid. Both paths charge through
 * accountCache, which counts only growth past the largest size already charged, so the meter holds
 * each cache at its peak.
 */
#include "runtime/vm/Series.h"

#include <array>

namespace vesk::vm {
namespace {

// Entry i names kind code i, so the order must follow SeriesKind: "open" is 0 and "ohlc4" is 9.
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
    // A code past the table, reachable only through a cast, reads as "open".
    return code < kKindNames.size() ? kKindNames[code] : std::string_view("open");
}

void Series::accountCache(std::size_t bytes) const
{
    // Charges only the rise above the largest size already charged. With 1000 bytes accounted, a
    // store of 800 charges nothing and a later 1200 charges 200. A shrink never refunds.
    if (bytes > m_cacheAccounted) {
        // The meter is the object's own bookkeeping, not part of its value.
        const_cast<Series*>(this)->account(bytes - m_cacheAccounted);
        m_cacheAccounted = bytes;
    }
}

void Series::store(std::vector<double> values, std::uint64_t barCount) const
{
    // Charged by capacity rather than size, since the whole allocation stays held.
    accountCache(values.capacity() * sizeof(double));
    m_cache.values = std::move(values);
    // A node is computed the same way every time: the other storage has no further use.
    m_cache.written = {};
    m_cache.inWritten = false;
    m_cache.barCount = barCount;
    m_cache.valid = true;
}

std::span<double> Series::writable(std::size_t length) const
{
    // Marked invalid before handing out storage, so a run stopped before written() leaves no stale
    // values counted as current.
    m_cache.valid = false;
    m_cache.values = {};
    m_cache.inWritten = true;
    // Growing past the storage: the old values need no copying into the new.
    if (length > m_cache.written.capacity()) m_cache.written.clear();
    m_cache.written.resize(length);
    accountCache(m_cache.written.capacity() * sizeof(double));
    return m_cache.written;
}

void Series::written(std::uint64_t barCount) const
{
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
