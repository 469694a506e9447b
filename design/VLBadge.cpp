/*
 * Draws a short label in a pill. sizeHint() measures the text in the micro font and adds the fixed
 * padding. paintEvent() fills a fully rounded rect with the tone's background, then centres the
 * text in the tone's foreground colour. Colours come from the palette reached through the widget's
 * environment at each paint, so nothing is cached. Both setters return early on an unchanged
 * value, and only a text change asks for new geometry, since the tone never alters the size.
 */
#include "design/VLBadge.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

VLBadge::Colors VLBadge::colors(Tone tone, const Palette& palette)
{
    switch (tone) {
    case Tone::neutral:
        return {palette.textTertiary(), palette.surfaceRaised()};
    case Tone::accent:
        return {palette.accent(), palette.selection()};
    case Tone::good:
        // Good, bad and warn reuse their text colour as a faint fill: 15 % opacity for up and
        // down, 18 % for warning.
        return {palette.up(), withOpacity(palette.up(), 0.15)};
    case Tone::bad:
        return {palette.down(), withOpacity(palette.down(), 0.15)};
    case Tone::warn:
        return {palette.warning(), withOpacity(palette.warning(), 0.18)};
    case Tone::demo:
        return {palette.demoText(), palette.demoBackground()};
    case Tone::live:
        return {palette.up(), palette.liveBackground()};
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; it
    // matches neutral.
    return {palette.textTertiary(), palette.surfaceRaised()};
}

VLBadge::VLBadge(const QString& text, Tone tone, QWidget* parent) : QWidget(parent), m_text(text), m_tone(tone)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void VLBadge::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void VLBadge::setTone(Tone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

QSize VLBadge::sizeHint() const
{
    const QFontMetricsF metrics(Font::vlMicro());
    // Example: text 40.3 wide in a font 11.2 high rounds up to 41 and 12, so the hint is 59 by 18.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * horizontalPadding,
            int(std::ceil(metrics.height())) + 2 * verticalPadding};
}

void VLBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colors c = colors(m_tone, Env::palette(this));
    painter.fillPath(roundedRectPath(rect(), Radius::pill), c.bg);
    painter.setFont(Font::vlMicro());
    painter.setPen(c.fg);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

} // namespace VLDesign
