#pragma once

#include "runtime/vm/Object.h"
#include "runtime/vm/OperatorList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vesk::vm {

// The price source of a price node. Codes are fixed: bundles and the evaluator use them.
enum class SeriesKind : std::uint8_t {
    Open = 0,
    High = 1,
    Low = 2,
    Close = 3,
    Volume = 4,
    Spread = 5,
    Time = 6,
    Hl2 = 7,
    Hlc3 = 8,
    Ohlc4 = 9,
};

// Exact, case-sensitive: "close" is a kind, "Close" is not.
std::optional<SeriesKind> series_kind_from_name(std::string_view name);
std::string_view series_kind_name(SeriesKind kind);

// Operator codes of one- and two-operand nodes: the twelve two-operand operators with
// their own codes (BinaryOp), then the logical and one-operand ones.
enum class SeriesOp : std::uint8_t {
#define VESK_SERIES_OP_ENUM(instruction, name) name,
    VESK_BINARY_OPERATORS(VESK_SERIES_OP_ENUM)
#undef VESK_SERIES_OP_ENUM
    And,
    Or,
    Neg,
    Not,
};

class Series;

// An allocator whose vectors grow without writing the new elements: storage that a kernel
// then writes every element of, where a zero fill first would be one more pass over memory.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A growable array of doubles shared between a buffer node and whoever fills it.
class FloatBuffer final : public Object {
public:
    FloatBuffer() = default;
    explicit FloatBuffer(std::vector<double> values) : values(std::move(values)) {}
    std::vector<double> values;
};

struct PriceNode {
    SeriesKind kind = SeriesKind::Close;
    std::optional<std::string> symbol;     // absent: the host's own symbol
    std::optional<std::string> timeframe;  // absent: the host's own bars
};

struct ConstantNode {
    double value = 0.0;
};

struct UnaryNode {
    Ref<Series> operand;
    SeriesOp op = SeriesOp::Neg;
};

struct BinaryNode {
    Ref<Series> left;
    Ref<Series> right;
    SeriesOp op = SeriesOp::Add;
};

struct IndicatorNode {
    std::string name;
    std::vector<Ref<Series>> inputs;
    std::vector<double> parameters;
    std::uint8_t output = 0;
};

struct BufferNode {
    Ref<FloatBuffer> buffer;
};

using SeriesNode = std::variant<PriceNode, ConstantNode, UnaryNode, BinaryNode, IndicatorNode, BufferNode>;

// One lazily computed per-bar series. The node never changes after creation; the
// cache is filled by the evaluator and keyed by the bar count it was computed for.
class Series final : public Object {
public:
    struct Cache {
        // A computed array moved in whole (store), or storage a kernel wrote into
        // (writable, then written); `inWritten` tells which holds the values.
        std::vector<double> values;
        std::vector<double, UnfilledAllocator<double>> written;
        bool inWritten = false;
        std::uint64_t barCount = 0;
        bool valid = false;
    };

    // Built from one node kind, in place: moving a whole variant in makes GCC's optimizer
    // look at every alternative's members and warn that they may be uninitialized.
    template <typename Node>
    explicit Series(Node node) : m_node(std::in_place_type<Node>, std::move(node))
    {
    }

    // A price node of that kind with no symbol and no timeframe.
    static Ref<Series> source(SeriesKind kind);
    static Ref<Series> price(SeriesKind kind, std::optional<std::string> symbol,
                             std::optional<std::string> timeframe);
    static Ref<Series> constant(double value);
    static Ref<Series> unary(SeriesOp op, Ref<Series> operand);
    static Ref<Series> binary(SeriesOp op, Ref<Series> left, Ref<Series> right);
    static Ref<Series> indicator(std::string name, std::vector<Ref<Series>> inputs,
                                 std::vector<double> parameters, std::uint8_t output);
    static Ref<Series> buffer(Ref<FloatBuffer> buffer);

    const SeriesNode& node() const { return m_node; }

    // The cache may change while the series is shared: evaluation fills it.
    Cache& cache() const { return m_cache; }
    // The cached values (empty before the first evaluation).
    std::span<const double> values() const
    {
        if (m_cache.inWritten) return m_cache.written;
        return m_cache.values;
    }
    // Fills the cache; its storage counts on the heap meter (at its largest) for as long
    // as the series lives.
    void store(std::vector<double> values, std::uint64_t barCount) const;
    // Room for `length` values in the cache's own storage, kept from earlier evaluations
    // and not filled first: the caller writes every element, then calls written(). The
    // cache is invalid in between.
    std::span<double> writable(std::size_t length) const;
    void written(std::uint64_t barCount) const;

private:
    void accountCache(std::size_t bytes) const;

    SeriesNode m_node;
    mutable Cache m_cache;
    mutable std::size_t m_cacheAccounted = 0;
};

}  // namespace vesk::vm
