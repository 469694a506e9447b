/*
 * Paints a caption and a value in one row and reports a fixed size that exactly fits both texts,
 * so layouts neither stretch nor squeeze it. sizeHint and paintEvent measure with the same fonts
 * and the same 6 pt spacing, so the value lands where the size was measured.
 */
#include "design/VLStatItem.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

VLStatItem::VLStatItem(const QString& label, const QString& value, std::optional<QColor> tone, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value), m_tone(tone)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The caption font made bold with equal-width digits, so a changing number keeps the same width
// for the same digit count.
QFont VLStatItem::valueFont()
{
    QFont font = Font::vlCaption();
    font.setWeight(QFont::Bold);
    return Font::monospacedDigit(font);
}

void VLStatItem::setValue(const QString& value)
{
    if (value == m_value)
        return;
    m_value = value;
    // The width hint depends on the value text, so the layout must ask for it again. A tone change
    // only repaints, because the size stays the same.
    updateGeometry();
    update();
}

void VLStatItem::setTone(std::optional<QColor> tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

QSize VLStatItem::sizeHint() const
{
    const QFontMetricsF label(Font::vlCaption());
    const QFontMetricsF value(valueFont());
    const qreal width = label.horizontalAdvance(m_label) + spacing + value.horizontalAdvance(m_value);
    return {int(std::ceil(width)), int(std::ceil(std::max(label.height(), value.height())))};
}

void VLStatItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Palette palette = Env::palette(this);
    const QFontMetricsF labelMetrics(Font::vlCaption());
    painter.setFont(Font::vlCaption());
    painter.setPen(palette.muted());
    painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    // The value starts where the caption's measured advance plus the spacing ends. Its width is
    // clamped at zero when the widget is narrower than that.
    const qreal x = labelMetrics.horizontalAdvance(m_label) + spacing;
    painter.setFont(valueFont());
    painter.setPen(valueColor(palette));
    painter.drawText(QRectF(x, 0, std::max<qreal>(0, width() - x), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_value);
}

} // namespace VLDesign
