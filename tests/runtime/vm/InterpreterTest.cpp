#include "VmTestSupport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace vesk::vm::test {
namespace {

TEST(Interpreter, LoadRunsInitThenInputsThenEntry)
{
    Script s;
    s.image.globals = 3;
    s.image.globalNames = {"length", "source", "seen"};
    const auto fourteen = s.integer(14);
    s.image.init = s.function({op("PushConst", fourteen), op("StoreGlobal", 0), op("Return")});
    s.image.entry = s.function({op("LoadGlobal", 0), op("StoreGlobal", 2), op("Return")});
    Vm vm(s.build());
    ChartHost host = makeHost();
    const std::pair<std::string, Value> inputs[] = {
        {"length", Value::integer(20)},
        {"nothing", Value::integer(1)},
        {"length", Value::integer(30)},
    };
    ASSERT_TRUE(vm.load_with(host, inputs).ok());
    EXPECT_EQ(vm.globals()[0].display(), "30");
    EXPECT_EQ(vm.globals()[2].display(), "30");  // entry saw the input's value
}

TEST(Interpreter, EventsWithoutAHandlerRunNothing)
{
    Script s;
    const auto five = s.integer(5);
    s.image.handlers = {{"onCalculate", s.function({op("PushConst", five), op("Return")})}};
    Vm vm(s.build());
    ChartHost host = makeHost();
    EXPECT_EQ(valueOf(vm.call_event(bytecode::EventKind::OnCalculate, {}, host)).display(), "5");
    auto init = vm.call_event(bytecode::EventKind::OnInit, {}, host);
    EXPECT_TRUE(valueOf(init).isNone());
    EXPECT_EQ(vm.steps(), 2u);  // the steps of the calculate run, untouched
}

TEST(Interpreter, ArgumentsFillSlotsAndExtraOnesAreIgnored)
{
    Script s;
    s.function({op("MakeArray", 100), op("Return")}, 2);
    EXPECT_EQ(valueOf(runScript(s, {Value::integer(1)})).display(), "[1, none]");
    EXPECT_EQ(valueOf(runScript(s, {Value::integer(1), Value::integer(2), Value::integer(3)})).display(), "[1, 2]");
}

// prefix no-ops, then a countdown from local 0 that executes 8 per round plus 2 at the end.
Script countdown(int prefix, bool returnAtEnd)
{
    Script s;
    const auto one = s.integer(1);
    std::vector<bw::OpSpec> code(static_cast<std::size_t>(prefix), op("Jump", 0));
    for (auto o : {op("LoadLocal", 0), op("JumpIfFalse", 6), op("LoadLocal", 0), op("PushConst", one), op("Sub"),
                   op("StoreLocal", 0), op("Pop"), op("Jump", -8)})
        code.push_back(o);
    if (returnAtEnd)
        code.push_back(op("Return"));
    s.function(std::move(code), 1);
    return s;
}

TEST(Interpreter, TheStepBudgetIsExactlyTwoMillionInstructions)
{
    // 6 + 8 * 249,999 + 2 = 2,000,000 instructions, then the round that finds the end fails.
    auto offTheEnd = runScript(countdown(6, false), {Value::integer(249'999)});
    EXPECT_EQ(errorOf(offTheEnd), "This event used more steps than it is allowed");
    // 5 + 1,999,994 + the Return as instruction 2,000,000.
    auto returning = runScript(countdown(5, true), {Value::integer(249'999)});
    EXPECT_EQ(valueOf(returning).display(), "0");
    // One instruction fewer before the end runs off it normally.
    EXPECT_TRUE(runScript(countdown(5, false), {Value::integer(249'999)}).ok());
}

TEST(Interpreter, AnAssignmentStatementCountsTwoSteps)
{
    // PushNone, StoreLocal, Pop, Return: the budget can run out between the last two.
    Script s;
    const auto seven = s.integer(7);
    s.function({op("PushConst", seven), op("StoreLocal", 0), op("Pop"), op("LoadLocal", 0), op("Return")}, 1);
    for (std::uint64_t budget = 1; budget <= 5; ++budget) {
        SCOPED_TRACE(budget);
        Vm vm(s.build());
        vm.set_budget(budget);
        ChartHost host = makeHost();
        auto result = vm.run(0, {}, host);
        if (budget < 5)
            EXPECT_EQ(errorOf(result), "This event used more steps than it is allowed");
        else
            EXPECT_EQ(valueOf(result).display(), "7");
    }
    // A jump onto the Pop of an assignment runs the Pop alone.
    Script jumping;
    const auto one = jumping.integer(1), two = jumping.integer(2);
    jumping.function({op("PushConst", one), op("PushConst", two), op("Jump", 1), op("StoreLocal", 0), op("Pop"),
                      op("MakeArray", 9), op("Return")},
                     0);
    EXPECT_EQ(valueOf(runScript(jumping)).display(), "[1]");
}

TEST(Interpreter, TheBudgetErrorIsNotCaught)
{
    Script s;
    s.function({op("TryBegin", 2), op("Jump", -1), op("Return"), op("ReturnNone")});
    EXPECT_EQ(errorOf(runScript(s)), "This event used more steps than it is allowed");

    // Nor inside a callee under a caller's handler, nor in a callback under a built-in.
    Script nested;
    nested.function({op("TryBegin", 3), op("MakeClosure", 1), op("Call", 0), op("Return"), op("PushConst", nested.text("caught")),
                     op("Return")});
    nested.function({op("Jump", -1)});
    EXPECT_EQ(errorOf(runScript(nested)), "This event used more steps than it is allowed");
}

TEST(Interpreter, ATimeLimitStopsARunThatIsStillWithinItsSteps)
{
    // Each step copies a 1 MB text, so the budget alone would allow a long run.
    Script s;
    const auto word = s.text(std::string(1 << 20, 'x'));
    s.function({op("TryBegin", 6), op("PushConst", word), op("PushConst", word), op("Add"), op("Pop"), op("Jump", -5),
                op("Jump", -7)});
    Vm vm(s.build());
    vm.set_time_limit(std::chrono::milliseconds(20));
    ChartHost host = makeHost();
    EXPECT_EQ(errorOf(vm.run(0, {}, host)), "This event took longer than it is allowed");
    EXPECT_LT(vm.steps(), Vm::kStepBudget);
}

// The fuzzer's slow input: each round grows the stack to a far slot and turns the whole
// stack into map keys, some milliseconds a step. Those instructions look at the clock
// themselves, so the limit holds well before the loop's own look every kClockInterval
// steps; and a handler does not catch it.
TEST(Interpreter, InstructionsThatWorkInProportionToTheStackKeepToTheTimeLimit)
{
    Script s;
    s.function({op("TryBegin", 4), op("StoreLocal", 60'000), op("MakeMap", 65'535), op("Pop"), op("Jump", -4),
                op("Jump", -6)});
    Vm vm(s.build());
    vm.set_time_limit(std::chrono::milliseconds(20));
    ChartHost host = makeHost();
    EXPECT_EQ(errorOf(vm.run(0, {}, host)), "This event took longer than it is allowed");
    EXPECT_LT(vm.steps(), Vm::kClockInterval);
    EXPECT_EQ(vm.stack_depth(), 0u);
}

// A stop asked for by another thread is seen where the clock is looked at, with or
// without a time limit, in the loop and inside instructions that look at the clock
// themselves; no handler catches it, and a run without the flag set goes on. A call
// does not put the next look off: a loop that called a built-in every few instructions
// used to run to the end of its step budget, never looking.
TEST(Interpreter, AStopFlagEndsTheRunAtItsNextLookAtTheClock)
{
    struct Row {
        const char* name;
        std::vector<bw::OpSpec> code;
        std::chrono::milliseconds timeLimit;
    };
    const std::int64_t absIndex = hostIndex("abs");
    const Row rows[] = {
        {"a loop of built-in calls",
         {op("TryBegin", 5), op("PushConst", 0), callHost("abs", 1), op("Pop"), op("Jump", -4), op("Jump", -6)},
         std::chrono::milliseconds(60'000)},
        {"a loop of calls through a value",
         {op("TryBegin", 6), op("PushConst", 1), op("PushConst", 0), op("Call", 1), op("Pop"), op("Jump", -5),
          op("Jump", -7)},
         std::chrono::milliseconds(0)},
        {"a tight loop, no time limit", {op("TryBegin", 2), op("Jump", -1), op("Jump", -3)}, std::chrono::milliseconds(0)},
        {"a tight loop with a time limit", {op("TryBegin", 2), op("Jump", -1), op("Jump", -3)},
         std::chrono::milliseconds(60'000)},
        {"slow instructions",
         {op("TryBegin", 4), op("StoreLocal", 60'000), op("MakeMap", 65'535), op("Pop"), op("Jump", -4), op("Jump", -6)},
         std::chrono::milliseconds(0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Script s;
        s.integer(-3);
        s.integer(absIndex);
        s.function(r.code);
        Vm vm(s.build());
        vm.set_time_limit(r.timeLimit);
        std::atomic<bool> stop{true};
        vm.set_stop_flag(&stop);
        ChartHost host = makeHost();
        EXPECT_EQ(errorOf(vm.run(0, {}, host)), "This calculation was stopped");
        EXPECT_LE(vm.steps(), Vm::kClockInterval + 1);
        EXPECT_EQ(vm.stack_depth(), 0u);
    }
    Script quick;
    quick.function({op("PushConst", quick.integer(7)), op("Return")});
    Vm vm(quick.build());
    std::atomic<bool> stop{false};
    vm.set_stop_flag(&stop);
    ChartHost host = makeHost();
    EXPECT_EQ(valueOf(vm.run(0, {}, host)).display(), "7");
}

// Two rings of 4,001 and 4,003 arrays, each array holding the next, compared over and
// over. Each comparison took p × q steps, held a gigabyte outside the heap and never
// looked at the clock: a stop, or the time limit, came into effect minutes late. Now each
// is linear in the rings and charged to the clock, which sees the stop at once.
TEST(Interpreter, ComparingRingsEndsSoonAfterAStopOrTheTimeLimit)
{
    // Function 0 puts the rings in globals 0 and 1; function 1 compares them for ever.
    Script s;
    s.image.globals = 2;
    std::vector<bw::OpSpec> make;
    for (const std::int64_t length : {4'001, 4'003}) {
        // first = []; last = first; repeat length - 1 times: last = [last]; first.push(last)
        const std::vector<bw::OpSpec> ring{
            op("MakeArray", 0), op("StoreLocal", 0), op("StoreLocal", 1), op("Pop"),
            op("PushConst", s.integer(1)), op("PushConst", s.integer(length)), op("MakeRange"), op("IterStart"),
            op("Pop"), op("IterNext", 7), op("StoreLocal", 2), op("Pop"), op("LoadLocal", 1), op("MakeArray", 1),
            op("StoreLocal", 1), op("Pop"), op("Jump", -8), op("LoadLocal", 0), op("LoadLocal", 1),
            callHost("array#push", 2), op("Pop"), op("LoadLocal", 0), op("StoreGlobal", length == 4'001 ? 0 : 1),
            op("Pop")};
        make.insert(make.end(), ring.begin(), ring.end());
    }
    make.push_back(op("ReturnNone"));
    s.function(std::move(make), 3);
    s.function({op("LoadGlobal", 0), op("LoadGlobal", 1), op("Eq"), op("Pop"), op("Jump", -5)});

    using Clock = std::chrono::steady_clock;
    const struct {
        const char* name;
        bool stop;
        std::chrono::milliseconds limit;
        const char* error;
    } rows[] = {
        {"a stop", true, std::chrono::milliseconds(0), "This calculation was stopped"},
        {"the time limit", false, std::chrono::milliseconds(300), "This event took longer than it is allowed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Shared with the run's thread, which keeps them should the run not end.
        auto vm = std::make_shared<Vm>(s.build());
        auto host = std::make_shared<ChartHost>(makeHost());
        auto stop = std::make_shared<std::atomic<bool>>(false);
        vm->set_stop_flag(stop.get());
        ASSERT_EQ(valueOf(vm->run(0, {}, *host)).display(), "none");
        vm->set_time_limit(row.limit);
        stop->store(row.stop);
        const auto started = Clock::now();
        std::promise<std::string> error;
        std::future<std::string> ended = error.get_future();
        std::thread([vm, host, stop, error = std::move(error)]() mutable {
            auto result = vm->run(1, {}, *host);
            error.set_value(result.ok() ? std::string() : result.error().message);
        }).detach();
        // Only ends a hang: unstopped, it runs for minutes.
        if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "still running long after it should have ended";
            continue;
        }
        // Generous for a sanitizer build on a loaded machine.
        EXPECT_LT(Clock::now() - started, row.limit + std::chrono::seconds(1));
        EXPECT_EQ(ended.get(), row.error);
        for (const Value& ring : vm->globals())
            ring.arrayValue().items.clear();  // the cycles would outlive the test
    }
}

TEST(Interpreter, ErrorRecordsCarryTheLineOfTheInnermostFunction)
{
    Script s;
    const auto boom = s.text("boom"), line = s.name("line"), code = s.name("code"), message = s.name("message");
    // f0 line 10: try { f1() } catch (e) { [e.message, e.line, e.code] }
    s.function({op("TryBegin", 4), op("MakeClosure", 1), op("Call", 0), op("TryEnd"), op("Return"),
                op("StoreLocal", 0), op("GetMember", message), op("LoadLocal", 0), op("GetMember", line),
                op("LoadLocal", 0), op("GetMember", code), op("MakeArray", 3), op("Return")},
               1, {}, {{0, 10}});
    s.function({op("MakeClosure", 2), op("Call", 0), op("Return")}, 0, {}, {{0, 20}});
    s.function({op("PushNone"), op("PushConst", boom), op("Throw")}, 0, {}, {{0, 30}, {2, 42}});
    EXPECT_EQ(valueOf(runScript(s)).display(), "[boom, 42, 42]");
}

TEST(Interpreter, ARefusedHostCallIsCaughtWithLineZero)
{
    std::string refused;
    for (const auto& row : stdlib::hosts::table().fns) {
        if (row.name.starts_with("trade.")) {
            refused = row.name;
            break;
        }
    }
    ASSERT_FALSE(refused.empty());
    Script s;
    const auto line = s.name("line"), code = s.name("code");
    s.function({op("TryBegin", 2), callHost(refused, 0), op("Return"), op("StoreLocal", 0), op("GetMember", line),
                op("LoadLocal", 0), op("GetMember", code), op("MakeArray", 2), op("Return")},
               1, {}, {{0, 7}});
    EXPECT_EQ(valueOf(runScript(s)).display(), "[0, 0]");
}

TEST(Interpreter, CallingValues)
{
    const std::uint16_t abs = hostIndex("abs");
    Script base;
    const auto minus2 = base.integer(-2), asInt = base.integer(abs), wrapped = base.integer(abs + 65536),
               word = base.text("x");
    const struct {
        std::string name;
        std::vector<bw::OpSpec> code;
        std::string expected;  // or the error
        bool fails;
    } rows[] = {
        {"an int calls the host row", {op("PushConst", asInt), op("PushConst", minus2), op("Call", 1)}, "2", false},
        {"only the low 16 bits count", {op("PushConst", wrapped), op("PushConst", minus2), op("Call", 1)}, "2", false},
        {"a text", {op("PushConst", word), op("Call", 0)}, "text is not something you can call", true},
        {"none", {op("PushNone"), op("Call", 0)}, "none is not something you can call", true},
        {"a closure running off its end", {op("MakeClosure", 1), op("Call", 0)}, "none", false},
        {"unknown host call", {bw::op("CallHost", 65535, 0)}, "Unknown call 65535", true},
    };
    ASSERT_LT(stdlib::hosts::table().fns.size(), 65535u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Script s = base;
        auto code = row.code;
        code.push_back(op("Return"));
        s.function(std::move(code));
        s.function({op("PushConst", minus2), op("Pop")});
        auto result = runScript(s);
        if (row.fails)
            EXPECT_EQ(errorOf(result), row.expected);
        else
            EXPECT_EQ(valueOf(result).display(), row.expected);
    }
}

// main: 1, f(7), then the call's result or (after a Pop) the value beneath it. However
// far the callee's code pops, its return leaves its value where the callee was.
TEST(Interpreter, AReturnedValueTakesTheCalleesPlace)
{
    Script base;
    const auto one = base.integer(1), seven = base.integer(7), five = base.integer(5);
    const struct {
        std::string name;
        std::vector<bw::OpSpec> callee;
        std::string result;
        std::string beneath;
    } rows[] = {
        {"its argument", {op("LoadLocal", 0), op("Return")}, "7", "1"},
        {"above its slots", {op("PushConst", five), op("PushConst", five), op("Return")}, "5", "1"},
        {"down to the callee's slot", {op("Pop"), op("Pop"), op("PushConst", five), op("Return")}, "5", "1"},
        {"below the callee's slot", {op("Pop"), op("Pop"), op("Pop"), op("PushConst", five), op("Return")}, "5",
         "none"},
        {"off its end", {op("Pop")}, "none", "1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool under : {false, true}) {
            Script s = base;
            std::vector<bw::OpSpec> main = {op("PushConst", one), op("MakeClosure", 1), op("PushConst", seven),
                                            op("Call", 1)};
            if (under)
                main.push_back(op("Pop"));
            main.push_back(op("Return"));
            s.function(std::move(main));
            s.function(row.callee, 1);
            Vm vm(s.build());
            ChartHost host = makeHost();
            EXPECT_EQ(valueOf(vm.run(0, {}, host)).display(), under ? row.beneath : row.result);
            EXPECT_EQ(vm.frame_count(), 0u);
            EXPECT_EQ(vm.stack_depth(), 0u);
        }
    }
}

TEST(Interpreter, DeepRecursionFailsCleanly)
{
    Script s;
    s.image.globals = 1;
    // f1 calls itself through global 0 forever.
    s.function({op("MakeClosure", 1), op("StoreGlobal", 0), op("Call", 0), op("Return")});
    s.function({op("LoadGlobal", 0), op("Call", 0), op("Return")});
    Vm vm(s.build());
    ChartHost host = makeHost();
    auto result = vm.run(0, {}, host);
    EXPECT_EQ(errorOf(result).rfind("Too many nested calls", 0), 0u);
    EXPECT_EQ(vm.frame_count(), 0u);
    EXPECT_EQ(vm.stack_depth(), 0u);
}

TEST(Interpreter, AFailedRunLeavesAnEmptyStackAndTheGlobalsItStored)
{
    Script s;
    s.image.globals = 1;
    const auto seven = s.integer(7), boom = s.text("boom");
    s.function({op("PushConst", seven), op("StoreGlobal", 0), op("PushNone"), op("PushNone"), op("PushConst", boom),
                op("Throw")});
    s.function({op("LoadGlobal", 0), op("Return")});
    Vm vm(s.build());
    ChartHost host = makeHost();
    EXPECT_FALSE(vm.run(0, {}, host).ok());
    EXPECT_EQ(vm.stack_depth(), 0u);
    EXPECT_EQ(valueOf(vm.run(1, {}, host)).display(), "7");
}

// for x in [1, 2] { for y in ["a", "b", "c"] { break } ; collect x }
TEST(Interpreter, LeavingAnInnerLoopEarlyDoesNotDisturbTheOuterLoop)
{
    Script s;
    const auto one = s.integer(1), two = s.integer(2), a = s.text("a"), b = s.text("b"), c = s.text("c");
    const auto push = hostIndex("array#push");
    s.function({
                   op("MakeArray", 0), op("StoreLocal", 0), op("Pop"),                 // 0-2: seen = []
                   op("PushConst", one), op("PushConst", two), op("MakeArray", 2),     // 3-5
                   op("IterStart"), op("Pop"),                                         // 6-7
                   op("IterNext", 14),                                                 // 8: outer -> 23
                   op("StoreLocal", 1), op("Pop"),                                     // 9-10: x
                   op("PushConst", a), op("PushConst", b), op("PushConst", c), op("MakeArray", 3),  // 11-14
                   op("IterStart"), op("Pop"),                                         // 15-16
                   op("IterNext", 2),                                                  // 17: inner
                   op("Pop"), op("Jump", 0),                                           // 18-19: break at once
                   op("LoadLocal", 0), op("LoadLocal", 1), bw::OpSpec{15, push, 2},    // 20-22: seen.push(x)
                   // 23 would be the outer loop's back jump; the push result is dropped there.
               },
               2);
    auto& code = s.image.functions[0].code;
    code.push_back(op("Pop"));        // 23
    code.push_back(op("Jump", -17));  // 24 -> 8
    code.push_back(op("LoadLocal", 0));
    code.push_back(op("Return"));
    code[8].a = 25 - 9;  // exit to 25
    Vm vm(s.build());
    ChartHost host = makeHost();
    EXPECT_EQ(valueOf(vm.run(0, {}, host)).display(), "[1, 2]");
    EXPECT_EQ(vm.iteration_count(), 0u);
}

TEST(Interpreter, AReturnFromInsideALoopClosesItsEntries)
{
    Script s;
    const auto one = s.integer(1), two = s.integer(2);
    // f0: for x in [1, 2] { f1() } ; f1: for y in [1, 2] { return y }
    s.function({op("PushConst", one), op("PushConst", two), op("MakeArray", 2), op("IterStart"), op("Pop"),
                op("IterNext", 4), op("Pop"), op("MakeClosure", 1), op("Call", 0), op("Jump", -5),
                op("MakeArray", 100), op("Return")});
    s.function({op("PushConst", one), op("PushConst", two), op("MakeArray", 2), op("IterStart"), op("Pop"),
                op("IterNext", 1), op("Return"), op("ReturnNone")});
    Vm vm(s.build());
    ChartHost host = makeHost();
    EXPECT_EQ(valueOf(vm.run(0, {}, host)).display(), "[1, 1]");
    EXPECT_EQ(vm.iteration_count(), 0u);
}

TEST(Interpreter, MemoryIsBounded)
{
    Script grow;
    const auto huge = grow.integer(1'000'000'000'000);
    grow.function({op("MakeArray", 0), op("PushConst", huge), op("PushNone"), op("SetIndex"), op("Return")});
    EXPECT_EQ(errorOf(runScript(grow)), "This script used more memory than it is allowed");

    // s = "xxxxxxxx"; loop { s = s + s }
    Script doubling;
    const auto x = doubling.text("xxxxxxxx");
    doubling.function({op("PushConst", x), op("StoreLocal", 0), op("Pop"), op("LoadLocal", 0), op("LoadLocal", 0),
                       op("Add"), op("StoreLocal", 0), op("Pop"), op("Jump", -6)},
                      1);
    EXPECT_EQ(errorOf(runScript(doubling)), "This script used more memory than it is allowed");

    Script repeat;
    const auto word = repeat.text("ab"), many = repeat.integer(1'000'000'000);
    repeat.function({op("PushConst", word), op("PushConst", many), callHost("text#repeat", 2), op("Return")});
    EXPECT_EQ(errorOf(runScript(repeat)), "This script used more memory than it is allowed");

    // Pushing forever fills the value stack before the budget runs out.
    Script pushing;
    std::vector<bw::OpSpec> pushes(100, op("PushNone"));
    pushes.push_back(op("Jump", -101));
    pushing.function(std::move(pushes));
    EXPECT_EQ(errorOf(runScript(pushing)), "The script ran out of stack space");

    // A huge range is iterated without being materialised.
    Script range;
    const auto zero = range.integer(0), big = range.integer(4'000'000'000'000'000'000);
    range.function({op("PushConst", zero), op("PushConst", big), op("MakeRange", 0), op("IterStart"), op("Pop"),
                    op("IterNext", 2), op("Pop"), op("Jump", -3), op("ReturnNone")});
    EXPECT_EQ(errorOf(runScript(range)), "This event used more steps than it is allowed");
}

TEST(Interpreter, MalformedCodeIsRefusedAtLoad)
{
    Script badConstant;
    badConstant.function({op("PushConst", 3), op("Return")});
    Vm vm(badConstant.build());
    ChartHost host = makeHost();
    ASSERT_TRUE(vm.invalid().has_value());
    EXPECT_FALSE(vm.load_with(host, {}).ok());
    EXPECT_EQ(errorOf(vm.run(0, {}, host)).rfind("The script's code is malformed", 0), 0u);

    Script badClosure;
    badClosure.function({op("MakeClosure", 9), op("Return")});
    EXPECT_EQ(errorOf(runScript(badClosure)).rfind("The script's code is malformed", 0), 0u);

    Script fine;
    fine.function({op("ReturnNone")});
    EXPECT_EQ(errorOf(runScript(fine, {}, 4)), "The script has no function 4");
}

TEST(Interpreter, AnErrorInACallbackStopsTheBuiltInAndReachesTheCallersHandler)
{
    Script s;
    s.image.globals = 1;
    const auto one = s.integer(1), two = s.integer(2), three = s.integer(3), zero = s.integer(0), no = s.text("no");
    // f0: calls = 0; try { [1, 2, 3].map(f1) } catch (e) { calls }
    s.function({op("PushConst", zero), op("StoreGlobal", 0), op("Pop"), op("TryBegin", 7), op("PushConst", one),
                op("PushConst", two), op("PushConst", three), op("MakeArray", 3), op("MakeClosure", 1),
                callHost("array#map", 2), op("Return"), op("Pop"), op("LoadGlobal", 0), op("Return")});
    // f1(x): calls += 1; if x == 2 throw "no"; x
    s.function({op("LoadGlobal", 0), op("PushConst", one), op("Add"), op("StoreGlobal", 0), op("Pop"),
                op("LoadLocal", 0), op("PushConst", two), op("Eq"), op("JumpIfFalse", 2), op("PushConst", no),
                op("Throw"), op("LoadLocal", 0), op("Return")},
               1);
    Vm vm(s.build());
    ChartHost host = makeHost();
    EXPECT_EQ(valueOf(vm.run(0, {}, host)).display(), "2");
    EXPECT_EQ(vm.stack_depth(), 0u);
}

}  // namespace
}  // namespace vesk::vm::test
