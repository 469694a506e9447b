/*
 * Checks the JSON records of the chart model: drawing tools and chart types by raw name, drawing
 * styles, drawings grouped by symbol, indicator settings and the chart style. Helpers build a
 * known-good style and drawing as nlohmann json. Most tests then change one key at a time and
 * check whether the decoders accept the result, so each row table reads as a list of reading
 * rules. Round trips compare the decoded record with the original by equality. encodeDrawings,
 * encodeStyles and IndicatorSettings::encode give nothing when a number is not finite.
 */
#include "chart/model/ChartStyle.h"
#include "chart/model/ChartType.h"
#include "chart/model/Drawing.h"
#include "chart/model/IndicatorSettings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace velmo::chart {
namespace {

using nlohmann::json;

// Goes through dump() so the decoders get the same text the library itself would write.
QByteArray bytes(const json& value) { return QByteArray::fromStdString(value.dump()); }

json styleJson()
{
    // Holds every required style key and no fontSize; 3108843 equals 0x2F6FEB, which the colour
    // check in the reading-rules test relies on.
    return {{"colorHex", 3108843}, {"lineWidth", 1.6},       {"dashed", false},
            {"opacity", 1.0},      {"fillColorHex", 3108843}, {"fillOpacity", 0.12}};
}

// The style is a parameter so a test can plant a bad style inside an otherwise valid drawing; the
// second point's fractional time is part of the valid form.
json drawingJson(json style = styleJson())
{
    return {{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
            {"tool", "trend"},
            {"points", json::array({{{"t", 60000}, {"price", 1.25}}, {{"t", 120000.5}, {"price", 1.5}}})},
            {"style", std::move(style)},
            {"text", ""}};
}

// Wraps the one style under the "trend" key, decodes the whole map and returns that entry, or
// nothing when the map as a whole is unreadable.
std::optional<DrawStyle> readStyle(const json& style)
{
    const auto styles = decodeStyles(bytes(json{{"trend", style}}));
    if (!styles)
        return std::nullopt;
    return styles->value(QStringLiteral("trend"));
}

TEST(DrawToolTest, RawValuesAreExactAndCaseSensitive)
{
    // Parsing is exact and case-sensitive: "Trend" fails, and "pen" is not a tool at all.
    EXPECT_EQ(drawToolFromRaw(u"fibtz"), DrawTool::fibtz);
    EXPECT_EQ(drawToolFromRaw(u"Trend"), std::nullopt);
    EXPECT_EQ(drawToolFromRaw(u"pen"), std::nullopt);
    EXPECT_EQ(title(DrawTool::cursor), QStringLiteral("Crosshair"));
    EXPECT_EQ(title(DrawTool::fibext), QStringLiteral("Fib Extension"));
    // Every tool's raw value parses back to the same tool, so rawValue and drawToolFromRaw must
    // stay inverse as tools are added.
    for (DrawTool tool : allDrawTools)
        EXPECT_EQ(drawToolFromRaw(rawValue(tool)), tool);
    EXPECT_EQ(chartTypeFromRaw(u"heikin"), ChartType::heikin);
    EXPECT_EQ(chartTypeFromRaw(u"Heikin"), std::nullopt);
}

TEST(DrawStyleJsonTest, ReadingRules)
{
    // Each row names a case, holds a style object and says whether decodeStyles must accept it.
    struct Row {
        const char* name;
        json style;
        bool readable;
    };
    // Both lambdas start from a fresh styleJson and change exactly one key, so only that key
    // decides the row.
    auto with = [](const char* key, json value) {
        json style = styleJson();
        style[key] = std::move(value);
        return style;
    };
    auto without = [](const char* key) {
        json style = styleJson();
        style.erase(key);
        return style;
    };
    // The rules shown: integers and whole floats pass where numbers are read, colours span 0 to
    // 2^32-1, unknown keys are ignored at any depth, and fontSize may be absent or null. Types
    // must match, and every other key is required and non-null.
    const Row rows[] = {
        {"as written", styleJson(), true},
        {"font size null", with("fontSize", nullptr), true},
        {"integer width", with("lineWidth", 2), true},
        {"whole float colour", with("colorHex", 255.0), true},
        {"top colour", with("colorHex", 4294967295u), true},
        {"extra key", with("version", 3), true},
        {"extra nested key", with("gradient", json::array({json::object(), json::array()})), true},
        {"colour with a fraction", with("colorHex", 1.5), false},
        {"negative colour", with("colorHex", -1), false},
        {"colour above 32 bits", with("colorHex", 4294967296ll), false},
        {"dashed as a number", with("dashed", 1), false},
        {"width as text", with("lineWidth", "2"), false},
        {"font size as text", with("fontSize", "12"), false},
        {"missing opacity", without("opacity"), false},
        {"null width", with("lineWidth", nullptr), false},
    };
    for (const Row& row : rows) {
        // Names the row in any failure message.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readStyle(row.style).has_value(), row.readable);
    }
    // An integer width reads back as the double 2.0.
    EXPECT_EQ(readStyle(with("lineWidth", 2))->lineWidth, 2.0);
    EXPECT_EQ(readStyle(styleJson())->colorHex, 0x2F6FEBu);
}

TEST(DrawStyleJsonTest, InfinityInStoredTextIsUnreadable)
{
    // nlohmann reads an overflowing literal as infinity.
    const QByteArray text = R"({"trend":{"colorHex":1,"lineWidth":1e999,"dashed":false,"opacity":1,
        "fillColorHex":1,"fillOpacity":0.1}})";
    // A width that parses as infinity makes the whole map unreadable, not just the one style.
    EXPECT_FALSE(decodeStyles(text));
}

TEST(DrawStyleJsonTest, FontSizeAbsentOrNullIsNoneAndNotWritten)
{
    const auto style = readStyle(styleJson());
    ASSERT_TRUE(style);
    // A style with no fontSize key reads with the font size unset.
    EXPECT_FALSE(style->fontSize);
    // Encodes one style under the "text" key and returns that style's object from the parsed
    // output.
    auto written = [](const DrawStyle& s) {
        return json::parse(encodeStyles({{QStringLiteral("text"), s}})->toStdString())["text"];
    };
    EXPECT_FALSE(written(*style).contains("fontSize"));
    DrawStyle sized;
    sized.fontSize = 14;
    // A set font size is written back as a plain number.
    EXPECT_EQ(written(sized)["fontSize"], 14.0);
}

TEST(DrawingJsonTest, RoundTripsAndKeyOrder)
{
    // The points mix negative zero, 1e15, 1e-300 and a value with fifteen significant digits, and
    // the text holds non-ASCII characters, so the round trip must keep every number and character
    // exact.
    Drawing drawing{.id = QUuid::createUuid(),
                    .tool = DrawTool::channel,
                    .points = {{1.5, -0.0}, {1e15, 123456.789012345}, {-3, 1e-300}},
                    .style = {},
                    .text = QStringLiteral("Täst ✓")};
    drawing.style.fontSize = 11.5;
    // A symbol with a slash and one with an empty list must also survive the round trip.
    const DrawingsBySymbol map{{QStringLiteral("EURUSD"), {drawing, Drawing{.id = QUuid::createUuid(), .tool = DrawTool::ray, .points = {}, .style = {}, .text = {}}}},
                               {QStringLiteral("XAU/USD"), {}}};
    const auto data = encodeDrawings(map);
    ASSERT_TRUE(data);
    EXPECT_EQ(decodeDrawings(*data), map);

    const json written = json::parse(data->toStdString());
    const auto& first = written["EURUSD"][0];
    // The stored id is the uuidText form and is upper case.
    EXPECT_EQ(first["id"], uuidText(drawing.id).toStdString());
    EXPECT_EQ(QString::fromStdString(first["id"]), QString::fromStdString(first["id"]).toUpper());
    // Keys in declaration order: the stored text reads like the record.
    const std::string text = data->toStdString();
    // Compares positions of key names in the raw text to check the written order.
    EXPECT_LT(text.find("\"id\""), text.find("\"tool\""));
    EXPECT_LT(text.find("\"tool\""), text.find("\"points\""));
    EXPECT_LT(text.find("\"colorHex\""), text.find("\"lineWidth\""));
}

TEST(DrawingJsonTest, EmptyPointsAndTextRoundTrip)
{
    const Drawing drawing{.id = QUuid::createUuid(), .tool = DrawTool::text, .points = {}, .style = {}, .text = {}};
    const auto data = encodeDrawings({{QStringLiteral("A"), {drawing}}});
    ASSERT_TRUE(data);
    // A drawing with no points and empty text round-trips unchanged.
    EXPECT_EQ(decodeDrawings(*data)->value(QStringLiteral("A")), std::vector<Drawing>{drawing});
}

TEST(DrawingJsonTest, ReadingRules)
{
    struct Row {
        const char* name;
        json drawing;
        bool readable;
    };
    auto with = [](const char* key, json value) {
        json d = drawingJson();
        d[key] = std::move(value);
        return d;
    };
    // Copies every drawing key and adds a "version" key, which readers must ignore.
    json reordered = json::object();
    for (const char* key : {"text", "style", "points", "tool", "id"})
        reordered[key] = drawingJson()[key];
    reordered["version"] = 2;
    json noText = drawingJson();
    noText.erase("text");
    // A style that fails on its own must also make the drawing that holds it fail.
    json badStyle = styleJson();
    badStyle["colorHex"] = -1;
    const Row rows[] = {
        {"as written", drawingJson(), true},
        {"other key order, extra key", reordered, true},
        {"unknown nested key", with("meta", json{{"a", json::array({1, {{"points", nullptr}}})}}), true},
        {"lower-case id", with("id", "0f8fad5b-d9cb-469f-a165-70867728950e"), true},
        {"id in braces", with("id", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"), false},
        {"id not a uuid", with("id", "drawing-1"), false},
        {"unknown tool", with("tool", "pen"), false},
        {"missing text", noText, false},
        {"null points", with("points", nullptr), false},
        {"point price as text", with("points", json::array({{{"t", 1}, {"price", "1"}}})), false},
        {"bad style colour", drawingJson(badStyle), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row rides behind a valid drawing in the same list, so one bad drawing makes the
        // whole map unreadable rather than being skipped.
        const json stored{{"EURUSD", json::array({drawingJson(), row.drawing})}};
        EXPECT_EQ(decodeDrawings(bytes(stored)).has_value(), row.readable);
    }
    // Not JSON, a top-level array, a symbol mapped to an object, trailing text after the document,
    // a list entry that is not an object, and a style given as an array are all rejected; an empty
    // object decodes to an empty map.
    EXPECT_FALSE(decodeDrawings("not json"));
    EXPECT_FALSE(decodeDrawings(bytes(json::array())));
    EXPECT_FALSE(decodeDrawings(R"({"A":{}})"));
    EXPECT_FALSE(decodeDrawings(R"({"A":[]} [])"));
    EXPECT_FALSE(decodeDrawings(R"({"A":[1]})"));
    EXPECT_FALSE(decodeStyles(R"({"trend":[]})"));
    EXPECT_EQ(decodeDrawings("{}"), DrawingsBySymbol{});
}

TEST(DrawingJsonTest, EqualityFollowsTheFields)
{
    // Takes the single drawing decoded from the known-good JSON.
    const Drawing a = decodeDrawings(bytes(json{{"A", json::array({drawingJson()})}}))->value(QStringLiteral("A")).at(0);
    Drawing b = a;
    EXPECT_EQ(a, b);
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
    Drawing c = a;
    // Prices of -0.0 and 0.0 compare equal, so drawing equality uses floating-point comparison,
    // not bit patterns.
    c.points[0].price = -0.0;
    Drawing d = a;
    d.points[0].price = 0.0;
    EXPECT_EQ(c, d);
}

TEST(DrawingJsonTest, NonFiniteNumbersAreNeverWritten)
{
    // Both NaN and infinity must stop encoding, whether the value sits in a point or in a style's
    // font size.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Drawing drawing;
        drawing.id = QUuid::createUuid();
        drawing.points = {{1, bad}};
        EXPECT_FALSE(encodeDrawings({{QStringLiteral("A"), {drawing}}}));
        DrawStyle style;
        style.fontSize = bad;
        EXPECT_FALSE(encodeStyles({{QStringLiteral("text"), style}}));
    }
}

TEST(IndicatorSettingsTest, LowerPanesInFixedOrder)
{
    IndicatorSettings s;
    EXPECT_TRUE(s.lowerPaneIDs().isEmpty());
    s.volOn = s.rsiOn = s.cciOn = true;
    // The order is fixed: rsi comes before cci and cci before vol, whatever order the switches
    // were set in.
    EXPECT_EQ(s.lowerPaneIDs(), (QStringList{"rsi", "cci", "vol"}));
    IndicatorSettings overlays;
    overlays.smaOn = overlays.ichimokuOn = true;
    // Overlay indicators such as SMA and Ichimoku add no lower pane.
    EXPECT_TRUE(overlays.lowerPaneIDs().isEmpty());
    IndicatorSettings all;
    all.rsiOn = all.macdOn = all.stochOn = all.atrOn = all.cciOn = all.williamsOn = all.rocOn = all.volOn = true;
    EXPECT_EQ(all.lowerPaneIDs(), (QStringList{"rsi", "macd", "stoch", "atr", "cci", "williams", "roc", "vol"}));
}

TEST(IndicatorSettingsTest, StrictJson)
{
    const IndicatorSettings defaults;
    const auto data = defaults.encode();
    ASSERT_TRUE(data);
    EXPECT_EQ(IndicatorSettings::decode(*data), defaults);
    const json written = json::parse(data->toStdString());
    // The defaults write 41 keys.
    EXPECT_EQ(written.size(), 41u);

    struct Row {
        const char* name;
        std::function<void(json&)> edit;
        // The rsiPeriod expected after decoding the edited text.
        std::optional<std::int64_t> rsiPeriod; // none: unreadable
    };
    // The settings reader is strict: every key is required with its exact type, a whole float
    // passes as an integer and an integer as a double, and extra keys are ignored.
    const Row rows[] = {
        {"whole float period", [](json& j) { j["rsiPeriod"] = 14.0; }, 14},
        {"fractional period", [](json& j) { j["rsiPeriod"] = 14.5; }, std::nullopt},
        {"missing volOn", [](json& j) { j.erase("volOn"); }, std::nullopt},
        {"null multiplier", [](json& j) { j["bbMult"] = nullptr; }, std::nullopt},
        {"switch as number", [](json& j) { j["smaOn"] = 1; }, std::nullopt},
        {"integer multiplier", [](json& j) { j["bbMult"] = 3; }, 14},
        {"extra key", [](json& j) { j["future"] = true; }, 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row edits a fresh copy of the written defaults.
        json edited = written;
        row.edit(edited);
        const auto read = IndicatorSettings::decode(bytes(edited));
        ASSERT_EQ(read.has_value(), row.rsiPeriod.has_value());
        if (read) {
            EXPECT_EQ(read->rsiPeriod, *row.rsiPeriod);
        }
    }
    IndicatorSettings nan;
    nan.bbMult = std::nan("");
    // A NaN multiplier makes encoding fail.
    EXPECT_FALSE(nan.encode());
}

TEST(ChartStyleTest, LenientJson)
{
    // The chart style reader is lenient: an empty object gives the defaults, but keys that are
    // present are still type-checked.
    EXPECT_EQ(ChartStyle::decode("{}"), ChartStyle{});
    const auto black = ChartStyle::decode(R"({"background":0})");
    ASSERT_TRUE(black);
    EXPECT_EQ(black->background, 0u);
    // A key left out keeps its default even when other keys are set.
    EXPECT_EQ(black->candleUpBody, 0x16B877u);
    // A null background reads as unset, so background is optional.
    EXPECT_EQ(ChartStyle::decode(R"({"background":null})")->background, std::nullopt);
    EXPECT_FALSE(ChartStyle::decode(R"({"showGrid":"yes"})"));
    EXPECT_FALSE(ChartStyle::decode(R"({"lineColor":-1})"));
    EXPECT_FALSE(ChartStyle::decode(R"({"grid":1.5})"));
    EXPECT_FALSE(ChartStyle::decode("[]"));
    // Three hundred levels of nesting inside an ignored key still make the text unreadable.
    EXPECT_FALSE(ChartStyle::decode("{\"x\":" + QByteArray(300, '[') + QByteArray(300, ']') + "}"))
        << "nested past the depth limit";

    const json written = json::parse(ChartStyle{}.encode().toStdString());
    // Optional colours that are unset are not written; the defaults write 12 keys.
    for (const char* key : {"background", "grid", "bidLine", "askLine"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(written.size(), 12u);

    ChartStyle custom;
    custom.grid = 0x123456;
    custom.candleHollowUp = true;
    // A custom grid colour and the hollow-up flag must survive a round trip.
    EXPECT_EQ(ChartStyle::decode(custom.encode()), custom);
}

} // namespace
} // namespace velmo::chart
