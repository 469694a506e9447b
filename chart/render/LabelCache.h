#pragma once
// Labels: centred lines of text on a filled, stroked rounded box. Text over
// an opaque fill is blended per pixel through linear light, which makes the
// glyphs the costliest thing a label paints. Those pixels depend only on the
// texts, fonts, colours, the fill and where the glyphs fall within a device
// pixel, so the box's interior with its lines is rendered once, kept, and
// copied in at whole-pixel offsets: byte for byte what painting the lines
// gives. A label is rendered the second time it is met (in the same place
// within a pixel); where the copy cannot be shown to give the same bytes the
// lines are painted as usual.
#include "chart/render/detail/PaintKit.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

class QPainter;

namespace velmo::chart {

// A rounded box (design corners of `radius`) filled with `fill` and stroked
// `strokeWidth` wide with `stroke`.
struct LabelBox {
    QRectF rect;
    qreal radius = 0;
    QColor fill;
    QColor stroke;
    qreal strokeWidth = 1;
};

// A line of a label: `string` centred on `centre` as drawCentred places it.
struct LabelLine {
    const QString& string;
    QPointF centre;
    detail::TextStyle style;
    QColor color;
};

// Paints `box` and then `lines` in order. `clip` is the painter's clip in its
// logical coordinates when that is one rectangle; with a clip of another kind
// (or unknown) pass none: the lines are then painted as usual.
void drawLabel(QPainter& painter, const LabelBox& box, std::initializer_list<LabelLine> lines,
               std::optional<QRectF> clip);

namespace labelCache {

// Whether labels may come from the cache (they may unless switched off, for
// comparing against the plain path).
void setEnabled(bool enabled);

struct Counts {
    std::uint64_t copied = 0;  // labels whose lines came from the cache
    std::uint64_t painted = 0; // labels whose lines were painted as usual
    std::uint64_t rendered = 0; // interiors rendered into the cache
};
Counts counts();

struct Held {
    int entries = 0;
    qsizetype bytes = 0;
};
Held held();

// The cache's bounds: entries, and bytes of pixels held.
inline constexpr int maxEntries = 1024;
inline constexpr qsizetype maxBytes = 16 * 1024 * 1024;

// Starts a frame, once per frame before any of its layers is painted: when the
// cache is full, what this frame and the one before used stays.
void nextFrame();

// Drops every kept interior.
void clear();

} // namespace labelCache

} // namespace velmo::chart
