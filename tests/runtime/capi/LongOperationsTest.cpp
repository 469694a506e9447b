// A script can spend its whole run inside built-ins whose work grows with their input: a
// search of a long text, a sort, a join, a comparison. Each such operation looks at the
// stop flag and the clock as it goes, so a stop or the bundle's wall limit ends the run
// soon after it comes, wherever the run happens to be. (Comparing reference cycles is
// tested where the test can free them: InterpreterTest.)
#include "CapiTestSupport.h"

#include <chrono>
#include <future>
#include <string_view>
#include <thread>

namespace vesk::capi::test {
namespace {

using Code = std::vector<bw::OpSpec>;

// Local slots of the scripts below.
constexpr std::uint16_t kA = 0, kB = 1, kC = 2, kSlots = 3;

// Unstopped, every operation below goes on far longer than this (the broken code took
// seconds to minutes). It bounds the run's own processor time (CalculationAside), which a
// loaded machine does not stretch. An operation may read its input once between two looks
// at the stop flag: under the sanitizers, unoptimised, one read of a 60 MB text took about
// a second, and the broken code many times longer again.
#if defined(VESK_TEST_UNDER_ASAN)
constexpr auto kPromptly = std::chrono::milliseconds(5000);
#else
constexpr auto kPromptly = std::chrono::milliseconds(1000);
#endif
// The run's processor time before the stop: past its setup of a few milliseconds, amid
// the operation, which the run repeats for a minute.
constexpr auto kWorkBeforeStop = std::chrono::milliseconds(300);

void append(Code& into, const Code& code)
{
    into.insert(into.end(), code.begin(), code.end());
}

// Local `slot` = `piece` repeated `times` times, then `tail`.
Code text(Indicator& s, std::uint16_t slot, std::string_view piece, std::int64_t times, std::string_view tail = "")
{
    Code code{op("PushConst", s.text(piece)), op("PushConst", s.integer(times)), callHost("text#repeat", 2)};
    if (!tail.empty())
        append(code, {op("PushConst", s.text(tail)), op("Add")});
    append(code, {op("StoreLocal", slot), op("Pop")});
    return code;
}

// Local `slot` = an array of `length` nones.
Code nones(Indicator& s, std::uint16_t slot, std::int64_t length)
{
    return {op("MakeArray", 0), op("StoreLocal", slot), op("Pop"), op("LoadLocal", slot),
            op("PushConst", s.integer(length)), callHost("array#resize", 2), op("Pop")};
}

// A text of 800,000 a's in A and a needle of 400,000 a's and a b in B: a search that
// compares the needle afresh at each position takes some 10^11 steps.
Code textAndNeedle(Indicator& s)
{
    Code code = text(s, kA, "a", 800'000);
    append(code, text(s, kB, "a", 400'000, "b"));
    return code;
}

struct Operation {
    const char* name;
    Code (*setup)(Indicator& s);
    // Leaves the operation's result on the stack.
    Code (*operation)(Indicator& s);
};

const Operation kOperations[] = {
    {"text#contains", textAndNeedle,
     [](Indicator&) { return Code{op("LoadLocal", kA), op("LoadLocal", kB), callHost("text#contains", 2)}; }},
    {"text#find", textAndNeedle,
     [](Indicator&) { return Code{op("LoadLocal", kA), op("LoadLocal", kB), callHost("text#find", 2)}; }},
    {"text#split", textAndNeedle,
     [](Indicator&) { return Code{op("LoadLocal", kA), op("LoadLocal", kB), callHost("text#split", 2)}; }},
    {"text#replace", textAndNeedle,
     [](Indicator& s) {
         return Code{op("LoadLocal", kA), op("LoadLocal", kB), op("PushConst", s.text("x")), callHost("text#replace", 3)};
     }},
    {"text#replaceAll", textAndNeedle,
     [](Indicator& s) {
         return Code{op("LoadLocal", kA), op("LoadLocal", kB), op("PushConst", s.text("x")),
                     callHost("text#replaceAll", 3)};
     }},
    {"array#indexOf of an array equal to each element but in its last place",
     [](Indicator& s) {
         // A = 3,000 times the same 100,000 nones; B = a copy of those with a 1 at the end.
         Code code = nones(s, kC, 100'000);
         append(code, nones(s, kA, 3'000));
         append(code, {op("LoadLocal", kA), op("LoadLocal", kC), callHost("array#fill", 2), op("Pop")});
         append(code, {op("LoadLocal", kC), callHost("array#copy", 1), op("StoreLocal", kB), op("PushConst", s.integer(99'999)),
                       op("PushConst", s.integer(1)), op("SetIndex"), op("Pop")});
         return code;
     },
     [](Indicator&) { return Code{op("LoadLocal", kA), op("LoadLocal", kB), callHost("array#indexOf", 2)}; }},
    {"array#sort of 2,500,000 elements", [](Indicator& s) { return nones(s, kA, 2'500'000); },
     [](Indicator&) { return Code{op("LoadLocal", kA), callHost("array#sort", 1)}; }},
    {"array#join of 2,500,000 elements", [](Indicator& s) { return nones(s, kA, 2'500'000); },
     [](Indicator& s) { return Code{op("LoadLocal", kA), op("PushConst", s.text("")), callHost("array#join", 2)}; }},
    {"text.format of 8,000,000 placeholders", [](Indicator& s) { return text(s, kA, "{}", 8'000'000); },
     [](Indicator&) { return Code{op("LoadLocal", kA), callHost("text.format", 1)}; }},
    {"text#repeat to 60 MB", [](Indicator&) { return Code{}; },
     [](Indicator& s) {
         return Code{op("PushConst", s.text("a")), op("PushConst", s.integer(60'000'000)), callHost("text#repeat", 2)};
     }},
    {"text#upper of 16 MB", [](Indicator& s) { return text(s, kA, "a", 16'000'000); },
     [](Indicator&) { return Code{op("LoadLocal", kA), callHost("text#upper", 1)}; }},
    // Every other character case-ignorable: no place where the old pieces could end, so ICU
    // had the whole text in one call.
    {"text#upper of 60 MB of a'a'…", [](Indicator& s) { return text(s, kA, "a'", 30'000'000); },
     [](Indicator&) { return Code{op("LoadLocal", kA), callHost("text#upper", 1)}; }},
    {"text#lower of 60 MB of A'A'…", [](Indicator& s) { return text(s, kA, "A'", 30'000'000); },
     [](Indicator&) { return Code{op("LoadLocal", kA), callHost("text#lower", 1)}; }},
    {"text.upper of 60 MB of a'a'…", [](Indicator& s) { return text(s, kA, "a'", 30'000'000); },
     [](Indicator&) { return Code{op("LoadLocal", kA), callHost("text.upper", 1)}; }},
    {"the last character of a 60 MB text by index", [](Indicator& s) { return text(s, kA, "a", 60'000'000); },
     [](Indicator& s) { return Code{op("LoadLocal", kA), op("PushConst", s.integer(59'999'999)), op("GetIndex")}; }},
    {"a loop started over 2,500,000 elements", [](Indicator& s) { return nones(s, kA, 2'500'000); },
     [](Indicator&) { return Code{op("LoadLocal", kA), op("IterStart")}; }},
    {"array#copy of 2,500,000 elements", [](Indicator& s) { return nones(s, kA, 2'500'000); },
     [](Indicator&) { return Code{op("LoadLocal", kA), callHost("array#copy", 1)}; }},
    {"array#map of 2,500,000 elements with a built-in", [](Indicator& s) { return nones(s, kA, 2'500'000); },
     [](Indicator& s) {
         const auto* abs = stdlib::hosts::table().find("abs");
         return Code{op("LoadLocal", kA), op("PushConst", s.integer(abs ? abs->index : 0)), callHost("array#map", 2)};
     }},
    // Each call a few milliseconds: the loop's own look at the clock came only after a
    // thousand steps with no call among them.
    {"text.parseInt of 16 MB of zeros", [](Indicator& s) { return text(s, kA, "0", 16'000'000); },
     [](Indicator&) { return Code{op("LoadLocal", kA), callHost("text.parseInt", 1)}; }},
    {"median of 2,500,000 numbers",
     [](Indicator& s) {
         Code code = nones(s, kA, 2'500'000);
         append(code, {op("LoadLocal", kA), op("PushConst", s.integer(1)), callHost("array#fill", 2), op("Pop")});
         return code;
     },
     [](Indicator&) { return Code{op("LoadLocal", kA), callHost("median", 1)}; }},
};

// Only ends a hang: the broken runs went on for minutes.
constexpr auto kHang = std::chrono::seconds(20);

// The operation over and over, after its setup, in onCalculate.
ChartPtr openLooping(const Operation& o, std::string_view manifest)
{
    Indicator s;
    s.spec.manifest = std::string(manifest);
    Code code = o.setup(s);
    Code body = o.operation(s);
    body.push_back(op("Pop"));
    append(code, body);
    code.push_back(op("Jump", -static_cast<std::int64_t>(body.size() + 1)));
    s.handler("onCalculate", std::move(code), kSlots);
    s.plot("One", {op("PushConst", s.integer(1))});
    return s.open();
}

TEST(LongOperations, AStopEndsTheRunInTheMiddleOfEach)
{
    for (const Operation& o : kOperations) {
        SCOPED_TRACE(o.name);
        ChartPtr chart = openLooping(o, R"({"kind":"indicator","name":"Demo","limits":{"heapMb":256,"wallMs":60000}})");
        CalculationAside run(chart.get());
        ASSERT_FALSE(run.endsWithin(kWorkBeforeStop)) << run.replied().get();
        const std::optional<std::chrono::nanoseconds> afterStop = run.stop(chart.get(), kHang);
        if (!afterStop) {
            ADD_FAILURE() << "still running long after the stop";
            (void)chart.release();
            continue;
        }
        EXPECT_LT(*afterStop, kPromptly);
        EXPECT_EQ(run.replied().get(), R"({"ok":false,"error":"This calculation was stopped"})");
    }
}

TEST(LongOperations, TheWallLimitEndsTheRunInTheMiddleOfEach)
{
    constexpr auto kWall = std::chrono::milliseconds(400);
    for (const Operation& o : kOperations) {
        SCOPED_TRACE(o.name);
        ChartPtr chart = openLooping(o, R"({"kind":"indicator","name":"Demo","limits":{"heapMb":256,"wallMs":400}})");
        CalculationAside run(chart.get());
        if (run.replied().wait_for(kHang) != std::future_status::ready) {
            ADD_FAILURE() << "still running long after its wall limit";
            (void)chart.release();
            continue;
        }
        // Its processor time is at most the time on the wall it had.
        EXPECT_LT(run.processorAtEnd(), kWall + kPromptly);
        EXPECT_EQ(run.replied().get(), R"({"ok":false,"error":"This event took longer than it is allowed"})");
    }
}

}  // namespace
}  // namespace vesk::capi::test
