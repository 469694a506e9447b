#include "runtime/capi/Chart.h"

#include "runtime/capi/Instrument.h"
#include "runtime/capi/Reply.h"
#include "runtime/capi/detail/Utf8Text.h"
#include "runtime/format/Convert.h"
#include "runtime/vm/ChartHost.h"
#include "runtime/vm/SeriesEval.h"
#include "runtime/vm/Vm.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstring>
#include <limits>
#include <span>

namespace vesk::capi {
namespace {

// The bundle's own heap limit in megabytes; the interpreter caps it. A limit
// of zero or less would fail every run, so it keeps the interpreter's default.
std::size_t heapBudgetBytes(int64_t heapMb)
{
    if (heapMb <= 0)
        return vm::interp::Vm::kDefaultHeapBytes;
    constexpr int64_t maxMb = int64_t(vm::interp::Vm::kMaxHeapBytes >> 20);
    return std::size_t(std::min(heapMb, maxMb)) << 20;
}

// The bundle's wall time for a whole calculation in milliseconds: the load, both events
// and every plot together. Zero or less keeps the default; a bundle cannot ask for more
// than a minute, since the terminal waits for its plots.
std::chrono::milliseconds wallBudget(int64_t wallMs)
{
    constexpr int64_t kDefaultMs = format::Manifest::Limits{}.wallMs;
    constexpr int64_t kMaxMs = 60'000;
    return std::chrono::milliseconds(wallMs <= 0 ? kDefaultMs : std::min(wallMs, kMaxMs));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

static_assert(vm::ChartHost::kJournalLimit == VESK_JOURNAL_LINES_MAX && vm::kReplyTextBytes == VESK_REPLY_TEXT_MAX);

// The longest success reply, from the bounds of its parts: each text written as six-byte
// escapes throughout, each number at its longest.
constexpr std::size_t kLongestText = 2 + 6 * vm::kReplyTextBytes;  // quotes included
constexpr std::size_t kLongestLevel = 7;                            // "debug", quoted
// A double written out without an exponent: a sign, "0.", at most 323 zeros, 17 digits.
constexpr std::size_t kLongestNumber = 343;
// The keys, brackets and commas around the counts, one plot or one journal line.
constexpr std::size_t kFraming = 64;
constexpr std::size_t kLongestReply = kFraming + 2 * 20 + kMaxPlots * (kFraming + 3 * kLongestText + kLongestNumber)
    + kLongestText + vm::ChartHost::kJournalLimit * (kFraming + kLongestLevel + kLongestText);
static_assert(kLongestReply <= VESK_CALCULATE_REPLY_MAX);

// `into` made equal to `count` values of `from` (zeros without it), writing
// only from the first value that differs: a history whose forming bar moved
// costs one compare pass, not a fresh copy and its page faults.
template <class T>
void refreshArray(std::vector<T>& into, const T* from, size_t count)
{
    if (into.size() != count) {
        if (from)
            into.assign(from, from + count);
        else
            into.assign(count, T{});
        return;
    }
    if (!from) {
        std::fill(into.begin(), into.end(), T{});
        return;
    }
    // Bytes compared, so a NaN reads as unchanged when its bits are.
    constexpr size_t kChunk = 4096;
    size_t same = 0;
    while (same < count) {
        const size_t n = std::min(kChunk, count - same);
        if (std::memcmp(into.data() + same, from + same, n * sizeof(T)) != 0)
            break;
        same += n;
    }
    if (same < count)
        std::memcpy(into.data() + same, from + same, (count - same) * sizeof(T));
}

// Exactly `count` values of one plot: a number repeated, a series' values padded with NaN
// at the end or cut, NaN for anything else. A series is evaluated within the limits of
// the run that returned it.
std::optional<vm::RuntimeError> appendRow(std::vector<double>& buffer, const vm::Value& result, vm::interp::Vm& vm,
                                          const vm::Host& host, size_t count)
{
    if (result.isInt()) {
        buffer.insert(buffer.end(), count, static_cast<double>(result.intValue()));
    } else if (result.isNum()) {
        buffer.insert(buffer.end(), count, result.numValue());
    } else if (result.isSeries()) {
        const auto values = vm.series_values(result.seriesValue(), host);
        if (!values)
            return values.error();
        const size_t taken = std::min(values.value().size(), count);
        buffer.insert(buffer.end(), values.value().begin(), values.value().begin() + static_cast<std::ptrdiff_t>(taken));
        buffer.insert(buffer.end(), count - taken, kNaN);
    } else {
        buffer.insert(buffer.end(), count, kNaN);
    }
    return std::nullopt;
}

void writeCount(std::string& out, size_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

std::string successReply(size_t count, std::span<const vm::bytecode::PlotDef> plots, const vm::ChartHost& host)
{
    std::string reply = R"({"ok":true,"barCount":)";
    writeCount(reply, count);
    reply += R"(,"plotCount":)";
    writeCount(reply, plots.size());
    reply += R"(,"plots":)";
    write_plots(reply, plots);
    reply += R"(,"comment":)";
    json::write_text(reply, host.comment);
    reply += R"(,"journal":[)";
    for (const auto& line : host.journal) {
        if (reply.back() != '[')
            reply.push_back(',');
        reply += R"({"level":)";
        json::write_text(reply, line.level);
        reply += R"(,"message":)";
        json::write_text(reply, line.message);
        reply.push_back('}');
    }
    reply += "]}";
    return reply;
}

}  // namespace

Chart::Chart(format::Bundle bundle)
    : m_bundle(std::move(bundle))
    , m_image(std::make_shared<const vm::bytecode::Image>(std::move(m_bundle.image)))
{
}

std::unique_ptr<Chart> Chart::open(const uint8_t* bytes, size_t length)
{
    if (!bytes || length == 0)
        return nullptr;
    auto read = format::read(bytes, length);
    if (!read.ok() || read.value().kind != "indicator")
        return nullptr;
    return std::unique_ptr<Chart>(new Chart(std::move(read.value())));
}

std::string Chart::describe() const
{
    if (m_image->plots.size() > kMaxPlots)
        return failure(kTooManyPlotsMessage);
    std::string out = R"({"ok":true,"name":)";
    json::write_text(out, m_bundle.manifest.name);
    out += R"(,"manifest":)";
    json::write_value(out, m_bundle.manifest_json);
    out += R"(,"inputs":)";
    json::write_value(out, m_bundle.schema_json);
    out += R"(,"plots":)";
    write_plots(out, m_image->plots);
    out.push_back('}');
    return out;
}

std::string Chart::setInputs(const char* text)
{
    const std::string request = (text && text[0] != '\0') ? detail::utf8_text(text) : std::string("{}");
    auto parsed = json::parse(request);
    if (!parsed.ok())
        return failure(parsed.error());
    std::vector<Input> inputs;
    if (parsed.value().isObject()) {
        for (const auto& def : m_bundle.schema.inputs) {
            if (const json::Json* member = parsed.value().get(def.name))
                inputs.push_back({def.name, def.type, *member});
        }
    }
    m_inputs = std::move(inputs);
    return R"({"ok":true})";
}

std::vector<std::pair<std::string, vm::Value>> Chart::runInputs() const
{
    std::vector<std::pair<std::string, vm::Value>> values;
    values.reserve(m_inputs.size());
    for (const auto& input : m_inputs)
        values.emplace_back(input.name, format::convert::input_value(input.json, input.type));
    return values;
}

std::string Chart::calculate(const BarArrays& bars, const VeskSymbolSpec* symbol, const double** out)
{
    if (!bars.close || bars.count == 0)
        return failure(kNoBarsMessage);
    const auto& plots = m_image->plots;
    if (plots.size() > kMaxPlots)
        return failure(kTooManyPlotsMessage);
    // The values of every plot are the run's to hold: within its heap budget.
    const std::size_t heapBytes = heapBudgetBytes(m_bundle.manifest.limits.heapMb);
    size_t total = 0;
    if (__builtin_mul_overflow(bars.count, plots.size(), &total) || total > heapBytes / sizeof(double))
        return failure(vm::interp::Vm::kMemoryMessage);

    // Nothing the run makes outlives it: declared before the host and the interpreter,
    // the region closes after them and frees what reference cycles still hold. Once the
    // run ends, however it ends, or is stopped, its objects are freed on another thread
    // after the reply.
    vm::heap::Region region(&m_stop);
    // The wall time runs from here: the wait for earlier runs' objects to be freed,
    // decoding the image and copying the bars count too.
    const auto deadline = std::chrono::steady_clock::now() + wallBudget(m_bundle.manifest.limits.wallMs);
    if (!vm::heap::Region::wait_for_room(deadline, &m_stop)) {
        const bool stopped = m_stop.load(std::memory_order_relaxed);
        return failure(stopped ? vm::interp::Vm::kStoppedMessage : vm::interp::Vm::kTimeMessage);
    }
    vm::interp::Vm vm(m_image, {.deadline = deadline, .stop = &m_stop});
    vm.set_heap_limit(heapBytes);
    // Only this run's host and interpreter see the bars and the script's state;
    // the bars go back to the handle when the run ends, however it ends.
    refreshArray(m_bars.time, bars.time, bars.count);
    refreshArray(m_bars.open, bars.open, bars.count);
    refreshArray(m_bars.high, bars.high, bars.count);
    refreshArray(m_bars.low, bars.low, bars.count);
    refreshArray(m_bars.close, bars.close, bars.count);
    refreshArray(m_bars.volume, bars.volume, bars.count);
    refreshArray(m_bars.spread, bars.spread, bars.count);
    vm::ChartHost host;
    host.barData = std::move(m_bars);
    struct GiveBack {
        vm::BarData& into;
        vm::ChartHost& from;
        ~GiveBack() { into = std::move(from.barData); }
    } giveBack{m_bars, host};
    // Declared after the host and the interpreter, so that it runs on every return before
    // they let go of the run's objects: those then go to the freeing thread with the rest.
    struct EndsRegion {
        vm::heap::Region& region;
        ~EndsRegion() { region.end(); }
    } ending{region};
    host.symbolSpec = symbol_spec(symbol);

    // The plots' rows are the run's to fill: they count against its heap from the start.
    const vm::heap::Charge rows(total * sizeof(double));
    const auto inputs = runInputs();
    if (auto loaded = vm.load_with(host, inputs); !loaded.ok())
        return failure(loaded.error().message);
    for (auto kind : {vm::bytecode::EventKind::OnInit, vm::bytecode::EventKind::OnCalculate}) {
        if (auto ran = vm.call_event(kind, {}, host); !ran.ok())
            return failure(ran.error().message);
    }

    m_plotBuffer.clear();  // keeps its storage: a steady chart allocates nothing here
    m_plotBuffer.reserve(total);
    for (const auto& plot : plots) {
        auto ran = vm.run(plot.function, {}, host);
        if (!ran.ok())
            return failure(ran.error().message);
        if (auto problem = appendRow(m_plotBuffer, ran.value(), vm, host, bars.count))
            return failure(problem->message);
    }
    if (out)
        *out = m_plotBuffer.data();

    return successReply(bars.count, plots, host);
}

}  // namespace vesk::capi
