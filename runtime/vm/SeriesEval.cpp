/*
 * Evaluates a graph of series nodes for one bar count, leaving each node's result in its own
 * cache. The public entry points check the cache first and otherwise run evaluate, a post-order
 * walk that pushes a node's uncached operands and computes the node once they are done. compute
 * builds values by node kind, and indicators write straight into the node's storage through
 * CacheOutput. A cache counts only when its bar count matches, so a new bar count makes every node
 * stale without clearing anything. An optional meter is charged before each node and can stop the
 * walk between nodes.
 */
#include "runtime/vm/SeriesEval.h"

#include "runtime/vm/Indicators.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace vesk::vm {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool cachedFor(const Series& series, std::uint64_t barCount)
{
    const Series::Cache& cache = series.cache();
    return cache.valid && cache.barCount == barCount;
}

double at(std::span<const double> values, std::size_t i)
{
    // Reads past the end give NaN, so operands of different lengths combine without bounds errors:
    // a 3-value left and a 5-value right give NaN at bars 3 and 4.
    return i < values.size() ? values[i] : kNaN;
}

bool truthy(double v)
{
    // v == v is false only for NaN, so NaN and 0 are false and every other number, negatives and
    // infinities included, is true.
    return v != 0.0 && v == v;
}

double apply(SeriesOp op, double a, double b)
{
    switch (op) {
    case SeriesOp::Add: return a + b;
    case SeriesOp::Sub: return a - b;
    case SeriesOp::Mul: return a * b;
    // Dividing or taking the remainder by exactly zero gives NaN rather than infinity: 5 / 0 is
    // NaN, while 5 / 0.0001 is 50000.
    case SeriesOp::Div: return b == 0.0 ? kNaN : a / b;
    case SeriesOp::Rem: return b == 0.0 ? kNaN : std::fmod(a, b);
    case SeriesOp::Pow: return std::pow(a, b);
    case SeriesOp::Eq: return a == b ? 1.0 : 0.0;
    case SeriesOp::Ne: return a != b ? 1.0 : 0.0;
    case SeriesOp::Lt: return a < b ? 1.0 : 0.0;
    case SeriesOp::Le: return a <= b ? 1.0 : 0.0;
    case SeriesOp::Gt: return a > b ? 1.0 : 0.0;
    case SeriesOp::Ge: return a >= b ? 1.0 : 0.0;
    case SeriesOp::And: return truthy(a) && truthy(b) ? 1.0 : 0.0;
    case SeriesOp::Or: return truthy(a) || truthy(b) ? 1.0 : 0.0;
    case SeriesOp::Neg: return -a;
    case SeriesOp::Not: return truthy(a) ? 0.0 : 1.0;
    }
    // Reached only for a code outside the enum.
    return kNaN;
}

// Operand values of a node whose operands are already evaluated; a missing
// operand reads as no values (NaN wherever a bar is read).
std::span<const double> operandValues(const Ref<Series>& operand, std::uint64_t barCount)
{
    // A null operand, or one whose cache belongs to another bar count, yields an empty span, which
    // at() reads as NaN at every bar.
    if (!operand || !cachedFor(*operand, barCount)) return {};
    return operand->values();
}

template <typename Visit>
void forEachOperand(const Series& series, Visit visit)
{
    const SeriesNode& node = series.node();
    // Price, constant and buffer nodes have no operands, so the walk computes them directly.
    if (const auto* unary = std::get_if<UnaryNode>(&node)) {
        visit(unary->operand);
    } else if (const auto* binary = std::get_if<BinaryNode>(&node)) {
        visit(binary->left);
        visit(binary->right);
    } else if (const auto* ind = std::get_if<IndicatorNode>(&node)) {
        for (const Ref<Series>& input : ind->inputs) visit(input);
    }
}

std::vector<double> priceValues(const PriceNode& node, const Host& host, std::size_t barCount)
{
    // With neither symbol nor timeframe set, the host's own bars are used and no lookup is made.
    if (!node.symbol && !node.timeframe) return source_values(node.kind, host.bars());
    // A timeframe alone keeps the host's symbol. A symbol alone passes an empty timeframe to
    // bars_of.
    const std::string_view symbol = node.symbol ? std::string_view(*node.symbol) : host.symbol().name;
    const std::string_view timeframe = node.timeframe ? std::string_view(*node.timeframe) : std::string_view();
    if (const BarData* other = host.bars_of(symbol, timeframe)) return source_values(node.kind, *other);
    // Bars the host cannot supply read as all NaN for the current bar count.
    return std::vector<double>(barCount, kNaN);
}

// An indicator node's own cache as the indicator's output: a kernel that writes into
// its caller's storage writes straight into the values the node keeps.
class CacheOutput final : public IndicatorOutput {
public:
    CacheOutput(const Series& series, std::uint64_t barCount) : m_series(series), m_barCount(barCount) {}

    std::span<double> room(std::size_t length) override
    {
        // Remembered so that finish validates the room only when the kernel used it last. A keep
        // afterwards clears it, because store already validates.
        m_inRoom = true;
        return m_series.writable(length);
    }

    void keep(std::vector<double> values) override
    {
        m_inRoom = false;
        m_series.store(std::move(values), m_barCount);
    }

    // Once the indicator has returned: what it wrote into its room is the cache's.
    void finish()
    {
        // If the kernel called neither room nor keep, nothing is marked and the cache stays stale
        // for this bar count.
        if (m_inRoom) m_series.written(m_barCount);
    }

private:
    const Series& m_series;
    std::uint64_t m_barCount;
    bool m_inRoom = false;
};

// One node's values, into its cache; its operands are already in theirs.
void compute(const Series& series, const Host& host, std::size_t barCount)
{
    const auto computed = [&](const auto& node) -> std::vector<double> {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, PriceNode>) {
            return priceValues(node, host, barCount);
        } else if constexpr (std::is_same_v<Node, ConstantNode>) {
            return std::vector<double>(barCount, node.value);
        } else if constexpr (std::is_same_v<Node, UnaryNode>) {
            const std::span<const double> operand = operandValues(node.operand, barCount);
            // A unary result is as long as its operand, not barCount. The 0.0 passed as b is
            // ignored by Neg and Not.
            std::vector<double> out(operand.size());
            for (std::size_t i = 0; i < operand.size(); ++i) out[i] = apply(node.op, operand[i], 0.0);
            return out;
        } else if constexpr (std::is_same_v<Node, BinaryNode>) {
            const std::span<const double> left = operandValues(node.left, barCount);
            const std::span<const double> right = operandValues(node.right, barCount);
            // A binary result always has barCount values, NaN wherever either operand is short.
            std::vector<double> out(barCount);
            for (std::size_t i = 0; i < barCount; ++i) out[i] = apply(node.op, at(left, i), at(right, i));
            return out;
        } else {
            std::vector<double> out;
            // The buffer is copied, so later writes to the FloatBuffer are not seen until this
            // node is recomputed. A buffer longer than barCount keeps its extra values.
            if (node.buffer) out = node.buffer->values;
            if (out.size() < barCount) out.resize(barCount, kNaN);
            return out;
        }
    };
    std::visit(
        [&](const auto& node) {
            using Node = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<Node, IndicatorNode>) {
                CacheOutput out(series, barCount);
                // The kernel fills this node's cache through out, by room or by keep.
                indicator_into(node.name, node.inputs, node.parameters, node.output, host, barCount, out);
                out.finish();
            } else {
                series.store(computed(node), barCount);
            }
        },
        series.node());
}


// Post-order walk with an explicit stack: a script can build chains of nodes far
// deeper than the native stack would allow. A node shared by several parents is
// computed once; later visits find it cached.
bool evaluate(const Series& root, const Host& host, std::size_t barCount, SeriesMeter* meter)
{
    struct Frame {
        const Series* series;
        bool operandsPushed;
    };
    // Each frame remembers whether its operands were already pushed. The second time it reaches
    // the top, its operands are done and it is computed.
    std::vector<Frame> stack{{&root, false}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        // Also catches a node that another parent's branch computed after this frame was pushed.
        if (cachedFor(*frame.series, barCount)) {
            stack.pop_back();
            continue;
        }
        if (!frame.operandsPushed) {
            // Sets the flag on the stacked frame, not the local copy, so the next visit computes
            // the node once the operands pushed above it have been popped.
            stack.back().operandsPushed = true;
            forEachOperand(*frame.series, [&](const Ref<Series>& operand) {
                // Cached operands are not pushed. Uncached ones sit above the parent and finish
                // first.
                if (operand && !cachedFor(*operand, barCount)) stack.push_back({operand.get(), false});
            });
            continue;
        }
        // Charged before computing: 1000 bars charge work 1000 and 8000 bytes. A refusal leaves
        // this node uncomputed, while nodes finished earlier keep their caches.
        if (meter && !meter->charge(barCount, barCount * sizeof(double)))
            return false;
        stack.pop_back();
        compute(*frame.series, host, barCount);
        if (meter && !meter->finished()) {
            // Drops the values just stored, so a result the kernel cut short is never read as
            // current.
            frame.series->cache().valid = false;
            return false;
        }
    }
    return true;
}

} // namespace

std::span<const double> cached_values_of(const Series& series, const Host& host)
{
    const std::size_t barCount = host.bars().barCount();
    // The result of evaluate is ignored: without a meter it always returns true.
    if (!cachedFor(series, barCount)) evaluate(series, host, barCount, nullptr);
    return series.values();
}

std::optional<std::span<const double>> metered_values_of(const Series& series, const Host& host,
                                                         SeriesMeter& meter)
{
    const std::size_t barCount = host.bars().barCount();
    // A refusal returns nothing, yet operands finished before the stop keep their caches, so a
    // later call resumes above them.
    if (!cachedFor(series, barCount) && !evaluate(series, host, barCount, &meter)) return std::nullopt;
    return series.values();
}

std::vector<double> values_of(const Series& series, const Host& host)
{
    const std::span<const double> values = cached_values_of(series, host);
    return std::vector<double>(values.begin(), values.end());
}

std::vector<double> source_values(SeriesKind kind, const BarData& bars)
{
    // Derived sources take close's length. Open, high and low read through at and give NaN where
    // they are short, while close is indexed directly.
    const std::size_t count = bars.close.size();
    std::vector<double> out;
    switch (kind) {
    case SeriesKind::High: return bars.high;
    case SeriesKind::Low: return bars.low;
    case SeriesKind::Close: return bars.close;
    case SeriesKind::Volume: return bars.volume;
    case SeriesKind::Spread: return bars.spread;
    case SeriesKind::Time:
        out.reserve(bars.time.size());
        for (std::int64_t t : bars.time) out.push_back(static_cast<double>(t));
        return out;
    case SeriesKind::Hl2:
        out.resize(count);
        // For high 10 and low 8 the bar is 9.
        for (std::size_t i = 0; i < count; ++i) out[i] = (at(bars.high, i) + at(bars.low, i)) * 0.5;
        return out;
    case SeriesKind::Hlc3:
        out.resize(count);
        for (std::size_t i = 0; i < count; ++i) out[i] = ((at(bars.high, i) + at(bars.low, i)) + bars.close[i]) / 3.0;
        return out;
    case SeriesKind::Ohlc4:
        out.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = (((at(bars.open, i) + at(bars.high, i)) + at(bars.low, i)) + bars.close[i]) * 0.25;
        return out;
    case SeriesKind::Open:
        break;
    }
    return bars.open;
}

std::vector<double> input_at(std::span<const Ref<Series>> inputs, std::size_t i, const Host& host,
                             std::size_t barCount)
{
    // A present input is evaluated without a meter and copied. An index past the end, or a null
    // input, gives barCount NaNs.
    if (i < inputs.size() && inputs[i]) return values_of(*inputs[i], host);
    return std::vector<double>(barCount, kNaN);
}

} // namespace vesk::vm
