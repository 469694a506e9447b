/*
 * Builds one style sheet from the thumb colour and sets it on both of an area's scroll bars, but
 * only on a bar whose current sheet text differs from it.
 */
#include "design/ScrollBarLook.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace VLDesign {

void applyScrollBarLook(QAbstractScrollArea& area, const QColor& thumb)
{
    // Red, green and blue go out as 0–255 integers and alpha as alphaF() with three decimals, e.g.
    // alpha 128 gives 0.502.
    const QString colour = QStringLiteral("rgba(%1,%2,%3,%4)")
                               .arg(thumb.red())
                               .arg(thumb.green())
                               .arg(thumb.blue())
                               .arg(QString::number(thumb.alphaF(), 'f', 3));
    const QString sheet = QStringLiteral(
                              "QScrollBar { background: transparent; border: none; margin: 0; }"
                              "QScrollBar:vertical { width: 8px; }"
                              "QScrollBar:horizontal { height: 8px; }"
                              "QScrollBar::handle { background: %1; border-radius: 3px; margin: 1px; }"
                              "QScrollBar::handle:vertical { min-height: 24px; }"
                              "QScrollBar::handle:horizontal { min-width: 24px; }"
                              "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                              "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                              .arg(colour);
    // setStyleSheet restyles the bar, so the string comparison means a repeat call with the same
    // thumb does no work beyond building the sheet.
    for (QScrollBar* bar : {area.verticalScrollBar(), area.horizontalScrollBar()})
        if (bar->styleSheet() != sheet)
            bar->setStyleSheet(sheet);
}

} // namespace VLDesign
