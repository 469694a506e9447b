// A region watching a stop flag, or ended however its run ended: the run's objects are
// freed on another thread after the run has answered, and its bytes leave the meter of
// the thread that ran it.
#include "runtime/vm/Object.h"

#include "runtime/vm/VmTestSupport.h"

#include <atomic>
#include <chrono>
#include <string>

namespace vesk::vm::test {
namespace {

constexpr std::size_t kTexts = 200'000;
// Only ends a hang.
constexpr auto kHang = std::chrono::seconds(60);

// Function 0 puts kTexts one-character texts in global 0 and an array holding itself in
// global 1. Function 1 takes the texts into a local, clears the global and loops for ever.
Script manyObjects()
{
    Script s;
    s.image.globals = 2;
    s.function({op("PushConst", s.text(std::string(kTexts, 'x'))), op("PushConst", s.text("")),
                callHost("text#split", 2), op("StoreGlobal", 0), op("Pop"),
                op("MakeArray", 0), op("StoreLocal", 0), op("Pop"), op("LoadLocal", 0), op("LoadLocal", 0),
                callHost("array#push", 2), op("Pop"), op("LoadLocal", 0), op("StoreGlobal", 1), op("Pop"),
                op("ReturnNone")},
               1);
    s.function({op("LoadGlobal", 0), op("StoreLocal", 0), op("Pop"), op("PushNone"), op("StoreGlobal", 0),
                op("Pop"), op("Jump", -1)},
               1);
    return s;
}

struct Held {
    Held() { heap::Region::hold_freeing(true); }
    ~Held() { heap::Region::hold_freeing(false); }
};

// Runs the script as a calculation does, stopped once its objects exist; what the region
// set aside is still alive when it has closed, held back from the freeing thread.
TEST(HeapRegion, AStoppedRunsObjectsAreFreedAfterItAnswers)
{
    const Script script = manyObjects();
    const std::int64_t before = heap::live();
    std::atomic<bool> stop{false};
    {
        const Held held;
        {
            const heap::Region region(&stop);
            Vm vm(script.build());
            vm.set_stop_flag(&stop);
            ChartHost host = makeHost();
            ASSERT_EQ(valueOf(vm.run(0, {}, host)).display(), "none");
            ASSERT_GT(heap::live() - before, static_cast<std::int64_t>(kTexts * sizeof(Object)));
            stop = true;
            EXPECT_EQ(errorOf(vm.run(1, {}, host)), "This calculation was stopped");
        }
        EXPECT_EQ(heap::Region::awaiting_free(), 1u) << "freed on the answer's path";
        EXPECT_EQ(heap::live(), before) << "their bytes went with them";
    }
    EXPECT_TRUE(heap::Region::wait_until_freed(kHang));
    EXPECT_EQ(heap::Region::awaiting_free(), 0u);
}

// The next run on this thread goes on while the last one's objects are freed on the
// other, and a region that was never stopped frees everything in place as before.
TEST(HeapRegion, TheNextRunGoesOnWhileTheStoppedOnesObjectsAreFreed)
{
    const Script script = manyObjects();
    const std::int64_t before = heap::live();
    for (const bool stopped : {true, true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "not stopped");
        std::atomic<bool> stop{false};
        {
            const heap::Region region(&stop);
            Vm vm(script.build());
            vm.set_stop_flag(&stop);
            ChartHost host = makeHost();
            ASSERT_EQ(valueOf(vm.run(0, {}, host)).display(), "none");
            stop = stopped;
            vm.set_budget(10'000);
            EXPECT_EQ(errorOf(vm.run(1, {}, host)), stopped ? "This calculation was stopped"
                                                            : "This event used more steps than it is allowed");
        }
        EXPECT_EQ(heap::live(), before);
    }
    EXPECT_TRUE(heap::Region::wait_until_freed(kHang));
}

// A region ended before the run lets go of its objects hands them over as a stopped one
// does, whatever ended the run; one whose run held little frees it in place, which costs
// less than the handing over, and so does one never ended.
TEST(HeapRegion, AnEndedRegionHandsOverWhatItsRunHeld)
{
    const Script script = manyObjects();
    const std::int64_t before = heap::live();
    const struct {
        const char* name;
        bool holdsMany;
        bool ended;
        std::size_t handedOver;
    } rows[] = {
        {"ended, holding many objects", true, true, 1},
        {"ended, holding little", false, true, 0},
        {"never ended", true, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        {
            const Held held;
            {
                heap::Region region;
                Vm vm(script.build());
                ChartHost host = makeHost();
                if (r.holdsMany) {
                    ASSERT_EQ(valueOf(vm.run(0, {}, host)).display(), "none");
                }
                if (r.ended)
                    region.end();
            }
            EXPECT_EQ(heap::Region::awaiting_free(), r.handedOver);
            EXPECT_EQ(heap::live(), before);
        }
        EXPECT_TRUE(heap::Region::wait_until_freed(kHang));
    }
}

// One thread frees what every calculation hands over, so what waits is bounded: past
// kMostAwaitingBytes the next run waits for room, and gives up at its deadline or on a
// stop. The objects' bytes are only accounted, so the bound costs no real memory here.
TEST(HeapRegion, WorkWaitsForRoomWhileTooMuchAwaitsFreeing)
{
    using Clock = std::chrono::steady_clock;
    const auto soon = [] { return Clock::now() + std::chrono::milliseconds(20); };
    EXPECT_TRUE(heap::Region::wait_for_room(soon(), nullptr));
    {
        const Held held;
        {
            heap::Region region;
            auto large = makeRef<Array>();
            large->account(static_cast<std::size_t>(heap::Region::kMostAwaitingBytes));
            region.end();
        }
        ASSERT_EQ(heap::Region::awaiting_free(), 1u);
        EXPECT_FALSE(heap::Region::wait_for_room(soon(), nullptr)) << "past the deadline";
        const std::atomic<bool> stop{true};
        EXPECT_FALSE(heap::Region::wait_for_room(Clock::now() + kHang, &stop)) << "stopped";
    }
    EXPECT_TRUE(heap::Region::wait_for_room(Clock::now() + kHang, nullptr));
    EXPECT_EQ(heap::Region::awaiting_free(), 0u);
}

}  // namespace
}  // namespace vesk::vm::test
