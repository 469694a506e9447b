/*
 * Turns stored drawings, whose points are given in time and price, into strokes, fills and labels
 * on the main plot. The public geometry helpers (ray, arrow head, Fibonacci lines, channel,
 * measure readout) return plain shapes, and paintDrawing strokes them. drawDrawings walks a range
 * of drawings from a DrawingsFrame under a clip to the plot, then adds a preview of the pending
 * points and a guide. A pass can be limited to a column span (`within`) and to the parts on the
 * bars or on the view, and drawings that cannot reach the span are skipped. paintDrawingsColumns
 * and addDrawingsLayer paint into an image layer, the latter as a job on a pool.
 */
#include "chart/render/DrawingsPainter.h"

#include "chart/render/ChartText.h"
#include "chart/render/LabelCache.h"
#include "chart/render/PaintOnPool.h"
#include "chart/render/detail/PaintKit.h"
#include "core/Fmt.h"
#include "design/Fonts.h"
#include "design/Palette.h"
#include "design/RoundedRect.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace velmo::chart {

using namespace detail;

namespace {

// Measure colours are the same in both appearances.
constexpr QColor kMeasureUp(0x16, 0xB8, 0x77);
constexpr QColor kMeasureDown(0xF0, 0x47, 0x5A);

// "%.<decimals>f", with a leading "+" when `sign` and the value is not negative.
QString fixedText(double value, int decimals, bool sign)
{
    // Comparing with zero also matches -0.0, and assigning 0 replaces it with +0.
    if (value == 0)
        value = 0; // no "-0.00"
    // Fixed notation of a very large double can run to hundreds of digits, so the buffer is large;
    // if conversion still fails, the text is a dash.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    QString text = result.ec == std::errc() ? QString::fromLatin1(buffer, int(result.ptr - buffer))
                                            : QStringLiteral("—");
    // Non-finite values never get a sign.
    if (sign && std::isfinite(value) && value >= 0)
        text.prepend(QLatin1Char('+'));
    return text;
}

QPointF spanEnd(const ChartLayout& layout) { return {layout.mainRect.width(), layout.mainRect.height()}; }

} // namespace

QPointF drawingPoint(const ChartLayout& layout, const DataPoint& point, int tfMinutes)
{
    // A timeframe under one minute counts as one, so xForTime is never given zero.
    return {layout.xForTime(point.t, std::max(tfMinutes, 1)), layout.y(point.price)};
}

bool takesSeveralPoints(DrawTool tool)
{
    switch (tool) {
    case DrawTool::cursor:
    case DrawTool::horizontal:
    case DrawTool::vertical:
    case DrawTool::text:
        return false;
    default:
        return true;
    }
}

QColor drawingColor(const DrawStyle& style, bool preview)
{
    // Only the low 24 bits are used as colour; alpha comes from style.opacity, taken at 85% for a
    // preview and clamped to [0, 1].
    QColor color = VLDesign::colorFromHex(style.colorHex & 0xFFFFFF);
    color.setAlphaF(float(std::clamp(style.opacity * (preview ? 0.85 : 1.0), 0.0, 1.0)));
    return color;
}

QPen drawingPen(const DrawStyle& style, const QColor& color, bool preview)
{
    // A preview is always 1.8 wide and dashed 5/4, whatever its style says.
    if (preview)
        return strokePen(color, 1.8, {5, 4});
    if (style.dashed)
        return strokePen(color, drawingLineWidth(style), {6, 4});
    return strokePen(color, drawingLineWidth(style));
}

QLineF raySegment(QPointF p0, QPointF p1, double plotWidth)
{
    const double dx = p1.x() - p0.x(), dy = p1.y() - p0.y();
    // k stretches the segment to end at the plot's right edge, never below 1: p0.x 100, p1.x 150
    // and width 600 give k = 10 and an end at x 600. Vertical and leftward segments keep k = 1.
    const double k = dx != 0 ? std::max(1.0, (plotWidth - p0.x()) / dx) : 1.0;
    return {p0, p0 + QPointF(k * dx, k * dy)};
}

std::array<QPointF, 3> arrowHead(QPointF p0, QPointF p1, double lineWidth)
{
    // Head length grows with the stroke: width 2 gives 12 points.
    const double length = lineWidth * 1.5 + 9;
    const double angle = std::atan2(p1.y() - p0.y(), p1.x() - p0.x());
    // Each barb lies π/7 off the line's direction and is stepped back `length` from p1.
    constexpr double spread = std::numbers::pi / 7;
    return {p1, p1 - length * QPointF(std::cos(angle - spread), std::sin(angle - spread)),
            p1 - length * QPointF(std::cos(angle + spread), std::sin(angle + spread))};
}

QString fibPercentText(double ratio)
{
    // Every ".0" is removed, so 0.5 shows as "50%", 1 as "100%" and 0.618 as "61.8%".
    return fixedText(ratio * 100, 1, false).remove(QStringLiteral(".0")) + QLatin1Char('%');
}

std::vector<FibLine> fibRetracementLines(const ChartLayout& layout, const DataPoint& a, const DataPoint& b,
                                         double x0, double x1)
{
    // Lines start at the leftmost of the two points and run to the plot's right edge; each label
    // sits 6 points above its line, 2 in from the start.
    const double xs = std::min(x0, x1);
    std::vector<FibLine> lines;
    for (double r : FibLevels::retracement) {
        // Level r is that fraction of the way from a's price to b's: r 0 lies on a and r 1 on b.
        const double y = layout.y(a.price + (b.price - a.price) * r);
        lines.push_back({QLineF(xs, y, layout.mainRect.width(), y), fixedText(r, 3, false), QPointF(xs + 2, y - 6),
                         false});
    }
    return lines;
}

std::vector<FibLine> fibExtensionLines(const ChartLayout& layout, const DataPoint& a, const DataPoint& b,
                                       const DataPoint& c, double x2, std::int64_t digits)
{
    const double right = layout.mainRect.width();
    std::vector<FibLine> lines;
    for (double r : FibLevels::ext) {
        // Each level projects r times the a-to-b move from c's price.
        const double price = c.price + (b.price - a.price) * r;
        const double y = layout.y(price);
        lines.push_back({QLineF(x2, y, right, y), fibPercentText(r) + QStringLiteral("  ") + Fmt::price(price, digits),
                         QPointF(right - 3, y - 6), true});
    }
    return lines;
}

std::vector<FibLine> fibFanLines(const ChartLayout& layout, const DataPoint& a, const DataPoint& b, QPointF p0,
                                 QPointF p1)
{
    const double right = layout.mainRect.width();
    // When the two points share an x (within 0.001), k is 0 and every fan line stays flat at p0's
    // height.
    const bool extended = std::abs(p1.x() - p0.x()) > 0.001;
    // k carries each line from p0 through the level's point at p1's x out to the right edge.
    const double k = extended ? (right - p0.x()) / (p1.x() - p0.x()) : 0;
    std::vector<FibLine> lines;
    for (double r : FibLevels::fan) {
        const double yl = layout.y(a.price + (b.price - a.price) * r);
        const double ye = extended ? p0.y() + (yl - p0.y()) * k : p0.y();
        lines.push_back({QLineF(p0, QPointF(right, ye)), fibPercentText(r), QPointF(right - 3, ye - 6), true});
    }
    return lines;
}

std::vector<FibLine> fibTimeZoneLines(const ChartLayout& layout, const DataPoint& a, const DataPoint& b,
                                      int tfMinutes)
{
    const double dt = b.t - a.t;
    std::vector<FibLine> lines;
    // Equal times or a non-finite gap give no lines.
    if (dt == 0 || !std::isfinite(dt))
        return lines;
    const double w = layout.mainRect.width(), h = layout.mainRect.height();
    for (int n : FibLevels::timeZones) {
        // Zone n sits n gaps after a's time; lines more than one point outside the plot are
        // dropped.
        const double x = layout.xForTime(a.t + dt * n, std::max(tfMinutes, 1));
        if (x >= -1 && x <= w + 1)
            lines.push_back({QLineF(x, 0, x, h), QString::number(n), QPointF(x + 2, 8), false});
    }
    return lines;
}

ChannelShape channelShape(const ChartLayout& layout, const DataPoint& a, const DataPoint& b, const DataPoint& c,
                          QPointF p0, QPointF p1)
{
    // slope is the a–b line's price change per unit of time, and offset shifts that line so it
    // passes through c. Equal times give a flat slope.
    const double slope = b.t != a.t ? (b.price - a.price) / (b.t - a.t) : 0;
    const double offset = c.price - (a.price + slope * (c.t - a.t));
    // The parallel reuses p0's and p1's x positions, so the band's corners run p0, p1, q1, q0 in
    // order.
    const QPointF q0(p0.x(), layout.y(a.price + offset));
    const QPointF q1(p1.x(), layout.y(b.price + offset));
    return {{p0, p1, q1, q0}, QLineF(p0, p1), QLineF(q0, q1)};
}

MeasureReadout measureReadout(const DataPoint& a, const DataPoint& b, QPointF p0, QPointF p1, QSizeF plot,
                              std::int64_t digits, int tfMinutes)
{
    MeasureReadout out;
    const double diff = b.price - a.price;
    // A change of zero counts as up.
    out.up = diff >= 0;
    // Pips as in levelReadout: 10^(digits − 1), with the exponent clamped to [0, 17].
    const int pipExponent = int(std::clamp<std::int64_t>(digits - 1, 0, 17));
    const double pips = diff * std::pow(10.0, pipExponent);
    const int minutes = std::max(tfMinutes, 1);
    // The bar count between the points is rounded: 90 minutes apart on a 30-minute frame gives 3
    // bars.
    const double bars = std::round(std::abs(b.t - a.t) / (double(minutes) * 60000));
    // A zero start price gives 0% instead of a division by zero.
    const double percent = a.price != 0 ? diff / a.price * 100 : 0;

    out.line1 = (out.up ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + Fmt::price(std::abs(diff), digits) +
                QStringLiteral("  ") + fixedText(pips, 1, true) + QStringLiteral(" pips");
    // Absurd point times: no count rather than an overflowing one.
    const bool countable = std::isfinite(bars) && bars <= 1e12;
    const QString barText = countable ? QString::number(std::int64_t(bars)) : QStringLiteral("—");
    const QString spanText =
        countable ? measureDuration(std::int64_t(bars) * minutes) : QStringLiteral("—");
    out.line2 = barText + QStringLiteral(" bars · ") + spanText + QStringLiteral(" · ") +
                fixedText(percent, 2, true) + QLatin1Char('%');

    const double mx = (p0.x() + p1.x()) / 2, my = (p0.y() + p1.y()) / 2;
    const double chars = std::max(out.line1.size(), out.line2.size());
    // Width comes from the longer line at about 6.1 points a character plus 20, so 30 characters
    // give 203, capped at the plot width less 12.
    const double w = std::min(chars * 6.1 + 20, plot.width() - 12);
    double top = my - 44;
    // The box goes 44 points above the midpoint, or 12 below it when that would start above y 2,
    // while keeping its 32-point height inside the plot.
    if (top < 2)
        top = std::min(plot.height() - 34, my + 12);
    // Centring on the midpoint is preferred, then the box is kept at least 6 points in from each
    // edge; the right edge wins when both cannot hold.
    const double left = std::min(plot.width() - w - 6, std::max(6.0, mx - w / 2));
    out.box = QRectF(left, top, w, 32);
    return out;
}

QRectF drawGuideTag(const ChartLayout& layout, double y)
{
    // The same place as the crosshair's price box: in the right padding, 16 tall and centred on y.
    return {layout.mainRect.width() + 2, y - 8, layout.rightPad - 3, 16};
}

// --- painting ---

namespace {

// `line` cut to `bounds` (Liang–Barsky); none when it misses. `from` is the
// distance of the cut start from the line's start.
std::optional<QLineF> cutTo(const QLineF& line, const QRectF& bounds, double* from)
{
    // Non-finite ends are rejected before any arithmetic.
    if (!std::isfinite(line.x1()) || !std::isfinite(line.y1()) || !std::isfinite(line.x2()) ||
        !std::isfinite(line.y2()))
        return std::nullopt;
    const double dx = line.dx(), dy = line.dy();
    double t0 = 0, t1 = 1;
    // The four edge tests, left, right, top and bottom: t0 rises at the edges the line enters
    // through and t1 falls at those it leaves through.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x1() - bounds.left(), bounds.right() - line.x1(), line.y1() - bounds.top(),
                         bounds.bottom() - line.y1()};
    for (int i = 0; i < 4; ++i) {
        // A line parallel to an edge either lies fully beyond it (q < 0) or is not limited by that
        // edge.
        if (p[i] == 0) {
            if (q[i] < 0)
                return std::nullopt;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        // Once t0 passes t1, the line misses the box.
        if (t0 > t1)
            return std::nullopt;
    }
    // A huge ratio can overflow to infinity; such a line is dropped.
    if (!std::isfinite(t0) || !std::isfinite(t1))
        return std::nullopt;
    *from = t0 * line.length();
    return QLineF(line.pointAt(t0), line.pointAt(t1));
}

// Strokes the part of `line` that can show inside `plot`: Qt strokes a line
// whole before clipping it, and rays and fan lines can run far beyond the
// plot. A dashed pen keeps its phase from the line's start; `phase` adds
// the length of the legs before it.
void strokeLine(QPainter& painter, const QLineF& line, const QRectF& plot, double phase = 0)
{
    double from = 0;
    // The box is grown by 4 points each way, so an end just outside the plot still draws its cap.
    const auto cut = cutTo(line, plot.adjusted(-4, -4, 4, 4), &from);
    if (!cut)
        return;
    const QPen pen = painter.pen();
    // Only a custom dashed pen with a width is shifted; dashes are measured in pen widths, hence
    // the division. With width 2 and a cut starting 10 points in, the offset grows by 5.
    const bool shifted = (from > 0 || phase > 0) && pen.style() == Qt::CustomDashLine && pen.widthF() > 0;
    if (shifted) {
        QPen moved = pen;
        moved.setDashOffset(pen.dashOffset() + (from + phase) / pen.widthF());
        painter.setPen(moved);
    }
    strokeStraightLine(painter, *cut);
    // The caller's pen is put back.
    if (shifted)
        painter.setPen(pen);
}

void drawDot(QPainter& painter, QPointF centre, double diameter, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

// Whether a pass of `parts` paints a part that sits on the bars (or, with
// `onBars` false, one kept inside the plot).
bool paints(DrawingParts parts, bool onBars)
{
    return parts == DrawingParts::all || (parts == DrawingParts::onBars) == onBars;
}

// How far a drawing's pixels reach past its points: the stroke, the arrow
// head and the handles; for the outlines with corners also a folded one's
// miter (no width or no height), as long as the limit allows.
double reachRoom(const Drawing& drawing)
{
    const double width = drawingLineWidth(drawing.style);
    const bool cornered = drawing.tool == DrawTool::rectangle || drawing.tool == DrawTool::ellipse ||
                          drawing.tool == DrawTool::measure;
    // Example: a trend line of width 1 gets 1.8 × 1.5 + 12 = 14.7 points.
    return std::max(width, 1.8) * 1.5 + 12 + (cornered ? (kMiterLimit + 1) * std::max(width, 1.0) : 0);
}

void drawFibLines(QPainter& painter, const std::vector<FibLine>& lines, const QRectF& plot, const QPen& pen,
                  const QColor& labelColor, TextStyle style, DrawingParts parts)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The lines run across the bars, so they paint only in a pass that takes on-bar parts.
    if (paints(parts, true))
        for (const FibLine& line : lines)
            strokeLine(painter, line.line, plot);
    for (const FibLine& line : lines) {
        // Labels at the right edge stay there when the bars move.
        if (!paints(parts, !line.trailing))
            continue;
        // Trailing labels paint in the view pass and leading ones in the bars pass, as the test
        // above selects.
        if (line.trailing)
            drawTrailing(painter, line.label, line.anchor, style, labelColor);
        else
            drawLeading(painter, line.label, line.anchor, style, labelColor);
    }
}

// Has `use(box, lines)` paint (or lend) the readout's label.
template <typename Use>
bool withReadoutLabel(const MeasureReadout& readout, const ChartColors& colors, Use&& use)
{
    // The direction sets the colour; the box border takes a faded copy of it over the sheet fill.
    const QColor m = readout.up ? kMeasureUp : kMeasureDown;
    return use(LabelBox{readout.box, 7, colors.sheetFill, faded(m, 0.6), 1},
               {{readout.line1, QPointF(readout.box.center().x(), readout.box.top() + 10), TextStyle::measureMain, m},
                {readout.line2, QPointF(readout.box.center().x(), readout.box.bottom() - 10), TextStyle::measureNote,
                 colors.chartAxisText}});
}

// The columns a measure's readout paints in: its box, and its lines where
// they are wider than it (in a narrow plot), with room for the stroke and
// the glyphs' overhang.
std::pair<double, double> readoutColumns(const MeasureReadout& readout)
{
    const double centre = readout.box.center().x();
    double left = readout.box.left(), right = readout.box.right();
    for (const auto& [line, style] : {std::pair{&readout.line1, TextStyle::measureMain},
                                      std::pair{&readout.line2, TextStyle::measureNote}}) {
        // Each line is measured in its own style; the 4 points added on each side cover the stroke
        // and the overhang.
        const double half = laidOut(*line, style).size().width() / 2;
        left = std::min(left, centre - half);
        right = std::max(right, centre + half);
    }
    return {left - 4, right + 4};
}

// `clip`: the painter's clip when it is known to be that one rectangle.
void drawMeasure(QPainter& painter, const Drawing& drawing, QPointF p0, QPointF p1, bool preview, QSizeF plot,
                 std::int64_t digits, int tfMinutes, const ChartColors& colors, DrawingParts parts,
                 const std::optional<QRectF>& clip)
{
    const MeasureReadout readout =
        measureReadout(drawing.points[0], drawing.points[1], p0, p1, plot, digits, tfMinutes);
    const QColor m = readout.up ? kMeasureUp : kMeasureDown;
    if (paints(parts, true)) {
        // The span's fill and its diagonal are on-bar parts.
        const QRectF span = QRectF(p0, p1).normalized();
        painter.setPen(strokePen(faded(m, 0.35), 1));
        painter.setBrush(faded(m, 0.1));
        painter.drawRect(span);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(preview ? strokePen(m, 1.8, {5, 4}) : strokePen(m, 1.8));
        // The diagonal is cut to the whole plot, not to a column span.
        strokeLine(painter, QLineF(p0, p1), QRectF(QPointF(0, 0), plot));
    }
    // The readout is kept inside the plot.
    if (!paints(parts, false))
        return;

    // The callback returns true, which withReadoutLabel passes back; the known clip goes to
    // drawLabel when there is one.
    withReadoutLabel(readout, colors, [&](const LabelBox& box, std::initializer_list<LabelLine> lines) {
        drawLabel(painter, box, lines, clip);
        return true;
    });
}

void drawText(QPainter& painter, const Drawing& drawing, QPointF at, const QColor& color)
{
    const QFont font = VLDesign::Font::system(textDrawingSize(drawing.style));
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    // An empty text shows the word "Text", so a new text drawing is visible.
    const QString text = drawing.text.isEmpty() ? QStringLiteral("Text") : drawing.text;
    // The baseline is placed so that the text's ascent-plus-descent box is centred vertically on
    // the point.
    const double baseline = at.y() - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
    painter.drawText(QPointF(at.x(), baseline), text);
}

// The tool's own shape; false when nothing more (no handles, no markers) is painted.
bool drawBody(QPainter& painter, const ChartLayout& layout, const Drawing& d, const std::vector<QPointF>& p,
              bool preview, const QColor& c, const QPen& s, int tfMinutes, std::int64_t digits,
              const ChartColors& colors, DrawingParts parts, const QRectF* within,
              const std::optional<QRectF>& clip)
{
    const double w = layout.mainRect.width(), h = layout.mainRect.height();
    // Lines are cut to what can show: the plot, or the part of it being
    // painted with room for a stroke's end.
    const QRectF plot =
        within ? layout.mainRect.intersected(within->adjusted(-reachRoom(d), 0, reachRoom(d), 0)) : layout.mainRect;
    const std::size_t n = p.size();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(s);
    switch (d.tool) {
    case DrawTool::cursor:
        break;
    case DrawTool::measure:
        // The measure gets the whole plot size, because its readout is placed against the plot and
        // not against the span.
        drawMeasure(painter, d, p[0], p[1], preview, layout.mainRect.size(), digits, tfMinutes, colors, parts,
                    clip);
        break;
    case DrawTool::trend:
        strokeLine(painter, QLineF(p[0], p[1]), plot);
        break;
    case DrawTool::ray:
        strokeLine(painter, raySegment(p[0], p[1], w), plot);
        break;
    case DrawTool::arrow: {
        strokeLine(painter, QLineF(p[0], p[1]), plot);
        const auto head = arrowHead(p[0], p[1], drawingLineWidth(d.style));
        // The head is filled with the drawing colour and has no outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawPolygon(head.data(), int(head.size()));
        break;
    }
    case DrawTool::horizontal:
        // Horizontal and vertical lines span the plot and are stroked without cutting.
        strokeStraightLine(painter, QLineF(0, p[0].y(), w, p[0].y()));
        break;
    case DrawTool::vertical:
        strokeStraightLine(painter, QLineF(p[0].x(), 0, p[0].x(), h));
        break;
    case DrawTool::fib:
        drawFibLines(painter, fibRetracementLines(layout, d.points[0], d.points[1], p[0].x(), p[1].x()), plot,
                     strokePen(faded(c, 0.6), 1), c, TextStyle::drawingLabel, parts);
        break;
    case DrawTool::rectangle: {
        QColor fill = VLDesign::colorFromHex(d.style.fillColorHex & 0xFFFFFF);
        // Rectangles fill with their own fill colour and opacity, taken at 60% for a preview;
        // ellipses and channels use a fixed alpha of the line colour.
        fill.setAlphaF(float(std::clamp(d.style.fillOpacity * (preview ? 0.6 : 1.0), 0.0, 1.0)));
        painter.setBrush(fill);
        painter.drawRect(QRectF(p[0], p[1]).normalized());
        break;
    }
    case DrawTool::ellipse: {
        QColor fill = VLDesign::colorFromHex(d.style.colorHex & 0xFFFFFF);
        fill.setAlphaF(0.18f);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(p[0], p[1]).normalized());
        break;
    }
    case DrawTool::channel: {
        // While only two of three points are placed, only the base line shows and no handles are
        // drawn.
        if (n < 3) {
            strokeLine(painter, QLineF(p[0], p[1]), plot);
            return false;
        }
        const ChannelShape shape = channelShape(layout, d.points[0], d.points[1], d.points[2], p[0], p[1]);
        QColor fill = VLDesign::colorFromHex(d.style.colorHex & 0xFFFFFF);
        fill.setAlphaF(0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(shape.band.data(), int(shape.band.size()));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(s);
        strokeLine(painter, shape.base, plot);
        strokeLine(painter, shape.parallel, plot);
        break;
    }
    case DrawTool::fibext: {
        // The legs between the points are thin 2/3 dashes; the second leg's phase starts at the
        // first leg's length, so the pattern runs on without a break.
        painter.setPen(strokePen(faded(c, 0.55), drawingLineWidth(d.style), {2, 3}));
        const QLineF first(p[0], p[1]);
        if (paints(parts, true))
            strokeLine(painter, first, plot);
        if (n < 3)
            return false;
        if (paints(parts, true))
            strokeLine(painter, QLineF(p[1], p[2]), plot, first.length());
        drawFibLines(painter, fibExtensionLines(layout, d.points[0], d.points[1], d.points[2], p[2].x(), digits),
                     plot, s, c, TextStyle::drawingLevel, parts);
        break;
    }
    case DrawTool::fibfan:
        drawFibLines(painter, fibFanLines(layout, d.points[0], d.points[1], p[0], p[1]), plot, s, c,
                     TextStyle::drawingLabel, parts);
        break;
    case DrawTool::fibtz:
        // Points at the same time have no gap to repeat, so nothing is drawn.
        if (d.points[1].t == d.points[0].t)
            return false;
        drawFibLines(painter, fibTimeZoneLines(layout, d.points[0], d.points[1], tfMinutes), plot, s, c,
                     TextStyle::drawingLabel, parts);
        break;
    case DrawTool::text:
        drawText(painter, d, p[0], c);
        break;
    }
    return true;
}

// The columns a drawing can paint in, with room for its stroke, arrow head,
// handles and labels: from its leftmost point to its rightmost, or on to the
// plot's right edge (or the left one) for the tools that reach it; a
// measure's readout where the plot keeps it.
std::pair<double, double> columnsOf(const Drawing& drawing, const std::vector<QPointF>& p, DrawingParts parts,
                                    const ChartLayout& layout, std::int64_t digits, int tfMinutes)
{
    constexpr double kAll = std::numeric_limits<double>::infinity();
    double left = p[0].x(), right = left;
    for (const QPointF& point : p) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
    }
    const double room = reachRoom(drawing);
    switch (drawing.tool) {
    case DrawTool::measure:
        // The readout paints only outside the on-bars pass, so only then does it widen the
        // columns.
        if (parts != DrawingParts::onBars && p.size() >= 2) {
            const auto [from, to] = readoutColumns(measureReadout(drawing.points[0], drawing.points[1], p[0], p[1],
                                                                  layout.mainRect.size(), digits, tfMinutes));
            left = std::min(left, from);
            right = std::max(right, to);
        }
        break;
    case DrawTool::ray:
        // A ray reaches the right edge only when it points right; raySegment leaves a leftward one
        // at its two points.
        if (p.size() >= 2 && p[1].x() > p[0].x())
            right = kAll;
        break;
    case DrawTool::horizontal:
        // A horizontal line crosses every column.
        return {-kAll, kAll};
    case DrawTool::fib:
    case DrawTool::fibext:
    case DrawTool::fibfan:
        right = kAll;
        break;
    case DrawTool::fibtz:
        // Lines on from the first point the way the second lies, each
        // labelled on its right.
        if (p.size() >= 2 && p[1].x() < p[0].x())
            left = -kAll;
        else
            right = kAll;
        // The 40 extra points on the right cover the label beside the last line.
        return {left - room, right + room + 40};
    case DrawTool::text: {
        // No glyph is wider than three times the font size.
        const double size = textDrawingSize(drawing.style);
        // Text under 4 characters is counted as 4, which covers the "Text" placeholder.
        right = p[0].x() + 3 * size * double(std::max<qsizetype>(drawing.text.size(), 4));
        break;
    }
    default:
        break;
    }
    return {left - room, right + room};
}

// Drawings whose columns miss the plot (or the part of it being painted)
// are skipped, and those whose whole shape lies within their points' box
// when that box misses it: drawings off the visible bars cost nothing.
bool liesOutside(const Drawing& drawing, const std::vector<QPointF>& p, const QRectF& plot, DrawingParts parts,
                 const ChartLayout& layout, std::int64_t digits, int tfMinutes)
{
    const auto [left, right] = columnsOf(drawing, p, parts, layout, digits, tfMinutes);
    // Columns are checked first; then, for tools drawn wholly within their points' box, the rows
    // are checked too.
    if (right < plot.left() || left > plot.right())
        return true;
    switch (drawing.tool) {
    case DrawTool::measure:
        // In a pass that paints the readout, a measure is never ruled out by its rows, because the
        // readout moves to stay inside the plot.
        if (parts != DrawingParts::onBars)
            return false;
        [[fallthrough]];
    case DrawTool::trend:
    case DrawTool::arrow:
    case DrawTool::rectangle:
    case DrawTool::ellipse: {
        double top = p[0].y(), bottom = top;
        for (const QPointF& point : p) {
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
        const double room = reachRoom(drawing);
        // Outside only when the whole vertical extent, widened by the reach room, lies above or
        // below the plot.
        return bottom < plot.top() - room || top > plot.bottom() + room;
    }
    default:
        return false;
    }
}

void paintDrawing(QPainter& painter, const ChartLayout& layout, const Drawing& drawing, bool preview, bool selected,
                  int tfMinutes, std::int64_t digits, const ChartColors& colors, const std::optional<QRectF>& clip,
                  DrawingParts parts, const QRectF* within)
{
    const std::size_t n = drawing.points.size();
    // Nothing is painted without points; a view-only pass also skips tools with no view parts and
    // drawings with a single point.
    if (n == 0 || (parts == DrawingParts::onView && (!hasPartsOnView(drawing.tool) || n == 1)))
        return;
    const QColor c = drawingColor(drawing.style, preview);
    std::vector<QPointF> p;
    p.reserve(n);
    for (const DataPoint& point : drawing.points)
        p.push_back(drawingPoint(layout, point, tfMinutes));
    // The first point of a multi-point tool shows as a 6-point dot until the second one arrives.
    if (n == 1 && takesSeveralPoints(drawing.tool)) {
        drawDot(painter, p[0], 6, c);
        return;
    }
    if (liesOutside(drawing, p, within ? *within : layout.mainRect, parts, layout, digits, tfMinutes))
        return;
    // Handles and preview markers follow the body, except when the body reports false or the pass
    // is view-only.
    if (!drawBody(painter, layout, drawing, p, preview, c, drawingPen(drawing.style, c, preview), tfMinutes, digits,
                  colors, parts, within, clip) ||
        parts == DrawingParts::onView)
        return;
    // A selected drawing gets a white disc with an accent ring at each point.
    if (selected && !preview) {
        const QPen ring = strokePen(colors.accent, 1.5);
        for (const QPointF& point : p) {
            painter.setPen(ring);
            painter.setBrush(Qt::white);
            painter.drawEllipse(point, 4.0, 4.0);
        }
    }
    if (preview) {
        // Preview markers use the colour at the style's full opacity, not the 85% preview alpha,
        // over a white 10-point disc.
        QColor dot = drawingColor(drawing.style, false);
        for (const QPointF& point : p) {
            drawDot(painter, point, 10, Qt::white);
            drawDot(painter, point, 7, dot);
        }
    }
}

} // namespace

bool hasPartsOnView(DrawTool tool)
{
    // These three tools paint their labels or readout in the view pass.
    return tool == DrawTool::measure || tool == DrawTool::fibext || tool == DrawTool::fibfan;
}

void drawDrawing(QPainter& painter, const ChartLayout& layout, const Drawing& drawing, bool preview, bool selected,
                 int tfMinutes, std::int64_t digits, const ChartColors& colors)
{
    // Paints every part, with no known clip and no limit to a span.
    paintDrawing(painter, layout, drawing, preview, selected, tfMinutes, digits, colors, std::nullopt,
                 DrawingParts::all, nullptr);
}

void drawDrawGuide(QPainter& painter, const ChartLayout& layout, QPointF at, std::int64_t digits,
                   const ChartColors& colors)
{
    // Dashed guides cross the whole plot through the point, and the price at its y is shown in the
    // right padding.
    const QPointF end = spanEnd(layout);
    painter.setPen(strokePen(faded(colors.chartAxisText, 0.5), 1, {3, 3}));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(at.x(), 0), QPointF(at.x(), end.y()));
    painter.drawLine(QPointF(0, at.y()), QPointF(end.x(), at.y()));
    drawBox(painter, drawGuideTag(layout, at.y()), 4, colors.accent, Fmt::price(layout.priceAt(at.y()), digits),
            TextStyle::priceBox, Qt::white);
}

void drawDrawings(QPainter& painter, const ChartLayout& layout, const DrawingsFrame& frame,
                  const ChartColors& colors)
{
    const int tfMinutes = std::max(minutes(frame.tf), 1);
    // An empty pending list counts as no preview.
    const bool pending = frame.pendingPoints && !frame.pendingPoints->empty();
    // `to` is clamped to the list size; a missing list gives an empty range.
    const std::size_t end = frame.drawings ? std::min(frame.to, frame.drawings->size()) : 0;
    if (frame.from >= end && !pending)
        return;
    // Labels may be copied in where the clip is known to be the plot.
    const std::optional<QRectF> clip =
        painter.hasClipping() ? std::nullopt : std::optional<QRectF>(layout.mainRect);
    painter.save();
    // IntersectClip keeps any clip the caller set.
    painter.setClipRect(layout.mainRect, Qt::IntersectClip);
    for (std::size_t i = frame.from; i < end; ++i) {
        const Drawing& drawing = (*frame.drawings)[i];
        paintDrawing(painter, layout, drawing, false, frame.selectedID && *frame.selectedID == drawing.id, tfMinutes,
                     frame.digits, colors, clip, frame.parts, frame.within ? &*frame.within : nullptr);
    }
    if (pending) {
        // The preview is a throwaway drawing with a fresh id and no text, and it always paints all
        // parts, whatever frame.parts says.
        const Drawing preview{.id = QUuid::createUuid(),
                              .tool = frame.tool,
                              .points = *frame.pendingPoints,
                              .style = frame.pendingStyle,
                              .text = {}};
        paintDrawing(painter, layout, preview, true, false, tfMinutes, frame.digits, colors, clip, DrawingParts::all,
                     nullptr);
    }
    painter.restore();
    // The guide is painted after restore, so it is not clipped to the plot and its price tag can
    // show in the right padding.
    if (pending)
        drawDrawGuide(painter, layout, drawingPoint(layout, frame.pendingPoints->back(), tfMinutes), frame.digits,
                      colors);
}

bool paintsText(DrawTool tool)
{
    switch (tool) {
    case DrawTool::measure:
    case DrawTool::fib:
    case DrawTool::fibext:
    case DrawTool::fibfan:
    case DrawTool::fibtz:
    case DrawTool::text:
        return true;
    default:
        return false;
    }
}

void paintDrawingsColumns(QImage& target, int left, int fromPixel, int toPixel, const ChartLayout& layout,
                          const DrawingsFrame& frame, const ChartColors& colors, double shiftX)
{
    const QRectF plot = layout.mainRect;
    const qreal dpr = target.devicePixelRatioF();
    // Layer width in device pixels: a 500-point plot at ratio 2 is 1000 pixels.
    const int layerWidth = int(std::ceil(plot.width() * dpr));
    // Only the requested columns are cleared, counted from the target's first column at device x
    // `left`.
    clearColumns(target, fromPixel - left, toPixel - left);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    // The target starts at device column `left`, so the painter shifts back by that many points.
    painter.translate(-left / dpr, 0);
    DrawingsFrame part = frame;
    // A span short of the whole layer gets a clip, and a `within` in plot coordinates that undoes
    // shiftX, so culling tests where the drawings sit before the shift.
    if (fromPixel > 0 || toPixel < layerWidth) {
        // A span that reaches the right end takes the full plot width plus one, so nothing at the
        // edge is cut.
        const double across = toPixel < layerWidth ? (toPixel - fromPixel) / dpr : plot.width() + 1;
        painter.setClipRect(QRectF(fromPixel / dpr, 0, across, plot.height() + 1));
        part.within = QRectF(plot.left() + fromPixel / dpr - shiftX, plot.top(), across, plot.height());
    }
    painter.translate(-plot.topLeft() + QPointF(shiftX, 0));
    drawDrawings(painter, layout, part, colors);
}

void addDrawingsLayer(PoolWork& work, QImage& layer, const ChartLayout& layout, const DrawingsFrame& frame,
                      const ChartColors& colors)
{
    // One painter over the whole layer on a thread of the pool, text included: a worker
    // paints text on an image with a font cache of its own, to the same bytes.
    work.add([&layer, &layout, frame, &colors] {
        // The whole layer is cleared before each paint.
        clearColumns(layer, 0, layer.width());
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-layout.mainRect.topLeft());
        drawDrawings(painter, layout, frame, colors);
    });
}

} // namespace velmo::chart
