/*
 * Tests of vesk_chart_calculate through the C functions. Each test builds a bundle with Indicator,
 * opens it as a ChartPtr and runs Bars::calculate, which passes the bar arrays and returns the
 * JSON reply. On success, `out` points at a buffer laid out plot-major: plot p's value at bar i is
 * out[p * count + i], which row() slices back out. The tests cover refusals, how each kind of
 * result fills a row, zeros for missing arrays, reuse of bars and buffer between runs, defaults
 * from the symbol record, the journal and its cap, failure replies that leave `out` alone, and the
 * manifest's heap and wall-time limits.
 */
#include "CapiTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

namespace vesk::capi::test {
namespace {

// Expected value for a bar with no number; expectRow matches it against any NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal, with NaN equal to NaN.
void expectRow(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // ASSERT returns from this helper on a size mismatch, so the loop below never indexes past
    // either vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // NaN never compares equal, so an expected NaN is checked with isnan; an unexpected NaN in
        // `actual` still fails through EXPECT_EQ.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << "bar " << i << ": " << actual[i];
        else
            EXPECT_EQ(actual[i], expected[i]) << "bar " << i;
    }
}

// Three refusals: close is null while the other arrays and a count of 2 are given, close is given
// with a count of 0, and the chart handle itself is null.
TEST(ChartCalculate, RefusesMissingBars)
{
    Indicator indicator;
    indicator.plot("One", {op("PushConst", indicator.integer(1))});
    ChartPtr chart = indicator.open();
    const double close[] = {1, 2};
    // A non-null address, so any write to `out`, null or not, shows up at the final check.
    const double* sentinel = close;
    const double* out = sentinel;
    const std::string noBars = R"({"ok":false,"error":"No bars were passed."})";
    EXPECT_EQ(take(vesk_chart_calculate(chart.get(), nullptr, close, close, close, nullptr, close, close, 2, nullptr,
                                        &out)),
              noBars);
    EXPECT_EQ(take(vesk_chart_calculate(chart.get(), nullptr, nullptr, nullptr, nullptr, close, nullptr, nullptr, 0,
                                        nullptr, &out)),
              noBars);
    EXPECT_EQ(take(vesk_chart_calculate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                        nullptr, &out)),
              R"({"ok":false,"error":"That indicator is not open."})");
    // None of the three refusals touched `out`.
    EXPECT_EQ(out, sentinel);
}

TEST(ChartCalculate, TwoPlotsOverFourBarsArePlotMajor)
{
    Indicator indicator;
    indicator.plot("Close", {callHost("close", 0)});
    indicator.plot("Three", {op("PushConst", indicator.integer(3))});
    // The colour integer reads back in the reply as the same eight hex digits after '#'. The first
    // plot keeps the defaults: "#ffffffff", width 1 and an empty panel.
    indicator.spec.image.plots[1].color = 0x00ff0080;
    indicator.spec.image.plots[1].panel = "Lower";
    ChartPtr chart = indicator.open();

    const double* out = nullptr;
    const std::string reply = Bars{{1.5, 2.5, 3.5, 4.5}}.calculate(chart.get(), &out);
    EXPECT_EQ(reply, R"({"ok":true,"barCount":4,"plotCount":2,"plots":[)"
                     R"({"title":"Close","style":"line","color":"#ffffffff","width":1,"panel":""},)"
                     R"({"title":"Three","style":"line","color":"#00ff0080","width":1,"panel":"Lower"}],)"
                     R"("comment":"","journal":[]})");
    ASSERT_NE(out, nullptr);
    // Row 0 is the close series bar by bar; row 1 is the constant 3 repeated on all four bars.
    expectRow(row(out, 0, 4), {1.5, 2.5, 3.5, 4.5});
    expectRow(row(out, 1, 4), {3, 3, 3, 3});
}

TEST(ChartCalculate, EachKindOfResultFillsItsRow)
{
    Indicator indicator;
    // Only integer and number results become values. Text (even "3"), none, a bool and an array
    // each leave NaN on every bar.
    indicator.plot("int", {op("PushConst", indicator.integer(3))});
    indicator.plot("num", {op("PushConst", indicator.num(-0.25))});
    indicator.plot("text", {op("PushConst", indicator.text("3"))});
    indicator.plot("none", {op("PushNone")});
    indicator.plot("bool", {op("PushTrue")});
    // sma(close, 2) over closes 2, 4, 6: the first bar has no two bars yet, so NaN; then (2+4)/2 =
    // 3 and (4+6)/2 = 5.
    indicator.plot("series", {callHost("close", 0), op("PushConst", indicator.integer(2)), callHost("sma", 2)});
    indicator.plot("array", {op("PushConst", indicator.integer(1)), op("MakeArray", 1)});
    ChartPtr chart = indicator.open();
    const double* out = nullptr;
    Bars{{2, 4, 6}}.calculate(chart.get(), &out);
    ASSERT_NE(out, nullptr);
    expectRow(row(out, 0, 3), {3, 3, 3});
    expectRow(row(out, 1, 3), {-0.25, -0.25, -0.25});
    expectRow(row(out, 2, 3), {kNaN, kNaN, kNaN});
    expectRow(row(out, 3, 3), {kNaN, kNaN, kNaN});
    expectRow(row(out, 4, 3), {kNaN, kNaN, kNaN});
    expectRow(row(out, 5, 3), {kNaN, 3, 5});
    expectRow(row(out, 6, 3), {kNaN, kNaN, kNaN});
}

TEST(ChartCalculate, MissingArraysReadAsZeros)
{
    Indicator indicator;
    // Seven plots, one per bar source, so plot order is time, open, high, low, close, volume,
    // spread.
    for (const char* source : {"time", "open", "high", "low", "close", "volume", "spread"})
        indicator.plot(source, {callHost(source, 0)});
    ChartPtr chart = indicator.open();
    const double* out = nullptr;
    Bars{{7}}.calculate(chart.get(), &out);
    ASSERT_NE(out, nullptr);
    expectRow(row(out, 0, 7), {0, 0, 0, 0, 7, 0, 0});  // one bar: plot p's value is at index p

    // Two bars with every array given: 7 plots × 2 bars = 14 values, and the int64 times 1000 and
    // 2000 come back as doubles.
    Bars all{{5, 6}};
    all.time = {1000, 2000};
    all.open = {1, 2};
    all.high = {3, 4};
    all.low = {0.5, 0.25};
    all.volume = {10, 20};
    all.spread = {0.1, 0.2};
    all.calculate(chart.get(), &out);
    expectRow(std::vector<double>(out, out + 14), {1000, 2000, 1, 2, 3, 4, 0.5, 0.25, 5, 6, 10, 20, 0.1, 0.2});
}

// The handle keeps the bars between runs and writes only what differs: every run
// still sees exactly the bars it was given, whatever changed and wherever.
TEST(ChartCalculate, EachRunSeesTheBarsItWasGiven)
{
    Indicator indicator;
    for (const char* source : {"time", "close", "spread"})
        indicator.plot(source, {callHost(source, 0)});
    ChartPtr chart = indicator.open();
    // Closes of 1 + 0.001·i make every bar distinct, so a bar read from the wrong index or left
    // over from an earlier run shows.
    const auto closes = [](std::size_t count) {
        std::vector<double> v(count);
        for (std::size_t i = 0; i < count; ++i)
            v[i] = 1.0 + 0.001 * static_cast<double>(i);
        return v;
    };
    const auto times = [](std::size_t count) {
        std::vector<std::int64_t> v(count);
        for (std::size_t i = 0; i < count; ++i)
            v[i] = 1000 * static_cast<std::int64_t>(i);
        return v;
    };
    struct Step {
        const char* name;
        std::size_t count;
        std::function<void(Bars&)> change;
    };
    // All steps share one chart handle, so each step tests what the handle kept from the step
    // before.
    const Step steps[] = {
        {"the first run", 10'000, [](Bars&) {}},
        {"the forming bar moves", 10'000, [](Bars& b) { b.close.back() += 0.5; }},
        {"a bar in the middle changes", 10'000, [](Bars& b) { b.close[4'321] = 9; }},
        {"the first bar changes", 10'000, [](Bars& b) { b.close[0] = -1; b.time[0] = -5; }},
        {"a bar is added", 10'001, [](Bars&) {}},
        {"fewer bars", 3, [](Bars&) {}},
        {"spread comes, then goes", 3, [](Bars& b) { b.spread = {0.1, 0.2, 0.3}; }},
        {"spread gone again", 3, [](Bars&) {}},
        {"a NaN close", 3, [](Bars& b) { b.close[1] = std::numeric_limits<double>::quiet_NaN(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step builds its bars afresh, so only the step's change differs from the plain
        // pattern.
        Bars bars{closes(step.count)};
        bars.time = times(step.count);
        step.change(bars);
        const double* out = nullptr;
        // rfind with position 0 only checks that the reply starts with {"ok":true.
        ASSERT_EQ(bars.calculate(chart.get(), &out).rfind(R"({"ok":true)", 0), 0u);
        ASSERT_NE(out, nullptr);
        for (std::size_t i = 0; i < step.count; ++i) {
            ASSERT_EQ(out[i], static_cast<double>(bars.time[i])) << "time " << i;
            if (std::isnan(bars.close[i]))
                ASSERT_TRUE(std::isnan(out[step.count + i])) << "close " << i;
            else
                ASSERT_EQ(out[step.count + i], bars.close[i]) << "close " << i;
            // Spread is row 2 at offset 2·count. After "spread comes, then goes" it must read 0
            // again, not the 0.1–0.3 the handle held before.
            ASSERT_EQ(out[2 * step.count + i], bars.spread.empty() ? 0.0 : bars.spread[i]) << "spread " << i;
        }
    }
}

// The instrument as the script sees it: the name in the comment, the numbers as plots.
TEST(ChartCalculate, TheSymbolRecordFillsTheInstrument)
{
    Indicator indicator;
    // The script writes symbol.name into the chart comment, so the name can be read from the
    // reply's "comment" field.
    indicator.handler("onCalculate", {callHost("symbol.name", 0), callHost("chart.comment", 1), op("Pop")});
    const char* fields[] = {"symbol.digits", "symbol.point", "symbol.pip", "symbol.tickSize", "symbol.tickValue",
                            "symbol.contractSize", "symbol.volumeMin", "symbol.volumeMax", "symbol.volumeStep",
                            "symbol.bid", "symbol.ask"};
    for (const char* field : fields)
        indicator.plot(field, {callHost(field, 0)});
    ChartPtr chart = indicator.open();

    auto record = [](const char* name, int64_t digits, double tickSize = 0, double tickValue = 0,
                     double contractSize = 0, double volumeMin = 0, double volumeMax = 0, double volumeStep = 0) {
        return VeskSymbolSpec{name, digits, tickSize, tickValue, contractSize, volumeMin, volumeMax, volumeStep, 7, 7};
    };
    // A null name and all-zero fields fall back to the same defaults as a null record: EURUSD with
    // 5 digits.
    const VeskSymbolSpec zeros = record(nullptr, 0);
    const VeskSymbolSpec three = record("XAUUSD", 3);
    const VeskSymbolSpec two = record("US500", 2);
    // No tick value is given, so it comes from tick size × contract size: 0.25 × 50 = 12.5. The
    // same rule gives the defaults 0.001 × 100000 = 100 for digits 3 and 0.01 × 100000 = 1000 for
    // digits 2.
    const VeskSymbolSpec futures = record("ES", 2, 0.25, 0, 50);
    // An empty name, negative digits, tick size and contract size, and a NaN tick value all keep
    // the defaults, while the positive volume limits 0.1, 500 and 0.1 are taken.
    const VeskSymbolSpec volumes = record("", -4, -1, kNaN, -50, 0.1, 500, 0.1);
    // The byte that is not valid UTF-8 comes back in the comment as the UTF-8 replacement
    // character.
    const VeskSymbolSpec invalidName = record("EU\xffR", 0);
    const double d5 = 0.00001;
    struct Row {
        const char* name;
        const VeskSymbolSpec* record;
        std::string comment;
        std::vector<double> values;
    };
    const Row rows[] = {
        {"null record", nullptr, "EURUSD", {5, d5, d5 * 10, d5, 1, 100000, 0.01, 100, 0.01, 0, 0}},
        {"zeros and a null name", &zeros, "EURUSD", {5, d5, d5 * 10, d5, 1, 100000, 0.01, 100, 0.01, 0, 0}},
        {"digits 3", &three, "XAUUSD", {3, 0.001, 0.01, 0.001, 100, 100000, 0.01, 100, 0.01, 0, 0}},
        {"digits 2", &two, "US500", {2, 0.01, 0.01, 0.01, 1000, 100000, 0.01, 100, 0.01, 0, 0}},
        {"tick value from tick size and contract", &futures, "ES", {2, 0.01, 0.01, 0.25, 12.5, 50, 0.01, 100, 0.01, 0, 0}},
        {"negative and NaN keep defaults", &volumes, "EURUSD", {5, d5, d5 * 10, d5, 1, 100000, 0.1, 500, 0.1, 0, 0}},
        {"invalid UTF-8 in the name", &invalidName, "EU\xef\xbf\xbdR", {5, d5, d5 * 10, d5, 1, 100000, 0.01, 100, 0.01, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const double* out = nullptr;
        const std::string reply = Bars{{1}}.calculate(chart.get(), &out, r.record);
        EXPECT_NE(reply.find(R"("comment":")" + r.comment + "\""), std::string::npos) << reply;
        ASSERT_NE(out, nullptr);
        // Only the first eleven values are read, one per symbol field in `fields` order.
        expectRow(std::vector<double>(out, out + std::size(fields)), r.values);
    }
}

TEST(ChartCalculate, CommentAndJournalAreEscapedAndTheJournalStopsAt200)
{
    Indicator indicator;
    const auto a = indicator.text("a\"");
    const auto b = indicator.text("b\n");
    const auto x = indicator.text("x");
    const auto count = indicator.integer(250);
    const auto one = indicator.integer(1);
    // log.warn with two arguments joins them with a space into one message; log.info with none
    // logs an empty message. The comment is "b\n", escaped in the reply.
    indicator.handler("onInit", {op("PushConst", a), op("PushConst", b), callHost("log.warn", 2), op("Pop"),
                                 callHost("log.info", 0), op("Pop"), op("PushConst", b),
                                 callHost("chart.comment", 1), op("Pop")});
    // 250 more lines, of which 198 fit.
    std::vector<bw::OpSpec> loop = {op("PushConst", count), op("StoreLocal", 0), op("Pop"),
                                    op("LoadLocal", 0), op("JumpIfFalse", 9), op("PushConst", x),
                                    callHost("log.debug", 1), op("Pop"), op("LoadLocal", 0),
                                    op("PushConst", one), op("Sub"), op("StoreLocal", 0), op("Pop"),
                                    op("Jump", -11), op("ReturnNone")};
    // Added directly rather than through handler(), because the loop ends in its own ReturnNone;
    // its one slot holds the counter, which counts down from 250 until JumpIfFalse leaves the loop
    // at zero.
    indicator.spec.image.handlers.emplace_back("onCalculate", indicator.function(loop, 1));
    ChartPtr chart = indicator.open();

    std::string expected = R"({"ok":true,"barCount":1,"plotCount":0,"plots":[],"comment":"b\n","journal":[)"
                           R"({"level":"warn","message":"a\" b\n"},{"level":"info","message":""})";
    // The journal holds 200 entries at most: the two from onInit plus 198 of the 250 debug lines.
    for (int i = 0; i < 198; ++i)
        expected += R"(,{"level":"debug","message":"x"})";
    expected += "]}";
    EXPECT_EQ(Bars{{1}}.calculate(chart.get()), expected);
    // A fresh host each time: the journal starts empty again.
    EXPECT_EQ(Bars{{1}}.calculate(chart.get()), expected);
}

TEST(ChartCalculate, RuntimeErrorsBecomeFailureReplies)
{
    struct Row {
        const char* name;
        std::function<void(Indicator&)> build;
        std::string error;  // as escaped in the reply
    };
    // The reply carries the error text as it would appear escaped in JSON.
    const std::string refused = "'trade.buy' is not available to an indicator drawn on a chart";
    const Row rows[] = {
        {"onInit refused", [](Indicator& i) { i.handler("onInit", {op("PushNone"), callHost("trade.buy", 1), op("Pop")}); },
         refused},
        {"onCalculate over budget", [](Indicator& i) { i.handler("onCalculate", {op("Jump", -1)}); },
         "This event used more steps than it is allowed"},
        {"entry throws",
         [](Indicator& i) {
             // The quotes in the thrown text come back escaped in the reply.
             i.spec.image.entry = i.function({op("PushConst", i.text("broken \"entry\"")), op("Throw")});
         },
         R"(broken \"entry\")"},
        {"second plot refused", [](Indicator& i) { i.plot("Refused", {op("PushNone"), callHost("trade.buy", 1)}); },
         refused},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Indicator indicator;
        // Every case has a working plot first, so the failure comes from the part each row adds.
        indicator.plot("Two", {op("PushConst", indicator.integer(2))});
        r.build(indicator);
        ChartPtr chart = indicator.open();
        const double* out = nullptr;
        const std::string reply = Bars{{1, 2}}.calculate(chart.get(), &out);
        // The whole reply is the failure, and `out` stays null rather than pointing at a partial
        // buffer.
        EXPECT_EQ(reply, R"({"ok":false,"error":")" + r.error + "\"}");
        EXPECT_EQ(out, nullptr);
    }
}

TEST(ChartCalculate, AFailedEventLeavesTheLastValuesInPlace)
{
    // onInit refuses a trade only when the input "fail" is true.
    Indicator indicator;
    // A bool input "fail", bound to global 0 by name.
    indicator.spec.schema = R"({"inputs":[{"name":"fail","type":"bool","default":false}]})";
    indicator.spec.image.globals = 1;
    indicator.spec.image.globalNames = {"fail"};
    // JumpIfFalse 3 skips the trade call while "fail" is false, so only the second run fails.
    indicator.handler("onInit", {op("LoadGlobal", 0), op("JumpIfFalse", 3), op("PushNone"),
                                 callHost("trade.buy", 1), op("Pop")});
    indicator.plot("Close", {callHost("close", 0)});
    ChartPtr chart = indicator.open();
    const double* out = nullptr;
    ASSERT_EQ((Bars{{1, 2}}.calculate(chart.get(), &out).substr(0, 11)), R"({"ok":true,)");
    // Keeps the good run's buffer so it can be checked after the failed run.
    const double* first = out;

    ASSERT_EQ(take(vesk_chart_inputs(chart.get(), R"({"fail":true})")), R"({"ok":true})");
    const double* untouched = nullptr;
    EXPECT_EQ((Bars{{5, 6}}.calculate(chart.get(), &untouched)),
              R"({"ok":false,"error":"'trade.buy' is not available to an indicator drawn on a chart"})");
    EXPECT_EQ(untouched, nullptr);
    // The failed run over bars 5 and 6 left the earlier buffer holding 1 and 2.
    expectRow(row(first, 0, 2), {1, 2});
}

TEST(ChartCalculate, APlotFunctionPastTheTableFailsCleanly)
{
    Indicator indicator;
    indicator.plot("Fine", {op("PushConst", indicator.integer(1))});
    bw::PlotSpec missing;
    missing.title = "Missing";
    // Function index 999 lies past the function table, yet the bundle still opens; the failure
    // only comes with calculate.
    missing.function = 999;
    indicator.spec.image.plots.push_back(missing);
    ChartPtr chart = indicator.open();
    ASSERT_NE(chart, nullptr);
    const std::string reply = Bars{{1}}.calculate(chart.get());
    // Twenty-one characters is exactly the prefix {"ok":false,"error":" without the message text.
    EXPECT_EQ(reply.substr(0, 21), R"({"ok":false,"error":")") << reply;
}

TEST(ChartCalculate, WithoutPlotsTheBufferIsEmpty)
{
    Indicator indicator;
    ChartPtr chart = indicator.open();
    // No plots: plotCount 0, an empty plot list, and no `out` to read.
    EXPECT_EQ((Bars{{1, 2, 3}}.calculate(chart.get())),
              R"({"ok":true,"barCount":3,"plotCount":0,"plots":[],"comment":"","journal":[]})");
}

TEST(ChartCalculate, ASteadyChartReusesItsBuffer)
{
    Indicator indicator;
    indicator.plot("Close", {callHost("close", 0)});
    indicator.plot("Sma", {callHost("close", 0), op("PushConst", indicator.integer(2)), callHost("sma", 2)});
    ChartPtr chart = indicator.open();
    const double* first = nullptr;
    const double* second = nullptr;
    const double* smaller = nullptr;
    Bars{{1, 2, 3}}.calculate(chart.get(), &first);
    Bars{{4, 6, 8}}.calculate(chart.get(), &second);
    // Same bar count and plot count: the handle hands back the same buffer.
    EXPECT_EQ(first, second);
    // The values are those of the new bars, not a cache of the old ones.
    expectRow(row(second, 0, 3), {4, 6, 8});
    // sma over 4, 6, 8: NaN, then 5 and 7.
    expectRow(row(second, 1, 3), {kNaN, 5, 7});
    Bars{{1, 2}}.calculate(chart.get(), &smaller);
    // Fewer bars still reuse the buffer, at the same address as before.
    EXPECT_EQ(smaller, first);
}

TEST(ChartCalculate, InputValuesSurviveRunsThatChangeThem)
{
    // "items" arrives as an array the script overwrites; "source" as a series with a cache.
    Indicator indicator;
    indicator.spec.schema =
        R"({"inputs":[{"name":"items","type":"text","default":""},{"name":"source","type":"source","default":"close"}]})";
    indicator.spec.image.globals = 2;
    indicator.spec.image.globalNames = {"items", "source"};
    const auto zero = indicator.integer(0);
    const auto ninetyNine = indicator.integer(99);
    // Reads items[0], then writes 99 into items[0] and drops the result, so the plot returns the
    // value from before the write.
    indicator.plot("First item", {op("LoadGlobal", 0), op("PushConst", zero), op("GetIndex"), op("LoadGlobal", 0),
                                  op("PushConst", zero), op("PushConst", ninetyNine), op("SetIndex"), op("Pop")});
    indicator.plot("Source", {op("LoadGlobal", 1)});
    ChartPtr chart = indicator.open();
    // "items" arrives as the array [1, 2] and "source" as the high series.
    ASSERT_EQ(take(vesk_chart_inputs(chart.get(), R"({"items":[1,2],"source":"high"})")), R"({"ok":true})");

    Bars bars{{1, 2}};
    bars.high = {10, 20};
    const double* out = nullptr;
    bars.calculate(chart.get(), &out);
    // Both bars read 1: the 99 written on one bar does not reach the next.
    expectRow(row(out, 0, 2), {1, 1});
    expectRow(row(out, 1, 2), {10, 20});
    bars.high = {30, 40};
    bars.calculate(chart.get(), &out);
    // A second run still reads 1, and the source follows the new highs 30 and 40 instead of the 10
    // and 20 it saw before.
    expectRow(row(out, 0, 2), {1, 1});
    expectRow(row(out, 1, 2), {30, 40});
}

}  // namespace
TEST(ChartCalculate, TheBundlesHeapLimitBoundsEachRun)
{
    // About 3 MB of text: within the default 32 MB, beyond a bundle that allows 2 MB.
    struct Row {
        const char* manifest;
        bool fits;
    };
    const Row rows[] = {
        {R"({"kind":"indicator","name":"Demo"})", true},
        {R"({"kind":"indicator","name":"Demo","limits":{"heapMb":2}})", false},
        {R"({"kind":"indicator","name":"Demo","limits":{"heapMb":0}})", true},
        {R"({"kind":"indicator","name":"Demo","limits":{"heapMb":1e300}})", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.manifest);
        Indicator indicator;
        indicator.spec.manifest = r.manifest;
        // "abc" repeated a million times is about 3 MB of text.
        const auto word = indicator.text("abc"), times = indicator.integer(1'000'000);
        indicator.handler("onCalculate",
                          {op("PushConst", word), op("PushConst", times), callHost("text#repeat", 2), op("Pop")});
        indicator.plot("One", {op("PushConst", indicator.integer(1))});
        ChartPtr chart = indicator.open();
        const double* out = nullptr;
        const std::string reply = Bars{{1, 2}}.calculate(chart.get(), &out);
        // The default, a heapMb of 0 and a heapMb of 1e300 all let the 3 MB fit; only a heapMb of
        // 2 refuses it with the memory error.
        if (r.fits)
            EXPECT_EQ(reply.rfind(R"({"ok":true)", 0), 0u) << reply;
        else
            EXPECT_EQ(reply, R"({"ok":false,"error":"This script used more memory than it is allowed"})");
    }
}

// The hostile bundle of the fuzzer's find: each round grows the stack to a far slot and
// turns the whole stack into map keys, so a few thousand steps take seconds. The
// manifest's wall time ends it.
TEST(ChartCalculate, TheBundlesWallTimeBoundsEachRun)
{
    struct Row {
        const char* manifest;
        bool hostile;
        const char* reply;
    };
    const Row rows[] = {
        {R"({"kind":"indicator","name":"Demo","limits":{"wallMs":50}})", true,
         R"({"ok":false,"error":"This event took longer than it is allowed"})"},
        {R"({"kind":"indicator","name":"Demo","limits":{"wallMs":50}})", false, nullptr},
        {R"({"kind":"indicator","name":"Demo","limits":{"wallMs":0}})", false, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.manifest);
        Indicator indicator;
        indicator.spec.manifest = r.manifest;
        if (r.hostile)
            indicator.handler("onCalculate", {op("StoreLocal", 60'000), op("MakeMap", 65'535), op("Pop"), op("Jump", -4)});
        indicator.plot("One", {op("PushConst", indicator.integer(1))});
        ChartPtr chart = indicator.open();
        const std::string reply = Bars{{1, 2}}.calculate(chart.get());
        // Without the looping handler, a wallMs of 50 or 0 both give a successful reply.
        if (r.reply)
            EXPECT_EQ(reply, r.reply);
        else
            EXPECT_EQ(reply.rfind(R"({"ok":true)", 0), 0u) << reply;
    }
}

}  // namespace vesk::capi::test
