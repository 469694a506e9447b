#pragma once
// Line drawings standing in for the named system symbols the chart pane's
// pickers and legend rows use ("eye", "gearshape", "line.diagonal", ...):
// drawn on a 24-unit grid scaled into the box, stroked in one colour. Those
// the kit's icon set has (xmark, trash, clock, checkmark) are its.
#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace velmo::chart::detail {

// Whether `name` has a drawing here.
bool hasSymbol(const QString& name);
// Draws `name` centred in the square of side min(w, h) of `box`; `weight` is
// the stroke width in points. An unknown name draws nothing.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, qreal weight);

} // namespace velmo::chart::detail
