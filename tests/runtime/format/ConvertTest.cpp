/*
 * Checks how convert turns parsed JSON into VM values. input_value applies an input's declared
 * type to a scalar, and decode maps objects to statuses or records down to a fixed depth. Each
 * table test parses its JSON through parsed, converts it, and compares both the kind and the
 * value, so an integer and a number of equal size are told apart.
 */
#include "runtime/format/Convert.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk::format {
namespace {

using json::Json;
using vm::Kind;
using vm::Value;

// Parses test JSON and records a failure that names the text if it does not parse; it then returns
// a default Json so the rest of the test still runs.
Json parsed(const std::string& text)
{
    auto result = json::parse(text);
    EXPECT_TRUE(result.ok()) << text;
    return result.ok() ? result.value() : Json();
}

TEST(ConvertInputValue, TypedScalars)
{
    struct Row {
        const char* json;
        const char* type;
        Value expected;
    };
    // The rows set out the rules. lots and price read as plain numbers. int truncates toward zero
    // (14.9 gives 14 and -14.9 gives -14) and saturates (1e300 gives the int64 maximum). When the
    // type does not fit the JSON, as with text for 14, int for true or color for 5, the value
    // keeps the kind the JSON gives it. Colour text that does not parse, such as red, gives
    // 0x000000FF.
    const Row rows[] = {
        {"14", "num", Value::number(14)},
        {"14", "lots", Value::number(14)},
        {"14", "price", Value::number(14)},
        {"14", "time", Value::time(14)},
        {"14", "duration", Value::duration(14)},
        {"14", "int", Value::integer(14)},
        {"14", "text", Value::integer(14)},
        {"14.9", "int", Value::integer(14)},
        {"-14.9", "int", Value::integer(-14)},
        {"1e300", "int", Value::integer(std::numeric_limits<int64_t>::max())},
        {"14.9", "time", Value::time(14)},
        {"14.5", "duration", Value::duration(14.5)},
        {"14.5", "num", Value::number(14.5)},
        {"\"ff0000\"", "color", Value::color(0xFF0000FF)},
        {"\"red\"", "color", Value::color(0x000000FF)},
        {"\"ff0000\"", "text", Value::text("ff0000")},
        {"true", "int", Value::boolean(true)},
        {"null", "num", Value::none()},
        {"5", "color", Value::integer(5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.json) + " as " + row.type);
        const Value v = convert::input_value(parsed(row.json), row.type);
        // The kind is checked on its own line so a wrong kind is reported apart from the displayed
        // values.
        EXPECT_EQ(v.kind(), row.expected.kind());
        EXPECT_TRUE(v.equals(row.expected)) << v.display() << " vs " << row.expected.display();
    }
}

TEST(ConvertInputValue, SourceNamesAPriceSeries)
{
    struct Row {
        const char* name;
        vm::SeriesKind kind;
    };
    // The nonsense row and the capitalised Close row both end at Close, so neither shows whether
    // unknown names and case are handled by the same rule.
    const Row rows[] = {{"hl2", vm::SeriesKind::Hl2}, {"open", vm::SeriesKind::Open},
                        {"ohlc4", vm::SeriesKind::Ohlc4}, {"Close", vm::SeriesKind::Close},
                        {"nonsense", vm::SeriesKind::Close}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Value v = convert::input_value(Json(row.name), "source");
        ASSERT_TRUE(v.isSeries());
        const auto* price = std::get_if<vm::PriceNode>(&v.seriesValue().node());
        ASSERT_NE(price, nullptr);
        EXPECT_EQ(price->kind, row.kind);
        // None of these series carries a symbol.
        EXPECT_FALSE(price->symbol.has_value());
    }
}

TEST(ConvertInputValue, TypeIsNotAppliedInsideArrays)
{
    // The declared type is not applied to array elements: 1 stays an integer and 2.5 stays a
    // number even though the type is num.
    const Value v = convert::input_value(parsed("[1, 2.5]"), "num");
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.arrayValue().items.size(), 2u);
    EXPECT_TRUE(v.arrayValue().items[0].isInt());
    EXPECT_TRUE(v.arrayValue().items[1].isNum());
}

TEST(ConvertDecode, StatusesAndRecords)
{
    // An object whose only keys are ok (a boolean) and reason becomes a status. Key order does not
    // matter, and a reason that is not text gives an empty reason.
    const Value status = convert::decode(parsed(R"({"ok":true,"reason":"done"})"), 0);
    ASSERT_TRUE(status.isStatus());
    EXPECT_TRUE(status.statusOk());

    const Value failed = convert::decode(parsed(R"({"reason":"no money","ok":false})"), 0);
    ASSERT_TRUE(failed.isStatus());
    EXPECT_FALSE(failed.statusOk());
    EXPECT_EQ(failed.statusReason(), "no money");
    const Value noReason = convert::decode(parsed(R"({"ok":false,"reason":5})"), 0);
    ASSERT_TRUE(noReason.isStatus());
    EXPECT_EQ(noReason.statusReason(), "");

    // A third key, or an ok given as a number, turns the object into a plain record named Record
    // that keeps every field.
    const Value three = convert::decode(parsed(R"({"ok":true,"reason":"done","x":1})"), 0);
    ASSERT_TRUE(three.isRecord());
    EXPECT_EQ(three.recordValue().typeName, "Record");
    EXPECT_EQ(three.recordValue().fields.size(), 3u);

    const Value numericOk = convert::decode(parsed(R"({"ok":1,"reason":"r"})"), 0);
    ASSERT_TRUE(numericOk.isRecord());
    EXPECT_EQ(numericOk.recordValue().typeName, "Record");

    // __type names the record and is not kept as a field. An empty name stays empty. A __type that
    // is not text gives Record and is still dropped, which leaves one field, y. Arrays inside
    // records decode item by item, keeping bool, none, text and 1.5 as a number.
    const Value point = convert::decode(parsed(R"({"__type":"Point","x":1})"), 0);
    ASSERT_TRUE(point.isRecord());
    EXPECT_EQ(point.recordValue().typeName, "Point");
    ASSERT_EQ(point.recordValue().fields.size(), 1u);
    EXPECT_TRUE(point.recordValue().fields.at("x").isInt());
    EXPECT_EQ(point.recordValue().fields.at("x").as_int(), 1);

    const Value unnamed = convert::decode(parsed(R"({"__type":"","b":[true,null,"s",1.5]})"), 0);
    ASSERT_TRUE(unnamed.isRecord());
    EXPECT_EQ(unnamed.recordValue().typeName, "");
    const Value& b = unnamed.recordValue().fields.at("b");
    ASSERT_TRUE(b.isArray());
    EXPECT_TRUE(b.arrayValue().items[0].isBool());
    EXPECT_TRUE(b.arrayValue().items[1].isNone());
    EXPECT_EQ(b.arrayValue().items[2].as_text(), "s");
    EXPECT_TRUE(b.arrayValue().items[3].isNum() && b.arrayValue().items[3].equals(Value::number(1.5)));

    const Value numberType = convert::decode(parsed(R"({"__type":7,"y":2})"), 0);
    EXPECT_EQ(numberType.recordValue().typeName, "Record");
    EXPECT_EQ(numberType.recordValue().fields.size(), 1u);
}

TEST(ConvertDecode, DepthThirteenAndBelowIsNone)
{
    // Fourteen nested arrays: the innermost (depth 13) becomes none.
    const Value v = convert::decode(parsed(std::string(14, '[') + std::string(14, ']')), 0);
    // Walks thirteen levels down. Level 12 is the deepest array that still decodes, and its single
    // item, at depth 13, is none.
    const Value* level = &v;
    for (int depth = 0; depth < 13; ++depth) {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(level->isArray());
        if (depth == 12) {
            ASSERT_EQ(level->arrayValue().items.size(), 1u);
            EXPECT_TRUE(level->arrayValue().items[0].isNone());
        } else {
            level = &level->arrayValue().items.at(0);
        }
    }
    // The second argument is the starting depth: a scalar at depth 13 is already none, while at 12
    // it still decodes.
    EXPECT_TRUE(convert::decode(Json(5), 13).isNone());
    EXPECT_TRUE(convert::decode(Json(5), 12).isInt());
}

}  // namespace
}  // namespace vesk::format
