/*
 * Paints two plain buttons by hand, each holding its own colour and repainting only when setColor
 * gets a different one. The icon button has a fixed size and centres a square glyph in it; the
 * text button sizes itself to its title plus the focus ring's room and draws the title inside that
 * room. Both draw the focus ring last, over their content.
 */
#include "trading/detail/PlainButtons.h"

#include "design/FocusRing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmo::detail {

PlainIconButton::PlainIconButton(VLDesign::VLIcon::Name icon, qreal glyphSize, qreal weight, QSize size,
                                 QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_glyphSize(glyphSize), m_weight(weight), m_size(size)
{
    setFixedSize(size);
    // Named by its caller, as the icon says nothing to a screen reader.
    VLDesign::keyboardButton(this, QString(), 4);
    setCursor(Qt::ArrowCursor);
}

void PlainIconButton::setColor(const QColor& color)
{
    // An equal colour returns early, so repeated calls with the same colour cause no repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void PlainIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glyph(QPointF(), QSizeF(m_glyphSize, m_glyphSize));
    // The glyph square is shifted so its centre meets the widget's: a 16 glyph in a 28 by 28
    // button lands at 6,6.
    VLDesign::VLIcon::paint(painter, m_icon, glyph.translated(QRectF(rect()).center() - glyph.center()), m_weight,
                            m_color);
    VLDesign::FocusRing::paint(painter, this);
}

PlainTextButton::PlainTextButton(const QString& title, const QFont& font, QWidget* parent)
    : QAbstractButton(parent), m_title(title)
{
    setFont(font);
    VLDesign::keyboardButton(this, title, 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PlainTextButton::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize PlainTextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Title width and line height, each widened by the ring's room on both sides and rounded up to
    // whole pixels.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_title) + 2 * VLDesign::FocusRing::textRoomX)),
            static_cast<int>(std::ceil(metrics.height() + 2 * VLDesign::FocusRing::textRoomY))};
}

QSize PlainTextButton::minimumSizeHint() const { return sizeHint(); }

void PlainTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color);
    // The horizontal inset equals the room sizeHint added, so a button at its hint fits the title
    // exactly.
    painter.drawText(QRectF(rect()).adjusted(VLDesign::FocusRing::textRoomX, 0, -VLDesign::FocusRing::textRoomX, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    VLDesign::FocusRing::paint(painter, this);
}

} // namespace velmo::detail
