/*
 * Tests the SVG markup readers, the WebIcons glyph table and VLWebIcon painting. SVG::numbers and
 * SVG::value read numbers from text and from one attribute. SVG::elements turns markup into
 * shapes, each with a path, a filled flag and an opacity. The icon table checks each glyph's tags,
 * counted in the raw markup, against what elements returns. The painting tests render glyphs into
 * transparent images and measure alpha to check stroke width, opacity and empty cases.
 */
#include "design/SVG.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

namespace {

namespace SVG = VLDesign::SVG;
using VLDesign::WebIcons;

TEST(SVGMarkup, ReadsNumbers)
{
    struct Case {
        const char16_t* text;
        std::vector<double> expected;
    } cases[] = {
        {u"3,15 9,9", {3, 15, 9, 9}},
        {u"20 6 9 17 4 12", {20, 6, 9, 17, 4, 12}},
        {u"1-2+3", {1, -2, 3}},
        {u"1e-2 1e+2", {0.01, 100}},
        {u"1.2.3 4", {4}},
        {u"1E5", {1, 5}},
        {u"--1", {-1}},
        {u"-.5", {-0.5}},
        {u"e", {}},
        {u"", {}},
        {u"  ,, ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // Exact comparison of the whole vector, so extra or missing numbers fail too.
        EXPECT_EQ(SVG::numbers(c.text), c.expected);
    }
}

// value takes an attribute name, a tag and a fallback, here −1. The name is found by plain
// substring search, so "r" first matches the tail of "stroke-r" and reads 5. The quoted text must
// be a complete number with nothing around it, or the fallback comes back.
TEST(SVGMarkup, ReadsAttributeValues)
{
    struct Case {
        const char* name;
        const char16_t* attribute;
        const char16_t* tag;
        double expected;
    } cases[] = {
        {"present", u"r", u"<circle cx=\"1\" cy=\"2\" r=\"3\"/>", 3},
        {"plain search finds a longer name's tail", u"r", u"<x stroke-r=\"5\" r=\"3\"/>", 5},
        {"missing", u"rx", u"<rect x=\"1\"/>", -1},
        {"no closing quote", u"x", u"<rect x=\"5/>", -1},
        {"leading space", u"x", u"<rect x=\" 5\"/>", -1},
        {"trailing text", u"x", u"<rect x=\"5px\"/>", -1},
        {"empty", u"x", u"<rect x=\"\"/>", -1},
        {"exponent", u"x", u"<rect x=\"2e1\"/>", 20},
        {"plus sign", u"x", u"<rect x=\"+2\"/>", 2},
        {"space before equals is not a match", u"x", u"<rect x =\"2\"/>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback −1 is distinguishable because no case expects a negative value.
        EXPECT_EQ(SVG::value(c.attribute, c.tag, -1), c.expected);
    }
}

// A missing fill or fill="none" gives a stroked element, and any other fill value gives a filled
// one. An unreadable opacity reads as 1. A path with no readable d gives no element, and a tag
// with no closing bracket stops the reading.
TEST(SVGMarkup, ReadsShapesFillAndOpacity)
{
    struct Case {
        const char* name;
        const char16_t* markup;
        // One (filled, opacity) pair for each element, in markup order.
        std::vector<std::pair<bool, double>> expected; // (filled, opacity) per element
    } cases[] = {
        {"lines", u"<line x1=\"12\" y1=\"5\" x2=\"12\" y2=\"19\"/><line x1=\"5\" y1=\"12\" x2=\"19\" y2=\"12\"/>",
         {{false, 1}, {false, 1}}},
        {"fill none strokes", u"<circle cx=\"1\" cy=\"1\" r=\"1\" fill=\"none\"/>", {{false, 1}}},
        {"any other fill fills", u"<circle cx=\"1\" cy=\"1\" r=\"1\" fill=\"red\"/>", {{true, 1}}},
        {"unterminated fill is not filled", u"<rect x=\"1\" fill=\"red>", {{false, 1}}},
        {"opacity", u"<path d=\"M0 0L1 1\" fill=\"currentColor\" opacity=\"0.25\"/>", {{true, 0.25}}},
        {"unreadable opacity reads 1", u"<path d=\"M0 0L1 1\" opacity=\"half\"/>", {{false, 1}}},
        {"closing tags, comments and text are skipped",
         u"hello <path d=\"M0 0L1 1\"></path> <!-- x --> <g><polygon points=\"0 0 1 1 2 0\"/></g>", {{false, 1}, {false, 1}}},
        {"path without d gives nothing", u"<path fill=\"none\"/>", {}},
        {"path with unterminated d gives nothing", u"<path d=\"M0 0L1 1/>", {}},
        {"unknown tags give nothing", u"<svg><g><text>hi</text></g></svg>", {}},
        {"a tag without its closing bracket ends reading", u"<line x1=\"1\"/><line x1=\"2\"", {{false, 1}}},
        {"ellipse", u"<ellipse cx=\"5\" cy=\"5\" rx=\"4\" ry=\"2\"/>", {{false, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto elements = SVG::elements(c.markup);
        // ASSERT so the loop below never indexes past the shorter list.
        ASSERT_EQ(elements.size(), c.expected.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            EXPECT_EQ(elements[i].filled, c.expected[i].first);
            EXPECT_EQ(elements[i].opacity, c.expected[i].second);
        }
    }
}

TEST(SVGMarkup, BuildsShapeGeometry)
{
    const auto line = SVG::elements(u"<line x1=\"5\" y1=\"12\" x2=\"19\" y2=\"12\"/>");
    ASSERT_EQ(line.size(), 1u);
    // A horizontal line from x 5 to 19 at y 12 has a bounding box of width 14 and height 0.
    EXPECT_EQ(line[0].path.boundingRect(), QRectF(5, 12, 14, 0));

    const auto circle = SVG::elements(u"<circle cx=\"11\" cy=\"11\" r=\"7\"/>");
    // Centre 11 with radius 7 spans 4 to 18 on both axes.
    EXPECT_EQ(circle[0].path.boundingRect(), QRectF(4, 4, 14, 14));

    const auto ellipse = SVG::elements(u"<ellipse cx=\"5\" cy=\"6\" rx=\"4\" ry=\"2\"/>");
    // Centre (5,6) with radii 4 and 2 spans x 1 to 9 and y 4 to 8.
    EXPECT_EQ(ellipse[0].path.boundingRect(), QRectF(1, 4, 8, 4));

    // A rounded rect leaves its corner point empty; a square one fills it.
    const auto rounded = SVG::elements(u"<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" rx=\"3\"/>");
    const auto square = SVG::elements(u"<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>");
    // (0.3,0.3) lies outside the arc of a corner rounded with radius 3 but inside a square corner.
    EXPECT_FALSE(rounded[0].path.contains(QPointF(0.3, 0.3)));
    EXPECT_TRUE(square[0].path.contains(QPointF(0.3, 0.3)));
    // Rounding the corners does not shrink the bounding box.
    EXPECT_EQ(rounded[0].path.boundingRect(), QRectF(0, 0, 10, 10));
}

TEST(SVGMarkup, ReadsPolylinesAndPolygons)
{
    // An odd count drops the last number.
    const auto odd = SVG::elements(u"<polyline points=\"1 1 5 1 5 5 9\"/>");
    ASSERT_EQ(odd.size(), 1u);
    // Seven numbers make three points: a move and two lines, ending at (5,5).
    EXPECT_EQ(odd[0].path.elementCount(), 3);
    EXPECT_EQ(odd[0].path.currentPosition(), QPointF(5, 5));

    // Fewer than two numbers: an element that draws nothing.
    const auto lone = SVG::elements(u"<polyline points=\"7\"/>");
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_TRUE(lone[0].path.isEmpty());
    // A polyline with no points attribute still gives one element, and that element draws nothing.
    EXPECT_TRUE(SVG::elements(u"<polyline/>")[0].path.isEmpty());

    // A polygon's last point joins its first.
    const auto polygon = SVG::elements(u"<polygon points=\"0,0 4,0 4,4\"/>");
    // Three points give a move, two lines and a closing line back to the first point.
    ASSERT_EQ(polygon[0].path.elementCount(), 4);
    EXPECT_EQ(polygon[0].path.currentPosition(), QPointF(0, 0));
}

// Each element's bounding box is computed only to show that these paths can be used without
// failing.
TEST(SVGMarkup, EndsCleanlyOnHostileInput)
{
    const char16_t* texts[] = {
        u"<", u">", u"<<<<", u"<path d=\"", u"<circle r=\"1e999\"/>", u"<rect width=\"nan\" height=\"inf\"/>",
        u"<polyline points=\"1e999 1 2 3\"/>", u"<ellipse rx=\"1e308\" ry=\"-1e308\" cx=\"1e308\"/>",
        u"<rect x=\"0\" y=\"0\" width=\"1e308\" height=\"1e308\" rx=\"1e308\"/>", u"<path d=\"M0 0A1 1 0 0 1\"/>",
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        for (const SVG::Element& e : SVG::elements(text))
            e.path.boundingRect();
    }
}

TEST(WebIcons, GlyphsHaveTheirElements)
{
    struct Count {
        const char* name;
        int paths, lines, rects, circles, polylines;
    } counts[] = {
        {"plus", 0, 2, 0, 0, 0},         {"minus", 0, 1, 0, 0, 0},        {"close", 0, 2, 0, 0, 0},
        {"check", 0, 0, 0, 0, 1},        {"chevronDown", 1, 0, 0, 0, 0},  {"chevronRight", 1, 0, 0, 0, 0},
        {"back", 1, 0, 0, 0, 0},         {"search", 1, 0, 0, 1, 0},       {"indicators", 2, 0, 0, 0, 0},
        {"drawTools", 2, 0, 0, 0, 0},    {"trash", 3, 0, 0, 0, 0},        {"files", 1, 0, 0, 0, 0},
        {"range", 0, 3, 1, 0, 0},        {"alert", 2, 0, 0, 0, 0},        {"pending", 1, 0, 0, 1, 0},
        {"settings", 1, 0, 0, 1, 0},     {"appearance", 1, 0, 0, 3, 0},   {"export", 1, 1, 0, 0, 1},
        {"trade", 1, 0, 0, 0, 0},        {"history", 2, 0, 0, 0, 0},      {"account", 1, 0, 0, 1, 0},
        {"chart", 2, 0, 0, 0, 0},        {"watchlist", 1, 0, 0, 0, 0},    {"freeMove", 0, 2, 0, 0, 4},
        {"copytrading", 4, 0, 0, 0, 0},  {"password", 2, 0, 0, 1, 0},     {"warning", 1, 0, 0, 0, 0},
        {"eye", 1, 0, 0, 1, 0},          {"candles", 0, 6, 3, 0, 0},      {"hollow", 0, 4, 2, 0, 0},
        {"heikin", 0, 4, 2, 0, 0},       {"bars", 0, 6, 0, 0, 0},         {"lineChart", 0, 0, 0, 0, 1},
        {"areaChart", 1, 0, 0, 0, 1},    {"volume", 0, 3, 1, 0, 0},       {"bot", 1, 0, 1, 3, 0},
    };
    // Matching sizes make sure no glyph is missing from the table and none is extra.
    ASSERT_EQ(std::size(WebIcons::all), std::size(counts));
    // Matches a number with two decimal points such as "1.5.5", which the readers drop whole, so a
    // glyph containing one would lose coordinates.
    const QRegularExpression twoPoints(QStringLiteral("\\.\\d*\\."));
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        const Count& c = counts[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(WebIcons::all[i].name, c.name);
        const QString& markup = WebIcons::all[i].glyph->markup;
        EXPECT_EQ(WebIcons::all[i].glyph->viewBox, 24);
        // The trailing space in each pattern keeps "<line " from matching inside "<polyline ".
        EXPECT_EQ(markup.count(QStringLiteral("<path ")), c.paths);
        EXPECT_EQ(markup.count(QStringLiteral("<line ")), c.lines);
        EXPECT_EQ(markup.count(QStringLiteral("<rect ")), c.rects);
        EXPECT_EQ(markup.count(QStringLiteral("<circle ")), c.circles);
        EXPECT_EQ(markup.count(QStringLiteral("<polyline ")), c.polylines);
        const auto elements = SVG::elements(markup);
        // Every counted tag must come out of elements as exactly one element, and none of them may
        // be empty.
        EXPECT_EQ(int(elements.size()), c.paths + c.lines + c.rects + c.circles + c.polylines);
        for (const SVG::Element& e : elements)
            EXPECT_FALSE(e.path.isEmpty());
        EXPECT_FALSE(twoPoints.match(markup).hasMatch());
    }
    // range and volume must compare equal, and they are checked again by rendering below.
    EXPECT_EQ(WebIcons::range, WebIcons::volume);
    // Pins the exact markup of two glyphs whose shapes the other tests use.
    EXPECT_EQ(WebIcons::check.markup, QStringLiteral(R"(<polyline points="20 6 9 17 4 12"/>)"));
    EXPECT_EQ(WebIcons::chevronDown.markup, QStringLiteral(R"(<path d="M6 9l6 6 6-6"/>)"));
}

// A glyph paired with how many of its elements must be filled.
struct WebGlyphCheck {
    const VLDesign::WebGlyph* glyph;
    int filled;
};

// The area chart is a stroked outline followed by a fill at 0.25 opacity. The listed glyphs must
// have exactly the stated number of filled elements, and hollow must have none.
TEST(WebIcons, FilledShapesAreTheMarkedOnes)
{
    const auto area = SVG::elements(WebIcons::areaChart.markup);
    ASSERT_EQ(area.size(), 2u);
    EXPECT_FALSE(area[0].filled);
    EXPECT_EQ(area[0].opacity, 1);
    EXPECT_TRUE(area[1].filled);
    EXPECT_EQ(area[1].opacity, 0.25);

    for (const WebGlyphCheck& check : {WebGlyphCheck{&WebIcons::candles, 3}, WebGlyphCheck{&WebIcons::heikin, 2},
                                       WebGlyphCheck{&WebIcons::appearance, 3}, WebGlyphCheck{&WebIcons::bot, 3},
                                       WebGlyphCheck{&WebIcons::hollow, 0}}) {
        int filled = 0;
        for (const SVG::Element& e : SVG::elements(check.glyph->markup))
            filled += e.filled ? 1 : 0;
        EXPECT_EQ(filled, check.filled);
    }
}

// Alpha summed down one pixel column: the stroke's width where it crosses.
double columnCoverage(const QImage& image, int x)
{
    // Alpha divided by 255 makes a fully covered pixel count 1, so for a horizontal stroke the sum
    // approximates its thickness in pixels.
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

QImage renderGlyph(const VLDesign::WebGlyph& glyph, int size, qreal weight)
{
    // Premultiplied ARGB filled with transparent pixels, so every pixel left unpainted keeps alpha
    // 0.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    VLDesign::VLWebIcon::paint(painter, glyph, QRectF(0, 0, size, size), weight, Qt::black);
    return image;
}

TEST(VLWebIcon, StrokeWidthScalesWithSize)
{
    // weight 1.5 in a 24 box: 1 pt at size 16, 3 pt at size 48.
    const VLDesign::WebGlyph bar{QStringLiteral(R"(<line x1="0" y1="12" x2="24" y2="12"/>)"), 24};
    // The bar runs the full width at y 12, so column 8 of the 16 image crosses it. Stroke width is
    // 1.5 × 16/24 = 1, or 1.5 × 48/24 = 3 at size 48, with 0.05 slack for antialiasing.
    EXPECT_NEAR(columnCoverage(renderGlyph(bar, 16, 1.5), 8), 1.0, 0.05);
    EXPECT_NEAR(columnCoverage(renderGlyph(bar, 48, 1.5), 24), 3.0, 0.05);
}

TEST(VLWebIcon, DrawsEachElementAtItsOpacity)
{
    const QImage image = renderGlyph(WebIcons::areaChart, 48, 1.5);
    // Inside the filled area, well below the outline: the fill at 0.25.
    EXPECT_NEAR(qAlpha(image.pixel(36, 36)), 0.25 * 255, 2);
    // On the outline's first point, full opacity.
    EXPECT_EQ(qAlpha(image.pixel(6, 30)), 255);
    // Nothing drawn for a glyph without elements or without a box.
    const QImage empty = renderGlyph({QStringLiteral("<g></g>"), 24}, 16, 1);
    // The plus markup with a view box of 0 draws nothing.
    const QImage noBox = renderGlyph({WebIcons::plus.markup, 0}, 16, 1);
    // Every pixel of both images must stay fully transparent.
    for (const QImage& blank : {empty, noBox}) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(qAlpha(blank.pixel(x, y)), 0);
    }
}

TEST(VLWebIcon, RangeAndVolumeDrawAlike)
{
    // Compares the two renders pixel for pixel.
    EXPECT_EQ(renderGlyph(WebIcons::range, 32, 1.5), renderGlyph(WebIcons::volume, 32, 1.5));
}

} // namespace
