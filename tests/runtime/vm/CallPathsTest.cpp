// Script calls, returns and callbacks run inside the loop that called them, and fused
// handlers run several instructions at once; these check that every such path leaves
// the stack as the instructions one at a time would, and spends one step per instruction.

#include "VmTestSupport.h"

#include <functional>

namespace vesk::vm::test {
namespace {

struct Constants {
    std::uint32_t zero, one, two, word;
};

Constants constantsOf(Script& s)
{
    return {s.integer(0), s.integer(1), s.integer(2), s.text("w")};
}

// local 0 counts down from constant `count`: 3 instructions to start, 8 a round, 2 when
// it reaches 0. `body` runs in every round.
std::vector<bw::OpSpec> countdown(std::uint32_t count, const Constants& c, const std::vector<bw::OpSpec>& body)
{
    std::vector<bw::OpSpec> code = {op("PushConst", count), op("StoreLocal", 0), op("Pop"), op("LoadLocal", 0),
                                    op("JumpIfFalse", static_cast<std::int64_t>(body.size()) + 6)};
    code.insert(code.end(), body.begin(), body.end());
    for (auto o : {op("LoadLocal", 0), op("PushConst", c.one), op("Sub"), op("StoreLocal", 0), op("Pop")})
        code.push_back(o);
    code.push_back(op("Jump", -static_cast<std::int64_t>(body.size()) - 8));
    return code;
}

// One path through the loop or the calls: the body of a counting loop in function 0
// (slots 0 to 3; 1 and 2 start as int 0), the functions it calls, and the instructions
// one round executes counted by hand, the callees' included.
struct PathRow {
    std::string name;
    std::function<std::vector<bw::OpSpec>(Script&, const Constants&)> body;
    std::vector<std::pair<std::vector<bw::OpSpec>, std::uint16_t>> callees;  // code, slots
    std::uint64_t roundSteps;
};

std::vector<PathRow> pathRows()
{
    using Body = std::vector<bw::OpSpec>;
    return {
        {"the loop alone", [](Script&, const Constants&) { return Body{}; }, {}, 8},
        {"locals operator store",
         [](Script&, const Constants&) {
             return Body{op("LoadLocal", 1), op("LoadLocal", 0), op("Add"), op("StoreLocal", 1), op("Pop")};
         },
         {}, 13},
        {"locals and constant operator store",
         [](Script&, const Constants& c) {
             return Body{op("LoadLocal", 1), op("LoadLocal", 0), op("PushConst", c.two), op("Mul"), op("Add"),
                         op("StoreLocal", 1), op("Pop")};
         },
         {}, 15},
        {"two loads", [](Script&, const Constants&) { return Body{op("LoadLocal", 0), op("LoadLocal", 1), op("Lt"), op("Pop")}; }, {}, 12},
        {"operator store",
         [](Script&, const Constants& c) {
             return Body{op("LoadLocal", 2), op("PushConst", c.one), op("PushConst", c.two), op("Mul"), op("Add"),
                         op("StoreLocal", 2), op("Pop")};
         },
         {}, 15},
        {"counting for-loop",
         [](Script&, const Constants& c) {
             return Body{op("PushConst", c.zero), op("PushConst", c.two), op("MakeRange", 0), op("IterStart"),
                         op("Pop"), op("IterNext", 3), op("StoreLocal", 3), op("Pop"), op("Jump", -4)};
         },
         {}, 8 + 14},
        {"for-loop over items",
         [](Script&, const Constants& c) {
             return Body{op("PushConst", c.word), op("PushConst", c.two), op("MakeArray", 2), op("IterStart"),
                         op("Pop"), op("IterNext", 3), op("StoreLocal", 3), op("Pop"), op("Jump", -4)};
         },
         {}, 8 + 14},
        {"a counting for-loop whose body is an assignment",
         [](Script&, const Constants& c) {
             return Body{op("PushConst", c.zero), op("PushConst", c.two), op("MakeRange", 0), op("IterStart"),
                         op("Pop"), op("IterNext", 10), op("StoreLocal", 3), op("Pop"), op("LoadLocal", 1),
                         op("LoadLocal", 3), op("PushConst", c.two), op("Mul"), op("Add"), op("StoreLocal", 1),
                         op("Pop"), op("Jump", -11)};
         },
         {}, 8 + 28},
        {"a counting for-loop whose variable held something shared",
         [](Script&, const Constants& c) {
             return Body{op("PushConst", c.word), op("StoreLocal", 3), op("Pop"), op("PushConst", c.zero),
                         op("PushConst", c.two), op("MakeRange", 0), op("IterStart"), op("Pop"), op("IterNext", 3),
                         op("StoreLocal", 3), op("Pop"), op("Jump", -4)};
         },
         {}, 8 + 3 + 14},
        {"a store over something shared",
         [](Script&, const Constants& c) {
             return Body{op("PushConst", c.word), op("MakeArray", 1), op("StoreLocal", 3), op("Pop")};
         },
         {}, 8 + 4},
        {"script call and return",
         [](Script&, const Constants&) {
             return Body{op("MakeClosure", 1), op("LoadLocal", 0), op("Call", 1), op("Pop")};
         },
         {{{op("LoadLocal", 0), op("Return")}, 1}}, 8 + 4 + 2},
        {"shared arguments filling the slots",
         [](Script&, const Constants& c) {
             return Body{op("MakeClosure", 1), op("PushConst", c.word), op("PushConst", c.word), op("Call", 2),
                         op("Pop")};
         },
         {{{op("LoadLocal", 1), op("Return")}, 2}}, 8 + 5 + 2},
        {"a callee running off its end",
         [](Script&, const Constants&) { return Body{op("MakeClosure", 1), op("Call", 0), op("Pop")}; },
         {{{op("PushNone"), op("Pop")}, 0}}, 8 + 3 + 3},
        {"ReturnNone", [](Script&, const Constants&) { return Body{op("MakeClosure", 1), op("Call", 0), op("Pop")}; },
         {{{op("ReturnNone")}, 0}}, 8 + 3 + 1},
        {"Halt in a callee",
         [](Script&, const Constants&) { return Body{op("MakeClosure", 1), op("Call", 0), op("Pop")}; },
         {{{op("Halt")}, 0}}, 8 + 3 + 1},
        {"a return from above the callee's slots",
         [](Script&, const Constants&) { return Body{op("MakeClosure", 1), op("Call", 0), op("Pop")}; },
         {{{op("PushNone"), op("PushNone"), op("PushConst", 1), op("Return")}, 1}}, 8 + 3 + 4},
        {"more arguments than slots",
         [](Script&, const Constants& c) {
             return Body{op("MakeClosure", 1), op("PushConst", c.word), op("PushConst", c.word),
                         op("PushConst", c.word), op("PushConst", c.word), op("Call", 4), op("Pop")};
         },
         {{{op("LoadLocal", 2), op("PushConst", 3), op("Add"), op("Return")}, 3}}, 8 + 7 + 4},
        {"fewer arguments than slots",
         [](Script&, const Constants& c) {
             return Body{op("MakeClosure", 1), op("PushConst", c.word), op("Call", 1), op("Pop")};
         },
         {{{op("PushConst", 3), op("StoreLocal", 2), op("Pop"), op("LoadLocal", 2), op("Return")}, 3}}, 8 + 4 + 5},
        {"nested script calls",
         [](Script&, const Constants&) { return Body{op("MakeClosure", 1), op("Call", 0), op("Pop")}; },
         {{{op("MakeClosure", 2), op("Call", 0), op("Return")}, 0}, {{op("PushConst", 1), op("Return")}, 0}},
         8 + 3 + 3 + 2},
        {"a built-in calling back",
         [](Script&, const Constants& c) {
             return Body{op("PushConst", c.one), op("PushConst", c.two), op("MakeArray", 2), op("MakeClosure", 1),
                         callHost("array#map", 2), op("Pop")};
         },
         {{{op("LoadLocal", 0), op("PushConst", 1), op("Add"), op("Return")}, 1}}, 8 + 6 + 2 * 4},
        {"an error caught around a call",
         [](Script&, const Constants&) {
             return Body{op("TryBegin", 4), op("MakeClosure", 1), op("Call", 0), op("TryEnd"), op("Jump", 1),
                         op("Pop")};
         },
         {{{op("PushConst", 3), op("Throw")}, 0}}, 8 + 4 + 2},
    };
}

// Function 0: `pad` jumps that go nowhere, locals 1 and 2 set to 0, the loop for `rounds`
// rounds, then ReturnNone: pad + 6 + 3 + rounds × roundSteps + 2 + 1 instructions.
Script pathScript(const PathRow& row, std::int64_t rounds, std::uint64_t pad)
{
    Script s;
    const Constants c = constantsOf(s);
    const auto count = s.integer(rounds);
    std::vector<bw::OpSpec> main(pad, op("Jump", 0));
    for (auto o : {op("PushConst", c.zero), op("StoreLocal", 1), op("Pop"), op("PushConst", c.zero),
                   op("StoreLocal", 2), op("Pop")})
        main.push_back(o);
    const auto loop = countdown(count, c, row.body(s, c));
    main.insert(main.end(), loop.begin(), loop.end());
    main.push_back(op("ReturnNone"));
    s.function(std::move(main), 4);
    for (const auto& [code, slots] : row.callees)
        s.function(code, slots);
    return s;
}

std::uint64_t expectedSteps(const PathRow& row, std::uint64_t rounds, std::uint64_t pad)
{
    return pad + 6 + 3 + rounds * row.roundSteps + 2 + 1;
}

// A few rounds under every budget up to the total: the run fails exactly when the
// budget is below the hand count, after spending one step more than the budget.
TEST(CallPaths, EveryInstructionOfEveryPathIsOneStep)
{
    ChartHost host = makeHost();
    for (const PathRow& row : pathRows()) {
        SCOPED_TRACE(row.name);
        const Script s = pathScript(row, 3, 0);
        const auto image = s.build();
        const std::uint64_t total = expectedSteps(row, 3, 0);
        {
            Vm vm(image);
            ASSERT_TRUE(vm.run(0, {}, host).ok());
            EXPECT_EQ(vm.steps(), total);
            EXPECT_EQ(vm.stack_depth(), 0u);
        }
        for (std::uint64_t budget = 0; budget <= total; ++budget) {
            SCOPED_TRACE(budget);
            Vm vm(image);
            vm.set_budget(budget);
            auto result = vm.run(0, {}, host);
            if (budget == total) {
                EXPECT_TRUE(result.ok());
                continue;
            }
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message, Vm::kBudgetMessage);
            EXPECT_EQ(vm.steps(), budget + 1);
            EXPECT_EQ(vm.stack_depth(), 0u);
            EXPECT_EQ(vm.frame_count(), 0u);
        }
    }
}

// Each path under the real budget: exactly 2,000,000 instructions succeed, one more fails.
TEST(CallPaths, EveryPathAtTheBudgetAndOneOver)
{
    ChartHost host = makeHost();
    for (const PathRow& row : pathRows()) {
        SCOPED_TRACE(row.name);
        const std::uint64_t fixed = expectedSteps(row, 0, 0);
        const std::uint64_t rounds = (Vm::kStepBudget - fixed) / row.roundSteps;
        const std::uint64_t pad = Vm::kStepBudget - expectedSteps(row, rounds, 0);
        for (const std::uint64_t extra : {0, 1}) {
            SCOPED_TRACE(extra);
            Vm vm(pathScript(row, static_cast<std::int64_t>(rounds), pad + extra).build());
            auto result = vm.run(0, {}, host);
            if (extra == 0) {
                EXPECT_TRUE(result.ok());
                EXPECT_EQ(vm.steps(), Vm::kStepBudget);
            } else {
                EXPECT_EQ(errorOf(result), Vm::kBudgetMessage);
                EXPECT_EQ(vm.steps(), Vm::kStepBudget + 1);
            }
        }
    }
}

// A plot function loops 150,000 times, then makes a closure that loops 150,000 times
// again and calls it: about 2.4 million instructions in one run.
TEST(CallPaths, ACalleesLoopSpendsTheCallersBudget)
{
    Script s;
    const Constants c = constantsOf(s);
    const auto count = s.integer(150'000);
    auto main = countdown(count, c, {});
    main.insert(main.end(), {op("MakeClosure", 1), op("Call", 0), op("Return")});
    s.function(std::move(main), 1);
    auto callee = countdown(count, c, {});
    callee.insert(callee.end(), {op("LoadLocal", 0), op("Return")});
    s.function(std::move(callee), 1);
    Vm vm(s.build());
    ChartHost host = makeHost();
    EXPECT_EQ(errorOf(vm.run(0, {}, host)), Vm::kBudgetMessage);
    EXPECT_EQ(vm.steps(), Vm::kStepBudget + 1);
}

// Closures called through Vm::call_value (as built-ins do) add to the run's count.
TEST(CallPaths, CallValueAddsToTheRunsSteps)
{
    Script s;
    const Constants c = constantsOf(s);
    const auto count = s.integer(10);
    s.function({op("MakeClosure", 1), op("Return")});
    auto callee = countdown(count, c, {});
    callee.push_back(op("ReturnNone"));
    s.function(std::move(callee), 1);
    const std::uint64_t calleeSteps = 3 + 10 * 8 + 2 + 1;
    ChartHost host = makeHost();
    for (const std::uint64_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        Vm vm(s.build());
        vm.set_budget(2 + 2 * calleeSteps - extra);
        const Value closure = valueOf(vm.run(0, {}, host));
        ASSERT_TRUE(closure.isClosure());
        EXPECT_TRUE(vm.call_value(closure, {}, host).ok());
        auto second = vm.call_value(closure, {}, host);
        if (extra == 0) {
            EXPECT_TRUE(second.ok());
            EXPECT_EQ(vm.steps(), 2 + 2 * calleeSteps);
        } else {
            EXPECT_EQ(errorOf(second), Vm::kBudgetMessage);
        }
        EXPECT_EQ(vm.stack_depth(), 0u);
    }
}

// The fuzzer's find: four shared arguments into a function of three slots. The fourth
// is released when the frame is made; the loop must not see it on the stack again.
TEST(CallPaths, ArgumentsBeyondTheSlotsAreReleasedOnce)
{
    Script s;
    const auto word = s.text("shared");
    s.function({op("MakeClosure", 1), op("PushConst", word), op("MakeArray", 1), op("PushConst", word),
                op("MakeArray", 1), op("PushConst", word), op("MakeArray", 1), op("PushConst", word),
                op("MakeArray", 1), op("Call", 4), op("PushConst", word), op("MakeArray", 2), op("Return")});
    s.function({op("LoadLocal", 0), op("LoadLocal", 2), op("MakeArray", 2), op("Return")}, 3);
    Vm vm(s.build());
    ChartHost host = makeHost();
    EXPECT_EQ(valueOf(vm.run(0, {}, host)).display(), "[[[shared], [shared]], shared]");
    EXPECT_EQ(vm.stack_depth(), 0u);
}

// A script call refused for want of frames or stack space, with shared arguments on the
// stack above the refusing frame: the caller's handler catches the refusal at the line of
// the refused Call, and every argument is released once as the stack is cut back.
TEST(CallPaths, ARefusedCallIsCaughtWithTheStackCutBack)
{
    struct Row {
        const char* name;
        std::uint16_t slots;
        std::string message;
    };
    for (const Row& row : {Row{"too many frames", 1, "Too many nested calls (the limit is 200)"},
                           Row{"no stack for the slots", 60'000, "The script ran out of stack space"}}) {
        SCOPED_TRACE(row.name);
        Script s;
        s.image.globals = 1;
        const auto word = s.text("shared");
        // try { f1(["shared"]) } catch (e) { e }; f1 calls itself with its argument.
        s.function({op("TryBegin", 7), op("MakeClosure", 1), op("StoreGlobal", 0), op("PushConst", word),
                    op("MakeArray", 1), op("Call", 1), op("TryEnd"), op("Return"), op("Return")});
        s.function({op("LoadGlobal", 0), op("LoadLocal", 0), op("Call", 1), op("Return")}, row.slots, {},
                   {bw::LineSpec{0, 10, 0}, bw::LineSpec{2, 12, 0}});
        Vm vm(s.build());
        ChartHost host = makeHost();
        EXPECT_EQ(valueOf(vm.run(0, {}, host)).display(), "Error(code: 12, line: 12, message: " + row.message + ")");
        EXPECT_EQ(vm.stack_depth(), 0u);
        EXPECT_EQ(vm.frame_count(), 0u);
    }
}

// A machine made with a smaller stack keeps every depth check to that limit: the
// same refusals, sooner, and the stack and frames cut back as with the full one.
TEST(CallPaths, ASmallerStackRefusesAtItsOwnLimit)
{
    struct Row {
        const char* name;
        std::size_t maxStack;
        std::uint16_t slots;
        std::string message;
    };
    for (const Row& row : {Row{"slots past a small stack", 64, 30, "The script ran out of stack space"},
                           Row{"frames before the stack", 4096, 1, "Too many nested calls (the limit is 200)"},
                           Row{"asked for more than the full stack", Vm::kMaxStack * 4, 60'000,
                               "The script ran out of stack space"}}) {
        SCOPED_TRACE(row.name);
        Script s;
        s.image.globals = 1;
        s.function({op("TryBegin", 5), op("MakeClosure", 1), op("StoreGlobal", 0), op("Call", 0), op("TryEnd"),
                    op("Return"), op("Return")});
        s.function({op("LoadGlobal", 0), op("Call", 0), op("Return")}, row.slots);
        Vm vm(s.build(), row.maxStack);
        ChartHost host = makeHost();
        const std::string shown = valueOf(vm.run(0, {}, host)).display();
        EXPECT_NE(shown.find(row.message), std::string::npos) << shown;
        EXPECT_EQ(vm.stack_depth(), 0u);
        EXPECT_EQ(vm.frame_count(), 0u);
    }
    // Pushing forever fills the smaller stack too.
    Script pushing;
    std::vector<bw::OpSpec> pushes(100, op("PushNone"));
    pushes.push_back(op("Jump", -101));
    pushing.function(std::move(pushes));
    Vm vm(pushing.build(), 256);
    ChartHost host = makeHost();
    EXPECT_EQ(errorOf(vm.run(0, {}, host)), "The script ran out of stack space");
    // A run's own function with more slots than the stack holds: refused before its slots
    // are pushed (found by the fuzzer, which overflowed the stack there).
    Script wide;
    wide.function({op("ReturnNone")}, 300);
    Vm small(wide.build(), 256);
    EXPECT_EQ(errorOf(small.run(0, {}, host)), "The script ran out of stack space");
    EXPECT_EQ(small.stack_depth(), 0u);
}

// A handler that is its own try block (each throw caught, the try begun again):
// every catch leaves the error on the stack and no jump is passed, so the stack
// is bounded where the handler takes over. Found by the fuzzer on a small stack;
// with the full one it is reached within the step budget as well.
TEST(CallPaths, AHandlerLoopingIntoItsOwnTryRunsOutOfStackCleanly)
{
    for (const std::size_t maxStack : {std::size_t{512}, Vm::kMaxStack}) {
        SCOPED_TRACE(maxStack);
        Script s;
        const auto word = s.text("again");
        // 0: try, its handler the try itself (offset -1); 1: push "again"; 2: throw
        s.function({op("TryBegin", -1), op("PushConst", word), op("Throw")});
        Vm vm(s.build(), maxStack);
        ChartHost host = makeHost();
        EXPECT_EQ(errorOf(vm.run(0, {}, host)), "The script ran out of stack space");
        EXPECT_EQ(vm.stack_depth(), 0u);
        EXPECT_EQ(vm.frame_count(), 0u);
    }
}

}  // namespace
}  // namespace vesk::vm::test
