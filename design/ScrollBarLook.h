#pragma once
// The kit's scroll bar: a slim rounded thumb over a clear track, with no
// arrows, in place of the platform's bar. Every scrolling list and sheet uses
// it, so none shows the one stray default widget.
#include <QColor>

class QAbstractScrollArea;

namespace VLDesign {

// Styles both of `area`'s bars with `thumb`; cheap to call again on each
// environment change (nothing happens when the look is unchanged).
void applyScrollBarLook(QAbstractScrollArea& area, const QColor& thumb);

} // namespace VLDesign
