// Text made from values (keys, concatenations, formatted, joined and printed texts, thrown
// messages) is weighed against the run's heap before it is built, and long displays look at
// the run's clock: a container shared with itself many times over displays far larger than
// the heap it takes.

#include "VmTestSupport.h"

#include <sys/resource.h>

#include <atomic>
#include <cstdint>

namespace vesk::vm::test {
namespace {

constexpr std::string_view kMemory = "This script used more memory than it is allowed";

// The process's peak resident size so far, in bytes.
std::int64_t peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

// Local 0 = [0..7], then seven times local 0 = [local 0 x 8]: a few KiB of heap whose
// display runs to 8^8 numbers, some 50 MB.
std::vector<bw::OpSpec> bigContainer(Script& s)
{
    std::vector<bw::OpSpec> code;
    for (int i = 0; i < 8; ++i)
        code.push_back(op("PushConst", s.integer(i)));
    code.push_back(op("MakeArray", 8));
    code.push_back(op("StoreLocal", 0));
    code.push_back(op("Pop"));
    for (int level = 0; level < 7; ++level) {
        for (int i = 0; i < 8; ++i)
            code.push_back(op("LoadLocal", 0));
        code.push_back(op("MakeArray", 8));
        code.push_back(op("StoreLocal", 0));
        code.push_back(op("Pop"));
    }
    return code;
}

// Returns text.of(the container).
Script textOfBigContainer()
{
    Script s;
    std::vector<bw::OpSpec> code = bigContainer(s);
    code.push_back(op("LoadLocal", 0));
    code.push_back(callHost("text.of", 1));
    code.push_back(op("Return"));
    s.function(std::move(code), 1);
    return s;
}

struct Row {
    const char* name;
    // The code after local 0 holds the container; it ends the run.
    std::vector<bw::OpSpec> (*tail)(Script& s);
};

const Row kRows[] = {
    {"map keys that display the container",
     [](Script& s) {
         // [[c, 0]: 0, [c, 1]: 1, ...]: eight different keys.
         std::vector<bw::OpSpec> code;
         for (int i = 0; i < 8; ++i) {
             code.push_back(op("LoadLocal", 0));
             code.push_back(op("PushConst", s.integer(i)));
             code.push_back(op("MakeArray", 2));
             code.push_back(op("PushConst", s.integer(i)));
         }
         code.push_back(op("MakeMap", 8));
         code.push_back(op("Return"));
         return code;
     }},
    {"a record's type name",
     [](Script& s) {
         return std::vector<bw::OpSpec>{op("PushConst", s.text("__type")), op("LoadLocal", 0), op("MakeRecord", 1),
                                        op("Return")};
     }},
    {"an entry set by index",
     [](Script& s) {
         return std::vector<bw::OpSpec>{op("MakeMap", 0), op("LoadLocal", 0), op("PushConst", s.integer(1)),
                                        op("SetIndex"), op("Return")};
     }},
    {"a lookup by index",
     [](Script&) {
         return std::vector<bw::OpSpec>{op("MakeMap", 0), op("LoadLocal", 0), op("GetIndex"), op("Return")};
     }},
    {"a concatenation",
     [](Script& s) {
         return std::vector<bw::OpSpec>{op("PushConst", s.text("c = ")), op("LoadLocal", 0), op("Add"), op("Return")};
     }},
    {"a formatted text",
     [](Script& s) {
         return std::vector<bw::OpSpec>{op("PushConst", s.text("{}")), op("LoadLocal", 0), callHost("text.format", 2),
                                        op("Return")};
     }},
    {"a joined array",
     [](Script& s) {
         return std::vector<bw::OpSpec>{op("LoadLocal", 0), op("PushConst", s.text(", ")), callHost("array#join", 2),
                                        op("Return")};
     }},
    {"a text of the container",
     [](Script&) { return std::vector<bw::OpSpec>{op("LoadLocal", 0), callHost("text.of", 1), op("Return")}; }},
    {"a thrown value",
     [](Script&) { return std::vector<bw::OpSpec>{op("LoadLocal", 0), op("Throw")}; }},
};

// The fuzzer's input made each key of a map the display of such a container: gigabytes
// under a heap limit of 64 KiB. Each way of making text from a value stops at the heap's
// room with the memory error, having built no more than that room.
TEST(TextBudget, TextMadeFromAValueStopsAtTheRunsHeap)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        Script s;
        std::vector<bw::OpSpec> code = bigContainer(s);
        for (bw::OpSpec& tail : r.tail(s))
            code.push_back(tail);
        s.function(std::move(code), 1);
        Vm vm(s.build());
        vm.set_heap_limit(std::size_t{64} << 10);
        ChartHost host = makeHost();
        const std::int64_t peakBefore = peakResidentBytes();
        // Cut short: a message quoting the whole display would flood the test log.
        EXPECT_EQ(errorOf(vm.run(0, {}, host)).substr(0, 100), kMemory);
        EXPECT_TRUE(host.journal.empty());
        EXPECT_EQ(vm.stack_depth(), 0u);
        // Within a few MiB of where the process stood before the run: nothing near a
        // display's 16 MiB cut.
        EXPECT_LT(peakResidentBytes() - peakBefore, std::int64_t{8} << 20);
    }
}

// A journal line and the chart comment are cut to what the reply carries, not refused: the
// display of such a container stops a byte past the cut, far inside the heap's room.
TEST(TextBudget, AJournalLineOrCommentOfAHugeDisplayIsCutNotRefused)
{
    for (const char* call : {"log.info", "chart.comment"}) {
        SCOPED_TRACE(call);
        Script s;
        std::vector<bw::OpSpec> code = bigContainer(s);
        code.push_back(op("LoadLocal", 0));
        code.push_back(callHost(call, 1));
        code.push_back(op("Return"));
        s.function(std::move(code), 1);
        Vm vm(s.build());
        vm.set_heap_limit(std::size_t{64} << 10);
        ChartHost host = makeHost();
        const std::int64_t peakBefore = peakResidentBytes();
        valueOf(vm.run(0, {}, host));
        const std::string& text = host.journal.empty() ? host.comment : host.journal[0].message;
        EXPECT_TRUE(text.starts_with("[[[[[[[[0, 1, 2")) << text.substr(0, 100);
        EXPECT_TRUE(text.ends_with(kCutMark));
        EXPECT_LE(text.size(), kReplyTextBytes);
        EXPECT_LT(peakResidentBytes() - peakBefore, std::int64_t{8} << 20);
    }
}

// Text may take what the heap has left, up to the cap on one allocation, however much of
// the heap is in use: with 72 MB of a 256 MB heap held, joining two letters still works.
TEST(TextBudget, RoomIsWhatTheHeapHasLeft)
{
    Script s;
    s.function({op("MakeArray", 0), op("StoreLocal", 0), op("Pop"), op("LoadLocal", 0),
                op("PushConst", s.integer(2'000'000)), callHost("array#resize", 2), op("Pop"), op("LoadLocal", 0),
                op("PushConst", s.integer(3'000'000)), callHost("array#resize", 2), op("Pop"),
                op("PushConst", s.text("a")), op("PushConst", s.text("b")), op("Add"), op("Return")},
               1);
    Vm vm(s.build());
    vm.set_heap_limit(std::size_t{256} << 20);
    ChartHost host = makeHost();
    EXPECT_EQ(valueOf(vm.run(0, {}, host)).display(), "ab");
}

// A display of millions of elements looks at the clock as it goes: a stop asked for (or a
// time limit passed) ends the run there, well before the loop's own look.
TEST(TextBudget, ALongDisplayLooksAtTheClock)
{
    Vm vm(textOfBigContainer().build());
    std::atomic<bool> stop{true};
    vm.set_stop_flag(&stop);
    ChartHost host = makeHost();
    EXPECT_EQ(errorOf(vm.run(0, {}, host)), "This calculation was stopped");
    EXPECT_LT(vm.steps(), Vm::kClockInterval);
}

// Within the heap, displays are as before: cut at their own limit with "...", and a
// container that holds itself shows "..." in its place.
TEST(TextBudget, DisplaysWithinTheHeapKeepTheirOwnBounds)
{
    Vm vm(textOfBigContainer().build());
    vm.set_heap_limit(std::size_t{64} << 20);
    ChartHost host = makeHost();
    const Value shown = valueOf(vm.run(0, {}, host));
    ASSERT_TRUE(shown.isText());
    EXPECT_TRUE(shown.textValue().starts_with("[[[[[[[[0, 1, 2"));
    EXPECT_TRUE(shown.textValue().ends_with("..."));
    EXPECT_GT(shown.textValue().size(), std::size_t{16} << 20);
    EXPECT_LT(shown.textValue().size(), (std::size_t{16} << 20) + 64);

    // a = []; a[0] = a; t = text.of(a); a[0] = none (the cycle would outlive the run); t
    Script cycle;
    const auto zero = cycle.integer(0);
    cycle.function({op("MakeArray", 0), op("StoreLocal", 0), op("PushConst", zero), op("LoadLocal", 0), op("SetIndex"),
                    op("Pop"), op("LoadLocal", 0), callHost("text.of", 1), op("StoreLocal", 1), op("Pop"),
                    op("LoadLocal", 0), op("PushConst", zero), op("PushNone"), op("SetIndex"), op("Pop"),
                    op("LoadLocal", 1), op("Return")},
                   2);
    Vm cyclic(cycle.build());
    cyclic.set_heap_limit(std::size_t{64} << 10);
    EXPECT_EQ(valueOf(cyclic.run(0, {}, host)).display(), "[[...]]");
}

}  // namespace
}  // namespace vesk::vm::test
