/*
 * Implements the popover menu row. sizeHint and paintEvent share one horizontal plan: the left
 * padding, an optional icon column, the title at titleX(), then a spacing plus minimumGap before
 * the check column or the right padding, so the hinted width shows both texts without eliding.
 * Enter and leave events track hover, and hover or the active flag decides the highlight.
 * paintEvent centres the icon, the check and the text block vertically, and elides both texts to
 * the space left.
 */
#include "design/VLMenuRow.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

VLMenuRow::VLMenuRow(const QString& title, const std::optional<QString>& detail, std::optional<VLIcon::Name> icon,
                     bool active, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_detail(detail), m_icon(icon), m_active(active),
      m_action(std::move(action))
{
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed once from the hint; the width follows the layout through the Expanding
    // policy.
    setFixedHeight(sizeHint().height());
    // The action runs on QAbstractButton::clicked; an empty action is skipped.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void VLMenuRow::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

qreal VLMenuRow::titleX() const
{
    // With an icon the title starts at 10 + 13 + 10 = 33; without one it starts at 10.
    return horizontalPadding + (m_icon ? iconSide + spacing : 0);
}

QSize VLMenuRow::sizeHint() const
{
    const QFontMetricsF title(Font::vlBodyStrong());
    const QFontMetricsF detail(Font::vlCaption());
    qreal textHeight = title.height();
    qreal textWidth = title.horizontalAdvance(m_title);
    if (m_detail) {
        textHeight += 1 + detail.height();
        textWidth = std::max(textWidth, detail.horizontalAdvance(*m_detail));
    }
    // The tallest of the text block, the icon and the check sets the height; a title 16 high with
    // no detail gives 16 + 2 × 8 = 32.
    const qreal height = std::max<qreal>({textHeight, m_icon ? qreal(iconSide) : 0.0, m_active ? qreal(checkSide) : 0.0});
    // Worked example: an active row with an icon and a title 100 wide needs 33 + 100 + 10 + 4 + 12
    // + 10 = 169.
    const qreal width = titleX() + textWidth + spacing + minimumGap + (m_active ? checkSide : 0) + horizontalPadding;
    return {int(std::ceil(width)), int(std::ceil(height)) + 2 * verticalPadding};
}

QSize VLMenuRow::minimumSizeHint() const
{
    // Room only for the start of the title and the right padding; narrower than the hint, the
    // texts elide instead of growing the row.
    return {int(std::ceil(titleX())) + horizontalPadding, sizeHint().height()};
}

void VLMenuRow::enterEvent(QEnterEvent* event)
{
    // Hover repaints at once, without a fade, unlike VLIconButton.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VLMenuRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void VLMenuRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(this);
    if (isHighlighted())
        painter.fillPath(roundedRectPath(rect(), 7), palette.surfaceRaised());

    // The icon, the check and the text block are all centred on this line.
    const qreal midY = height() / 2.0;
    if (m_icon)
        VLIcon::paint(painter, *m_icon, QRectF(horizontalPadding, midY - iconSide / 2.0, iconSide, iconSide), 1.8,
                      palette.muted());
    // Check mark at the right; the texts stop 4 pt (plus the spacing) short of it.
    qreal textRight = width() - horizontalPadding;
    if (m_active) {
        const QRectF check(width() - horizontalPadding - checkSide, midY - checkSide / 2.0, checkSide, checkSide);
        VLIcon::paint(painter, VLIcon::Name::check, check, 2, palette.up());
        textRight = check.left() - spacing - minimumGap;
    } else {
        textRight -= minimumGap + spacing;
    }
    const qreal x = titleX();
    // Clamped at 0, so a row too narrow for any text elides to nothing instead of getting a
    // negative width.
    const qreal textWidth = std::max<qreal>(0, textRight - x);
    const QFontMetricsF titleMetrics(Font::vlBodyStrong());
    const QFontMetricsF detailMetrics(Font::vlCaption());
    const qreal blockHeight = titleMetrics.height() + (m_detail ? 1 + detailMetrics.height() : 0);
    // Centres the title, plus the 1 pt gap and the detail when present, as one block.
    qreal y = midY - blockHeight / 2;
    painter.setFont(Font::vlBodyStrong());
    painter.setPen(palette.text());
    painter.drawText(QRectF(x, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    if (m_detail) {
        // The same 1 pt gap that sizeHint counts between title and detail.
        y += titleMetrics.height() + 1;
        painter.setFont(Font::vlCaption());
        painter.setPen(palette.muted());
        painter.drawText(QRectF(x, y, textWidth, detailMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         detailMetrics.elidedText(*m_detail, Qt::ElideRight, textWidth));
    }
}

} // namespace VLDesign
