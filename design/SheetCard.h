#pragma once
// The card a sheet groups its rows on: the palette's sheet-card fill with a
// 1-pt border inside its edge, so the outline does not make the card larger.
#include <QtGlobal>

class QWidget;

namespace VLDesign {

// Paints the whole of `card` as a sheet card with corners of `radius`; call it
// from the card's paintEvent.
void paintSheetCard(QWidget& card, qreal radius);

} // namespace VLDesign
