/*
 * Paints a caption and one value line directly, with no child widgets, and reports a height that
 * depends on width so the caption can wrap. heightForWidth(), sizeHint() and paintEvent() share
 * captionHeight() and the unscaled display font's line height, so the layout reserves exactly the
 * space that painting uses. The value is first shrunk by Font::fitted to the text width and only
 * then elided.
 */
#include "design/VLFigure.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

namespace {

QFont displayValueFont()
{
    return Font::monospacedDigit(Font::vlDisplay());
}

constexpr int captionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

VLFigure::VLFigure(const QString& label, const QString& value, std::optional<QColor> tone, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value), m_tone(tone)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Enables heightForWidth() in layouts, needed because a wrapping caption grows taller as the
    // width shrinks.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void VLFigure::setValue(const QString& value)
{
    if (value == m_value)
        return;
    m_value = value;
    // The size hint depends on the value's width, so the layout must be told; a tone change only
    // repaints.
    updateGeometry();
    update();
}

void VLFigure::setTone(std::optional<QColor> tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

QFont VLFigure::valueFont(qreal width) const
{
    return Font::fitted(displayValueFont(), m_value, width, minimumScale);
}

QString VLFigure::shownValue(qreal width) const
{
    return QFontMetricsF(valueFont(width)).elidedText(m_value, Qt::ElideRight, width);
}

qreal VLFigure::captionHeight(qreal textWidth) const
{
    const QFontMetricsF metrics(Font::vlCaption());
    // An empty caption still reserves one caption line, keeping the value at the same height as in
    // its neighbours.
    if (m_label.isEmpty())
        return metrics.height();
    // Width is clamped to 1 and height left effectively unbounded, so the measured rectangle grows
    // with wrapping.
    return metrics.boundingRect(QRectF(0, 0, std::max<qreal>(1, textWidth), 1e6), captionFlags, m_label).height();
}

int VLFigure::heightForWidth(int width) const
{
    // For a width of 200 the text area is 172, and the height is the caption wrapped to 172, plus
    // 4, plus the display line, rounded up, plus 20.
    const qreal text = width - 2 * horizontalPadding;
    // The value line keeps the display font's height when it shrinks, so
    // figures side by side stay level.
    const qreal h = captionHeight(text) + spacing + QFontMetricsF(displayValueFont()).height();
    return int(std::ceil(h)) + 2 * verticalPadding;
}

QSize VLFigure::sizeHint() const
{
    const qreal caption = QFontMetricsF(Font::vlCaption()).horizontalAdvance(m_label);
    const qreal value = QFontMetricsF(displayValueFont()).horizontalAdvance(m_value);
    // Preferred width lets both caption and value fit on one line without wrapping or shrinking.
    const int width = int(std::ceil(std::max(caption, value))) + 2 * horizontalPadding;
    return {width, heightForWidth(width)};
}

QSize VLFigure::minimumSizeHint() const
{
    // Any width down to the padding is accepted; the height reported is that for the preferred
    // width.
    return {2 * horizontalPadding, heightForWidth(sizeHint().width())};
}

void VLFigure::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Palette palette = Env::palette(this);
    const qreal textWidth = std::max<qreal>(0, width() - 2 * horizontalPadding);
    const qreal caption = captionHeight(textWidth);
    painter.setFont(Font::vlCaption());
    painter.setPen(palette.muted());
    painter.drawText(QRectF(horizontalPadding, verticalPadding, textWidth, caption), captionFlags, m_label);

    const QFont font = valueFont(textWidth);
    // The unscaled line height keeps the value's box the same height as heightForWidth() reserved,
    // even when the font was shrunk.
    const qreal lineHeight = QFontMetricsF(displayValueFont()).height();
    painter.setFont(font);
    painter.setPen(valueColor(palette));
    painter.drawText(QRectF(horizontalPadding, verticalPadding + caption + spacing, textWidth, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownValue(textWidth));
}

} // namespace VLDesign
