/*
 * Checks the SVG path-data parser through its output. parse turns path text into absolute segments
 * of move, line, quadratic, cubic and close kinds, and toPainterPath turns those segments into a
 * QPainterPath. SVGPath fits a square view box into a rectangle. Most tests are tables whose
 * segments expectNear compares point by point within 1e-9. Arcs come out as cubics, so they are
 * checked by sampling those cubics with cubicAt. Hostile texts must yield only finite points and a
 * painter path that builds without failing.
 */
#include "design/SVGParser.h"
#include "design/SVGPath.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>

namespace VLDesign {

// Lets gtest print segments by kind and points in failure messages instead of raw bytes; gtest
// finds it by argument-dependent lookup, so it must sit in the segment's own namespace.
void PrintTo(const SVGSegment& s, std::ostream* os)
{
    // Indexed by the kind's integer value, so the letters must follow the order of the Kind
    // enumerators.
    static const char* kinds[] = {"M", "L", "Q", "C", "Z"};
    *os << kinds[int(s.kind)] << " c1(" << s.c1.x() << "," << s.c1.y() << ") c2(" << s.c2.x() << "," << s.c2.y()
        << ") end(" << s.end.x() << "," << s.end.y() << ")";
}

} // namespace VLDesign

namespace {

using VLDesign::SVGParser::parse;
using VLDesign::SVGSegment;
using Kind = SVGSegment::Kind;

// Expected-value builders: points a kind does not use stay default (0,0), and expectNear compares
// them too, so the parser must leave them at zero.
SVGSegment M(double x, double y) { return {Kind::Move, {}, {}, {x, y}}; }
SVGSegment L(double x, double y) { return {Kind::Line, {}, {}, {x, y}}; }
SVGSegment Q(QPointF c, QPointF end) { return {Kind::Quad, c, {}, end}; }
SVGSegment C(QPointF c1, QPointF c2, QPointF end) { return {Kind::Cubic, c1, c2, end}; }
// A close carries the subpath start it returns to as its end point.
SVGSegment Z(double x, double y) { return {Kind::Close, {}, {}, {x, y}}; }

// Compares kinds exactly and all three points of every segment within 1e-9, so float rounding in
// relative or mirrored coordinates does not fail a case.
void expectNear(const std::vector<SVGSegment>& actual, const std::vector<SVGSegment>& expected)
{
    // ASSERT rather than EXPECT: on a size mismatch the helper returns before indexing past the
    // shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "segment " << i);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        // Pointers to members let one loop check c1, c2 and end alike.
        for (auto member : {&SVGSegment::c1, &SVGSegment::c2, &SVGSegment::end}) {
            EXPECT_NEAR((actual[i].*member).x(), (expected[i].*member).x(), 1e-9);
            EXPECT_NEAR((actual[i].*member).y(), (expected[i].*member).y(), 1e-9);
        }
    }
}

struct PathCase {
    const char* name;
    const char* text;
    std::vector<SVGSegment> expected;
};

// Covers the implicit repeats, relative forms, control-point mirroring, number syntax and the
// skipping of unusable text.
TEST(SVGParser, ReadsEveryCommandForm)
{
    // Worked mirrors: C ending at (3,3) with second control (2,2) gives S a first control of
    // 2·(3,3)−(2,2) = (4,4); Q with control (1,1) ending at (2,0) gives T the control (3,−1), and
    // the next T mirrors that about (4,0) to (5,1). "M1.5.5 2 3" drops the two-point run, so only
    // 2 3 is left for the move. In "MLHVCSQTAZ" no command has numbers, so only the final Z yields
    // a segment, closing to (0,0).
    const PathCase cases[] = {
        {"implicit relative lines after l", "M3 17l6-6 4 4 8-8", {M(3, 17), L(9, 11), L(13, 15), L(21, 7)}},
        {"two subpaths", "M12 5v14M5 12h14", {M(12, 5), L(12, 19), M(5, 12), L(19, 12)}},
        {"pairs after M are lines", "M1 2 3 4 5 6", {M(1, 2), L(3, 4), L(5, 6)}},
        {"pairs after m are relative lines", "m1 2 3 4", {M(1, 2), L(4, 6)}},
        {"relative m from the current point", "M1 1L2 2m1 1", {M(1, 1), L(2, 2), M(3, 3)}},
        {"numbers before any letter belong to M", "10 20L30 40", {M(10, 20), L(30, 40)}},
        {"absolute L", "M0 0L1 2 3 4", {M(0, 0), L(1, 2), L(3, 4)}},
        {"H V h v", "M1 1H5V5h-2v-3", {M(1, 1), L(5, 1), L(5, 5), L(3, 5), L(3, 2)}},
        {"C then S mirrors the second control", "M0 0C1 1 2 2 3 3S5 5 6 6",
         {M(0, 0), C({1, 1}, {2, 2}, {3, 3}), C({4, 4}, {5, 5}, {6, 6})}},
        {"S after L starts at the current point", "M0 0L3 3S5 5 6 6", {M(0, 0), L(3, 3), C({3, 3}, {5, 5}, {6, 6})}},
        {"relative c and s", "M1 1c1 1 2 2 3 3s1 0 2 0", {M(1, 1), C({2, 2}, {3, 3}, {4, 4}), C({5, 5}, {5, 4}, {6, 4})}},
        {"implicit repeats of C", "M0 0C1 0 1 0 1 1 2 1 2 1 2 2",
         {M(0, 0), C({1, 0}, {1, 0}, {1, 1}), C({2, 1}, {2, 1}, {2, 2})}},
        {"Q then T mirrors the control", "M0 0Q1 1 2 0T4 0", {M(0, 0), Q({1, 1}, {2, 0}), Q({3, -1}, {4, 0})}},
        {"chained T keeps mirroring", "M0 0Q1 1 2 0T4 0 6 0", {M(0, 0), Q({1, 1}, {2, 0}), Q({3, -1}, {4, 0}), Q({5, 1}, {6, 0})}},
        {"T without a quadratic uses the current point", "M1 0T4 0", {M(1, 0), Q({1, 0}, {4, 0})}},
        {"T after C uses the current point", "M0 0C1 1 2 2 3 3T5 3", {M(0, 0), C({1, 1}, {2, 2}, {3, 3}), Q({3, 3}, {5, 3})}},
        {"relative q and t", "M1 0q1 1 2 0t2 0", {M(1, 0), Q({2, 1}, {3, 0}), Q({4, -1}, {5, 0})}},
        {"Z returns to the subpath start", "M1 1L5 1zl1 1", {M(1, 1), L(5, 1), Z(1, 1), L(2, 2)}},
        {"Z ignores numbers", "M1 1L2 2Z 9 9", {M(1, 1), L(2, 2), Z(1, 1)}},
        {"lone number after L is dropped", "M0 0L5", {M(0, 0)}},
        {"incomplete C group is dropped", "M0 0C1 2 3", {M(0, 0)}},
        {"signs separate numbers", "M-.8-7.9", {M(-0.8, -7.9)}},
        {"plus signs", "M0 0l+1+2", {M(0, 0), L(1, 2)}},
        {"a run with two points is dropped", "M1.5.5 2 3", {M(2, 3)}},
        {"exponents", "M1e1 2E-1l1e+1 0", {M(10, 0.2), L(20, 0.2)}},
        {"separators", "M 1,2 \n\t3 ,4", {M(1, 2), L(3, 4)}},
        {"unknown letters draw nothing", "M0 0X5 5L1 1", {M(0, 0), L(1, 1)}},
        {"any letter is a command", "M0 0\u00ff1 1L2 2", {M(0, 0), L(2, 2)}},
        {"unusable characters are skipped", "M0 0#L1 1", {M(0, 0), L(1, 1)}},
        {"a sign alone is dropped", "M0 0L- 1 2", {M(0, 0), L(1, 2)}},
        {"empty text", "", {}},
        {"a trailing Z closes even an empty path", "MLHVCSQTAZ", {Z(0, 0)}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(parse(QString::fromUtf8(c.text)).segments, c.expected);
    }
}

// Mirroring only pairs like with like: after Q ending at (2,0), S takes (2,0) as its first
// control, as it would after any non-cubic command.
TEST(SVGParser, ForgetsControlPointsAfterOtherCommands)
{
    // After Q, an S has no cubic control to mirror; after C, a T no quadratic one.
    expectNear(parse(u"M0 0Q1 1 2 0S4 1 5 0").segments,
               {M(0, 0), Q({1, 1}, {2, 0}), C({2, 0}, {4, 1}, {5, 0})});
    // An empty command between C and S still forgets the control.
    expectNear(parse(u"M0 0C1 1 2 2 3 3LS5 5 6 6").segments,
               {M(0, 0), C({1, 1}, {2, 2}, {3, 3}), C({3, 3}, {5, 5}, {6, 6})});
}

// Evaluates the cubic in Bernstein form; the segment does not store its start, so the caller
// passes the previous segment's end. t = 0 gives start and t = 1 gives s.end.
QPointF cubicAt(const SVGSegment& s, QPointF start, double t)
{
    const double u = 1 - t;
    return u * u * u * start + 3 * u * u * t * s.c1 + 3 * u * t * t * s.c2 + t * t * t * s.end;
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// One arc test: the arc text, how many cubics it must become, where it must end, and a point on
// the arc with the segment and parameter that should reach it.
struct ArcCase {
    const char* name;
    const char16_t* text;
    std::size_t cubics;
    QPointF end;
    QPointF midpoint;      // a point the arc passes through
    std::size_t midSegment; // the segment whose t = midT lands on it
    double midT;
};

TEST(SVGParser, ConvertsArcsToCubics)
{
    // The point at 30° on a circle of radius 10, halfway along the 60° arc from (10,0) to
    // (5,8.66).
    const double c30 = 10 * std::cos(M_PI / 6), s30 = 10 * std::sin(M_PI / 6);
    // The counts fit cubics of at most a quarter turn: a half turn gives 2, 60° gives 1 and 359°
    // gives 4. For 359° each cubic spans 89.75°, so the second one ends at 179.5°. Radius 1 cannot
    // reach from (0,0) to (10,0), so it is scaled to 5 and gives the same half circle. Radii 10
    // and 5 turned 90° make a half ellipse from (0,0) to (0,20) whose widest point is (5,10).
    const ArcCase cases[] = {
        {"half circle", u"M0 0A5 5 0 0 1 10 0", 2, {10, 0}, {5, -5}, 0, 1.0},
        {"half circle the other way", u"M0 0A5 5 0 0 0 10 0", 2, {10, 0}, {5, 5}, 0, 1.0},
        {"sixty degrees", u"M10 0A10 10 0 0 1 5 8.660254037844386", 1, {5, 8.660254037844386}, {c30, s30}, 0, 0.5},
        {"359 degrees", u"M10 0A10 10 0 1 1 9.998476951563912 -0.17452406437283513", 4,
         {9.998476951563912, -0.17452406437283513}, {10 * std::cos(179.5 * M_PI / 180), 10 * std::sin(179.5 * M_PI / 180)},
         1, 1.0},
        {"radii too small are scaled up", u"M0 0A1 1 0 0 1 10 0", 2, {10, 0}, {5, -5}, 0, 1.0},
        {"relative arc", u"M10 10a5 5 0 0 1 10 0", 2, {20, 10}, {15, 5}, 0, 1.0},
        {"rotated ellipse of equal radii", u"M0 0A5 5 45 0 1 10 0", 2, {10, 0}, {5, -5}, 0, 1.0},
        {"rotated ellipse", u"M0 0A10 5 90 0 1 0 20", 2, {0, 20}, {5, 10}, 0, 1.0},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = parse(c.text).segments;
        // One move followed by exactly the expected number of cubics.
        ASSERT_EQ(segments.size(), c.cubics + 1);
        for (std::size_t i = 1; i < segments.size(); ++i)
            EXPECT_EQ(segments[i].kind, Kind::Cubic);
        // The last cubic must land on the arc's end point almost exactly.
        EXPECT_LT(distance(segments.back().end, c.end), 1e-9);
        const QPointF start = segments[c.midSegment].end; // segment 0 is the move
        // A looser 1e-3 bound, since a cubic only approximates a circular arc between its ends.
        EXPECT_LT(distance(cubicAt(segments[c.midSegment + 1], start, c.midT), c.midpoint), 1e-3);
    }
}

// In "0 103.6" the flags are single characters, so this reads as rotation 0, large-arc 1, sweep 0,
// then 3.6 for x.
TEST(SVGParser, ReadsArcFlagsWithoutSeparators)
{
    const auto packed = parse(u"M0 0a4.5 4.5 0 103.6 7.2").segments;
    // Exact equality: the packed and spaced texts must give identical segments, not just close
    // ones.
    EXPECT_EQ(packed, parse(u"M0 0a4.5 4.5 0 1 0 3.6 7.2").segments);
    // Guards back() on the next line.
    ASSERT_FALSE(packed.empty());
    EXPECT_LT(distance(packed.back().end, {3.6, 7.2}), 1e-9);
    // Large arc: more than a half turn, so at least three quarter segments.
    EXPECT_GE(packed.size(), 4u);
}

// A zero radius turns the arc into a straight line. An arc ending where it starts draws nothing,
// so the following L comes directly after the move.
TEST(SVGParser, DegenerateArcs)
{
    expectNear(parse(u"M0 0A0 5 0 0 1 10 0").segments, {M(0, 0), L(10, 0)});
    expectNear(parse(u"M0 0A5 0 0 0 1 10 0").segments, {M(0, 0), L(10, 0)});
    expectNear(parse(u"M5 5A5 5 0 0 1 5 5L6 6").segments, {M(5, 5), L(6, 6)});
    // Negative radii count by their size.
    EXPECT_EQ(parse(u"M0 0A-5 -5 0 0 1 10 0").segments, parse(u"M0 0A5 5 0 0 1 10 0").segments);
}

// Covers overflowing exponents that read as infinity, NaN, lone or trailing commands, and
// surrogate characters.
TEST(SVGParser, EndsCleanlyOnHostileInput)
{
    const char16_t* texts[] = {
        u"M", u"-", u"......", u"e", u"1e", u"1e+", u"A", u"a1 1", u"M1 1 a", u"M0 0A1e999 1 0 0 1 10 0",
        u"M0 0A1 1 0 0 1 1e999 0", u"M1e999 1e999L1 1", u"M0 0A1e308 1e308 0 0 1 1e308 -1e308",
        u"M0 0A1 1 1e308 1 1 5 5", u"M0 0a1 1 0 --- 5 5", u"\U0001F600M1 1\U0001F600L2 2", u"\xD800M1 1",
        u"M0 0A1 1 0 0 1 nan 0",
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        const auto data = parse(text);
        // Every point, used or not, must be finite; parsing alone is not enough.
        for (const SVGSegment& s : data.segments) {
            for (const QPointF p : {s.c1, s.c2, s.end})
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
        }
        // Built only to show that conversion gets through these segments; the path itself is
        // discarded.
        data.toPainterPath();
    }
    // Characters outside the path syntax, here surrogate pairs, are skipped without breaking the
    // commands around them.
    expectNear(parse(u"\U0001F600M1 1\U0001F600L2 2").segments, {M(1, 1), L(2, 2)});
}

// Each "L1 1" is four characters and yields at most one segment. If parsing stops at maxTextLength
// characters, the result has at most maxTextLength/4 line segments plus the move.
TEST(SVGParser, BoundsTheTextItReads)
{
    QString text = QStringLiteral("M0 0");
    // Using <= makes the loop end with the text strictly longer than the limit.
    while (text.size() <= VLDesign::SVGParser::maxTextLength)
        text += QStringLiteral("L1 1");
    const auto data = parse(text);
    EXPECT_LE(data.segments.size(), std::size_t(VLDesign::SVGParser::maxTextLength / 4 + 1));
}

TEST(SVGParser, PainterPathFollowsTheSegments)
{
    const QPainterPath path = parse(u"M0 0L10 0Q10 10 0 10Z").toPainterPath();
    // QPainterPath stores a curve as one CurveTo and two CurveToData elements, hence six for move,
    // line, quadratic and close.
    ASSERT_EQ(path.elementCount(), 6); // move, line, curve (3), closing line
    EXPECT_EQ(path.elementAt(0).type, QPainterPath::MoveToElement);
    EXPECT_EQ(path.elementAt(2).type, QPainterPath::CurveToElement);
    // Z adds a closing line back to the subpath start (0,0).
    EXPECT_EQ(QPointF(path.elementAt(5)), QPointF(0, 0));
    EXPECT_EQ(path.currentPosition(), QPointF(0, 0));
}

TEST(SVGPath, FitsTheBoxIntoARect)
{
    const VLDesign::SVGPath shape(QStringLiteral("M0 0L24 24"), 24);
    // Scale is min(48/24, 30/24) = 1.25, so the 24 box becomes 30 by 30 and sits (48−30)/2 = 9 in
    // from the left.
    const QPainterPath fitted = shape.path(QRectF(0, 0, 48, 30));
    // Scale 30/24 = 1.25, centred along the width: shifted right by 9.
    EXPECT_EQ(fitted.elementAt(0).x, 9);
    EXPECT_EQ(fitted.elementAt(0).y, 0);
    // End point (24,24) maps to 9 + 24·1.25 = 39 and 0 + 24·1.25 = 30.
    EXPECT_EQ(fitted.elementAt(1).x, 39);
    EXPECT_EQ(fitted.elementAt(1).y, 30);

    // Scale is min(24/24, 48/24) = 1, and the box is centred vertically: 20 + (48−24)/2 = 32.
    const QPainterPath offset = shape.path(QRectF(10, 20, 24, 48));
    EXPECT_EQ(QPointF(offset.elementAt(0)), QPointF(10, 32));
    EXPECT_EQ(QPointF(offset.elementAt(1)), QPointF(34, 56));

    // A view box of 0 gives an empty path.
    EXPECT_TRUE(VLDesign::SVGPath(QStringLiteral("M0 0L1 1"), 0).path(QRectF(0, 0, 10, 10)).isEmpty());
}

} // namespace
