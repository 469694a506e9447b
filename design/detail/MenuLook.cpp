/*
 * Paints the kit's menu card and its rows for whichever menu calls in. cardOutline and paintCard
 * draw the card. paintRow lays a row out from both ends: a tick column from the left, then a
 * chevron and a shortcut column from the right, with the title given the space left between them.
 * titleWidth measures with the same font paintRow draws with, so a menu sized from it fits its
 * titles.
 */
#include "design/detail/MenuLook.h"

#include "design/Fonts.h"
#include "design/Palette.h"
#include "design/RoundedRect.h"
#include "design/Tokens.h"
#include "design/VLButton.h"
#include "design/VLIcon.h"

#include <QFontMetricsF>
#include <QPainter>

namespace VLDesign::detail::MenuLook {

QPainterPath cardOutline(const QRectF& bounds)
{
    // Inset by half a pixel so the 1-pixel border stroke falls on whole pixels inside `bounds`.
    return roundedRectPath(bounds.adjusted(0.5, 0.5, -0.5, -0.5), Radius::popover);
}

void paintCard(QPainter& painter, const QPainterPath& outline, const Palette& palette)
{
    painter.fillPath(outline, palette.panel());
    painter.strokePath(outline, QPen(palette.borderSoft(), 1));
}

void paintRow(QPainter& painter, const QRectF& rect, const Row& row, const Palette& palette)
{
    // Only an enabled current row gets the highlight.
    if (row.current && row.enabled)
        painter.fillPath(roundedRectPath(rect, rowRadius), palette.surfaceRaised());
    const qreal midY = rect.center().y();
    qreal x = rect.left() + textPadding;
    if (row.checkable) {
        if (row.checked)
            VLIcon::paint(painter, VLIcon::Name::check, QRectF(x, midY - tickSide / 2.0, tickSide, tickSide), 2,
                          palette.accent());
        // The column is kept on unchecked rows too, so every title of a checkable menu starts at
        // the same x.
        x += tickColumn;
    }
    const QFont& font = Font::vlBody();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    // Saved so the disabled fade can be undone at the end; only the opacity is restored, and the
    // font and pen stay as set here.
    const qreal opacity = painter.opacity();
    if (!row.enabled)
        painter.setOpacity(opacity * VLButton::disabledOpacity);
    qreal right = rect.right() - textPadding;
    if (row.submenu) {
        VLIcon::paint(painter, VLIcon::Name::chevronRight,
                      QRectF(right - chevronSide, midY - chevronSide / 2.0, chevronSide, chevronSide), 1.8,
                      palette.muted());
        right -= chevronColumn;
    }
    // The shortcut column is reserved on every row of a menu that has one, so shortcuts line up.
    // Example: right at 200 and shortcutColumn 40: the shortcut is right-aligned in 136…200 and
    // the title ends at 136.
    if (row.shortcutColumn > 0) {
        if (!row.shortcut.isEmpty()) {
            painter.setPen(palette.muted());
            painter.drawText(QRectF(right - row.shortcutColumn - shortcutGap, rect.top(),
                                    row.shortcutColumn + shortcutGap, rect.height()),
                             Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, row.shortcut);
        }
        right -= row.shortcutColumn + shortcutGap;
    }
    const QRectF text(x, rect.top(), right - x, rect.height());
    painter.setPen(palette.text());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(row.title, Qt::ElideRight, std::max<qreal>(0, text.width())));
    painter.setOpacity(opacity);
}

void paintSeparator(QPainter& painter, const QRectF& rect, const Palette& palette)
{
    // Floored so the 1-pixel line sits on a whole pixel row.
    const qreal y = std::floor(rect.center().y());
    painter.fillRect(QRectF(rect.left() + textPadding, y, std::max<qreal>(0, rect.width() - 2 * textPadding), 1),
                     palette.borderSoft());
}

qreal titleWidth(const QString& title)
{
    return QFontMetricsF(Font::vlBody()).horizontalAdvance(title);
}

} // namespace VLDesign::detail::MenuLook
