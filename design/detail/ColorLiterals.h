#pragma once
// Short spellings for the colour tables of the palettes and the chart colours:
// hex(0x141932, 0.05) is #141932 at 0.05, white(0.8) the standard white at 0.8.
#include "design/Palette.h"

namespace VLDesign::detail {

inline QColor hex(quint32 rgb, qreal opacity = 1.0) { return withOpacity(colorFromHex(rgb), opacity); }
inline QColor white(qreal opacity) { return withOpacity(QColor(Qt::white), opacity); }
inline QColor black(qreal opacity) { return withOpacity(QColor(Qt::black), opacity); }

} // namespace VLDesign::detail
