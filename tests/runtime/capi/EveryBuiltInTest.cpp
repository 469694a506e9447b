// Every built-in in the host table, given inputs as large as a 32 MiB heap holds, is
// stopped promptly and held to the heap: the walk takes its rows from the table, so a
// built-in added later is walked without being named here, and one that keeps a loop off
// the run's meter or storage off its heap's account fails here.
//
// How long a stop takes is measured as the processor time the calculation's thread spends
// after the stop: the work the meter lets through between looks at the stop flag (well
// under a millisecond) and the run's teardown. Unlike the time on the clock it does not
// grow with the time the thread waits for a processor, so the bound below is the one the
// terminal asks for and decides nothing by load; a built-in whose loop is off the meter
// goes on between the interpreter's own looks, a thousand steps apart, which over these
// inputs is far longer. The clock's time is printed beside it.
//
// Nothing the walk decides waits on the clock alone: the stop lands after a set amount of
// the run's own processor time, so it lands at the same point of the run on a busy machine
// as on a quiet one, and each row starts once the last row's heap, freed on the runtime's
// own thread, is given back, so no row is measured beside another's freeing.
#include "CapiTestSupport.h"

#include "runtime/std/Builtins.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <string_view>
#include <thread>

namespace vesk::capi::test {
namespace {

using Code = std::vector<bw::OpSpec>;
using Clock = std::chrono::steady_clock;
using stdlib::Primitive;
using stdlib::Type;
using stdlib::TypeTag;

// The run's teardown (its stack, its inputs, the reply) is most of it, and one growth of
// an array to the heap's size, copied onto fresh pages between two looks: on a machine
// whose memory other work shares, that alone took 180 ms of processor time. The
// sanitizers multiply what each free and each fresh page costs, and the bound with it. A
// loop off the meter goes on for seconds over these inputs.
#if defined(VESK_TEST_UNDER_ASAN)
constexpr auto kProcessorAfterStop = std::chrono::milliseconds(2500);
#else
constexpr auto kProcessorAfterStop = std::chrono::milliseconds(500);
#endif
// The run's own processor time before the stop: past its inputs, amid the built-in's calls.
constexpr auto kWorkBeforeStop = std::chrono::milliseconds(150);
// Only ends a hang.
constexpr auto kHang = std::chrono::seconds(30);
// What may stay in use between rows beside what was in use before the first.
constexpr std::int64_t kBetweenRows = std::int64_t{4} << 20;
// What the allocator may hold past the 32 MiB heap: the machine's own stack and the bars.
constexpr std::int64_t kHeapAndMachine = std::int64_t{64} << 20;

// Locals of the scripts: the large inputs, made only when a row takes them.
enum Input : std::uint16_t { kText, kNumbers, kTexts, kMap, kSlots };

// Local `slot` = `piece` repeated `times` times.
Code repeatedText(Indicator& s, std::uint16_t slot, std::string_view piece, std::int64_t times)
{
    return {op("PushConst", s.text(piece)), op("PushConst", s.integer(times)), callHost("text#repeat", 2),
            op("StoreLocal", slot), op("Pop")};
}

// Local `slot` = `length` times the value `fill` pushes.
Code filledArray(Indicator& s, std::uint16_t slot, std::int64_t length, bw::OpSpec fill)
{
    return {op("MakeArray", 0), op("StoreLocal", slot), op("Pop"), op("LoadLocal", slot),
            op("PushConst", s.integer(length)), callHost("array#resize", 2), op("Pop"), op("LoadLocal", slot),
            fill, callHost("array#fill", 2), op("Pop")};
}

// Local kMap = a map of `count` entries, keyed by their numbers.
Code largeMap(Indicator& s, std::int64_t count)
{
    Code code{op("MakeMap", 0), op("StoreLocal", kMap), op("Pop"), op("PushConst", s.integer(0)),
              op("PushConst", s.integer(count)), op("MakeRange", 0), op("IterStart"), op("Pop")};
    const auto head = static_cast<std::int64_t>(code.size());
    const Code body{op("StoreLocal", kSlots), op("Pop"), op("LoadLocal", kMap), op("LoadLocal", kSlots),
                    op("LoadLocal", kSlots), callHost("map#set", 3), op("Pop")};
    code.push_back(op("IterNext", static_cast<std::int64_t>(body.size()) + 2));
    code.push_back(op("Pop"));
    code.insert(code.end(), body.begin(), body.end());
    code.push_back(op("Jump", head - static_cast<std::int64_t>(code.size()) - 1));
    return code;
}

// What the large inputs are made of: whole numbers as large as `count`, and arrays of
// numbers or of references to the large text.
struct Sizes {
    std::int64_t count = 3;
    bool textElements = false;
};

// Code that pushes the large input of that type, noting the locals it needs; none for a
// type whose values do not grow.
std::optional<bw::OpSpec> inputOf(Indicator& s, const Type& type, Sizes sizes, bool (&needed)[kSlots])
{
    const auto local = [&](Input input) {
        needed[input] = true;
        return op("LoadLocal", input);
    };
    switch (type.tag()) {
    case TypeTag::Optional:
        return inputOf(s, type.element(), sizes, needed);
    case TypeTag::Array:
        return local(sizes.textElements || type.element().is(Primitive::Text) ? kTexts : kNumbers);
    case TypeTag::Map:
        return local(kMap);
    case TypeTag::Function:
        // A built-in as the callback: it runs no instructions of its own.
        return op("PushConst", s.integer(stdlib::hosts::table().find("text.trim")->index));
    case TypeTag::Primitive:
        switch (type.primitive()) {
        case Primitive::Text:
        case Primitive::Any:
            return local(kText);
        case Primitive::Int:
        case Primitive::Num:
            return op("PushConst", s.integer(sizes.count));
        default:
            return std::nullopt;
        }
    default:
        return std::nullopt;
    }
}

// The signature of every function in the catalogue, named as the host table names its
// rows (which keep only a function's result type).
std::map<std::string, stdlib::Signature> signatures()
{
    std::map<std::string, stdlib::Signature> out;
    const auto add = [&](const std::string& name, const Type& type) {
        if (type.isFunction())
            out.emplace(name, type.signature());
    };
    const stdlib::registry::Registry catalogue = stdlib::builtins();
    for (const auto& [name, entry] : catalogue.globals) {
        add(name, entry.type);
        if (entry.type.tag() == TypeTag::Object) {
            for (const auto& [member, type] : entry.type.fields().members)
                add(name + "." + member, type);
        }
    }
    for (const auto& [key, methods] : catalogue.methods) {
        for (const auto& [name, entry] : methods)
            add(std::string(key) + "#" + name, entry.type);
    }
    return out;
}

// The row called over and over in onCalculate with the large inputs it takes, or nothing
// when no input of it can be large.
std::optional<Indicator> looping(const stdlib::hosts::HostFn& row, const stdlib::Signature& signature, Sizes sizes)
{
    Indicator s;
    s.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"heapMb":32,"wallMs":600000}})";
    bool needed[kSlots] = {};
    bool large = false;
    Code call;
    const std::string_view name = row.name;
    if (const auto hash = name.find('#'); hash != std::string_view::npos) {
        const std::string_view key = name.substr(0, hash);
        const Input array = sizes.textElements ? kTexts : kNumbers;
        const Input receiver = key == "text" ? kText : key == "array" ? array : key == "map" ? kMap : kSlots;
        if (receiver == kSlots)
            return std::nullopt;
        needed[receiver] = large = true;
        call.push_back(op("LoadLocal", receiver));
    }
    for (const stdlib::Parameter& parameter : signature.params) {
        auto input = inputOf(s, parameter.type, sizes, needed);
        large = large || input.has_value();
        call.push_back(input.value_or(op("PushNone")));
    }
    // Arrays of texts only where the row takes an array of anything.
    if (!large || (sizes.textElements && !needed[kTexts]))
        return std::nullopt;
    needed[kText] = needed[kText] || needed[kTexts];
    call.push_back(op("CallHost", row.index, static_cast<std::uint32_t>(call.size())));
    call.push_back(op("Pop"));

    // 4 MB of text, 300,000 numbers, 300,000 references to that text, 30,000 entries.
    Code code;
    const auto append = [&](const Code& more) { code.insert(code.end(), more.begin(), more.end()); };
    if (needed[kText])
        append(repeatedText(s, kText, "a Bc, ", 700'000));
    if (needed[kNumbers])
        append(filledArray(s, kNumbers, 300'000, op("PushConst", s.num(1.5))));
    if (needed[kTexts])
        append(filledArray(s, kTexts, 300'000, op("LoadLocal", kText)));
    if (needed[kMap])
        append(largeMap(s, 30'000));
    append(call);
    code.push_back(op("Jump", -static_cast<std::int64_t>(call.size() + 1)));
    s.handler("onCalculate", std::move(code), kSlots + 1);
    s.plot("One", {op("PushConst", s.integer(1))});
    return s;
}

TEST(EveryBuiltIn, AStopEndsItsRunPromptlyAndItsHeapHolds)
{
    const auto functions = signatures();
    const std::int64_t atStart = bytesInUse();
    // True once what the last row's run held is given back, or false after a hang's time.
    const auto given = [atStart] {
        for (const auto until = Clock::now() + kHang; Clock::now() < until;) {
            if (bytesInUse() <= atStart + kBetweenRows)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    int walked = 0;
    for (const stdlib::hosts::HostFn& row : stdlib::hosts::table().fns) {
        const auto signature = functions.find(row.name);
        if (signature == functions.end())
            continue;
        // Whole numbers small (a width, a count of copies) and as large as a heap allows;
        // arrays of numbers, and of references to the 4 MB text.
        for (const Sizes sizes : {Sizes{3, false}, Sizes{20'000'000, false}, Sizes{3, true}, Sizes{20'000'000, true}}) {
            const std::optional<Indicator> script = looping(row, signature->second, sizes);
            if (!script)
                continue;
            const std::string shown = (sizes.textElements ? "texts, " : "") + std::to_string(sizes.count);
            SCOPED_TRACE(row.name + " with " + shown);
            ++walked;
            if (!given()) {
                ADD_FAILURE() << "the last row's heap was not given back";
                return;
            }
            ChartPtr chart = script->open();
            PeakBytes peak;
            CalculationAside run(chart.get());
            // The stop comes amid the built-in's calls as a rule; one that ends the run on
            // its own before (an error, a limit) is held to the heap all the same.
            const bool endedFirst = run.endsWithin(kWorkBeforeStop);
            const auto stopped = Clock::now();
            const std::optional<std::chrono::nanoseconds> processorAfterStop = run.stop(chart.get(), kHang);
            if (!processorAfterStop) {
                ADD_FAILURE() << "still running long after the stop";
                (void)chart.release();
                continue;
            }
            const auto wall = Clock::now() - stopped;
            const std::string reply = run.replied().get();
            const std::int64_t held = peak.stop();
            const auto afterStop = endedFirst ? std::chrono::nanoseconds(0) : *processorAfterStop;
            std::printf("%-28s %16s  stop to end %7.2f ms (processor %7.2f ms)  peak %6.1f MiB%s\n", row.name.c_str(),
                        shown.c_str(), std::chrono::duration<double, std::milli>(wall).count(),
                        std::chrono::duration<double, std::milli>(afterStop).count(),
                        static_cast<double>(held) / (1 << 20), endedFirst ? "  (ended before the stop)" : "");
            // The stop's reply, or the error that ended the run on its own around it.
            EXPECT_EQ(reply.rfind(R"({"ok":false)", 0), 0u) << reply;
            EXPECT_LT(afterStop, kProcessorAfterStop);
            EXPECT_LT(held, kHeapAndMachine);
        }
    }
    EXPECT_GT(walked, 0);
}

}  // namespace
}  // namespace vesk::capi::test
