#pragma once
// SVG path data ("M3 17l6-6 4 4 8-8") turned into drawing segments. The
// reader never fails: what it cannot use is skipped, so any text yields a
// (possibly empty) path. Elliptical arcs come out as cubic curves.
#include <QPainterPath>
#include <QPointF>
#include <QStringView>
#include <vector>

namespace VLDesign {

struct SVGSegment {
    enum class Kind { Move, Line, Quad, Cubic, Close };
    Kind kind = Kind::Move;
    // Move/Line: `end`. Quad: `c1`, `end`. Cubic: `c1`, `c2`, `end`. Close: nothing.
    QPointF c1;
    QPointF c2;
    QPointF end;

    friend bool operator==(const SVGSegment&, const SVGSegment&) = default;
};

// The parsed form of one path-data text, in the data's own coordinates.
struct SVGPathData {
    std::vector<SVGSegment> segments;

    bool isEmpty() const { return segments.empty(); }
    QPainterPath toPainterPath() const;
};

namespace SVGParser {

// Longest text read; anything past it is ignored so that hostile input
// cannot make the segment list grow without bound.
inline constexpr qsizetype maxTextLength = 1 << 20;

SVGPathData parse(QStringView text);
inline QPainterPath parsePath(QStringView text) { return parse(text).toPainterPath(); }

} // namespace SVGParser

} // namespace VLDesign
