/*
 * Turns SVG path data into a list of segments and then into a QPainterPath. PathReader walks the
 * text once. Numbers collect in m_numbers, and each command letter first has flush() split the
 * pending numbers into groups of the previous command's size. drawGroup turns each group into
 * absolute segments while tracking the current point, the subpath start and the last control
 * points used by S and T. Arcs are converted to centre form and then approximated by cubics.
 */
#include "design/SVGParser.h"

#include "design/SVGNumber.h"

#include <QChar>
#include <QString>
#include <cmath>
#include <numbers>
#include <optional>

namespace VLDesign {

QPainterPath SVGPathData::toPainterPath() const
{
    QPainterPath path;
    for (const SVGSegment& s : segments) {
        switch (s.kind) {
        case SVGSegment::Kind::Move: path.moveTo(s.end); break;
        case SVGSegment::Kind::Line: path.lineTo(s.end); break;
        case SVGSegment::Kind::Quad: path.quadTo(s.c1, s.end); break;
        case SVGSegment::Kind::Cubic: path.cubicTo(s.c1, s.c2, s.end); break;
        case SVGSegment::Kind::Close: path.closeSubpath(); break;
        }
    }
    return path;
}

namespace {

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// One pass over the text, one code point at a time. Numbers collect under
// the pending command letter and are drawn when the next letter (or the end)
// arrives.
class PathReader {
public:
    SVGPathData read(QStringView text);

private:
    void flush();
    void drawGroup(char32_t upper, bool relative, const double* n, bool firstGroup);
    void arc(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, QPointF to);
    std::size_t readNumber(QStringView text, qsizetype at);

    // A dropped segment still moves the current point in drawGroup, so the path resumes where that
    // segment would have ended.
    void add(SVGSegment::Kind kind, QPointF end, QPointF c1 = {}, QPointF c2 = {})
    {
        // Qt drops non-finite points itself (with a warning); drop them here.
        if (finite(end) && finite(c1) && finite(c2))
            m_data.segments.push_back({kind, c1, c2, end});
    }

    SVGPathData m_data;
    QPointF m_current;
    QPointF m_subpathStart;
    // The last control points of a cubic and of a quadratic, kept for reflection by S and T. flush
    // clears each one unless the command just drawn continues that kind of curve.
    std::optional<QPointF> m_lastCubic;
    std::optional<QPointF> m_lastQuad;
    char32_t m_command = U'M';
    std::vector<double> m_numbers;
};

char32_t codePointAt(QStringView text, qsizetype i, qsizetype* width)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *width = 1;
    return c.unicode();
}

SVGPathData PathReader::read(QStringView text)
{
    text = text.first(std::min(text.size(), SVGParser::maxTextLength));
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype width = 1;
        const char32_t c = codePointAt(text, i, &width);
        // Any letter ends the pending command, not only path commands; an unknown letter's numbers
        // are dropped later because its group size is 0.
        if (QChar::isLetter(c)) {
            flush();
            m_command = c;
            i += width;
        } else if (c == U',' || c == U' ' || c == U'\n' || c == U'\t') {
            i += width;
        } else if ((m_command == U'A' || m_command == U'a') && (m_numbers.size() % 7 == 3 || m_numbers.size() % 7 == 4)) {
            // Arc flags are single characters and need no separator.
            m_numbers.push_back(c == U'0' ? 0.0 : 1.0);
            // A flag slot takes one character: '0' gives 0 and any other gives 1, so "a5 5 0 11 10
            // 10" sets both flags and ends at (10, 10).
            i += width;
        } else {
            // A character that starts no number, such as '#', gives a zero-length token and is
            // skipped one code point at a time.
            const std::size_t taken = readNumber(text, i);
            i += taken == 0 ? width : qsizetype(taken);
        }
    }
    flush();
    return std::move(m_data);
}

// Reads one number token at `at`, appends it when it converts, and returns
// the count of UTF-16 units it spans (0 for an empty token).
std::size_t PathReader::readNumber(QStringView text, qsizetype at)
{
    qsizetype i = at;
    const auto isSign = [&](qsizetype k) { return k < text.size() && (text[k] == u'-' || text[k] == u'+'); };
    if (isSign(i))
        ++i;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isDigit() || c == u'.') {
            ++i;
        } else if (c == u'e' || c == u'E') {
            ++i;
            if (isSign(i))
                ++i;
        } else {
            break;
        }
    }
    if (const auto value = svgNumber(text.sliced(at, i - at)))
        m_numbers.push_back(*value);
    return std::size_t(i - at);
}

std::size_t groupSize(char32_t upper)
{
    switch (upper) {
    case U'M': case U'L': case U'T': return 2;
    case U'H': case U'V': return 1;
    case U'C': return 6;
    case U'S': case U'Q': return 4;
    case U'A': return 7;
    default: return 0;
    }
}

void PathReader::flush()
{
    const char32_t upper = QChar::toUpper(m_command);
    const bool relative = QChar::isLower(m_command);
    // Close ignores any numbers after Z, returns to the subpath's start and makes that the current
    // point.
    if (upper == U'Z') {
        add(SVGSegment::Kind::Close, m_subpathStart);
        m_current = m_subpathStart;
    } else if (const std::size_t size = groupSize(upper)) {
        // A partial last group is dropped: "L 1 2 3" draws to (1, 2) and discards 3.
        for (std::size_t at = 0; at + size <= m_numbers.size(); at += size)
            drawGroup(upper, relative, m_numbers.data() + at, at == 0);
    }
    if (upper != U'C' && upper != U'S')
        m_lastCubic.reset();
    if (upper != U'Q' && upper != U'T')
        m_lastQuad.reset();
    m_numbers.clear();
}

void PathReader::drawGroup(char32_t upper, bool relative, const double* n, bool firstGroup)
{
    // The origin is taken once per group, before the current point moves, so all points of a
    // relative group share it and groups chain: "l1 0 1 0" from (0, 0) ends at (2, 0).
    const QPointF origin = relative ? m_current : QPointF();
    const auto pt = [&](int k) { return QPointF(n[k], n[k + 1]) + origin; };
    using K = SVGSegment::Kind;
    switch (upper) {
    case U'M':
        m_current = pt(0);
        if (firstGroup) {
            m_subpathStart = m_current;
            add(K::Move, m_current);
        } else {
            add(K::Line, m_current);
        }
        break;
    case U'L':
        m_current = pt(0);
        add(K::Line, m_current);
        break;
    case U'H':
        m_current.setX(n[0] + origin.x());
        add(K::Line, m_current);
        break;
    case U'V':
        m_current.setY(n[0] + origin.y());
        add(K::Line, m_current);
        break;
    case U'C':
        m_lastCubic = pt(2);
        add(K::Cubic, pt(4), pt(0), pt(2));
        m_current = pt(4);
        break;
    case U'S': {
        // The first control point mirrors the previous one through the current point: current
        // point (10, 0) and last control (8, 2) give (12, -2). With no preceding C or S, it is the
        // current point.
        const QPointF c1 = m_lastCubic ? 2 * m_current - *m_lastCubic : m_current;
        m_lastCubic = pt(0);
        add(K::Cubic, pt(2), c1, pt(0));
        m_current = pt(2);
        break;
    }
    case U'Q':
        m_lastQuad = pt(0);
        add(K::Quad, pt(2), pt(0));
        m_current = pt(2);
        break;
    case U'T': {
        const QPointF c = m_lastQuad ? 2 * m_current - *m_lastQuad : m_current;
        // The mirrored control point is kept, so a run of T commands keeps mirroring.
        m_lastQuad = c;
        add(K::Quad, pt(0), c);
        m_current = pt(0);
        break;
    }
    case U'A':
        arc(n[0], n[1], n[2], n[3] != 0, n[4] != 0, pt(5));
        m_current = pt(5);
        break;
    default:
        break;
    }
}

double angleBetween(QPointF a, QPointF b)
{
    // Gives the signed angle from a to b in [-π, π], with its sign taken from the cross product; a
    // zero-length vector gives 0.
    const double lengths = std::hypot(a.x(), a.y()) * std::hypot(b.x(), b.y());
    if (lengths == 0)
        return 0;
    const double angle = std::acos(std::clamp((a.x() * b.x() + a.y() * b.y()) / lengths, -1.0, 1.0));
    return a.x() * b.y() - a.y() * b.x() < 0 ? -angle : angle;
}

// An elliptical arc in centre form: E(t) = centre + R(phi) (rx cos t, ry sin t)
// for t from theta1 over delta.
struct CentreArc {
    QPointF centre;
    double rx, ry, cosPhi, sinPhi, theta1, delta;

    QPointF rotate(double x, double y) const { return {cosPhi * x - sinPhi * y, sinPhi * x + cosPhi * y}; }
    QPointF point(double t) const { return centre + rotate(rx * std::cos(t), ry * std::sin(t)); }
    QPointF tangent(double t) const { return rotate(-rx * std::sin(t), ry * std::cos(t)); }
};

// The endpoint-to-centre conversion of SVG 1.1 (F.6.5, F.6.6), radii
// already non-zero and the endpoints distinct. Radii too small to span the
// endpoints are scaled up. No value when the numbers are not finite.
std::optional<CentreArc> centreArc(QPointF from, QPointF to, double rx, double ry, double rotationDeg, bool largeArc,
                                   bool sweep)
{
    const double phi = rotationDeg * std::numbers::pi / 180;
    CentreArc arc{{}, std::abs(rx), std::abs(ry), std::cos(phi), std::sin(phi), 0, 0};
    // The half-difference of the endpoints, rotated by -phi into the ellipse's own axes.
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    const double x1 = arc.cosPhi * dx + arc.sinPhi * dy;
    const double y1 = -arc.sinPhi * dx + arc.cosPhi * dy;

    // lambda above 1 means the radii cannot reach both endpoints, and scaling by its square root
    // makes them just fit. From (0, 0) to (10, 0) with radii 1 and no rotation: x1 = -5, lambda =
    // 25, the radii become 5 and the centre lands on (5, 0).
    const double lambda = (x1 * x1) / (arc.rx * arc.rx) + (y1 * y1) / (arc.ry * arc.ry);
    if (lambda > 1) {
        arc.rx *= std::sqrt(lambda);
        arc.ry *= std::sqrt(lambda);
    }
    const double rx2 = arc.rx * arc.rx, ry2 = arc.ry * arc.ry;
    const double q = rx2 * y1 * y1 + ry2 * x1 * x1;
    double c = q != 0 ? std::sqrt(std::max(0.0, rx2 * ry2 - q) / q) : 0;
    // The sign picks which of the two possible centres the flags ask for.
    if (largeArc == sweep)
        c = -c;
    const double cx1 = c * arc.rx * y1 / arc.ry;
    const double cy1 = -c * arc.ry * x1 / arc.rx;
    arc.centre = arc.rotate(cx1, cy1) + (from + to) / 2;

    const QPointF u((x1 - cx1) / arc.rx, (y1 - cy1) / arc.ry);
    const QPointF v((-x1 - cx1) / arc.rx, (-y1 - cy1) / arc.ry);
    arc.theta1 = angleBetween({1, 0}, u);
    arc.delta = angleBetween(u, v);
    // delta is wrapped to the sweep's direction: with sweep set, -π/2 becomes 3π/2, the long way
    // round in the positive direction.
    if (sweep && arc.delta < 0)
        arc.delta += 2 * std::numbers::pi;
    else if (!sweep && arc.delta > 0)
        arc.delta -= 2 * std::numbers::pi;

    if (!std::isfinite(arc.theta1) || !std::isfinite(arc.delta) || !finite(arc.centre))
        return std::nullopt;
    return arc;
}

// One cubic per quarter turn or part of one (at most four).
void PathReader::arc(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, QPointF to)
{
    if (rx == 0 || ry == 0) {
        add(SVGSegment::Kind::Line, to);
        return;
    }
    // Coinciding endpoints draw nothing.
    if (m_current == to)
        return;
    const auto geometry = centreArc(m_current, to, rx, ry, rotationDeg, largeArc, sweep);
    if (!geometry) {
        // Only infinite numbers in the data get here: draw the chord.
        add(SVGSegment::Kind::Line, to);
        return;
    }
    // One cubic per quarter turn or part of one: |delta| = 3π/2 gives three cubics of π/2 each.
    const int count = std::clamp(int(std::ceil(std::abs(geometry->delta) / (std::numbers::pi / 2))), 1, 4);
    const double step = geometry->delta / count;
    // k = 4/3·tan(step/4) is the handle length of a cubic matching a circular arc of angle step,
    // about 0.5523 for a quarter turn. tangent carries the radii and the rotation, so the handles
    // follow the ellipse.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = geometry->theta1;
    for (int i = 0; i < count; ++i) {
        const double b = a + step;
        add(SVGSegment::Kind::Cubic, geometry->point(b), geometry->point(a) + k * geometry->tangent(a),
            geometry->point(b) - k * geometry->tangent(b));
        a = b;
    }
}

} // namespace

SVGPathData SVGParser::parse(QStringView text)
{
    return PathReader().read(text);
}

} // namespace VLDesign
