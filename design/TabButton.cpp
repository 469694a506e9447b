/*
 * Paints a fixed-height tab itself: a background by state, a hairline at the right edge, an
 * optional icon, the label and the focus ring. sizeHint measures with the same font and spacings
 * as paintEvent, so the bold active label asks for more width.
 */
#include "design/TabButton.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

namespace {

constexpr int tabPadding = 14;
constexpr qreal tabIconSide = 13;
constexpr qreal tabIconStroke = 1.9;
constexpr int tabIconSpacing = 6;

} // namespace

TabButton::TabButton(const QString& label, std::optional<VLIcon::Name> icon, QWidget* parent)
    : QAbstractButton(parent), m_label(label), m_icon(icon)
{
    // The label lives in m_label rather than in the button's text, so it is handed to assistive
    // technology here.
    setAccessibleName(label);
    setFixedHeight(Size::tabBar);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TabButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    updateGeometry(); // bold text is wider
    update();
}

QFont TabButton::labelFont() const
{
    return m_active ? Font::system(11.5, QFont::Bold) : Font::system(11.5);
}

QSize TabButton::sizeHint() const
{
    qreal content = QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    if (m_icon)
        content += tabIconSide + tabIconSpacing;
    // Example: a 40-point label with an icon gives 40 + 13 + 6 + 2 × 14 = 87 points.
    return {int(std::ceil(content)) + 2 * tabPadding, Size::tabBar};
}

void TabButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TabButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(this);
    // Active wins over hover; an idle tab leaves its background unpainted.
    if (m_active)
        painter.fillRect(rect(), palette.tabActive());
    else if (m_hovering)
        painter.fillRect(rect(), palette.rowHover());
    // The one-point hairline fills the tab's last column and is drawn over the background.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), palette.hairline());

    const QColor foreground = m_active ? palette.text() : palette.textTertiary();
    qreal x = tabPadding;
    if (m_icon) {
        VLIcon::paint(painter, *m_icon, QRectF(x, (height() - tabIconSide) / 2, tabIconSide, tabIconSide), tabIconStroke,
                      foreground);
        x += tabIconSide + tabIconSpacing;
    }
    painter.setFont(labelFont());
    painter.setPen(foreground);
    // The width is clamped at 0, so a tab squeezed below its padding and icon gets an empty text
    // rect rather than a negative one.
    painter.drawText(QRectF(x, 0, std::max<qreal>(0, width() - x - tabPadding), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    // The ring rect ends one point short of the right edge, which leaves the hairline column
    // outside it.
    FocusRing::paint(painter, this, QRectF(0, 0, width() - 1, height()), FocusRing::cornerRadius(this));
}

} // namespace VLDesign
