/*
 * Fills the card's rounded rect, then strokes a 1-point border along a rect inset by half a point,
 * with the radius cut by half a point, so the stroke's outer edge meets the fill's edge.
 */
#include "design/SheetCard.h"

#include "design/EnvironmentValues.h"
#include "design/RoundedRect.h"

#include <QPainter>
#include <QWidget>

namespace VLDesign {

void paintSheetCard(QWidget& card, qreal radius)
{
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(&card);
    painter.fillPath(roundedRectPath(card.rect(), radius), palette.sheetCard());
    painter.strokePath(roundedRectPath(QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5),
                       QPen(palette.sheetCardBorder(), 1));
}

} // namespace VLDesign
