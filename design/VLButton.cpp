/*
 * Draws the design system's text button on QAbstractButton and paints it entirely by hand.
 * colors() is the static tone table. currentColors() reads that table twice, at rest and hovered,
 * blends the pair by the hover Fade's progress, and then brightens filled tones. Enter and leave
 * events drive the Fade. An environment change (into or out of a sheet) goes through
 * applyEnvironment(), which resets the fixed height and the focus-ring radius. paintEvent()
 * centres the icon and the elided title inside the padding, then draws the focus ring at full
 * opacity.
 */
#include "design/VLButton.h"
#include "design/detail/Fade.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

namespace {

constexpr int buttonPadding = 10;
constexpr qreal iconSide = 13;
constexpr qreal iconStroke = 1.9;
constexpr int iconSpacing = 6;

QColor brighten(const QColor& color, qreal amount)
{
    if (amount <= 0)
        return color;
    const auto up = [&](float c) { return float(std::min<qreal>(1.0, c + amount)); };
    return QColor::fromRgbF(up(color.redF()), up(color.greenF()), up(color.blueF()), color.alphaF());
}

} // namespace

// Only quiet and ghost depend on `hovering`. The filled tones ignore it, because their hover look
// is the brightening applied in currentColors(). In a sheet, quiet and danger both become the
// neutral sheet tile, with danger keeping only its down-coloured label.
VLButton::Colors VLButton::colors(VLTone tone, const Palette& palette, bool inSheet, bool hovering)
{
    const QColor clear(Qt::transparent);
    const QColor white(Qt::white);
    switch (tone) {
    case VLTone::quiet:
        if (inSheet)
            return {palette.sheetTile(), palette.sheetTileBorder(), palette.text()};
        return {hovering ? palette.selection() : palette.surfaceRaised(),
                hovering ? palette.selectionBorder() : palette.border(), palette.textTertiary()};
    case VLTone::primary:
        return {palette.accent(), clear, white};
    case VLTone::buy:
        return {palette.buy(), clear, white};
    case VLTone::sell:
        return {palette.sell(), clear, white};
    case VLTone::danger:
        if (inSheet)
            return {palette.sheetTile(), palette.sheetTileBorder(), palette.down()};
        return {palette.sell(), clear, white};
    case VLTone::ghost:
        return {hovering ? palette.surfaceRaised() : clear, clear, inSheet ? palette.text() : palette.textTertiary()};
    }
    // Reached only for a tone value outside the enumerators.
    return {clear, clear, palette.text()};
}

VLButton::VLButton(const QString& title, std::optional<VLIcon::Name> icon, VLTone tone, bool wide, bool enabled,
                   std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      m_title(title),
      m_icon(icon),
      m_tone(tone),
      m_wide(wide),
      m_action(std::move(action)),
      m_hover(new detail::Fade(this, Motion::hover()))
{
    keyboardButton(this, title, 4);
    setEnabled(enabled);
    setSizePolicy(m_wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The action runs from clicked(), so it fires on a completed press and release, not on the
    // press itself. An empty function is skipped.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // Sets the height and focus ring for the starting environment; event() repeats this on every
    // later environment change.
    applyEnvironment();
}

bool VLButton::inSheet() const
{
    return Env::inSheet(this);
}

QFont VLButton::labelFont() const
{
    if (inSheet())
        return Font::system(13, QFont::Bold);
    return brightensOnHover(m_tone) ? Font::vlControlStrong() : Font::vlControl();
}

QSize VLButton::sizeHint() const
{
    qreal content = QFontMetricsF(labelFont()).horizontalAdvance(m_title);
    // The icon adds its 13 pt side, plus 6 pt of spacing only when a title follows it.
    if (m_icon)
        content += iconSide + (m_title.isEmpty() ? 0 : iconSpacing);
    // Example: a title 48.4 wide with an icon gives 48.4 + 13 + 6 = 67.4, which rounds up to 68.
    // Adding 20 for padding makes the hint 88 wide, and 26 high (36 in a sheet).
    return {int(std::ceil(content)) + 2 * buttonPadding, inSheet() ? 36 : 26};
}

QSize VLButton::minimumSizeHint() const
{
    return sizeHint();
}

void VLButton::applyEnvironment()
{
    // The height is fixed rather than only hinted, so a wide button can stretch horizontally but
    // never vertically.
    setFixedHeight(inSheet() ? 36 : 26);
    FocusRing::mark(this, inSheet() ? 12 : 4);
    updateGeometry();
    update();
}

bool VLButton::event(QEvent* event)
{
    // The enabled state changes opacity and whether the brightness boost applies, so it needs a
    // repaint.
    if (Environment::isChange(event))
        applyEnvironment();
    else if (event->type() == QEvent::EnabledChange)
        update();
    return QAbstractButton::event(event);
}

void VLButton::enterEvent(QEnterEvent* event)
{
    // A disabled button never starts the hover fade, so entering it leaves the rest colours.
    setHovering(isEnabled());
    QAbstractButton::enterEvent(event);
}

void VLButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void VLButton::setHovering(bool hovering)
{
    m_hover->setOn(hovering);
}

bool VLButton::isHovering() const
{
    return m_hover->isOn();
}

VLButton::Colors VLButton::currentColors() const
{
    const Palette palette = Env::palette(this);
    const bool sheet = inSheet();
    const Colors rest = colors(m_tone, palette, sheet, false);
    const Colors hovered = colors(m_tone, palette, sheet, true);
    const qreal progress = m_hover->progress();
    Colors now{detail::blend(rest.fill, hovered.fill, progress), detail::blend(rest.stroke, hovered.stroke, progress),
               detail::blend(rest.label, hovered.label, progress)};
    // The brightness boost follows `enabled` at once; the hover colours wait
    // for the pointer to leave.
    if (isEnabled() && brightensOnHover(m_tone)) {
        // Example: at half progress, 0.06 × 0.5 = 0.03 is added to each channel of the fill,
        // stroke and label.
        const qreal amount = hoverBrightness * progress;
        now = {brighten(now.fill, amount), brighten(now.stroke, amount), brighten(now.label, amount)};
    }
    return now;
}

void VLButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled takes precedence over pressed, so a disabled button never shows the pressed
    // opacity.
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    else if (isDown())
        painter.setOpacity(detail::pressedOpacity);

    const qreal radius = inSheet() ? 12 : 4;
    const Colors now = currentColors();
    const QRectF bounds = rect();
    painter.fillPath(roundedRectPath(bounds, radius), now.fill);
    if (now.stroke.alpha() > 0) {
        // Inset by half the line so the whole 1 pt line shows inside the tile.
        painter.strokePath(roundedRectPath(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5), QPen(now.stroke, 1));
    }

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    // Example: a 100 wide button leaves 80 inside the padding. An icon with a title takes 19, so
    // the title is elided to 61. If the shown text is 40, the content is 59 and starts at 10 + (80
    // − 59) / 2 = 20.5.
    const qreal available = std::max<qreal>(0, width() - 2 * buttonPadding);
    const qreal iconPart = m_icon ? iconSide + (m_title.isEmpty() ? 0 : iconSpacing) : 0;
    const QString shown = metrics.elidedText(m_title, Qt::ElideRight, std::max<qreal>(0, available - iconPart));
    const qreal content = iconPart + metrics.horizontalAdvance(shown);
    // Clamping at zero keeps overwide content starting at the left padding instead of shifting it
    // left past the edge.
    qreal x = buttonPadding + std::max<qreal>(0, (available - content) / 2);
    if (m_icon) {
        VLIcon::paint(painter, *m_icon, QRectF(x, (height() - iconSide) / 2, iconSide, iconSide), iconStroke,
                      now.label);
        x += iconPart;
    }
    painter.setFont(font);
    painter.setPen(now.label);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown);
    // Opacity goes back to full so that disabled or pressed dimming never fades the focus ring.
    painter.setOpacity(1);
    // A filled tone carries a white title: the ring on it needs the light line.
    FocusRing::paint(painter, this, brightensOnHover(m_tone) && !(m_tone == VLTone::danger && inSheet()));
}

} // namespace VLDesign
