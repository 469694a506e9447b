#pragma once
// The drawings layer: every placed drawing of the instrument, the drawing in
// progress (the preview) with its point markers, the selected drawing's
// handles, the measure tool's readout and the draw guide at the last pending
// point. The shapes are pure functions of the layout and the records, shared
// with the hit test, so what is painted and what can be clicked coincide; the
// painter only paints them.
#include "chart/layout/ChartLayout.h"
#include "chart/layout/DrawingGeometry.h"
#include "chart/model/Drawing.h"
#include "chart/render/ChartColors.h"
#include "core/Timeframe.h"

#include <QColor>
#include <QLineF>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class QImage;
class QPainter;

namespace velmo::chart {

class PoolWork;

// --- geometry and texts ---

// A drawing's anchor on screen.
QPointF drawingPoint(const ChartLayout& layout, const DataPoint& point, int tfMinutes);
// Tools placed with two or three points; with one placed they show a dot.
bool takesSeveralPoints(DrawTool tool);
// The style colour at the style opacity, at 0.85 of it for a preview.
QColor drawingColor(const DrawStyle& style, bool preview);
// The style's width and dash ([6, 4]); a preview is 1.8 wide, dashed [5, 4].
QPen drawingPen(const DrawStyle& style, const QColor& color, bool preview);

// From p0 through p1 on to the plot's right edge; ends at p1 when it points left.
QLineF raySegment(QPointF p0, QPointF p1, double plotWidth);
// The filled head at p1: tip, then the two back corners.
std::array<QPointF, 3> arrowHead(QPointF p0, QPointF p1, double lineWidth);

// One level of a Fibonacci tool: its line and its label at an anchor
// (leading or trailing edge, vertically centred).
struct FibLine {
    QLineF line;
    QString label;
    QPointF anchor;
    bool trailing = false;
};
// Ratios at the first point's price (0) and the second's (1), from the left
// point to the plot's right edge.
std::vector<FibLine> fibRetracementLines(const ChartLayout& layout, const DataPoint& a, const DataPoint& b,
                                         double x0, double x1);
// Levels from the third point by the first leg's move, from x2 to the right edge.
std::vector<FibLine> fibExtensionLines(const ChartLayout& layout, const DataPoint& a, const DataPoint& b,
                                       const DataPoint& c, double x2, std::int64_t digits);
// Rays from p0 to the right edge; flat at p0 when the points share an x.
std::vector<FibLine> fibFanLines(const ChartLayout& layout, const DataPoint& a, const DataPoint& b, QPointF p0,
                                 QPointF p1);
// Vertical lines at the Fibonacci bar counts; none when the points share a
// time, none that fall more than 1 point beyond the plot.
std::vector<FibLine> fibTimeZoneLines(const ChartLayout& layout, const DataPoint& a, const DataPoint& b,
                                      int tfMinutes);
// "0%", "38.2%", "100%", "261.8%".
QString fibPercentText(double ratio);

// The band between the line through the first two points and its parallel
// through the third.
struct ChannelShape {
    std::array<QPointF, 4> band;
    QLineF base;
    QLineF parallel;
};
ChannelShape channelShape(const ChartLayout& layout, const DataPoint& a, const DataPoint& b, const DataPoint& c,
                          QPointF p0, QPointF p1);

// The measure tool's readout box.
struct MeasureReadout {
    bool up = true; // diff >= 0
    QString line1;  // "▲ 0.00123  +12.3 pips"
    QString line2;  // "12 bars · 12h · +0.11%"
    QRectF box;
};
MeasureReadout measureReadout(const DataPoint& a, const DataPoint& b, QPointF p0, QPointF p1, QSizeF plot,
                              std::int64_t digits, int tfMinutes);

// The draw guide's price tag in the price axis, centred on y.
QRectF drawGuideTag(const ChartLayout& layout, double y);

// --- painting ---

// Which parts of the drawings a pass paints. Most of a drawing sits at its
// times and prices and moves with the bars; a measure's readout and the
// level labels at the plot's right edge are kept inside the plot and do not.
enum class DrawingParts { all, onBars, onView };
// Whether a drawing of `tool` has parts kept inside the plot.
bool hasPartsOnView(DrawTool tool);

struct DrawingsFrame {
    const std::vector<Drawing>* drawings = nullptr; // oldest first
    const std::vector<DataPoint>* pendingPoints = nullptr;
    DrawTool tool = DrawTool::cursor;
    DrawStyle pendingStyle; // the style a new drawing of `tool` gets
    std::optional<QUuid> selectedID;
    Timeframe tf = Timeframe::h1;
    std::int64_t digits = 5;
    DrawingParts parts = DrawingParts::all;
    // Only what reaches this part of the plot (layout coordinates) is
    // painted; the whole plot when none.
    std::optional<QRectF> within;
    // Only drawings [from, to) of `drawings` are painted.
    std::size_t from = 0;
    std::size_t to = std::numeric_limits<std::size_t>::max();
};

// Whether a drawing of `tool` paints text: a label, a readout, its own text.
bool paintsText(DrawTool tool);

// The whole layer, clipped to the plot but for the draw guide, in order on
// `painter`.
void drawDrawings(QPainter& painter, const ChartLayout& layout, const DrawingsFrame& frame,
                  const ChartColors& colors);
// Paints `frame`'s placed drawings into device columns [fromPixel, toPixel)
// of a plot-sized layer (cleared first), moved `shiftX` points right:
// `target` is the layer itself or an image over its columns from `left` on.
void paintDrawingsColumns(QImage& target, int left, int fromPixel, int toPixel, const ChartLayout& layout,
                          const DrawingsFrame& frame, const ChartColors& colors, double shiftX);
// Adds to `work` painting `frame`'s placed drawings afresh into `layer`, a
// plot-sized image, by one painter on a thread of the pool, text included: to
// the byte what one painter on this thread gives. `layer`, `layout` and
// `colors` are lent to `work` until its wait().
void addDrawingsLayer(PoolWork& work, QImage& layer, const ChartLayout& layout, const DrawingsFrame& frame,
                      const ChartColors& colors);
// One drawing; `preview` for the drawing in progress.
void drawDrawing(QPainter& painter, const ChartLayout& layout, const Drawing& drawing, bool preview, bool selected,
                 int tfMinutes, std::int64_t digits, const ChartColors& colors);
void drawDrawGuide(QPainter& painter, const ChartLayout& layout, QPointF at, std::int64_t digits,
                   const ChartColors& colors);

} // namespace velmo::chart
