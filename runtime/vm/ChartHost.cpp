#include "runtime/vm/ChartHost.h"

#include "runtime/json/Json.h"
#include "runtime/vm/Operators.h"

#include <algorithm>
#include <array>
#include <limits>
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

// Ends text longer than it may be with the cut mark, within kReplyTextBytes.
void markCut(std::string& text)
{
    std::size_t keep = std::min(text.size(), kReplyTextBytes - kCutMark.size());
    while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    text.resize(keep);
    text += kCutMark;
}

// Whether the run on this thread has room for `bytes` more on its heap; when it has not,
// notes the memory overrun, which ends the run.
bool roomFor(std::size_t bytes)
{
    TextBudget* run = TextBudget::current();
    if (!run || bytes <= run->room())
        return true;
    run->note(TextBudget::Overrun::Memory);
    return false;
}

// The texts of `args` (a text as it stands, anything else by its display) joined by
// `separator`, for the reply: cut to kReplyTextBytes, building no more than one byte past
// them, so the display of a long array stops early. False when the run's own budget
// stopped it: the overrun is noted there, and the run ends with its error.
bool replyTextOf(std::string& out, std::span<const Value> args, std::string_view separator)
{
    class Capped final : public TextBudget {
    public:
        Capped(TextBudget* run, std::size_t cap) : m_run(run), m_cap(cap)
        {
            if (run)
                set_heap_ceiling(run->heap_ceiling());
        }
        std::size_t room() const override { return m_run ? std::min(m_cap, m_run->room()) : m_cap; }
        bool out_of_time() override { return m_run && m_run->out_of_time(); }

    private:
        TextBudget* m_run;
        std::size_t m_cap;
    };
    TextBudget* const run = TextBudget::current();
    Capped capped(run, kReplyTextBytes + 1);
    const std::size_t limit = capped.room();
    {
        const TextBudget::Scope scope(capped);
        for (std::size_t i = 0; i < args.size() && out.size() < limit; ++i) {
            if (i > 0)
                out.append(separator.substr(0, limit - out.size()));
            if (args[i].isText())
                out.append(std::string_view(args[i].textValue()).substr(0, limit - std::min(out.size(), limit)));
            else if (!args[i].appendDisplay(out))
                break;
        }
    }
    const TextBudget::Overrun overrun = capped.take();
    const bool longer = overrun == TextBudget::Overrun::Memory || out.size() >= limit;
    if (overrun == TextBudget::Overrun::Time || (longer && limit <= kReplyTextBytes)) {
        // The run's clock or heap stopped the text, not the cap.
        run->note(overrun == TextBudget::Overrun::Time ? overrun : TextBudget::Overrun::Memory);
        return false;
    }
    if (longer)
        markCut(out);
    return true;
}

} // namespace

std::string reply_text(std::string_view text)
{
    if (text.size() <= kReplyTextBytes)
        return std::string(text);
    std::string cut(text.substr(0, kReplyTextBytes));
    markCut(cut);
    return cut;
}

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
    JournalLine line{reply_text(level), reply_text(message)};
    const std::size_t bytes = json::written_size(line.level) + json::written_size(line.message);
    if (!roomFor(bytes)) return;
    m_journalCharge.add(bytes);
    journal.push_back(std::move(line));
}

void ChartHost::setComment(std::string text)
{
    const std::size_t bytes = json::written_size(text);
    if (!roomFor(bytes)) return;
    m_commentCharge = heap::Charge(bytes);
    comment = std::move(text);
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
            if (replyTextOf(message, args, " ")) log(level, message);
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
            if (replyTextOf(text, args.first(std::min<std::size_t>(args.size(), 1)), "")) setComment(std::move(text));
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
