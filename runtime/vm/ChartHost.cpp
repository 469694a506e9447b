#include "runtime/vm/ChartHost.h"

#include "runtime/vm/Operators.h"

#include <array>
#include <optional>

namespace vesk::vm {

namespace {

// Tried in this order; the first match refuses the call.
constexpr std::array<std::string_view, 12> kRefusedPrefixes{
    "trade.", "positions.", "orders.", "account.", "http.", "ai.",
    "notify.", "email.", "webhook.", "store.", "timer.", "file.",
};

constexpr std::array<std::string_view, 5> kLogLevels{"info", "warn", "error", "debug", "trade"};

std::optional<Value> symbolMember(std::string_view member, const SymbolSpec& spec)
{
    if (member == "name") return Value::text(spec.name);
    if (member == "digits") return Value::integer(spec.digits);
    if (member == "spread") return Value::number(spec.ask - spec.bid > 0 ? spec.ask - spec.bid : 0.0);
    const std::pair<std::string_view, double> numbers[] = {
        {"point", spec.point},
        {"pip", spec.pip},
        {"tickSize", spec.tickSize},
        {"tickValue", spec.tickValue},
        {"contractSize", spec.contractSize},
        {"volumeMin", spec.volumeMin},
        {"volumeMax", spec.volumeMax},
        {"volumeStep", spec.volumeStep},
        {"bid", spec.bid},
        {"ask", spec.ask},
    };
    for (const auto& [field, value] : numbers)
        if (member == field) return Value::number(value);
    return std::nullopt;
}

RuntimeError refused(std::string_view name)
{
    constexpr std::string_view kReason = "' is not available to an indicator drawn on a chart";
    std::string message;
    message.reserve(1 + name.size() + kReason.size());
    message += '\'';
    message += name;
    message += kReason;
    return RuntimeError{std::move(message), 0};
}

} // namespace

bool ChartHost::capability(std::string_view) const
{
    return true;
}

const BarData* ChartHost::bars_of(std::string_view, std::string_view) const
{
    return nullptr;
}

std::int64_t ChartHost::bar_index() const
{
    const std::size_t count = barData.barCount();
    return count == 0 ? 0 : static_cast<std::int64_t>(count - 1);
}

void ChartHost::log(std::string_view level, std::string_view message)
{
    if (journal.size() >= kJournalLimit) return;
    journal.push_back({std::string(level), std::string(message)});
}

RuntimeResult<Value> ChartHost::call(std::string_view name, std::span<const Value> args)
{
    constexpr std::string_view kSymbol = "symbol.";
    constexpr std::string_view kChart = "chart.";
    constexpr std::string_view kLog = "log.";

    if (name.starts_with(kSymbol)) {
        if (auto value = symbolMember(name.substr(kSymbol.size()), symbolSpec)) return *std::move(value);
    }
    if (name == "clock.now" || name == "clock.server") return Value::time(clock);
    if (name.starts_with(kLog)) {
        const std::string_view level = name.substr(kLog.size());
        for (std::string_view known : kLogLevels) {
            if (level != known) continue;
            // A full journal drops the line; skip building it.
            if (journal.size() >= kJournalLimit) return Value::none();
            // A line over the run's text budget is dropped; the run ends with its error.
            std::string message;
            if (join_texts(message, args, " ")) log(level, message);
            return Value::none();
        }
    }
    if (name.starts_with(kChart)) {
        const std::string_view member = name.substr(kChart.size());
        if (member == "symbol") return Value::text(symbolSpec.name);
        if (member == "timeframe") return Value::text(timeframe);
        if (member == "visibleBars") return Value::integer(visibleBars);
        if (member == "firstVisibleBar") return Value::integer(firstVisibleBar);
        if (member == "get") return Value::none();
        if (member == "comment") {
            std::string text;
            if (args.empty() || args[0].appendDisplay(text)) comment = std::move(text);
            return Value::none();
        }
        for (std::string_view accepted : {"set", "zoom", "redraw", "scroll", "screenshot", "setSymbolPeriod"})
            if (member == accepted) return Value::boolean(true);
    }
    if (name.starts_with("draw.")) return Value::none();
    for (std::string_view prefix : kRefusedPrefixes) {
        if (name.starts_with(prefix)) return refused(name);
    }
    return Value::none();
}

} // namespace vesk::vm
