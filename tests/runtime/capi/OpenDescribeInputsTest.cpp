/*
 * Tests the chart handles of the C interface. Opening refuses any bytes that are not a readable
 * indicator bundle. Each open gives a handle with its own inputs and globals. Null, closed and
 * made-up handles all get one identical not-open reply. Describe writes the bundle's name,
 * manifest, schema and plots as JSON. Each accepted inputs call replaces the whole list, and
 * malformed text is answered only by an error reply. Each test builds a bundle with Indicator,
 * opens it into a ChartPtr and compares the replies read through take.
 */
#include "CapiTestSupport.h"

#include <cmath>
#include <limits>

namespace vesk::capi::test {
namespace {

// Every call on a handle that is not open must give exactly this reply, byte for byte.
constexpr std::string_view kNotOpen = R"({"ok":false,"error":"That indicator is not open."})";

TEST(ChartOpen, RefusesWhatIsNotAReadableIndicator)
{
    const bw::Bytes valid = Indicator().bytes();
    // Keeps only the first half of the valid bundle: of 400 bytes, 200 would be kept.
    bw::Bytes truncated(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2));
    bw::Bytes wrongHash = valid;
    // Flips one bit of section 0's first byte, so the stored hash no longer matches the bytes.
    wrongHash[bw::sectionOffset(Indicator().spec, 0)] ^= 0x20;  // inside the manifest
    Indicator bot;
    // A bundle that is well formed but describes a bot, not an indicator, so opening it as a chart
    // must fail.
    bot.spec.magic = "VLB1";
    bot.spec.manifest = R"({"kind":"bot","name":"Runner"})";
    const bw::Bytes botBytes = bot.bytes();
    const bw::Bytes garbage = {'V', 'L', 'I', '1', 0, 1, 2, 3};

    struct Row {
        const char* name;
        const uint8_t* bytes;
        size_t length;
    };
    const Row rows[] = {
        {"null bytes", nullptr, 10},
        {"zero length", valid.data(), 0},
        {"truncated", truncated.data(), truncated.size()},
        {"wrong hash", wrongHash.data(), wrongHash.size()},
        {"bot bundle", botBytes.data(), botBytes.size()},
        {"garbage", garbage.data(), garbage.size()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row must yield a null handle rather than a partly opened chart.
        EXPECT_EQ(vesk_chart_open(row.bytes, row.length), nullptr);
    }
    // The untouched bytes do open, so the refusals above come from each row's damage and not from
    // the builder.
    ChartPtr opened(vesk_chart_open(valid.data(), valid.size()));
    EXPECT_NE(opened, nullptr);
}

TEST(ChartOpen, TheSameBytesTwiceGiveIndependentHandles)
{
    Indicator indicator;
    indicator.spec.schema = R"({"inputs":[{"name":"length","type":"int","default":14}]})";
    // The single global is named like the input, which is how the input reaches global 0; with no
    // init, it stays none until an input sets it.
    indicator.spec.image.globals = 1;
    indicator.spec.image.globalNames = {"length"};
    indicator.plot("Length", {op("LoadGlobal", 0)});
    ChartPtr first = indicator.open();
    ChartPtr second = indicator.open();
    ASSERT_NE(first.get(), second.get());

    // The input goes to the first handle only.
    EXPECT_EQ(take(vesk_chart_inputs(first.get(), R"({"length":20})")), R"({"ok":true})");
    const double* values = nullptr;
    Bars bars{{1, 2}};
    bars.calculate(second.get(), &values);
    // The second handle never received the input, so its global is still none and the plot reads
    // NaN.
    EXPECT_TRUE(std::isnan(values[0]));  // second never got the input; its global stays none
    bars.calculate(first.get(), &values);
    EXPECT_EQ(values[0], 20);

    // Closing one handle must leave the other, opened from the same bytes, fully usable.
    first.reset();
    EXPECT_EQ(take(vesk_chart_describe(second.get())).substr(0, 12), R"({"ok":true,")");
}

TEST(ChartHandles, NullClosedAndUnknownHandlesAreNotOpen)
{
    const bw::Bytes bytes = Indicator().bytes();
    VeskChart* closed = vesk_chart_open(bytes.data(), bytes.size());
    ASSERT_NE(closed, nullptr);
    vesk_chart_close(closed);
    // A second close of an already closed handle does nothing.
    vesk_chart_close(closed);  // a second close does nothing
    vesk_chart_close(nullptr);
    // The slot is reused at once; the stale handle must still not reach the new chart.
    ChartPtr reopened(vesk_chart_open(bytes.data(), bytes.size()));
    ASSERT_NE(reopened, nullptr);
    // The reused slot must come back under a different handle value, so the stale pointer cannot
    // alias the new chart.
    EXPECT_NE(reopened.get(), closed);

    const double close[] = {1};
    // An address that open never returned.
    VeskChart* madeUp = reinterpret_cast<VeskChart*>(static_cast<uintptr_t>(0x123456789ab));
    for (VeskChart* handle : {static_cast<VeskChart*>(nullptr), closed, madeUp}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
        EXPECT_EQ(take(vesk_chart_describe(handle)), kNotOpen);
        EXPECT_EQ(take(vesk_chart_inputs(handle, "{}")), kNotOpen);
        // One bar with only close prices; the other series are null.
        EXPECT_EQ(take(vesk_chart_calculate(handle, nullptr, nullptr, nullptr, nullptr, close, nullptr, nullptr, 1,
                                            nullptr, nullptr)),
                  kNotOpen);
        // Closing any of these handles is a no-op.
        vesk_chart_close(handle);
    }
    // Closing the stale handle above must not have closed the chart now living in its slot.
    EXPECT_EQ(take(vesk_chart_describe(reopened.get())).substr(0, 11), R"({"ok":true,)");
    vesk_string_free(nullptr);
}

TEST(ChartDescribe, WritesNameManifestSchemaAndPlotsByteForByte)
{
    Indicator indicator;
    // The name holds a quote, a backslash, a newline, U+0001, é and a slash; the reply must escape
    // the first four and keep é and the slash unchanged.
    indicator.spec.manifest = R"({"name":"a\"b\\c\nd\u0001é/","kind":"indicator","version":"1.0"})";
    indicator.spec.schema = R"({"inputs":[{"type":"int","name":"length","default":14}],"groups":[]})";
    const auto none = indicator.function({op("ReturnNone")});
    auto plot = [&](std::string title, uint32_t color, double width, std::string panel) {
        bw::PlotSpec p;
        p.title = std::move(title);
        p.style = "histogram";
        p.color = color;
        p.width = width;
        p.panel = std::move(panel);
        p.function = none;
        indicator.spec.image.plots.push_back(p);
    };
    // Colours are written as eight hex digits of the 32-bit value: 0xff0000ff gives "#ff0000ff"
    // and 0 gives "#00000000".
    plot("Red", 0xff0000ff, 2.0, "");
    plot("Clear", 0, 1.25, "Osc \"1\"");
    // A tiny width is written in plain decimal, 0.0000001, and not in exponent form.
    plot("Thin", 0x0a0b0c0d, 0.0000001, "");
    // A NaN width, which JSON cannot carry, is written as null.
    plot("Odd", 0x12345678, std::numeric_limits<double>::quiet_NaN(), "");
    ChartPtr chart = indicator.open();

    // Manifest and schema keys come back sorted (kind, name, version; default, name, type), while
    // each plot keeps the field order title, style, color, width, panel.
    const std::string expected =
        R"({"ok":true,"name":"a\"b\\c\nd\u0001é/",)"
        R"("manifest":{"kind":"indicator","name":"a\"b\\c\nd\u0001é/","version":"1.0"},)"
        R"("inputs":{"groups":[],"inputs":[{"default":14,"name":"length","type":"int"}]},"plots":[)"
        R"({"title":"Red","style":"histogram","color":"#ff0000ff","width":2,"panel":""},)"
        R"({"title":"Clear","style":"histogram","color":"#00000000","width":1.25,"panel":"Osc \"1\""},)"
        R"({"title":"Thin","style":"histogram","color":"#0a0b0c0d","width":0.0000001,"panel":""},)"
        R"({"title":"Odd","style":"histogram","color":"#12345678","width":null,"panel":""}]})";
    EXPECT_EQ(take(vesk_chart_describe(chart.get())), expected);
}

TEST(ChartDescribe, WithoutPlotsOrNameOrInputs)
{
    Indicator indicator;
    indicator.spec.manifest = R"({"kind":"indicator"})";
    indicator.spec.schema = R"({"inputs":[]})";
    ChartPtr chart = indicator.open();
    EXPECT_EQ(take(vesk_chart_describe(chart.get())),
              R"({"ok":true,"name":"","manifest":{"kind":"indicator"},"inputs":{"inputs":[]},"plots":[]})");
}

// One declared int input "length" whose script default is 14; the plot shows it.
Indicator lengthIndicator()
{
    Indicator indicator;
    indicator.spec.schema = R"({"inputs":[{"name":"length","type":"int","default":14}]})";
    indicator.spec.image.globals = 1;
    indicator.spec.image.globalNames = {"length"};
    const auto fourteen = indicator.integer(14);
    // The init function stores 14 in global 0, so a chart with no inputs plots 14.
    indicator.spec.image.init = indicator.function({op("PushConst", fourteen), op("StoreGlobal", 0), op("ReturnNone")});
    indicator.plot("Length", {op("LoadGlobal", 0)});
    return indicator;
}

double lengthSeen(VeskChart* chart)
{
    const double* values = nullptr;
    const std::string reply = Bars{{1}}.calculate(chart, &values);
    EXPECT_EQ(reply.substr(0, 11), R"({"ok":true,)") << reply;
    // Gives NaN when the calculation returned no values, so the comparison fails instead of
    // reading a null pointer.
    return values ? values[0] : std::nan("");
}

TEST(ChartInputs, EachAcceptedCallReplacesTheWholeList)
{
    ChartPtr chart = lengthIndicator().open();
    EXPECT_EQ(lengthSeen(chart.get()), 14);  // no inputs call yet: the script's default

    struct Row {
        const char* name;
        const char* json;
        std::string reply;
        double length;
    };
    // Rows run in order on one chart, so each expected length follows from the previous rows: the
    // two refused texts leave 32 in place, and a float for an int input is truncated, 40.9 to 40.
    const Row rows[] = {
        {"declared and unknown keys", R"({"length":20,"nope":1})", R"({"ok":true})", 20},
        {"empty object clears", "{}", R"({"ok":true})", 14},
        {"set again", R"({"length":30})", R"({"ok":true})", 30},
        {"null text clears", nullptr, R"({"ok":true})", 14},
        {"set again", R"({"length":31})", R"({"ok":true})", 31},
        {"empty text clears", "", R"({"ok":true})", 14},
        {"set again", R"({"length":32})", R"({"ok":true})", 32},
        {"not JSON keeps the last values", "not json", R"({"ok":false,"error":"expected 'null' at 1"})", 32},
        {"unterminated keeps them too", R"({"length":)", R"({"ok":false,"error":"unexpected end of input"})", 32},
        {"an array empties the list", "[1,2]", R"({"ok":true})", 14},
        {"invalid UTF-8 is replaced before parsing", "{\"length\":33,\"x\":\"\xff\xfe\"}", R"({"ok":true})", 33},
        {"a float for an int input", R"({"length":40.9})", R"({"ok":true})", 40},
        {"key matching is exact", R"({"Length":50})", R"({"ok":true})", 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(take(vesk_chart_inputs(chart.get(), row.json)), row.reply);
        EXPECT_EQ(lengthSeen(chart.get()), row.length);
    }
}

TEST(ChartInputs, MalformedTextNeverFailsOtherwiseThanByReply)
{
    ChartPtr chart = lengthIndicator().open();
    // A hundred thousand open brackets, nested far deeper than the others.
    const std::string deep(100000, '[');
    for (const std::string& text : {deep, std::string("{\"length\":1e999}"), std::string("\"\\ud800\""),
                                    std::string("{\"length\":{\"a\":[1,{\"b\":null}]}}")}) {
        const std::string reply = take(vesk_chart_inputs(chart.get(), text.c_str()));
        // Whatever the text, the reply is still a single-line JSON object that starts with the ok
        // field.
        EXPECT_EQ(reply.substr(0, 6), R"({"ok":)") << reply;
        EXPECT_EQ(reply.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace vesk::capi::test
