/*
 * Reads shapes out of SVG markup by finding each "<…>" span, taking its fill and opacity, and
 * letting shape() build a QPainterPath from the tag's kind and geometry attributes. attribute()
 * finds a value by plain text search, and value() and numbers() convert text through svgNumber.
 * Path data goes to SVGParser. A known shape tag with non-finite geometry still yields an element,
 * with an empty path. Only tags of no known kind, and paths without d, yield none.
 */
#include "design/SVG.h"

#include "design/SVGNumber.h"
#include "design/RoundedRect.h"
#include "design/SVGParser.h"

#include <QString>
#include <cmath>

namespace VLDesign::SVG {

namespace {

bool finite(std::initializer_list<double> values)
{
    for (const double v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// The drawn shape of one tag; no value for tags that draw nothing.
std::optional<QPainterPath> shape(QStringView tag)
{
    // Dropping the '<' leaves the kind first; a closing tag such as "</rect>" keeps its '/' and so
    // matches no kind.
    const QStringView kind = tag.sliced(1);
    // Missing or unreadable geometry attributes read as 0.
    const auto number = [&](QStringView name) { return value(name, tag, 0); };
    QPainterPath path;
    if (kind.startsWith(u"path")) {
        const auto d = attribute(u"d", tag);
        if (!d)
            return std::nullopt;
        return SVGParser::parsePath(*d);
    }
    if (kind.startsWith(u"line")) {
        const double x1 = number(u"x1"), y1 = number(u"y1"), x2 = number(u"x2"), y2 = number(u"y2");
        if (finite({x1, y1, x2, y2})) {
            path.moveTo(x1, y1);
            path.lineTo(x2, y2);
        }
        return path;
    }
    if (kind.startsWith(u"rect")) {
        const double x = number(u"x"), y = number(u"y"), w = number(u"width"), h = number(u"height");
        const double rx = number(u"rx");
        if (!finite({x, y, w, h, rx}))
            return path;
        // Only rx is read, not ry; a positive rx gives the interface's smooth-cornered shape.
        if (rx > 0)
            return roundedRectPath(QRectF(x, y, w, h), rx);
        path.addRect(QRectF(x, y, w, h));
        return path;
    }
    if (kind.startsWith(u"circle")) {
        const double cx = number(u"cx"), cy = number(u"cy"), r = number(u"r");
        // The check covers the derived rectangle, so a radius whose double overflows, such as r =
        // 1e308, is refused as well.
        if (finite({cx - r, cy - r, 2 * r}))
            path.addEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r));
        return path;
    }
    if (kind.startsWith(u"ellipse")) {
        const double cx = number(u"cx"), cy = number(u"cy"), rx = number(u"rx"), ry = number(u"ry");
        if (finite({cx - rx, cy - ry, 2 * rx, 2 * ry}))
            path.addEllipse(QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry));
        return path;
    }
    const bool polygon = kind.startsWith(u"polygon");
    if (polygon || kind.startsWith(u"polyline")) {
        const std::vector<double> n = numbers(attribute(u"points", tag).value_or(QStringView()));
        if (n.size() < 2)
            return path;
        // Numbers are taken in pairs, and an odd last one is ignored. A pair with a non-finite
        // value is skipped and the first finite pair starts the path, so "1e999,0 1,2 3,4" runs
        // from (1, 2) to (3, 4).
        for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
            if (!finite({n[i], n[i + 1]}))
                continue;
            if (path.elementCount() == 0)
                path.moveTo(n[i], n[i + 1]);
            else
                path.lineTo(n[i], n[i + 1]);
        }
        if (polygon)
            path.closeSubpath();
        return path;
    }
    return std::nullopt;
}

} // namespace

std::optional<QStringView> attribute(QStringView name, QStringView tag)
{
    if (name.isEmpty())
        return std::nullopt;
    qsizetype at = tag.indexOf(name);
    // Occurrences not followed by =" are passed over: looking for r in <circle cx="1" r="2"> first
    // finds the r of "circle", then the one before ="2".
    while (at >= 0 && !tag.sliced(at + name.size()).startsWith(u"=\""))
        at = tag.indexOf(name, at + 1);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + name.size() + 2;
    const qsizetype end = tag.indexOf(u'"', start);
    if (end < 0)
        return std::nullopt;
    return tag.sliced(start, end - start);
}

double value(QStringView name, QStringView tag, double fallback)
{
    const auto text = attribute(name, tag);
    if (!text)
        return fallback;
    return svgNumber(*text).value_or(fallback);
}

std::vector<double> numbers(QStringView text)
{
    std::vector<double> out;
    QString buffer;
    // A token svgNumber refuses, such as a lone "." or "1e", is dropped and the buffer starts
    // afresh.
    const auto take = [&] {
        if (const auto n = svgNumber(buffer))
            out.push_back(*n);
        buffer.clear();
    };
    for (const QChar c : text) {
        // Only a lowercase e is kept as part of a number; an E, like a space or a comma, ends the
        // token.
        if (c.isDigit() || c == u'.' || c == u'e') {
            buffer.append(c);
        } else if (c == u'-' || c == u'+') {
            if (!buffer.isEmpty() && !buffer.endsWith(u'e'))
                take();
            buffer.append(c);
        } else if (!buffer.isEmpty()) {
            take();
        }
    }
    if (!buffer.isEmpty())
        take();
    return out;
}

std::vector<Element> elements(QStringView markup)
{
    // A tag that straddles the cut has no '>' and is lost.
    markup = markup.first(std::min(markup.size(), maxMarkupLength));
    std::vector<Element> out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = markup.indexOf(u'<', from);
        if (open < 0)
            break;
        const qsizetype close = markup.indexOf(u'>', open);
        if (close < 0)
            break;
        from = close + 1;
        const QStringView tag = markup.sliced(open, close - open + 1);
        const auto fill = attribute(u"fill", tag);
        const bool filled = fill && *fill != u"none";
        const double opacity = value(u"opacity", tag, 1);
        if (auto path = shape(tag))
            out.push_back({std::move(*path), filled, opacity});
    }
    return out;
}

} // namespace VLDesign::SVG
