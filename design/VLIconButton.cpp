/*
 * Implements the icon button. colors() picks fill, outline and icon colours from the palette for
 * the active, bare and hovered cases, and currentColors() mixes the resting and hovered sets by
 * the hover fade's progress. Enter and leave events only switch that fade on or off. paintEvent
 * reads the mixed colours on every paint, draws the tile and its outline only where they are not
 * transparent, centres the icon at iconScale of the side, and draws the focus ring last. The
 * widget's size is fixed once, at construction, from the side.
 */
#include "design/VLIconButton.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/PlainToolTip.h"
#include "design/RoundedRect.h"
#include "design/Tokens.h"
#include "design/detail/Fade.h"

#include <QPainter>
#include <cmath>

namespace VLDesign {

// Active is checked first, so an active button has the same colours hovered or not, and the hover
// blend changes nothing while it is active. A bare button keeps a transparent outline in every
// case, and a transparent fill as well until it is hovered or active.
VLIconButton::Colors VLIconButton::colors(const Palette& palette, bool active, bool bare, bool hovering)
{
    // Transparent has alpha 0, so paintEvent skips the tile or outline given this colour.
    const QColor clear(Qt::transparent);
    if (active)
        return {palette.accent(), bare ? clear : palette.accent(), QColor(Qt::white)};
    if (hovering)
        return {palette.selection(), bare ? clear : palette.selectionBorder(), palette.textTertiary()};
    if (bare)
        return {clear, clear, palette.textTertiary()};
    return {palette.surfaceRaised(), palette.border(), palette.textTertiary()};
}

VLIconButton::VLIconButton(VLIcon::Name icon, const QString& help, bool active, qreal side, bool bare,
                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      m_icon(icon),
      m_active(active),
      m_side(side),
      m_bare(bare),
      m_action(std::move(action)),
      m_hover(new detail::Fade(this, Motion::hover()))
{
    keyboardButton(this, help, cornerRadius);
    setHelp(help);
    // Fixed from sizeHint, which rounds up, so a side of 27.5 gives a 28 × 28 widget while the
    // tile is still drawn 27.5 wide.
    setFixedSize(sizeHint());
    // The action runs on QAbstractButton::clicked; an empty std::function is skipped, so a button
    // without an action still clicks harmlessly.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void VLIconButton::setIconName(VLIcon::Name icon)
{
    // An unchanged value returns before update(), so setting the same icon causes no repaint; the
    // setters below do the same.
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void VLIconButton::setHelp(const QString& help)
{
    m_help = help;
    setToolTip(plainToolTip(help));
    setAccessibleName(help);
}

void VLIconButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void VLIconButton::setBare(bool bare)
{
    if (bare == m_bare)
        return;
    m_bare = bare;
    update();
}

bool VLIconButton::isHovering() const
{
    return m_hover->isOn();
}

QSize VLIconButton::sizeHint() const
{
    // Rounded up so the widget always covers a fractional side.
    const int side = int(std::ceil(m_side));
    return {side, side};
}

void VLIconButton::enterEvent(QEnterEvent* event)
{
    m_hover->setOn(true);
    QAbstractButton::enterEvent(event);
}

void VLIconButton::leaveEvent(QEvent* event)
{
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}

VLIconButton::Colors VLIconButton::currentColors() const
{
    const Palette palette = Env::palette(this);
    // Both colour sets are rebuilt from the current palette on each call, so a palette change
    // shows on the next paint. The fade's progress picks the mix: 0 gives the resting set and 1
    // the hovered set.
    const Colors rest = colors(palette, m_active, m_bare, false);
    const Colors hovered = colors(palette, m_active, m_bare, true);
    const qreal t = m_hover->progress();
    return {detail::blend(rest.fill, hovered.fill, t), detail::blend(rest.stroke, hovered.stroke, t),
            detail::blend(rest.icon, hovered.icon, t)};
}

void VLIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressing dims the tile and icon together; opacity goes back to 1 before the focus ring, so
    // the ring is never dimmed.
    if (isDown())
        painter.setOpacity(detail::pressedOpacity);
    const Colors now = currentColors();
    // Built from m_side rather than the widget rect, so the tile keeps a fractional side exactly.
    const QRectF square(0, 0, m_side, m_side);
    if (now.fill.alpha() > 0)
        painter.fillPath(roundedRectPath(square, cornerRadius), now.fill);
    if (now.stroke.alpha() > 0) {
        // Inset by half the line so the whole 1 pt line stays inside the widget.
        painter.strokePath(roundedRectPath(square.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5),
                           QPen(now.stroke, 1));
    }
    // For a side of 24 the icon is 12.96 wide, and its top-left corner is at 12 − 6.48 = 5.52 on
    // both axes.
    const qreal icon = iconSide();
    VLIcon::paint(painter, m_icon, QRectF(square.center() - QPointF(icon, icon) / 2, QSizeF(icon, icon)), iconWeight,
                  now.icon);
    painter.setOpacity(1);
    FocusRing::paint(painter, this, square, cornerRadius);
}

} // namespace VLDesign
