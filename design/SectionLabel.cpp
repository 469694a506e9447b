/*
 * Measures and paints the upper-cased caption in the micro font. The label grows horizontally and
 * stays fixed in height; its height hint is one line of text plus the fixed padding.
 */
#include "design/SectionLabel.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

namespace {

constexpr QMargins padding(10, 14, 10, 4);

} // namespace

SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // A new caption changes the width the size hint asks for, so the layout is told as well as the
    // widget being repainted.
    updateGeometry();
    update();
}

QFont SectionLabel::font()
{
    QFont f = Font::vlMicro();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

QSize SectionLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(shownText()))) + padding.left() + padding.right(),
            int(std::ceil(metrics.height())) + padding.top() + padding.bottom()};
}

QSize SectionLabel::minimumSizeHint() const
{
    // The width may shrink to the padding alone; paintEvent then elides the caption with an
    // ellipsis to whatever width is left.
    return {padding.left() + padding.right(), sizeHint().height()};
}

void SectionLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Env::palette(this).muted());
    const QRect area = rect().marginsRemoved(padding);
    const QString shown = QFontMetrics(font()).elidedText(shownText(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace VLDesign
