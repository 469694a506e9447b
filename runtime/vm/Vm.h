#pragma once

// The interpreter of one compiled script: globals, value stack, call frames and the
// iteration stack; loads the program, runs events and plot functions under the step
// budget, calls script and host functions, and turns runtime errors into error records.

#include "runtime/vm/Bytecode.h"
#include "runtime/vm/Host.h"
#include "runtime/vm/Operators.h"
#include "runtime/vm/Value.h"
#include "runtime/vm/Verifier.h"
#include "runtime/vm/VmStack.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::vm::interp {

struct TryHandler {
    std::uint32_t target = 0;      // instruction index
    std::size_t depth = 0;         // value-stack depth to cut back to
    std::size_t iterations = 0;    // iteration-stack depth to cut back to
};

struct Frame {
    const Instr* code = nullptr;
    std::uint32_t ip = 0;
    std::size_t base = 0;
    std::uint16_t function = 0;
    Ref<Closure> closure;  // its captured values; null for a function started by run
    std::vector<TryHandler> handlers;
    std::size_t iterations = 0;  // iteration entries below this belong to callers
};

// One open loop. Entries are tied to the frame and the loop that opened them, so a loop
// left early (return, jump, caught throw) never hands its items to an enclosing loop.
struct Iteration {
    enum class Source : std::uint8_t { Items, Range, Text };
    Source source = Source::Items;
    Ref<Array> items;     // Items: a snapshot taken at IterStart
    Ref<Text> text;       // Text: characters produced on demand
    std::size_t position = 0;      // item index or byte offset
    std::int64_t next = 0;         // Range: the next int
    std::uint64_t remaining = 0;   // Range: ints still to come
    std::size_t level = 0;         // frame count when opened
    std::uint32_t start = 0;       // index of the IterStart that opened it
    std::uint32_t owner = kUnclaimed;  // index of the IterNext that advances it
    static constexpr std::uint32_t kUnclaimed = 0xFFFFFFFF;
};

using Inputs = std::span<const std::pair<std::string, Value>>;

class Vm {
public:
    static constexpr std::uint64_t kStepBudget = 2'000'000;
    static constexpr std::size_t kMaxFrames = 200;
    static constexpr std::size_t kMaxStack = std::size_t{1} << 18;   // values (6 MiB)
    static constexpr std::size_t kMaxCode = kMaxFunctionLength;     // instructions per function
    static constexpr std::size_t kMaxIterations = 1024;
    static constexpr std::size_t kMaxHandlers = 1024;               // per frame
    static constexpr std::size_t kDefaultHeapBytes = std::size_t{32} << 20;
    static constexpr std::size_t kMaxHeapBytes = std::size_t{256} << 20;
    static constexpr std::size_t kMaxAllocationBytes = std::size_t{64} << 20;

    static constexpr std::string_view kBudgetMessage = "This event used more steps than it is allowed";
    static constexpr std::string_view kMemoryMessage = "This script used more memory than it is allowed";
    static constexpr std::string_view kTimeMessage = "This event took longer than it is allowed";
    static constexpr std::string_view kStoppedMessage = "This calculation was stopped";
    // Steps between looks at the clock when a time limit is set.
    static constexpr std::uint64_t kClockInterval = 1 << 10;
    // Work within one instruction between looks at the clock: map keys made, stack
    // slots added. One instruction may do up to 65,535 of either.
    static constexpr std::size_t kWorkPerClockLook = 1 << 10;

    // What bounds everything the interpreter does from its making on: the decoding of the
    // image, the load, each event and each plot spend from one allowance, since the caller
    // waits for all of them. Steps are bounded by the budget, but one step may copy a large
    // text, and an image may be large, so time is too.
    struct Limits {
        // None: no time limit.
        std::optional<std::chrono::steady_clock::time_point> deadline;
        // A flag another thread sets to end the run (see set_stop_flag). Null: none.
        const std::atomic<bool>* stop = nullptr;
    };

    // The image is decoded and verified here; a malformed image makes every later load
    // and run fail with the verifier's message (see invalid()).
    explicit Vm(std::shared_ptr<const bytecode::Image> image);
    // The same under `limits` from the start: a decoding that runs out of time or is
    // stopped gives up, and every later load and run fails with that error.
    Vm(std::shared_ptr<const bytecode::Image> image, const Limits& limits);
    // The same with a value stack of `maxStack` values (at most kMaxStack): its
    // depth checks use that limit. For harnesses that make one machine per
    // input, where reserving the whole stack each time costs more than the run.
    Vm(std::shared_ptr<const bytecode::Image> image, std::size_t maxStack);
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    const bytecode::Image& image() const { return *m_image; }
    const std::optional<RuntimeError>& invalid() const { return m_invalid; }

    // The per-run heap budget in bytes (the manifest's heap limit), capped at kMaxHeapBytes.
    void set_heap_limit(std::size_t bytes);
    // A wall-clock limit on everything the interpreter runs from now on: the clock starts
    // here, after decoding (Limits starts it before), and every later run spends from the
    // one allowance. Zero sets none.
    void set_time_limit(std::chrono::milliseconds limit)
    {
        m_timeLimited = limit.count() > 0;
        m_deadline = std::chrono::steady_clock::now() + limit;
    }
    // A flag another thread sets to end the run (the caller no longer wants its result).
    // It is read where the clock is, so it costs nothing per instruction; the run then
    // ends with kStoppedMessage, which no try handler catches. Null: none.
    void set_stop_flag(const std::atomic<bool>* flag) { m_stop = flag; }
    // Tests and fuzzing only: a smaller step budget.
    void set_budget(std::uint64_t steps) { m_budget = steps; }
    std::uint64_t budget() const { return m_budget; }
    std::uint64_t steps() const { return m_steps; }
    // Whether the run's time limit has passed or it was asked to stop; once so, it stays
    // so for the run.
    bool out_of_time();
    // The error that ends the run when out_of_time() holds: the time limit's or the stop's.
    std::optional<RuntimeError> time_error();

    // A series' values for the host's bars, evaluated within the current run's limits:
    // each node costs its bar count in steps, its cache counts against the heap budget,
    // and the clock and the stop flag are looked at between nodes. After run() it goes
    // on counting from where that run ended.
    RuntimeResult<std::span<const double>> series_values(const Series& series, const Host& host);

    // init, then the input values into the globals of those names, then entry. Result none.
    RuntimeResult<Value> load_with(Host& host, Inputs inputs);
    // The first handler of that kind; none without running anything when there is none.
    RuntimeResult<Value> call_event(bytecode::EventKind kind, Args args, Host& host);
    // Runs a function to completion with a fresh step count; the time limit runs on.
    RuntimeResult<Value> run(std::uint16_t function, Args args, Host& host);

    // Calls a closure, a native function or an int (a host index) inside the current run.
    RuntimeResult<Value> call_value(const Value& callee, Args args, Host& host);
    RuntimeResult<Value> call_host(std::uint16_t index, Args args, Host& host);
    RuntimeResult<Value> index_value(const Value& object, const Value& index, Host& host);
    static Value member_of(const Value& object, std::string_view name);

    Value constant(std::uint32_t index) const;
    std::string constant_name(std::uint32_t index) const;
    RuntimeError error_at(std::string message) const;
    // Moves the newest frame with a try handler to that handler and pushes the error record.
    bool unwind(const RuntimeError& error) { return unwind(error, 1); }

    Value pop();
    Value peek() const;

    const std::vector<Value>& globals() const { return m_globals; }
    std::size_t stack_depth() const { return m_stack.size(); }
    std::size_t frame_count() const { return m_frames.size(); }
    std::size_t iteration_count() const { return m_iterations.size(); }

    // For built-ins that build large results: fails when `bytes` more would exceed the
    // single-allocation cap or the heap budget.
    std::optional<RuntimeError> check_allocation(std::size_t bytes) const;
    // Whether the run holds more than its heap budget, or a charge passed it since the last look.
    bool over_heap();
    // The memory or time error when text made from values since the last look passed the
    // run's text budget (see TextBudget); nothing otherwise.
    std::optional<RuntimeError> text_overrun();
    // The same once an operation gave up for the run's clock or heap (charge_work,
    // room_for): the overrun noted then.
    RuntimeError overrun_error();

    static Value error_record(const RuntimeError& error);

private:
    Vm(std::shared_ptr<const bytecode::Image> image, std::size_t maxStack, const Limits& limits);

    // The heap's remaining bytes (within the single-allocation cap) and the run's clock.
    class RunTextBudget final : public TextBudget {
    public:
        explicit RunTextBudget(Vm& vm) : m_vm(vm) {}
        std::size_t room() const override;
        bool out_of_time() override { return m_vm.out_of_time(); }

    private:
        Vm& m_vm;
    };

    RuntimeResult<Value> execute(std::size_t level, Host& host);
    // Handlers the loop seldom runs, kept out of it so that its hot state stays in
    // registers. Each runs with the frame's ip, the steps and the stack's top saved,
    // works on m_stack and returns the error that stops the instruction, if any.
    [[gnu::noinline]] std::optional<RuntimeError> op_get_member(const Instr& ins);
    [[gnu::noinline]] std::optional<RuntimeError> op_set_member(const Instr& ins);
    [[gnu::noinline]] std::optional<RuntimeError> op_get_index(Host& host);
    [[gnu::noinline]] std::optional<RuntimeError> op_set_index();
    [[gnu::noinline]] std::optional<RuntimeError> op_make_closure(const Instr& ins, const Frame& frame);
    [[gnu::noinline]] std::optional<RuntimeError> op_binary(bytecode::Opcode op);
    [[gnu::noinline]] std::optional<RuntimeError> op_unary(bytecode::Opcode op);
    [[gnu::noinline]] std::optional<RuntimeError> op_make(const Instr& ins);
    bool unwind(const RuntimeError& error, std::size_t level);
    // Runs the closure whose arguments start at stack position base.
    RuntimeResult<Value> call_closure_at(std::size_t base, const Closure& closure, Host& host);
    // Inline below: every script call and return goes through them.
    std::optional<RuntimeError> push_frame(std::uint16_t function, std::size_t base, const Closure* closure);
    void pop_frame();
    bool stop_requested() const { return m_stop && m_stop->load(std::memory_order_relaxed); }
    // Why push_frame refused: too many frames, or no stack left for the slots.
    RuntimeError frame_refused() const;
    void cut_frames(std::size_t count);
    std::optional<RuntimeError> iter_start(Value iterable, std::uint32_t start);
    // Pushes the next item (a pair as two values); false when the loop is exhausted or
    // this frame has no loop open.
    bool iter_next(std::uint32_t owner);
    // The step count at which the loop must next look at the budget or the clock.
    std::uint64_t next_checkpoint(std::uint64_t steps) const
    {
        if (!m_timeLimited && !m_stop)
            return m_budget;
        if (m_timedOut)
            return steps;
        return std::min(m_budget, steps + kClockInterval);
    }

    std::shared_ptr<const bytecode::Image> m_image;
    Program m_program;
    std::optional<RuntimeError> m_invalid;
    std::vector<Value> m_globals;
    std::size_t m_maxStack;
    ValueStack m_stack;
    std::vector<Frame> m_frames;
    std::vector<Iteration> m_iterations;
    std::uint64_t m_steps = 0;
    std::uint64_t m_budget = kStepBudget;
    bool m_timeLimited = false;
    std::chrono::steady_clock::time_point m_deadline{};
    bool m_timedOut = false;
    const std::atomic<bool>* m_stop = nullptr;
    std::int64_t m_heapBase = 0;
    std::size_t m_heapLimit = kDefaultHeapBytes;
    RunTextBudget m_textBudget{*this};
};

inline std::optional<RuntimeError> Vm::push_frame(std::uint16_t function, std::size_t base, const Closure* closure)
{
    const DecodedFunction& decoded = m_program.functions[function];
    // The frame count in bytes: counting frames would divide by the frame's size.
    const auto frameBytes = static_cast<std::size_t>(reinterpret_cast<const char*>(std::to_address(m_frames.end()))
                                                     - reinterpret_cast<const char*>(m_frames.data()));
    if (frameBytes >= kMaxFrames * sizeof(Frame) || base + decoded.slots > m_maxStack) [[unlikely]]
        return frame_refused();
    m_stack.resize(base + decoded.slots);
    Frame& frame = m_frames.emplace_back();
    frame.code = decoded.code.data();
    frame.base = base;
    frame.function = function;
    if (closure)
        frame.closure = Ref<Closure>(const_cast<Closure*>(closure));
    frame.iterations = m_iterations.size();
    return std::nullopt;
}

inline void Vm::pop_frame()
{
    if (m_iterations.size() > m_frames.back().iterations)
        m_iterations.resize(m_frames.back().iterations);
    m_frames.pop_back();
}

}  // namespace vesk::vm::interp
