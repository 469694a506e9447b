/*
 * Tests Manifest::from_json and the input schema helpers against JSON that is complete, missing or
 * of the wrong type. Reading never fails: a wrong type or an absent key leaves the field at its
 * default, numbers are truncated and saturated into int64, and list fields keep only their string
 * items. The schema tests cover groups and inputs, how a declared type turns a JSON default into
 * an InputValue, and how a colour is read from text.
 */
#include "runtime/format/InputSchema.h"
#include "runtime/format/Manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk::format {
namespace {

using json::Json;

Json parsed(const std::string& text)
{
    auto result = json::parse(text);
    EXPECT_TRUE(result.ok()) << text;
    return result.ok() ? result.value() : Json();
}

TEST(Manifest, ReadsEveryField)
{
    const Manifest m = Manifest::from_json(parsed(R"({
        "kind":"indicator","id":"x1","name":"RSI","version":"1.2","author":"A","description":"D",
        "icon":"i","website":"w","builtAt":"2026-01-01","timeframes":["M1",5,"H1"],"symbols":"EURUSD",
        "tags":[],"events":["onBar"],"minBars":50.9,
        "permissions":{"network":["a.example"],"ai":true,"notify":true,"email":true,
                       "maxOrdersPerMinute":12.9,"readsOtherSymbols":true},
        "limits":{"steps":5}})"));
    EXPECT_EQ(m.kind, "indicator");
    EXPECT_EQ(m.id, "x1");
    EXPECT_EQ(m.name, "RSI");
    EXPECT_EQ(m.version, "1.2");
    EXPECT_EQ(m.builtAt, "2026-01-01");
    // timeframes keeps only its strings and drops the 5, while a single string for symbols becomes
    // a one-item list.
    EXPECT_EQ(m.timeframes, (std::vector<std::string>{"M1", "H1"}));
    EXPECT_EQ(m.symbols, (std::vector<std::string>{"EURUSD"}));
    EXPECT_TRUE(m.tags.empty());
    EXPECT_EQ(m.events, (std::vector<std::string>{"onBar"}));
    // minBars 50.9 truncates to 50.
    EXPECT_EQ(m.minBars, 50);
    EXPECT_EQ(m.permissions.network, (std::vector<std::string>{"a.example"}));
    EXPECT_TRUE(m.permissions.ai && m.permissions.notify && m.permissions.email && m.permissions.readsOtherSymbols);
    // 12.9 orders truncates to 12. limits sets only steps, so the other two values keep their
    // defaults of 32 and 5000.
    EXPECT_EQ(m.permissions.maxOrdersPerMinute, 12);
    EXPECT_EQ(m.limits, (Manifest::Limits{5, 32, 5000}));
}

TEST(Manifest, DefaultsForMissingOrMistypedValues)
{
    // A top-level array or null gives the default Manifest.
    EXPECT_EQ(Manifest::from_json(parsed("[1,2]")), Manifest{});
    EXPECT_EQ(Manifest::from_json(parsed("null")), Manifest{});
    const Manifest m = Manifest::from_json(parsed(
        R"({"kind":5,"name":null,"minBars":"7","permissions":[],"limits":"big","timeframes":{"a":"b"}})"));
    // Fields of the wrong type are all ignored, including minBars given as the string "7". The
    // default steps limit is 2,000,000.
    EXPECT_EQ(m, Manifest{});
    EXPECT_EQ(m.limits, (Manifest::Limits{2'000'000, 32, 5000}));
}

TEST(Manifest, OrdersPerMinuteClampsAndNumbersSaturate)
{
    struct Row {
        const char* json;
        int64_t orders;
    };
    // The order count is truncated and then clamped to 0 through 60. true is not a number, so it
    // stays 0.
    const Row rows[] = {{"100", 60}, {"-5", 0}, {"12.9", 12}, {"60", 60}, {"1e300", 60}, {"-1e300", 0}, {"true", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const Manifest m = Manifest::from_json(parsed(std::string(R"({"permissions":{"maxOrdersPerMinute":)") + row.json + "}}"));
        EXPECT_EQ(m.permissions.maxOrdersPerMinute, row.orders);
    }
    // minBars saturates at the int64 bounds and truncates toward zero, so -7.9 gives -7.
    EXPECT_EQ(Manifest::from_json(parsed(R"({"minBars":1e300})")).minBars, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Manifest::from_json(parsed(R"({"minBars":-1e300})")).minBars, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Manifest::from_json(parsed(R"({"minBars":-7.9})")).minBars, -7);
}

TEST(InputSchema, GroupsAndInputs)
{
    // A group that is not an object becomes a default group but keeps its place. Options missing
    // value or label, or not objects, become empty pairs. The non-object input "junk" becomes a
    // default InputDef with no label. The default 14.7 under type int becomes Int 14.
    const InputSchema s = schema::from_json(parsed(R"({
        "groups":[{"id":"g","label":"Main","hint":"h","advanced":true}, 5],
        "inputs":[{"name":"len","type":"int","label":"Length","hint":"bars","group":"g","unit":"bars",
                   "dependsOn":"on","options":[{"value":"a","label":"A"},{"value":1}, "x"],
                   "min":1,"max":200.5,"step":1,"required":true,"advanced":true,"default":14.7},
                  {"name":"plain","default":14}, "junk"]})"));
    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[0], (InputGroup{"g", "Main", "h", true}));
    EXPECT_EQ(s.groups[1], InputGroup{});
    ASSERT_EQ(s.inputs.size(), 3u);
    const InputDef& len = s.inputs[0];
    EXPECT_EQ(len.name, "len");
    EXPECT_EQ(len.type, "int");
    EXPECT_EQ(len.label, "Length");
    EXPECT_EQ(len.group, "g");
    EXPECT_EQ(len.unit, "bars");
    EXPECT_EQ(len.dependsOn, "on");
    EXPECT_EQ(len.options, (std::vector<InputOption>{{"a", "A"}, {"", ""}, {"", ""}}));
    EXPECT_EQ(len.min, 1.0);
    EXPECT_EQ(len.max, 200.5);
    EXPECT_EQ(len.step, 1.0);
    EXPECT_TRUE(len.required);
    EXPECT_TRUE(len.advanced);
    EXPECT_EQ(len.defaultValue, (InputValue{.kind = InputValue::Kind::Int, .integer = 14}));
    // Without "type" an input is text, and its integer default stays an Int.
    EXPECT_EQ(s.inputs[1].type, "text");
    EXPECT_EQ(s.inputs[1].defaultValue, (InputValue{.kind = InputValue::Kind::Int, .integer = 14}));
    EXPECT_EQ(s.inputs[2], InputDef{});
    EXPECT_FALSE(s.inputs[2].label.has_value());

    // groups and inputs of the wrong type, or a top-level array, give an empty schema.
    EXPECT_EQ(schema::from_json(parsed(R"({"groups":{},"inputs":"x"})")), InputSchema{});
    EXPECT_EQ(schema::from_json(parsed("[]")), InputSchema{});
}

TEST(InputSchema, ValueFromJsonByType)
{
    using K = InputValue::Kind;
    struct Row {
        const char* json;
        const char* type;
        InputValue expected;
    };
    // The type is case sensitive: "Num" is not num, so 14 stays an Int. When the type does not
    // fit, the JSON's own kind is kept, so 2.5 as text stays a Num and true as int stays a Bool.
    // 1e400 saturates like 1e300. Unlike convert::input_value, the type applies to each array
    // item, nested arrays included. null and objects give the default InputValue.
    const Row rows[] = {
        {"true", "int", {.kind = K::Bool, .boolean = true}},
        {"14", "num", {.kind = K::Num, .number = 14}},
        {"14", "lots", {.kind = K::Num, .number = 14}},
        {"14", "price", {.kind = K::Num, .number = 14}},
        {"14", "time", {.kind = K::Time, .integer = 14}},
        {"14", "duration", {.kind = K::Duration, .number = 14}},
        {"14", "int", {.kind = K::Int, .integer = 14}},
        {"14", "Num", {.kind = K::Int, .integer = 14}},
        {"14.7", "int", {.kind = K::Int, .integer = 14}},
        {"-14.7", "int", {.kind = K::Int, .integer = -14}},
        {"1e300", "int", {.kind = K::Int, .integer = std::numeric_limits<int64_t>::max()}},
        {"1e400", "int", {.kind = K::Int, .integer = std::numeric_limits<int64_t>::max()}},
        {"2.9", "time", {.kind = K::Time, .integer = 2}},
        {"2.5", "duration", {.kind = K::Duration, .number = 2.5}},
        {"2.5", "text", {.kind = K::Num, .number = 2.5}},
        {"\"ff0000\"", "color", {.kind = K::Color, .color = 0xFF0000FF}},
        {"\"ff0000\"", "text", {.kind = K::Text, .text = "ff0000"}},
        {"[1,2]", "num", {.kind = K::List, .list = {{.kind = K::Num, .number = 1}, {.kind = K::Num, .number = 2}}}},
        {"[[1]]", "int", {.kind = K::List, .list = {{.kind = K::List, .list = {{.kind = K::Int, .integer = 1}}}}}},
        {"null", "int", {}},
        {"{\"a\":1}", "int", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.json) + " as " + row.type);
        EXPECT_EQ(schema::value_from_json(parsed(row.json), row.type), row.expected);
    }
}

TEST(InputSchema, ColourFromText)
{
    struct Row {
        const char* text;
        uint32_t colour;
    };
    // Six hex digits gain an ff alpha byte (ff0000 gives 0xFF0000FF), and eight are used as given.
    // Leading # marks are skipped, even two of them. Shorter forms shift left one byte and gain
    // ff, so #FFF gives 0x000FFFFF and #+12 gives 0x000012FF. +ff0000 gives 0x00FF0000. Empty, too
    // long, spaced, negative or 0x-prefixed text gives 0x000000FF.
    const Row rows[] = {
        {"ff0000ff", 0xFF0000FF},  {"#ff0000ff", 0xFF0000FF}, {"ff0000", 0xFF0000FF},
        {"##00ff0080", 0x00FF0080}, {"#FFF", 0x000FFFFF},      {"+ff0000", 0x00FF0000},
        {"#+12", 0x000012FF},       {"red", 0x000000FF},       {"", 0x000000FF},
        {"#", 0x000000FF},          {"+", 0x000000FF},         {"1ffffffff", 0x000000FF},
        {"00000000ff", 0x000000FF}, {"ff 00 00", 0x000000FF},  {"-1", 0x000000FF},
        {"0x12", 0x000000FF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(schema::colour_from_text(row.text), row.colour);
    }
}

}  // namespace
}  // namespace vesk::format
