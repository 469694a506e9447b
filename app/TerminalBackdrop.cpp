/*
 * Paints the terminal window backdrop: a flat base fill, then three radial glows centred at
 * fractions of the area. The glow positions therefore scale with the window, while their radii
 * stay fixed in points. The static paint lets other code draw the same backdrop with its own
 * painter; the widget only calls it with its own rect and scheme.
 */
#include "app/TerminalBackdrop.h"

#include <QPainter>

#include "design/Palette.h"
#include "design/detail/RadialGlow.h"

namespace velmo::terminal {

namespace {

QColor backdropHex(quint32 rgb) { return VLDesign::colorFromHex(rgb); }

// A glow: its centre as fractions of the area and its radius in points.
struct Glow {
    QPointF at;
    qreal radius;
    quint32 dark;
    quint32 light;
};

const Glow glows[] = {
    {{0.15, 0.06}, 520, 0x101740, 0xEAF0FE},
    {{0.88, 0.24}, 540, 0x151A3E, 0xF3F6FF},
    {{0.5, 1.08}, 700, 0x0A1024, 0xE4EBFB},
};

} // namespace

TerminalBackdrop::TerminalBackdrop(bool isDark, QWidget* parent) : QWidget(parent), m_isDark(isDark)
{
    // paint fills the whole non-empty rect first, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TerminalBackdrop::setDark(bool dark)
{
    if (m_isDark == dark)
        return;
    m_isDark = dark;
    update();
}

void TerminalBackdrop::paint(QPainter& painter, const QRectF& area, bool isDark)
{
    if (area.isEmpty())
        return;
    painter.fillRect(area, backdropHex(isDark ? 0x05070F : 0xEDF1FB));
    for (const Glow& glow : glows) {
        // For a 1000×800 area the first glow centres at (150, 48). The third glow's y of 1.08 puts
        // its centre below the bottom edge, so only its upper part shows.
        const QPointF centre(area.left() + area.width() * glow.at.x(), area.top() + area.height() * glow.at.y());
        VLDesign::detail::paintRadialGlow(painter, area, centre, glow.radius, glow.radius,
                                          backdropHex(isDark ? glow.dark : glow.light));
    }
}

void TerminalBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_isDark);
}

} // namespace velmo::terminal
