/*
 * Checks the geometry used to pick a drawing under the pointer: the distance to a segment, each
 * tool's distance as the renderer places it on a square test layout, the width of a text box, and
 * which of several drawings wins. On that layout bar b maps to x = 10b + 5 and price p to y = 600
 * − p, so at(10, 300) lands on (105, 300). With the last argument 1, a point 14 points from a
 * shape hits it and a point 14.5 away does not.
 */
#include "chart/layout/DrawingHitTest.h"
#include "chart/support/SquareLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velmo::chart {
namespace {

using test::squareLayout;

// Turns a bar index and a price into a stored point through the shared square-layout helpers.
DataPoint at(int bar, double price)
{
    return test::squarePoint(bar, price);
}

// Every drawing gets a fresh id, so hitTest results can be told apart even for drawings of the
// same shape.
Drawing drawing(DrawTool tool, std::vector<DataPoint> points, QString text = {})
{
    Drawing d;
    d.id = QUuid::createUuid();
    d.tool = tool;
    d.points = std::move(points);
    d.text = std::move(text);
    return d;
}

// The last case is a 3-4-5 triangle: with a zero-length segment the distance is to its single
// point.
TEST(DrawingHitTest, DistanceToASegment)
{
    struct Case {
        QPointF p, a, b;
        double want;
    };
    for (const Case& c : {Case{{200, 214}, {100, 200}, {300, 200}, 14}, // beside the middle
                          Case{{330, 240}, {100, 200}, {300, 200}, 50},  // past the end: to the end point
                          Case{{60, 170}, {100, 200}, {300, 200}, 50},   // before the start
                          Case{{3, 4}, {0, 0}, {0, 0}, 5}})              // no length: to the point
        EXPECT_DOUBLE_EQ(distToSegment(c.p, c.a, c.b), c.want) << c.p.x() << "," << c.p.y();
}

// The big text's box is 8 × 24 × 0.55 + 6 = 111.6 wide. Its right edge is at 105 + 111.6 = 216.6,
// so 13.5 beyond that is x 230.1 and 14.5 is 231.1.
TEST(DrawingHitTest, ShapesAsTheRendererMapsThem)
{
    const ChartLayout layout = squareLayout();
    Drawing bigText = drawing(DrawTool::text, {at(10, 300)}, QStringLiteral("ABCDEFGH"));
    bigText.style.fontSize = 24;
    bigText.style.lineWidth = 1.6;
    struct Case {
        const char* name;
        Drawing d;
        QPointF p;
        bool hit;
    };
    const Case cases[] = {
        // A trend line from (105, 300) to (305, 300).
        {"trend at 14", drawing(DrawTool::trend, {at(10, 300), at(30, 300)}), {205, 314}, true},
        {"trend at 14.5", drawing(DrawTool::trend, {at(10, 300), at(30, 300)}), {205, 314.5}, false},
        {"trend past its end", drawing(DrawTool::trend, {at(10, 300), at(30, 300)}), {500, 300}, false},
        {"one-point trend: to its point", drawing(DrawTool::trend, {at(10, 300)}), {105, 290}, true},
        // The ray goes on to the plot's right edge; the arrow does not.
        {"ray beyond its points", drawing(DrawTool::ray, {at(10, 300), at(20, 300)}), {590, 310}, true},
        {"arrow beyond its points", drawing(DrawTool::arrow, {at(10, 300), at(20, 300)}), {590, 310}, false},
        {"horizontal anywhere across", drawing(DrawTool::horizontal, {at(10, 300)}), {590, 286}, true},
        {"vertical anywhere down", drawing(DrawTool::vertical, {at(10, 300)}), {119, 10}, true},
        {"vertical at 15", drawing(DrawTool::vertical, {at(10, 300)}), {120, 10}, false},
        // Levels at prices 100 + 300 r: 0.5 at y 350, also left of the first point; 0 and 0.236 at y 500 and 429.2.
        {"fib level left of the points", drawing(DrawTool::fib, {at(10, 100), at(20, 400)}), {2, 350}, true},
        {"fib between levels", drawing(DrawTool::fib, {at(10, 100), at(20, 400)}), {150, 465}, false},
        // Rectangle x 105…505, y 200…500: its edges count, not its inside.
        {"rectangle inside", drawing(DrawTool::rectangle, {at(10, 100), at(50, 400)}), {305, 350}, false},
        {"rectangle top edge", drawing(DrawTool::rectangle, {at(10, 100), at(50, 400)}), {305, 214}, true},
        {"ellipse rim", drawing(DrawTool::ellipse, {at(10, 100), at(50, 400)}), {505, 350}, true},
        {"ellipse centre", drawing(DrawTool::ellipse, {at(10, 100), at(50, 400)}), {305, 350}, false},
        // Base x + y = 605, parallel through the third point x + y = 505; the band between misses.
        {"channel parallel", drawing(DrawTool::channel, {at(10, 100), at(30, 300), at(10, 200)}), {205, 300}, true},
        {"channel band", drawing(DrawTool::channel, {at(10, 100), at(30, 300), at(10, 200)}), {205, 350}, false},
        {"two-point channel: its base", drawing(DrawTool::channel, {at(10, 100), at(30, 300)}), {205, 400}, true},
        // Levels from the third point (x 305) at 150 + 100 r to the right edge.
        {"fib extension level", drawing(DrawTool::fibext, {at(10, 100), at(20, 200), at(30, 150)}), {550, 350}, true},
        {"fib extension left of its levels", drawing(DrawTool::fibext, {at(10, 100), at(20, 200), at(30, 150)}),
         {200, 350}, false},
        // The 100 % ray runs from (105, 500) through (205, 400) to (600, 5).
        {"fib fan ray at the edge", drawing(DrawTool::fibfan, {at(10, 100), at(20, 200)}), {600, 5}, true},
        {"time zones sharing a time", drawing(DrawTool::fibtz, {at(10, 100), at(10, 200)}), {105, 300}, false},
        // Zone 21 of bars 40 and 41 lies at bar 61, x 615: beyond the plot, not painted, still hit.
        {"time zone beyond the plot", drawing(DrawTool::fibtz, {at(40, 100), at(41, 200)}), {615, 300}, true},
        {"cursor", drawing(DrawTool::cursor, {at(10, 300), at(20, 300)}), {105, 300}, false},
        {"no points", drawing(DrawTool::trend, {}), {0, 0}, false},
        {"a stored NaN", drawing(DrawTool::horizontal, {at(10, std::nan(""))}), {105, 300}, false},
        // 111.6 wide and 28 high from the anchor (105, 300), centred on it.
        {"text box far corner", bigText, {216, 313.5}, true},
        {"text box: 13.5 right", bigText, {230.1, 300}, true},
        {"text box: 14.5 right", bigText, {231.1, 300}, false},
        {"text box: 14.5 below", bigText, {150, 328.5}, false},
        {"empty text counts as Text", drawing(DrawTool::text, {at(10, 300)}), {105 + 4 * 10 * 0.55 + 6 + 13, 300},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Drawing> one{c.d};
        // On a mismatch the measured distance is printed, so one can see how far the point was
        // from the 14-point reach.
        EXPECT_EQ(hitTest(c.p, layout, one, 1).has_value(), c.hit) << distance(c.d, c.p, layout, 1);
    }
    // A point inside the text box, within 2 × 10 × 0.55 + 6 = 17 of the anchor's x, is at distance
    // 0 rather than at the distance to an edge.
    EXPECT_EQ(distance(drawing(DrawTool::text, {at(10, 300)}, QStringLiteral("Hi")), {120, 305}, layout, 1), 0);
    // The cursor tool never hits: its distance is the largest double for any point.
    EXPECT_EQ(distance(drawing(DrawTool::cursor, {at(1, 1)}), {15, 599}, layout, 1),
              std::numeric_limits<double>::max());
}

// The width counts grapheme clusters rather than code units. An accent, a flag pair and an emoji
// family joined by zero-width joiners each count as one character.
TEST(DrawingHitTest, TheTextBoxIsAsWideAsTheCharactersAPersonSees)
{
    const struct {
        const char* name;
        QString text;
        int characters;
    } cases[] = {
        {"empty: as wide as Text", QString(), 4},
        {"letters", QStringLiteral("ab"), 2},
        {"combining accent", QStringLiteral("e\u0301"), 1},
        {"flag pair", QStringLiteral("\U0001F1E9\U0001F1EA"), 1},
        {"joined family", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d = drawing(DrawTool::text, {at(10, 300)}, c.text);
        d.style.fontSize = 10;
        // At size 10 each character adds 5.5 and the box adds 6 of padding. Empty text is measured
        // as the four letters of "Text", giving 28.
        EXPECT_DOUBLE_EQ(textDrawingBox(d, {100, 200}).width(), c.characters * 10 * 0.55 + 6);
    }
}

// Drawings later in the list are drawn on top. Among those within reach the topmost wins, even
// over a nearer one.
TEST(DrawingHitTest, TheTopmostWithinReachWins)
{
    const ChartLayout layout = squareLayout();
    const Drawing lower = drawing(DrawTool::horizontal, {at(10, 300)});
    const Drawing upper = drawing(DrawTool::horizontal, {at(10, 290)});
    // The point lies on the lower line and 10 from the upper one at y 310. Both are within 14, so
    // the later drawing is chosen.
    EXPECT_EQ(hitTest({50, 300}, layout, {lower, upper}, 1), upper.id) << "nearer, but drawn earlier";
    EXPECT_EQ(hitTest({50, 300}, layout, {upper, lower}, 1), lower.id);
    // At y 330 the two lines are 30 and 20 away, both beyond reach, so nothing is hit.
    EXPECT_EQ(hitTest({50, 330}, layout, {lower, upper}, 1), std::nullopt);
}

} // namespace
} // namespace velmo::chart
