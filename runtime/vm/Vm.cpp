/*
 * Runs a decoded program against a host. The constructor decodes the image, polling the deadline
 * or stop, and sizes the value stack from the longest function. It also records the live heap as
 * the base for the memory limit. load_with runs the init function, assigns inputs to globals by
 * name, then runs the entry. run, call_value and call_closure_at each push a frame, execute and
 * then restore the frame and stack depth they found. Host-table calls go through a process-wide
 * route table, and loops keep their state on m_iterations, keyed by frame level and start. Errors
 * carry the line of the instruction being executed, and unwind moves them to try handlers as error
 * records.
 */
#include "runtime/vm/Vm.h"

#include "runtime/std/HostTable.h"
#include "runtime/vm/Methods.h"
#include "runtime/vm/PureBuiltins.h"
#include "runtime/vm/SeriesBuiltins.h"
#include "runtime/vm/SeriesEval.h"

#include <algorithm>
#include <cmath>

namespace vesk::vm::interp {
namespace {

// How a host-table row is served, decided once per row for the whole process.
struct Route {
    // Tested in this order when routes are built: price series first, then series built-ins, pure
    // functions and methods, and the host last.
    enum class Kind : std::uint8_t { Price, Series, Pure, Method, Host };
    Kind kind = Kind::Host;
    SeriesKind price = SeriesKind::Close;
    PureFunction pure = nullptr;
    int method = -1;
    std::string_view name;  // points into the host table, which lives for the process
};

// A linear scan over both built-in lists, by exact name.
bool isSeriesBuiltin(std::string_view name)
{
    for (const SeriesBuiltin& b : series_builtins()) {
        if (b.name == name)
            return true;
    }
    for (const MultiOutputBuiltin& b : multi_output_builtins()) {
        if (b.name == name)
            return true;
    }
    return false;
}

// Never destroyed, like the host table it reads: a calculation may still be running on
// its own thread while the program's statics are torn down.
const std::vector<Route>& routes()
{
    // Built once, on the first call. Row i corresponds to host-table row i, so one host index
    // addresses both tables.
    static const std::vector<Route>* const table = new std::vector<Route>([] {
        std::vector<Route> rows;
        const auto& fns = stdlib::hosts::table().fns;
        rows.reserve(fns.size());
        for (const auto& fn : fns) {
            Route route;
            route.name = fn.name;
            if (auto kind = series_kind_from_name(fn.name)) {
                route.kind = Route::Kind::Price;
                route.price = *kind;
            } else if (isSeriesBuiltin(fn.name)) {
                route.kind = Route::Kind::Series;
            } else if (PureFunction pure = find_pure(fn.name)) {
                route.kind = Route::Kind::Pure;
                route.pure = pure;
            } else if (int method = find_method(fn.name); method >= 0) {
                route.kind = Route::Kind::Method;
                route.method = method;
            }
            rows.push_back(route);
        }
        return rows;
    }());
    return *table;
}

// A host-table call, by its route.
RuntimeResult<Value> serve(const Route& route, Args args, Host& host, Vm& vm)
{
    // Series and method routes may decline a call, and then, like Host routes, fall through to the
    // host itself.
    switch (route.kind) {
    case Route::Kind::Price:
        return Value::series(Series::source(route.price));
    case Route::Kind::Series:
        if (auto value = series_call(route.name, args))
            return std::move(*value);
        break;
    case Route::Kind::Pure:
        return route.pure(route.name, args);
    case Route::Kind::Method:
        if (auto result = call_method(route.method, args, host, vm))
            return std::move(*result);
        break;
    case Route::Kind::Host:
        break;
    }
    auto result = host.call(route.name, args);
    if (!result && result.error().line == 1)
        return RuntimeError{result.error().message, 0};
    return result;
}

std::int64_t indexOf(const Value& index)
{
    return integer_of(index);
}

// Byte offset of character `position` in UTF-8 text, or npos when the text is shorter.
std::size_t byteOfChar(std::string_view text, std::int64_t position)
{
    std::size_t i = 0;
    for (std::int64_t n = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (n == position)
                return i;
            ++n;
        }
    }
    return std::string_view::npos;
}

// Extends from the byte at `at` over the continuation bytes that follow, so é gives 2. The result
// is never less than 1.
std::size_t charLength(std::string_view text, std::size_t at)
{
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

}  // namespace

namespace {

// Capped at kMaxCode, so one huge function cannot inflate the stack's headroom past that.
std::size_t longestFunction(const bytecode::Image& image)
{
    std::size_t longest = 0;
    for (const auto& function : image.functions)
        longest = std::max(longest, function.code.size());
    return std::min(longest, Vm::kMaxCode);
}

}  // namespace

// Uses the default stack limit and no time limits or stop.
Vm::Vm(std::shared_ptr<const bytecode::Image> image) : Vm(std::move(image), kMaxStack, Limits{}) {}

Vm::Vm(std::shared_ptr<const bytecode::Image> image, const Limits& limits) : Vm(std::move(image), kMaxStack, limits)
{
}

// A caller's maxStack is still capped at kMaxStack by the main constructor.
Vm::Vm(std::shared_ptr<const bytecode::Image> image, std::size_t maxStack)
    : Vm(std::move(image), maxStack, Limits{})
{
}

// The stack has room for the checked limit plus what straight-line code can push before
// the next check: at most two values per instruction.
Vm::Vm(std::shared_ptr<const bytecode::Image> image, std::size_t maxStack, const Limits& limits)
    : m_image(std::move(image))
    , m_maxStack(std::min(maxStack, kMaxStack))
    , m_stack(m_maxStack + 2 * longestFunction(*m_image) + 64)
    , m_timeLimited(limits.deadline.has_value())
    , m_deadline(limits.deadline.value_or(std::chrono::steady_clock::time_point{}))
    , m_stop(limits.stop)
{
    // Decoding is work the caller waits for like any run's: a large image gives up at the
    // deadline or a stop, and every later load and run fails with that error.
    std::function<bool()> givesUp;
    // Without a deadline or stop, decoding is never interrupted. out_of_time sets m_timedOut,
    // which is how a give-up is told apart from success below.
    if (m_timeLimited || m_stop)
        givesUp = [this] { return out_of_time(); };
    // A malformed image is remembered, and every later load and run returns this error without
    // executing.
    if (auto problem = decode(*m_image, m_program, givesUp))
        m_invalid = RuntimeError{"The script's code is malformed: " + *problem, 0};
    else if (m_timedOut)
        m_invalid = time_error();
    m_globals.resize(m_image->globals);
    // Taken after decoding, so the decoded program is part of the baseline and is not charged
    // against the heap limit.
    m_heapBase = heap::live();
    m_textBudget.set_heap_ceiling(m_heapBase + static_cast<std::int64_t>(m_heapLimit));
}

// Capped at kMaxHeapBytes. The ceiling is recomputed from the same base, so it takes effect for
// charges made after this call.
void Vm::set_heap_limit(std::size_t bytes)
{
    m_heapLimit = std::min(bytes, kMaxHeapBytes);
    m_textBudget.set_heap_ceiling(m_heapBase + static_cast<std::int64_t>(m_heapLimit));
}

// Sticky: once set, m_timedOut stays true without reading the clock again until run clears it.
bool Vm::out_of_time()
{
    if (m_timedOut)
        return true;
    if (stop_requested() || (m_timeLimited && std::chrono::steady_clock::now() > m_deadline))
        m_timedOut = true;
    return m_timedOut;
}

// A stop takes precedence over the deadline, so the two get different messages. Returns nullopt
// when neither has happened.
std::optional<RuntimeError> Vm::time_error()
{
    if (stop_requested()) {
        m_timedOut = true;
        return error_at(std::string(kStoppedMessage));
    }
    if (out_of_time())
        return error_at(std::string(kTimeMessage));
    return std::nullopt;
}

bool Vm::over_heap()
{
    // A charge that passed the heap's ceiling since the last look was noted, even when
    // what it paid for is gone again.
    if (m_textBudget.overrun() == TextBudget::Overrun::Memory) {
        (void)m_textBudget.take();
        return true;
    }
    return heap::live() - m_heapBase > static_cast<std::int64_t>(m_heapLimit);
}

// Only checks and allocates nothing. With a 1000-byte limit and 900 bytes in use, a request for
// 200 bytes is refused.
std::optional<RuntimeError> Vm::check_allocation(std::size_t bytes) const
{
    const std::int64_t used = heap::live() - m_heapBase;
    if (bytes > kMaxAllocationBytes || used + static_cast<std::int64_t>(bytes) > static_cast<std::int64_t>(m_heapLimit))
        return error_at(std::string(kMemoryMessage));
    return std::nullopt;
}

std::size_t Vm::RunTextBudget::room() const
{
    return std::min(free_heap(), kMaxAllocationBytes);
}

// Consumes the pending overrun. A time overrun still yields nullopt if time_error finds neither a
// stop nor a passed deadline.
std::optional<RuntimeError> Vm::text_overrun()
{
    switch (m_textBudget.take()) {
    case TextBudget::Overrun::None:
        return std::nullopt;
    case TextBudget::Overrun::Memory:
        return error_at(std::string(kMemoryMessage));
    case TextBudget::Overrun::Time:
        break;
    }
    return time_error();
}

// Always produces an error, falling back to the time message when nothing more specific is
// pending.
RuntimeError Vm::overrun_error()
{
    if (auto overrun = text_overrun())
        return std::move(*overrun);
    return time_error().value_or(error_at(std::string(kTimeMessage)));
}

RuntimeResult<std::span<const double>> Vm::series_values(const Series& series, const Host& host)
{
    // Charges each node to this run, as the loop charges its instructions.
    class RunMeter final : public SeriesMeter {
    public:
        explicit RunMeter(Vm& vm) : m_vm(vm) {}
        std::optional<RuntimeError> error;

        bool charge(std::uint64_t work, std::size_t bytes) override
        {
            // Written so the addition cannot overflow. With a budget of 100, 90 steps used and
            // work of 20, 20 > 10 refuses the charge.
            if (m_vm.m_steps > m_vm.m_budget || work > m_vm.m_budget - m_vm.m_steps) {
                error = m_vm.error_at(std::string(kBudgetMessage));
                return false;
            }
            m_vm.m_steps += work;
            // After the steps, the allocation is checked, and the clock only if that passed.
            error = m_vm.check_allocation(bytes);
            if (!error && m_vm.out_of_time())
                error = m_vm.time_error();
            return !error;
        }

        bool finished() override
        {
            // Text built during evaluation that overran the budget becomes the run's error once
            // the series is done.
            if (m_vm.m_textBudget.overrun() == TextBudget::Overrun::None)
                return true;
            error = m_vm.overrun_error();
            return false;
        }

    private:
        Vm& m_vm;
    };
    // Kernels charge their windows' work to the run's clock, after the run as within it.
    const TextBudget::Scope textBudget(m_textBudget);
    RunMeter meter(*this);
    const auto values = metered_values_of(series, host, meter);
    if (!values)
        return std::move(*meter.error);
    return *values;
}

// The order matters: init runs before the inputs are assigned, and entry runs after, so entry sees
// the inputs.
RuntimeResult<Value> Vm::load_with(Host& host, Inputs inputs)
{
    if (m_invalid)
        return *m_invalid;
    if (m_image->init) {
        auto result = run(*m_image->init, {}, host);
        if (!result)
            return result.error();
    }
    for (const auto& [name, value] : inputs) {
        const auto& names = m_image->names;
        // Matched by a name's first position in the image's names. Names that are not found, or
        // whose position has no global, are ignored.
        const auto found = std::find(names.begin(), names.end(), name);
        const auto position = static_cast<std::size_t>(found - names.begin());
        if (found != names.end() && position < m_globals.size())
            m_globals[position] = value;
    }
    if (m_image->entry) {
        auto result = run(*m_image->entry, {}, host);
        if (!result)
            return result.error();
    }
    return Value();
}

RuntimeResult<Value> Vm::call_event(bytecode::EventKind kind, Args args, Host& host)
{
    // The first handler of that kind runs. Without one the result is an empty value and nothing
    // runs.
    for (const bytecode::Handler& handler : m_image->handlers) {
        if (handler.kind == kind)
            return run(handler.function, args, host);
    }
    return Value();
}

RuntimeResult<Value> Vm::run(std::uint16_t function, Args args, Host& host)
{
    // Step count, timeout and any pending text overrun are reset before the invalid check, so each
    // run starts with a fresh budget.
    m_steps = 0;
    m_timedOut = false;
    (void)m_textBudget.take();
    const TextBudget::Scope textBudget(m_textBudget);
    if (m_invalid)
        return *m_invalid;
    if (function >= m_program.functions.size())
        return RuntimeError{"The script has no function " + std::to_string(function), 0};

    const std::size_t frames = m_frames.size();
    const std::size_t depth = m_stack.size();
    const std::uint16_t slots = m_program.functions[function].slots;
    // The slots go on the stack before the frame that checks them: a function with more
    // slots than the stack has room for is refused here.
    if (depth + slots > m_maxStack)
        return frame_refused();
    // Arguments past the slot count are dropped, and missing ones start as empty values.
    for (std::size_t i = 0; i < slots; ++i)
        m_stack.push_back(i < args.size() ? args[i] : Value());
    // Held until the frames are cut and the stack restored, so a nested run leaves its caller's
    // stack exactly as it was.
    std::optional<RuntimeResult<Value>> result;
    if (auto error = push_frame(function, depth, nullptr))
        result.emplace(std::move(*error));
    else
        result.emplace(execute(frames + 1, host));
    cut_frames(frames);
    m_stack.resize(depth);
    return std::move(*result);
}

// The frame limit is reported separately from running out of stack space.
RuntimeError Vm::frame_refused() const
{
    if (m_frames.size() >= kMaxFrames)
        return error_at("Too many nested calls (the limit is " + std::to_string(kMaxFrames) + ")");
    return error_at("The script ran out of stack space");
}

void Vm::cut_frames(std::size_t count)
{
    while (m_frames.size() > count)
        pop_frame();
}

RuntimeResult<Value> Vm::call_value(const Value& callee, Args args, Host& host)
{
    switch (callee.kind()) {
    case Kind::Int:
        // An integer callee is taken as a host-table index.
        return call_host(static_cast<std::uint16_t>(callee.intValue()), args, host);
    case Kind::Native:
        return call_host(callee.nativeIndex(), args, host);
    case Kind::Closure: {
        const std::size_t base = m_stack.size();
        if (base + args.size() > m_maxStack)
            return error_at("The script ran out of stack space");
        for (const Value& arg : args)
            m_stack.push_back(arg);
        // Keeps its own reference to the closure for the whole call, since the stack the callee
        // value may live in can change while it runs.
        Ref<Closure> keep(const_cast<Closure*>(&callee.closureValue()));
        return call_closure_at(base, *keep, host);
    }
    default:
        return error_at(std::string(callee.kindName()) + " is not something you can call");
    }
}

// Expects the arguments already pushed at `base`. Every exit, error or not, truncates the stack
// back to `base`.
RuntimeResult<Value> Vm::call_closure_at(std::size_t base, const Closure& closure, Host& host)
{
    const std::size_t frames = m_frames.size();
    if (closure.function >= m_program.functions.size()) {
        m_stack.resize(base);
        return error_at("The script has no function " + std::to_string(closure.function));
    }
    if (auto error = push_frame(closure.function, base, &closure)) {
        m_stack.resize(base);
        return std::move(*error);
    }
    auto result = execute(frames + 1, host);
    cut_frames(frames);
    m_stack.resize(base);
    return result;
}

RuntimeResult<Value> Vm::call_host(std::uint16_t index, Args args, Host& host)
{
    const auto& table = routes();
    if (index >= table.size())
        return error_at("Unknown call " + std::to_string(index));
    auto result = serve(table[index], args, host, *this);
    // Built-ins and the host make text from their arguments within the run's budget.
    if (auto overrun = text_overrun())
        return std::move(*overrun);
    return result;
}

RuntimeResult<Value> Vm::index_value(const Value& object, const Value& index, Host& host)
{
    switch (object.kind()) {
    case Kind::Text: {
        const std::string& text = object.textValue();
        // Positions count characters: the text is read up to the one wanted.
        if (!charge_work(text.size()))
            return overrun_error();
        const std::size_t at = byteOfChar(text, std::max<std::int64_t>(indexOf(index), 0));
        if (at == std::string::npos)
            return Value();
        return Value::text(text.substr(at, charLength(text, at)));
    }
    case Kind::Series: {
        auto evaluated = series_values(object.seriesValue(), host);
        if (!evaluated)
            return evaluated.error();
        const std::span<const double> values = evaluated.value();
        const std::int64_t i = indexOf(index);
        const std::int64_t bar = host.bar_index();
        // bar - i without overflow: outside the values either way when it would overflow.
        std::int64_t n = 0;
        // The index reads values[bar - i]: at bar 100, index 98 reads values[2], and index 101
        // gives NaN.
        if (__builtin_sub_overflow(bar, i, &n) || n < 0 || static_cast<std::uint64_t>(n) >= values.size())
            return Value::number(std::nan(""));
        return Value::number(values[static_cast<std::size_t>(n)]);
    }
    case Kind::Array: {
        const auto& items = object.arrayValue().items;
        const std::int64_t i = indexOf(index);
        // Out-of-range indexes, negative ones included, give an empty value rather than an error.
        if (i < 0 || static_cast<std::uint64_t>(i) >= items.size())
            return Value();
        return items[static_cast<std::size_t>(i)];
    }
    case Kind::Map:
    case Kind::Record: {
        // The key is converted to text, which may overrun the text budget, so that is checked
        // before the lookup.
        const std::string key = index.as_text();
        if (auto overrun = text_overrun())
            return std::move(*overrun);
        const auto& entries = object.isMap() ? object.mapValue().entries : object.recordValue().fields;
        const auto found = entries.find(key);
        return found == entries.end() ? Value() : found->second;
    }
    default:
        return Value();
    }
}

Value Vm::member_of(const Value& object, std::string_view name)
{
    switch (object.kind()) {
    case Kind::Text:
        if (name == "len") {
            const std::string& text = object.textValue();
            // Counts characters as byteOfChar does, after charging for every byte.
            if (!charge_work(text.size()))
                return Value();  // the run ends with its time error
            std::int64_t count = 0;
            for (const char c : text)
                count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            return Value::integer(count);
        }
        return Value();
    case Kind::Array:
        if (name == "len")
            return Value::integer(static_cast<std::int64_t>(object.arrayValue().items.size()));
        return Value();
    case Kind::Map: {
        const auto& entries = object.mapValue().entries;
        const auto found = entries.find(name);
        return found == entries.end() ? Value() : found->second;
    }
    case Kind::Record: {
        const auto& fields = object.recordValue().fields;
        const auto found = fields.find(name);
        return found == fields.end() ? Value() : found->second;
    }
    case Kind::Status:
        if (name == "ok")
            return Value::boolean(object.statusOk());
        if (name == "reason")
            return charged_text(object.statusReason());
        return Value();
    default:
        return Value();
    }
}

// An index outside the pool gives an empty value.
Value Vm::constant(std::uint32_t index) const
{
    return index < m_program.constants.size() ? m_program.constants[index] : Value();
}

// An index outside the pool gives an empty string.
std::string Vm::constant_name(std::uint32_t index) const
{
    return index < m_program.names.size() ? m_program.names[index].textValue() : std::string();
}

RuntimeError Vm::error_at(std::string message) const
{
    if (m_frames.empty())
        return RuntimeError{std::move(message), 1};
    const Frame& frame = m_frames.back();
    // ip already points past the executing instruction, so the line is taken from ip - 1: with ip
    // 5, the line of instruction 4.
    const std::size_t p = frame.ip == 0 ? 0 : frame.ip - 1;
    return RuntimeError{std::move(message), m_image->functions[frame.function].line_at(p)};
}

Value Vm::error_record(const RuntimeError& error)
{
    ValueMap fields;
    fields.emplace("message", charged_text(error.message));
    // Both "code" and "line" hold the error's line.
    fields.emplace("code", Value::integer(error.line));
    fields.emplace("line", Value::integer(error.line));
    return Value::record(makeRef<Record>("Error", std::move(fields)));
}

// Pops frames that have no try handlers, but never the frame at `level` or below, and returns
// false if none is found. The innermost handler then receives control, with the stack and open
// loops trimmed to its recorded depths and the error record on top.
bool Vm::unwind(const RuntimeError& error, std::size_t level)
{
    if (m_frames.empty() || level == 0)
        return false;
    while (m_frames.back().handlers.empty()) {
        if (m_frames.size() <= level)
            return false;
        pop_frame();
    }
    Frame& frame = m_frames.back();
    const TryHandler handler = frame.handlers.back();
    frame.handlers.pop_back();
    frame.ip = handler.target;
    if (m_stack.size() > handler.depth)
        m_stack.resize(handler.depth);
    if (m_iterations.size() > handler.iterations)
        m_iterations.resize(handler.iterations);
    m_stack.push_back(error_record(error));
    return true;
}

Value Vm::pop()
{
    // An empty stack gives an empty value instead of failing.
    if (m_stack.empty())
        return Value();
    Value top = std::move(m_stack.back());
    m_stack.pop_back();
    return top;
}

Value Vm::peek() const
{
    return m_stack.empty() ? Value() : m_stack.back();
}

std::optional<RuntimeError> Vm::iter_start(Value iterable, std::uint32_t start)
{
    // The same loop opening again in this frame means its earlier run, and every loop
    // inside it, was left early.
    const std::size_t level = m_frames.size();
    // Only this frame's loops are searched: those above the count the frame recorded.
    const std::size_t floor = m_frames.back().iterations;
    for (std::size_t i = m_iterations.size(); i > floor; --i) {
        if (m_iterations[i - 1].level == level && m_iterations[i - 1].start == start) {
            m_iterations.resize(i - 1);
            break;
        }
    }
    if (m_iterations.size() >= kMaxIterations)
        return error_at("Too many loops are open at once");

    Iteration entry;
    entry.level = level;
    entry.start = start;
    switch (iterable.kind()) {
    case Kind::Text:
        entry.source = Iteration::Source::Text;
        entry.text = iterable.textRef();
        break;
    case Kind::Range: {
        const Range range = iterable.rangeValue();
        entry.source = Iteration::Source::Range;
        entry.next = range.start;
        if (range.end > range.start || (range.inclusive && range.end == range.start)) {
            // Computed in unsigned arithmetic, so the full int64 span fits. For 1 to 5 the count
            // is 4, or 5 when inclusive. An inclusive span of UINT64_MAX stays at UINT64_MAX
            // instead of wrapping to 0.
            const std::uint64_t span = static_cast<std::uint64_t>(range.end) - static_cast<std::uint64_t>(range.start);
            entry.remaining = range.inclusive ? (span == UINT64_MAX ? UINT64_MAX : span + 1) : span;
        }
        break;
    }
    case Kind::Array: {
        const auto& items = iterable.arrayValue().items;
        // The array is copied, so changes to it inside the loop do not alter the iteration. The
        // copy is checked against the heap limit first.
        if (auto error = check_allocation(items.size() * sizeof(Value)))
            return error;
        auto snapshot = copy_charged(items.begin(), items.end());
        if (!snapshot)
            return overrun_error();
        entry.items = shared(std::move(*snapshot));
        break;
    }
    case Kind::Map: {
        const auto& entries = iterable.mapValue().entries;
        // Each entry becomes a [key, value] pair, estimated at sizeof(Value) + 128 bytes. The
        // meter charges 1 plus the key's length per entry.
        if (auto error = check_allocation(entries.size() * (sizeof(Value) + 128)))
            return error;
        std::vector<Value> pairs;
        pairs.reserve(entries.size());
        WorkMeter meter;
        for (const auto& [key, value] : entries) {
            pairs.push_back(Value::array({Value::text(key), value}));
            if (!meter.add(1 + key.size()))
                return overrun_error();
        }
        entry.items = shared(std::move(pairs));
        break;
    }
    default:
        // Any other value is iterated once, as the single item.
        entry.items = shared({std::move(iterable)});
        break;
    }
    m_iterations.push_back(std::move(entry));
    return std::nullopt;
}

bool Vm::iter_next(std::uint32_t owner)
{
    const std::size_t level = m_frames.size();
    while (!m_iterations.empty()) {
        Iteration& entry = m_iterations.back();
        if (entry.level != level)
            return false;  // the caller's loops are not ours
        // The first iter_next to reach an entry claims it. A different owner later means that
        // entry is an inner loop left early.
        if (entry.owner == Iteration::kUnclaimed)
            entry.owner = owner;
        if (entry.owner != owner) {
            m_iterations.pop_back();  // an inner loop that was left early
            continue;
        }
        switch (entry.source) {
        case Iteration::Source::Range:
            if (entry.remaining == 0)
                break;
            --entry.remaining;
            m_stack.push_back(Value::integer(entry.next));
            // Incremented through unsigned arithmetic, so stepping past INT64_MAX wraps instead of
            // overflowing.
            entry.next = static_cast<std::int64_t>(static_cast<std::uint64_t>(entry.next) + 1);
            return true;
        case Iteration::Source::Text: {
            const std::string& text = entry.text->str();
            if (entry.position >= text.size())
                break;
            const std::size_t length = charLength(text, entry.position);
            m_stack.push_back(Value::text(text.substr(entry.position, length)));
            entry.position += length;
            return true;
        }
        case Iteration::Source::Items: {
            const auto& items = entry.items->items;
            if (entry.position >= items.size())
                break;
            Value item = items[entry.position++];
            // Any two-element array item is split: its second element is pushed first, so the
            // first ends on top. A map pair ["a", 1] pushes 1, then "a".
            if (item.isArray() && item.arrayValue().items.size() == 2) {
                Value first = item.arrayValue().items[0];
                m_stack.push_back(item.arrayValue().items[1]);
                m_stack.push_back(std::move(first));
            } else {
                m_stack.push_back(std::move(item));
            }
            return true;
        }
        }
        // An exhausted loop is removed before reporting the end.
        m_iterations.pop_back();
        return false;
    }
    return false;
}

}  // namespace vesk::vm::interp
