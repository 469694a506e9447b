#pragma once
// What every chart painter shares: pens with the chart's stroke style, the
// chart's text styles with their metrics measured once, text at an anchor,
// and filled rounded boxes with centred text.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QRectF>

#include <cstddef>
#include <initializer_list>

class QPainter;
class QPainterPath;
class QStaticText;
class QString;

namespace velmo::chart::detail {

// A sharp or folded corner's miter reaches up to this many pen widths out.
inline constexpr qreal kMiterLimit = 10;

// Butt caps, miter joins, miter limit kMiterLimit. `dashPoints` are in
// points; QPen counts dashes in pen widths, so they are divided by the width
// here.
QPen strokePen(const QColor& color, qreal width, std::initializer_list<qreal> dashPoints = {});

// `color` with its opacity multiplied by `factor`.
QColor faded(QColor color, qreal factor);

// Adds the line through `points` to `path` as a subpath, for the caller to
// stroke the whole path once (its joins then meet as the pen says). A
// stretch of segments wholly above or below `plot` is left out, the line
// resuming with a move after it: it would only be clipped away.
void addLine(QPainterPath& path, const QPointF* points, qsizetype count, const QRectF& plot);

// Strokes `path` (lines whose x rises from point to point, as addLine makes
// them) with `pen`, pixel for pixel as one strokePath would. The raster
// engine fills one long outline slowly, so a long line is stroked in strips
// of whole device pixels, each clipped to its strip and given every point
// whose stroke can reach into it.
void strokeLinePath(QPainter& painter, const QPainterPath& path, const QPen& pen);

// Strokes `line` with the painter's pen. A solid, flat or square capped
// vertical or horizontal line on the raster engine is filled as the
// rectangle it covers, its edge pixels given their share of it in their
// alpha: the engine's line rasterizer walks a long vertical line scanline by
// scanline, several times slower. Anything else is drawn as drawLine draws it.
void strokeStraightLine(QPainter& painter, const QLineF& line);

// The chart's text styles (design points; weight; tabular digits).
enum class TextStyle {
    axisPrice,   // 9.5, regular, tabular
    axisTime,    // 9, regular
    caption,     // 13, bold
    captionName, // 11, regular
    priceBox,    // 9, bold, tabular
    countdown,   // 8.5, semibold, tabular
    tag,         // 8, bold
    timeLabel,   // 8.5, semibold
    paneLabel,   // 8.5, regular, tabular
    paneTag,     // 8.5, bold, tabular
    paneNote,    // 9, regular
    drawingLabel, // 8, regular
    drawingLevel, // 8, regular, tabular
    measureMain,  // 10.5, bold, tabular
    measureNote,  // 9.5, semibold, tabular
};
inline constexpr std::size_t textStyleCount = 15;

struct Text {
    QFont font;
    QFontMetricsF metrics;
};
// Built per thread on first use, and again when the DPI the window's
// thread reads changes.
const Text& text(TextStyle style);

// `string` with its leading edge at anchor.x, vertically centred on anchor.y.
void drawLeading(QPainter& painter, const QString& string, QPointF anchor, TextStyle style, const QColor& color);
// `string` with its trailing edge at anchor.x, vertically centred on anchor.y.
void drawTrailing(QPainter& painter, const QString& string, QPointF anchor, TextStyle style, const QColor& color);
// `string` centred on `centre`.
void drawCentred(QPainter& painter, const QString& string, QPointF centre, TextStyle style, const QColor& color);
// `string` laid out in `style`, kept across frames (per thread).
const QStaticText& laidOut(const QString& string, TextStyle style);
// Where drawCentred puts the top-left corner of `string`'s laid-out text.
QPointF centredTopLeft(const QString& string, QPointF centre, TextStyle style);
// `string`'s laid-out text with its top-left corner at `topLeft`.
void drawLaidOut(QPainter& painter, const QString& string, QPointF topLeft, TextStyle style, const QColor& color);
// A rounded box filled with `fill` and `string` centred on it.
void drawBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QString& string,
             TextStyle style, const QColor& textColor);

} // namespace velmo::chart::detail
