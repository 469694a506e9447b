#pragma once
// Which drawing a click finds: distances from a point to each drawing's
// shape, mapped to the screen by the renderer's rules, and the topmost
// drawing within the hit tolerance.
#include "chart/layout/ChartLayout.h"
#include "chart/model/Drawing.h"

#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo::chart {

inline constexpr double drawingHitTolerance = 14;

// Distance from p to the segment a–b (to a when the segment has no length).
double distToSegment(QPointF p, QPointF a, QPointF b);
// Distance from p to the drawing as a click sees it; the greatest finite
// double for what can never be hit (the cursor, points sharing a time for
// time zones, no points).
double distance(const Drawing& drawing, QPointF p, const ChartLayout& layout, int tfMinutes);
// The text drawing's box at its anchor: as wide as its characters at 0.55 of
// the font size plus 6, as tall as the size plus 4, centred on the anchor's height.
QRectF textDrawingBox(const Drawing& drawing, QPointF anchor);
// The last drawing of `drawings` (the topmost painted) within the tolerance.
std::optional<QUuid> hitTest(QPointF p, const ChartLayout& layout, const std::vector<Drawing>& drawings,
                             int tfMinutes);

} // namespace velmo::chart
