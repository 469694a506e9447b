#include "chart/render/detail/PaintKit.h"

#include "chart/render/LabelCache.h"

#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QPainter>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QStaticText>
#include <QVarLengthArray>

#include <array>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace velmo::chart::detail {

QPen strokePen(const QColor& color, qreal width, std::initializer_list<qreal> dashPoints)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(kMiterLimit);
    if (dashPoints.size() > 0 && width > 0) {
        QList<qreal> pattern;
        for (qreal d : dashPoints)
            pattern << d / width;
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

void addLine(QPainterPath& path, const QPointF* points, qsizetype count, const QRectF& plot)
{
    const qreal top = plot.top() - 4, bottom = plot.bottom() + 4;
    bool drawing = false; // the last point added ends the current subpath
    for (qsizetype i = 1; i < count; ++i) {
        const QPointF& a = points[i - 1];
        const QPointF& b = points[i];
        if ((a.y() < top && b.y() < top) || (a.y() > bottom && b.y() > bottom)) {
            drawing = false;
            continue;
        }
        if (!drawing)
            path.moveTo(a);
        path.lineTo(b);
        drawing = true;
    }
}

void strokeLinePath(QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    constexpr int kStrip = 64; // points a strip's own x-range spans
    const int n = path.elementCount();
    const QTransform device = painter.deviceTransform();
    const qreal w = pen.widthF();
    const bool plain = (n > 2 * kStrip || painter.hasClipping()) && n > 1 && painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster
        && device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() != 0 && pen.style() == Qt::SolidLine
        && !pen.isCosmetic() && w > 0 && std::isfinite(w);
    if (!plain) {
        painter.strokePath(path, pen);
        return;
    }
    QVarLengthArray<qreal, 1024> x(n); // device x of each point
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if ((e.type != QPainterPath::MoveToElement && e.type != QPainterPath::LineToElement) || !std::isfinite(e.x)
            || !std::isfinite(e.y)) {
            painter.strokePath(path, pen);
            return;
        }
        x[i] = device.m11() * e.x + device.dx();
        if (i > 0 && !(x[i] > x[i - 1])) { // strips need rising x
            painter.strokePath(path, pen);
            return;
        }
    }
    // How far stroke geometry reaches from its points: a miter up to
    // limit × width past the offset edge; two device pixels spare.
    const qreal limit = pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin ? pen.miterLimit() : 1;
    const qreal reachLogical = (std::max<qreal>(limit, 1) + 1) * w;
    const qreal reach = reachLogical * device.m11() + 2;
    // Strip edges: whole device pixels, each also exact once mapped back to
    // logical x and forward again, so the strips neither overlap nor part.
    auto exactEdge = [&](qreal pixel, qreal& logical) {
        for (int step = 0; step < 4; ++step, pixel += 1) {
            logical = (pixel - device.dx()) / device.m11();
            if (device.m11() * logical + device.dx() == pixel)
                return true;
        }
        return false;
    };
    QVarLengthArray<qreal, 64> edges; // logical x
    QVarLengthArray<qreal, 64> pixels;
    auto push = [&](qreal pixel) {
        qreal logical = 0;
        if (!pixels.isEmpty() && pixel <= pixels.last())
            return true;
        if (!exactEdge(pixel, logical))
            return false;
        pixels.append(device.m11() * logical + device.dx());
        edges.append(logical);
        return true;
    };
    // Under a clip (a repaint of a few columns) the strips cover only the
    // clip's columns: the rest would paint nothing.
    qreal left = std::floor(x[0] - reach) - 1, right = std::ceil(x[n - 1] + reach) + 1;
    const bool clipped = painter.hasClipping();
    if (clipped) {
        const QRectF clip = painter.clipBoundingRect();
        left = std::max(left, std::floor(device.m11() * clip.left() + device.dx()) - 1);
        right = std::min(right, std::ceil(device.m11() * clip.right() + device.dx()) + 1);
        if (!(left < right))
            return;
    }
    bool exact = push(left);
    for (int i = kStrip; exact && i + kStrip / 2 < n; i += kStrip) {
        if (std::floor(x[i]) > left && std::floor(x[i]) < right)
            exact = push(std::floor(x[i]));
    }
    exact = exact && push(right);
    if (!exact || edges.size() < (clipped ? 2 : 3)) {
        painter.strokePath(path, pen);
        return;
    }
    const QRectF bounds = path.controlPointRect();
    const qreal spareY = reachLogical + 4 / std::abs(device.m22());
    const qreal top = bounds.top() - spareY, height = bounds.height() + 2 * spareY;
    int first = 0;
    for (qsizetype s = 0; s + 1 < edges.size(); ++s) {
        // The last point at or left of the strip less the reach, to the first
        // at or right of its end plus the reach.
        while (first + 1 < n && x[first + 1] <= pixels[s] - reach)
            ++first;
        int last = first;
        while (last + 1 < n && x[last] < pixels[s + 1] + reach)
            ++last;
        QPainterPath strip;
        strip.reserve(last - first + 1);
        for (int i = first; i <= last; ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            if (i == first || e.type == QPainterPath::MoveToElement)
                strip.moveTo(e.x, e.y);
            else
                strip.lineTo(e.x, e.y);
        }
        painter.save();
        painter.setClipRect(QRectF(edges[s], top, edges[s + 1] - edges[s], height), Qt::IntersectClip);
        painter.strokePath(strip, pen);
        painter.restore();
    }
}

namespace {

// A stretch [lo, hi) of device pixels: its whole pixels, and the pixels at
// either end that it covers in part, each with its share of coverage.
struct Cover {
    int from;
    int to; // one past
    qreal share;
};

int coverPieces(qreal lo, qreal hi, Cover (&pieces)[3])
{
    const int first = int(std::floor(lo));
    const int end = int(std::ceil(hi));
    if (end - first <= 1) {
        pieces[0] = {first, first + 1, hi - lo};
        return 1;
    }
    int n = 0;
    const qreal head = first + 1 - lo;
    const qreal tail = hi - (end - 1);
    int wholeFrom = first, wholeTo = end;
    if (head < 1) {
        pieces[n++] = {first, first + 1, head};
        wholeFrom = first + 1;
    }
    if (tail < 1)
        wholeTo = end - 1;
    if (wholeTo > wholeFrom)
        pieces[n++] = {wholeFrom, wholeTo, 1};
    if (tail < 1)
        pieces[n++] = {end - 1, end, tail};
    return n;
}

// Sets a world transform under which the painter paints in its device's
// own pixels; false when the painter's arithmetic leaves it short of that.
// The device transform holds more than the world and view transforms: a
// widget's painter adds the widget's offset in its window, and a high-density
// device its scale, so only the inverse of the whole of it undoes them.
bool paintInDevicePixels(QPainter& painter)
{
    if (painter.viewTransformEnabled())
        painter.setViewTransformEnabled(false);
    bool invertible = false;
    const QTransform undo = painter.deviceTransform().inverted(&invertible);
    if (!invertible)
        return false;
    painter.setWorldTransform(undo * painter.worldTransform());
    return painter.deviceTransform().type() == QTransform::TxNone;
}

} // namespace

void strokeStraightLine(QPainter& painter, const QLineF& line)
{
    const QPen pen = painter.pen();
    const bool vertical = line.x1() == line.x2();
    const bool horizontal = line.y1() == line.y2();
    // To the device's own pixels: a high-density device's scale and a widget's
    // offset in its window included.
    const QTransform transform = painter.deviceTransform();
    if (vertical == horizontal || pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern
        || pen.isCosmetic() || pen.widthF() <= 0 || pen.capStyle() == Qt::RoundCap
        || transform.type() > QTransform::TxScale || !painter.paintEngine()
        || painter.paintEngine()->type() != QPaintEngine::Raster
        || !painter.testRenderHint(QPainter::Antialiasing)) {
        painter.drawLine(line);
        return;
    }
    const qreal half = pen.widthF() / 2;
    const qreal cap = pen.capStyle() == Qt::SquareCap ? half : 0;
    const QRectF band = vertical ? QRectF(QPointF(line.x1() - half, std::min(line.y1(), line.y2()) - cap),
                                          QPointF(line.x1() + half, std::max(line.y1(), line.y2()) + cap))
                                 : QRectF(QPointF(std::min(line.x1(), line.x2()) - cap, line.y1() - half),
                                          QPointF(std::max(line.x1(), line.x2()) + cap, line.y1() + half));
    const QRectF device = transform.mapRect(band);
    Cover across[3], along[3];
    const int columns = coverPieces(device.left(), device.right(), across);
    const int rows = coverPieces(device.top(), device.bottom(), along);
    const QColor color = pen.color();
    painter.save();
    if (!paintInDevicePixels(painter)) {
        painter.restore();
        painter.drawLine(line);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (vertical) {
        // One row of the line's pixels, repeated down each stretch: the
        // engine copies a scaled image row by row in one pass, where a fill
        // blends each column's pixel of a row on its own.
        const int left = across[0].from;
        QImage strip(across[columns - 1].to - left, 1, QImage::Format_ARGB32_Premultiplied);
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < columns; ++i) {
                QColor part = color;
                part.setAlphaF(float(color.alphaF() * across[i].share * along[j].share));
                for (int x = across[i].from; x < across[i].to; ++x)
                    strip.setPixel(x - left, 0, qPremultiply(part.rgba()));
            }
            painter.drawImage(QRect(left, along[j].from, strip.width(), along[j].to - along[j].from), strip);
        }
        painter.restore();
        return;
    }
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            QColor part = color;
            part.setAlphaF(float(color.alphaF() * across[i].share * along[j].share));
            if (part.alpha() == 0)
                continue;
            painter.fillRect(QRect(QPoint(across[i].from, along[j].from), QPoint(across[i].to - 1, along[j].to - 1)),
                             part);
        }
    painter.restore();
}

QColor faded(QColor color, qreal factor)
{
    color.setAlphaF(float(qBound<qreal>(0, color.alphaF() * factor, 1)));
    return color;
}

namespace {

Text make(qreal points, QFont::Weight weight, bool tabular)
{
    QFont font = VLDesign::Font::system(points, weight);
    if (tabular)
        font = VLDesign::Font::monospacedDigit(font);
    return {font, QFontMetricsF(font)};
}

// One thread's text styles and laid-out texts, for the DPI the window's
// thread last read: a font resolves its engine in its thread's font cache,
// and layers painted on the pool would otherwise resolve it again and again.
struct ThreadTexts {
    qreal dpi = 0;
    std::optional<std::array<Text, textStyleCount>> styles;
    std::array<QHash<QString, QStaticText>, textStyleCount> laidOut;
};

// Built again, and the laid-out texts dropped, when that DPI changes.
ThreadTexts& threadTexts()
{
    thread_local ThreadTexts texts;
    const qreal dpi = VLDesign::Font::logicalDpi();
    if (texts.dpi != dpi || !texts.styles) {
        texts.dpi = dpi;
        texts.styles.emplace(std::array<Text, textStyleCount>{
            make(9.5, QFont::Normal, true),   make(9, QFont::Normal, false),  make(13, QFont::Bold, false),
            make(11, QFont::Normal, false),   make(9, QFont::Bold, true),     make(8.5, QFont::DemiBold, true),
            make(8, QFont::Bold, false),      make(8.5, QFont::DemiBold, false), make(8.5, QFont::Normal, true),
            make(8.5, QFont::Bold, true),     make(9, QFont::Normal, false),  make(8, QFont::Normal, false),
            make(8, QFont::Normal, true),     make(10.5, QFont::Bold, true),  make(9.5, QFont::DemiBold, true),
        });
        for (auto& kept : texts.laidOut)
            kept.clear();
    }
    return texts;
}

} // namespace

const Text& text(TextStyle style) { return (*threadTexts().styles)[std::size_t(style)]; }

namespace {

// Baseline that centres the line box (ascent + descent) on y.
qreal baselineFor(const QFontMetricsF& metrics, qreal y)
{
    return y - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
}

} // namespace

// Laid-out texts of one style, kept across frames: most chart texts (prices
// on the grid, tags, times) repeat from frame to frame, and laying a text out
// costs far more than drawing it. Bounded; cleared when full.
const QStaticText& laidOut(const QString& string, TextStyle style)
{
    ThreadTexts& texts = threadTexts();
    QHash<QString, QStaticText>& kept = texts.laidOut[std::size_t(style)];
    auto it = kept.find(string);
    if (it != kept.end())
        return *it;
    if (kept.size() >= 4096)
        kept.clear();
    QStaticText laid(string);
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), (*texts.styles)[std::size_t(style)].font);
    return *kept.insert(string, laid);
}

void drawLaidOut(QPainter& painter, const QString& string, QPointF topLeft, TextStyle style, const QColor& color)
{
    painter.setFont(text(style).font);
    painter.setPen(color);
    painter.drawStaticText(topLeft, laidOut(string, style));
}

namespace {

// Static text is placed by its top-left corner: the baseline less the ascent.
void drawAt(QPainter& painter, const QString& string, qreal left, qreal centreY, TextStyle style,
            const QColor& color)
{
    const Text& t = text(style);
    drawLaidOut(painter, string, QPointF(left, baselineFor(t.metrics, centreY) - t.metrics.ascent()), style, color);
}

} // namespace

void drawLeading(QPainter& painter, const QString& string, QPointF anchor, TextStyle style, const QColor& color)
{
    drawAt(painter, string, anchor.x(), anchor.y(), style, color);
}

void drawTrailing(QPainter& painter, const QString& string, QPointF anchor, TextStyle style, const QColor& color)
{
    const qreal width = laidOut(string, style).size().width();
    drawAt(painter, string, anchor.x() - width, anchor.y(), style, color);
}

QPointF centredTopLeft(const QString& string, QPointF centre, TextStyle style)
{
    const Text& t = text(style);
    const qreal width = laidOut(string, style).size().width();
    return {centre.x() - width / 2, baselineFor(t.metrics, centre.y()) - t.metrics.ascent()};
}

void drawCentred(QPainter& painter, const QString& string, QPointF centre, TextStyle style, const QColor& color)
{
    drawLaidOut(painter, string, centredTopLeft(string, centre, style), style, color);
}

namespace {

// The chart's boxes come in a handful of sizes; each shape is made once, at
// the origin, and moved into place. Each painting thread keeps its own.
const QPainterPath& boxShape(QSizeF size, qreal radius)
{
    thread_local std::map<std::tuple<qint64, qint64, qint64>, QPainterPath> shapes;
    const std::tuple key{qRound64(size.width() * 64), qRound64(size.height() * 64), qRound64(radius * 64)};
    auto it = shapes.find(key);
    if (it == shapes.end()) {
        if (shapes.size() >= 256)
            shapes.clear();
        it = shapes.emplace(key, VLDesign::roundedRectPath(QRectF(QPointF(0, 0), size), radius)).first;
    }
    return it->second;
}

} // namespace

void drawBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QString& string,
             TextStyle style, const QColor& textColor)
{
    painter.translate(box.topLeft());
    painter.fillPath(boxShape(box.size(), radius), fill);
    painter.translate(-box.topLeft());
    drawCentred(painter, string, box.center(), style, textColor);
}

} // namespace velmo::chart::detail
