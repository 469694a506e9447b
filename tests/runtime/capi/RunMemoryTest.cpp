// What a calculation may cost the terminal's memory: its reply stays within the bound the
// interface documents however much the script logs, what it leaves for the reply counts
// against its heap, and nothing it made outlives it, reference cycles included.
#include "CapiTestSupport.h"

#include <thread>

namespace vesk::capi::test {
namespace {

const std::string kMark = "\xE2\x80\xA6";
const std::string kMemory = R"({"ok":false,"error":"This script used more memory than it is allowed"})";

// for _ in 0..times { body }
std::vector<bw::OpSpec> repeated(Indicator& indicator, std::int64_t times, const std::vector<bw::OpSpec>& body)
{
    std::vector<bw::OpSpec> code{op("PushConst", indicator.integer(0)), op("PushConst", indicator.integer(times)),
                                 op("MakeRange", 0), op("IterStart"), op("Pop")};
    const auto head = static_cast<std::int64_t>(code.size());
    code.push_back(op("IterNext", static_cast<std::int64_t>(body.size()) + 2));
    code.push_back(op("Pop"));
    code.insert(code.end(), body.begin(), body.end());
    code.push_back(op("Jump", head - static_cast<std::int64_t>(code.size()) - 1));
    return code;
}

// An indicator that logs `message` 300 times and plots 1.
Indicator logging(const std::string& message, const char* manifest = R"({"kind":"indicator","name":"Demo"})")
{
    Indicator indicator;
    indicator.spec.manifest = manifest;
    const auto text = indicator.text(message);
    indicator.handler("onCalculate", repeated(indicator, 300, {op("PushConst", text), callHost("log.info", 1), op("Pop")}));
    indicator.plot("One", {op("PushConst", indicator.integer(1))});
    return indicator;
}

std::string repeat(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A script that logs a long text on every pass made replies of hundreds of megabytes,
// six bytes to each control character.
TEST(ChartReply, AFloodOfLogLinesStaysWithinTheBound)
{
    struct Row {
        const char* name;
        std::string message;
        std::string written;  // each line's message as the reply writes it
    };
    const Row rows[] = {
        {"a long text", std::string(64 << 10, 'x'), std::string(VESK_REPLY_TEXT_MAX - 3, 'x') + kMark},
        {"control characters", std::string(16 << 10, '\x01'), repeat("\\u0001", VESK_REPLY_TEXT_MAX - 3) + kMark},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ChartPtr chart = logging(r.message).open();
        const std::string reply = Bars{{1, 2}}.calculate(chart.get());
        EXPECT_LE(reply.size(), std::size_t{VESK_CALCULATE_REPLY_MAX});
        std::string journal = R"("journal":[)";
        for (int i = 0; i < VESK_JOURNAL_LINES_MAX; ++i)
            journal += (i ? "," : "") + std::string(R"({"level":"info","message":")") + r.written + "\"}";
        journal += "]}";
        ASSERT_EQ(reply.rfind(R"({"ok":true)", 0), 0u) << reply.substr(0, 200);
        EXPECT_TRUE(reply.ends_with(journal)) << "the first 200 lines, each cut";
    }
}

TEST(ChartReply, EveryTextItCarriesIsCutToItsCap)
{
    const std::string cut = repeat("\\u0001", VESK_REPLY_TEXT_MAX - 3) + kMark;
    const std::string controls(64 << 10, '\x01');
    Indicator commented;
    commented.handler("onCalculate", {op("PushConst", commented.text(controls)), callHost("chart.comment", 1), op("Pop")});
    commented.plot("One", {op("PushConst", commented.integer(1))});
    Indicator thrown;
    thrown.handler("onCalculate", {op("PushConst", thrown.text(controls)), op("Throw")});
    Indicator titled;
    titled.plot(controls, {op("PushConst", titled.integer(1))});
    titled.spec.image.plots[0].style = controls;
    titled.spec.image.plots[0].panel = controls;
    struct Row {
        const char* name;
        const Indicator& indicator;
        std::string reply;
    };
    const Row rows[] = {
        {"the comment", commented,
         R"({"ok":true,"barCount":2,"plotCount":1,"plots":[{"title":"One","style":"line","color":"#ffffffff","width":1,"panel":""}],"comment":")"
             + cut + R"(","journal":[]})"},
        {"an error's message", thrown, R"({"ok":false,"error":")" + cut + "\"}"},
        {"a plot's title, style and panel", titled,
         R"({"ok":true,"barCount":2,"plotCount":1,"plots":[{"title":")" + cut + R"(","style":")" + cut
             + R"(","color":"#ffffffff","width":1,"panel":")" + cut + R"("}],"comment":"","journal":[]})"},
    };
    const Bars bars{{1, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ChartPtr chart = r.indicator.open();
        const std::string reply = bars.calculate(chart.get());
        // Uncut, the reply would flood the log.
        ASSERT_LT(reply.size(), std::size_t{32} << 10);
        EXPECT_EQ(reply, r.reply);
    }
    ChartPtr chart = titled.open();
    const std::string described = take(vesk_chart_describe(chart.get()));
    EXPECT_NE(described.find(R"("plots":[{"title":")" + cut + "\""), std::string::npos) << "described alike";
}

// The journal as the reply writes it and the plots' rows take their room on the heap: a
// script cannot pass its limit through them.
TEST(ChartReply, WhatARunLeavesForItsReplyCountsAgainstItsHeap)
{
    const std::string controls(16 << 10, '\x01');
    // g = a text of 700 KiB; the plot is 1.
    const auto holding = [] {
        Indicator indicator;
        indicator.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"heapMb":1}})";
        indicator.spec.image.globals = 1;
        indicator.handler("onCalculate", {op("PushConst", indicator.text(std::string(700 << 10, 'x'))),
                                          op("PushConst", indicator.text("y")), op("Add"), op("StoreGlobal", 0),
                                          op("Pop")});
        indicator.plot("One", {op("PushConst", indicator.integer(1))});
        return indicator;
    };
    struct Row {
        const char* name;
        Indicator indicator;
        std::size_t bars;
        bool fits;
    };
    const Row rows[] = {
        {"200 lines of 6 KiB in a heap of 2 MiB",
         logging(controls, R"({"kind":"indicator","name":"Demo","limits":{"heapMb":2}})"), 2, true},
        {"200 lines of 6 KiB in a heap of 1 MiB",
         logging(controls, R"({"kind":"indicator","name":"Demo","limits":{"heapMb":1}})"), 2, false},
        {"700 KiB held and a row of 200 KiB", holding(), 25'000, true},
        {"700 KiB held and a row of 480 KiB", holding(), 60'000, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ChartPtr chart = r.indicator.open();
        const std::string reply = Bars{std::vector<double>(r.bars, 1.0)}.calculate(chart.get());
        if (r.fits)
            EXPECT_EQ(reply.rfind(R"({"ok":true)", 0), 0u) << reply.substr(0, 200);
        else
            EXPECT_EQ(reply, kMemory);
    }
}

// Calculations each on a thread of their own, as the terminal runs them, of a script whose
// 1 MiB text sits in a structure that holds itself: each one left its megabyte behind, and
// closing the handle freed none of it.
TEST(ChartMemory, ACalculationsReferenceCyclesAreFreedWhenItEnds)
{
    // g = [a text of 1 MiB]
    const auto withText = [](Indicator& indicator) {
        indicator.spec.image.globals = 1;
        return std::vector<bw::OpSpec>{op("PushConst", indicator.text(std::string(1 << 20, 'x'))),
                                       op("PushConst", indicator.text("y")), op("Add"), op("MakeArray", 1),
                                       op("StoreGlobal", 0), op("Pop")};
    };
    // g[1] = value; `value` is the code that pushes it.
    const auto setSecond = [](Indicator& indicator, std::vector<bw::OpSpec> value) {
        std::vector<bw::OpSpec> code{op("LoadGlobal", 0), op("PushConst", indicator.integer(1))};
        code.insert(code.end(), value.begin(), value.end());
        code.push_back(op("SetIndex"));
        code.push_back(op("Pop"));
        return code;
    };
    std::vector<std::pair<const char*, Indicator>> rows;
    {
        Indicator indicator;
        auto code = withText(indicator);
        for (const auto& o : setSecond(indicator, {op("LoadGlobal", 0)}))
            code.push_back(o);
        indicator.handler("onCalculate", code);
        rows.emplace_back("an array that holds itself", indicator);
    }
    {
        Indicator indicator;
        auto code = withText(indicator);
        // g[1] = {"self": g}
        for (const auto& o : setSecond(indicator, {op("PushConst", indicator.text("self")), op("LoadGlobal", 0),
                                                   op("MakeMap", 1)}))
            code.push_back(o);
        indicator.handler("onCalculate", code);
        rows.emplace_back("an array and a map that hold each other", indicator);
    }
    {
        Indicator indicator;
        auto code = withText(indicator);
        // g[1] = Node(items: g)
        for (const auto& o : setSecond(indicator, {op("PushConst", indicator.text("__type")),
                                                   op("PushConst", indicator.text("Node")),
                                                   op("PushConst", indicator.text("items")), op("LoadGlobal", 0),
                                                   op("MakeRecord", 2)}))
            code.push_back(o);
        indicator.handler("onCalculate", code);
        rows.emplace_back("an array that holds a record that holds it", indicator);
    }
    // Far less than the hundred megabytes a leak leaves, far more than the allocator's own
    // bookkeeping for a hundred threads.
    constexpr std::int64_t kSlack = std::int64_t{8} << 20;
    for (auto& [name, indicator] : rows) {
        SCOPED_TRACE(name);
        indicator.plot("One", {op("PushConst", indicator.integer(1))});
        const bw::Bytes bytes = indicator.bytes();
        const std::int64_t beforeOpen = bytesInUse();
        VeskChart* chart = vesk_chart_open(bytes.data(), bytes.size());
        ASSERT_NE(chart, nullptr);
        const std::int64_t opened = bytesInUse();
        const Bars bars{{1, 2}};
        for (int i = 0; i < 100; ++i) {
            std::string reply;
            std::thread([&] { reply = bars.calculate(chart); }).join();
            ASSERT_EQ(reply.rfind(R"({"ok":true)", 0), 0u) << "calculation " << i << ": " << reply;
        }
        EXPECT_TRUE(bytesComeBackTo(opened, kSlack)) << "after 100 calculations";
        vesk_chart_close(chart);
        EXPECT_TRUE(bytesComeBackTo(beforeOpen, kSlack)) << "after closing";
    }
}

// Storage a built-in or an instruction takes for the script, held while it lives: the
// copy a higher-order method walks and the output or keys it builds, a closure's captures,
// a record's type name. None was counted: within the default 32 MiB heap, a map inside a
// map over 100,000 items held half a gigabyte and ended only at the call depth limit,
// 2,000 closures of 10,000 captures took 480 MB and 12 records typed with a 10 MB text
// 120 MB, each replying ok.
TEST(ChartMemory, WhatBuiltInsAndInstructionsHoldForTheScriptCountsAgainstItsHeap)
{
    // G0 = 100,000 nones; G1 = f, where f(_) = G0.<method>(f); then G0.<method>(f).
    const auto nested = [](std::string_view method) {
        Indicator indicator;
        indicator.spec.image.globals = 2;
        const std::uint16_t f = indicator.function(
            {op("LoadGlobal", 0), op("LoadGlobal", 1), callHost(method, 2), op("Return")}, 1);
        indicator.handler("onCalculate",
                          {op("MakeArray", 0), op("StoreGlobal", 0), op("Pop"), op("LoadGlobal", 0),
                           op("PushConst", indicator.integer(100'000)), callHost("array#resize", 2), op("Pop"),
                           op("MakeClosure", f), op("StoreGlobal", 1), op("Pop"), op("LoadGlobal", 0),
                           op("LoadGlobal", 1), callHost(method, 2), op("Pop")});
        indicator.plot("One", {op("PushConst", indicator.integer(1))});
        return indicator;
    };
    // Local 0 = []; `times` times: local 0.push(<made>), where `made` pushes the value.
    const auto kept = [](Indicator& indicator, std::int64_t times, std::vector<bw::OpSpec> setup,
                         const std::vector<bw::OpSpec>& made) {
        std::vector<bw::OpSpec> body{op("LoadLocal", 0)};
        body.insert(body.end(), made.begin(), made.end());
        body.insert(body.end(), {callHost("array#push", 2), op("Pop")});
        std::vector<bw::OpSpec> code{op("MakeArray", 0), op("StoreLocal", 0), op("Pop")};
        code.insert(code.end(), setup.begin(), setup.end());
        for (const auto& o : repeated(indicator, times, body))
            code.push_back(o);
        indicator.handler("onCalculate", code, 2);
        indicator.plot("One", {op("PushConst", indicator.integer(1))});
    };
    std::vector<std::pair<const char*, Indicator>> rows;
    rows.emplace_back("a map inside a map", nested("array#map"));
    rows.emplace_back("a sortBy inside a sortBy", nested("array#sortBy"));
    {
        Indicator indicator;
        const std::uint16_t g = indicator.function({op("ReturnNone")});
        indicator.spec.image.functions[g].captures.assign(10'000, bw::CaptureSpec{0, 1});
        kept(indicator, 2'000, {}, {op("MakeClosure", g)});
        rows.emplace_back("closures of 10,000 captures", indicator);
    }
    {
        Indicator indicator;
        // Local 1 = 10 MB of x.
        kept(indicator, 12,
             {op("PushConst", indicator.text("x")), op("PushConst", indicator.integer(10'000'000)),
              callHost("text#repeat", 2), op("StoreLocal", 1), op("Pop")},
             {op("PushConst", indicator.text("__type")), op("LoadLocal", 1), op("MakeRecord", 1)});
        rows.emplace_back("records typed with a 10 MB text", indicator);
    }
    for (const auto& [name, indicator] : rows) {
        SCOPED_TRACE(name);
        ChartPtr chart = indicator.open();
        EXPECT_EQ((Bars{{1, 2}}.calculate(chart.get())), kMemory);
    }
}

// What the allocator may hold past a 32 MiB heap: the machine's own stack and the bars.
// Every case below went to hundreds of megabytes, held until its walk or mapping ended.
constexpr std::int64_t kPast32MiB = std::int64_t{32} << 20;

// The reply of a calculation whose onCalculate runs `code` under a 32 MiB heap, and the
// most memory it held beyond what was held before it.
std::pair<std::string, std::int64_t> calculateWatched(Indicator& indicator, std::vector<bw::OpSpec> code,
                                                      std::uint16_t slots)
{
    indicator.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"heapMb":32,"wallMs":60000}})";
    indicator.handler("onCalculate", std::move(code), slots);
    indicator.plot("One", {op("PushConst", indicator.integer(1))});
    ChartPtr chart = indicator.open();
    PeakBytes peak;
    std::string reply = Bars{{1, 2}}.calculate(chart.get());
    return {reply, peak.stop()};
}

// Local `slot` = `piece` repeated `times` times.
std::vector<bw::OpSpec> repeatedText(Indicator& indicator, std::uint16_t slot, std::string_view piece, std::int64_t times)
{
    return {op("PushConst", indicator.text(piece)), op("PushConst", indicator.integer(times)),
            callHost("text#repeat", 2), op("StoreLocal", slot), op("Pop")};
}

// 400 references to one 1 MB text mapped with a built-in that copies each: the copies were
// counted against nothing while the walk lasted (a copy's room was never looked at, the
// output was reserved up front and the host call looked only at the text budget), so the
// run held 400 MB before the heap was looked at after the walk.
TEST(ChartMemory, ABuiltInCallbacksCopiesCountAgainstTheHeapAsTheyAreMade)
{
    for (const char* callback :
         {"text#trim", "text#trimLeft", "text#trimRight", "text#slice", "text#reverse", "text.trim", "status.failed"}) {
        SCOPED_TRACE(callback);
        Indicator indicator;
        const auto* row = stdlib::hosts::table().find(callback);
        ASSERT_NE(row, nullptr);
        std::vector<bw::OpSpec> code = repeatedText(indicator, 0, "x", 1'000'000);
        code.insert(code.end(), {op("MakeArray", 0), op("StoreLocal", 1), op("Pop"), op("LoadLocal", 1),
                                 op("PushConst", indicator.integer(400)), callHost("array#resize", 2), op("Pop"),
                                 op("LoadLocal", 1), op("LoadLocal", 0), callHost("array#fill", 2), op("Pop"),
                                 op("LoadLocal", 1), op("PushConst", indicator.integer(row->index)),
                                 callHost("array#map", 2), op("Pop")});
        const auto [reply, peak] = calculateWatched(indicator, code, 2);
        EXPECT_EQ(reply, kMemory);
        EXPECT_LT(peak, (std::int64_t{32} << 20) + kPast32MiB);
    }
}

// Changing the case of 10 million "ΐ'" (30 MB; each ΐ upper-cases to three characters)
// handed the whole text to ICU at once, no two neighbours ending a sigma's context: 100 MB
// under a 32 MB heap.
TEST(ChartMemory, ChangingCaseHoldsItsOutputToTheHeapAPieceAtATime)
{
    for (const char* method : {"text#upper", "text#lower", "text.upper"}) {
        SCOPED_TRACE(method);
        Indicator indicator;
        std::vector<bw::OpSpec> code = repeatedText(indicator, 0, "\u0390'", 10'000'000);
        code.insert(code.end(), {op("LoadLocal", 0), callHost(method, 1), op("Pop")});
        const auto [reply, peak] = calculateWatched(indicator, code, 1);
        EXPECT_EQ(reply, kMemory);
        EXPECT_LT(peak, (std::int64_t{32} << 20) + kPast32MiB);
    }
}

// A map's entries are charged when added and given back when deleted or cleared: setting
// and deleting one 10-byte key 50,000 times under a 4 MB heap ran out of memory while the
// map held one entry.
TEST(ChartMemory, AMapGivesBackWhatItsDeletedEntriesWereCharged)
{
    const struct {
        const char* name;
        std::vector<bw::OpSpec> (*removal)(Indicator&);
    } rows[] = {
        {"map#delete",
         [](Indicator& s) {
             return std::vector<bw::OpSpec>{op("LoadLocal", 0), op("PushConst", s.text("0123456789")),
                                            callHost("map#delete", 2), op("Pop")};
         }},
        {"map#clear", [](Indicator&) { return std::vector<bw::OpSpec>{op("LoadLocal", 0), callHost("map#clear", 1), op("Pop")}; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Indicator indicator;
        indicator.spec.manifest = R"({"kind":"indicator","name":"Demo","limits":{"heapMb":4,"wallMs":60000}})";
        std::vector<bw::OpSpec> body{op("LoadLocal", 0), op("PushConst", indicator.text("0123456789")),
                                     op("PushConst", indicator.integer(1)), callHost("map#set", 3), op("Pop")};
        const auto removal = row.removal(indicator);
        body.insert(body.end(), removal.begin(), removal.end());
        std::vector<bw::OpSpec> code{op("MakeMap", 0), op("StoreLocal", 0), op("Pop")};
        const auto loop = repeated(indicator, 50'000, body);
        code.insert(code.end(), loop.begin(), loop.end());
        indicator.handler("onCalculate", code, 2);
        indicator.plot("One", {op("PushConst", indicator.integer(1))});
        ChartPtr chart = indicator.open();
        const std::string reply = Bars{{1, 2}}.calculate(chart.get());
        EXPECT_EQ(reply.rfind(R"({"ok":true)", 0), 0u) << reply;
    }
}

}  // namespace
}  // namespace vesk::capi::test
