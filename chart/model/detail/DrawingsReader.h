#pragma once
// Streaming readers of the two stored drawing maps. They check the records'
// rules as they parse, without building a document tree first: every
// instrument's drawings are read at each launch and can run to megabytes.
#include "chart/model/Drawing.h"

#include <QByteArray>

#include <optional>

namespace velmo::chart::detail {

std::optional<DrawingsBySymbol> readDrawings(const QByteArray& data);
std::optional<StylesByTool> readStyles(const QByteArray& data);

} // namespace velmo::chart::detail
