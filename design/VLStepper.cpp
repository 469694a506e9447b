/*
 * A numeric value with step buttons. Clicks and the Up/Down keys go through increment or
 * decrement, which compute a clamped next value and pass it to press. press writes it with
 * setValue and then always emits valueEdited. setValue on its own is the programmatic path and
 * emits valueChanged only when the value changes. Painting draws, in order, the three cells
 * clipped to the rounded strip, the outline, the glyphs, the formatted value and the focus ring.
 */
#include "design/VLStepper.h"

#include "design/CFormat.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/detail/ControlAccessibles.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <optional>
#include <utility>

namespace VLDesign {

namespace {

const QFont& glyphFont()
{
    // Built once on first use and shared by every stepper.
    static const QFont font = Font::system(13);
    return font;
}

} // namespace

VLStepper::VLStepper(double value, double step, double minimum, double maximum, const QString& format,
                     QWidget* parent)
    : QWidget(parent),
      m_value(value),
      m_step(step),
      m_minimum(minimum),
      m_maximum(maximum),
      m_format(format)
{
    setFixedSize(sizeHint());
    // From the keyboard the arrows step it, as they do a spin box.
    setFocusPolicy(Qt::TabFocus);
    // Radius 4 matches the strip's corner radius.
    FocusRing::mark(this, 4);
    pressKeys(this, {QKeyCombination(Qt::Key_Up)}, [this] { increment(); });
    pressKeys(this, {QKeyCombination(Qt::Key_Down)}, [this] { decrement(); });
    detail::installControlAccessibles();
}

void VLStepper::setValue(double value)
{
    // Compares bit for bit so NaN, which equals nothing, does not emit forever.
    if (value == m_value || (std::isnan(value) && std::isnan(m_value)))
        return;
    m_value = value;
    update();
    // The value-change event is built only when an assistive client is listening.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, m_value);
        QAccessible::updateAccessibility(&changed);
    }
    Q_EMIT valueChanged(m_value);
}

double VLStepper::decremented() const
{
    const double next = m_value - m_step;
    // A NaN value makes next NaN and the comparison false, so the result is the minimum.
    return m_minimum <= next ? next : m_minimum;
}

double VLStepper::incremented() const
{
    const double next = m_value + m_step;
    // Value 99.5, step 1 and maximum 100 give 100.5, which is not below 100, so the result is 100.
    // A NaN value likewise yields the maximum.
    return next < m_maximum ? next : m_maximum;
}

void VLStepper::press(double next)
{
    setValue(next);
    // Emitted even when setValue found no change, for example on a plus press at the maximum.
    Q_EMIT valueEdited(m_value);
}

void VLStepper::decrement()
{
    press(decremented());
}

void VLStepper::increment()
{
    press(incremented());
}

QString VLStepper::format(double value, const QString& format)
{
    if (std::optional<QString> text = tryCFormat(format, value))
        return *std::move(text);
    // Falls back to "%.2f" when the format is not one supported conversion.
    return cFormat(defaultFormat, value);
}

QString VLStepper::text() const
{
    return format(m_value, m_format);
}

void VLStepper::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Only a left press inside a cell arms it. The cell is remembered so the release can be
    // checked against it.
    m_pressed = event->button() != Qt::LeftButton ? Cell::none
                : minusRect().contains(at)         ? Cell::minus
                : plusRect().contains(at)          ? Cell::plus
                                                   : Cell::none;
    event->accept();
}

void VLStepper::mouseReleaseEvent(QMouseEvent* event)
{
    // The armed cell is cleared on every release, whatever the button.
    const Cell pressed = std::exchange(m_pressed, Cell::none);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The release must land in the same cell the press armed, so dragging off the cell cancels the
    // step.
    if (pressed == Cell::minus && minusRect().contains(at))
        decrement();
    else if (pressed == Cell::plus && plusRect().contains(at))
        increment();
}

void VLStepper::paintEvent(QPaintEvent*)
{
    const Palette palette = Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF strip(0, 0, sizeHint().width(), height);
    const QPainterPath outline = roundedRectPath(strip, 4);
    painter.save();
    // Clipping to the rounded outline gives the square cell fills rounded outer corners. restore
    // drops the clip before the outline and the focus ring are drawn.
    painter.setClipPath(outline);
    painter.fillRect(minusRect(), palette.surfaceRaised());
    painter.fillRect(QRect(buttonWidth, 0, valueWidth, height), palette.surface());
    painter.fillRect(plusRect(), palette.surfaceRaised());
    painter.restore();
    // Inset by half the line so the whole 1 pt outline shows.
    painter.strokePath(roundedRectPath(strip.adjusted(0.5, 0.5, -0.5, -0.5), 3.5), QPen(palette.borderSoft(), 1));

    painter.setFont(glyphFont());
    painter.setPen(palette.textSecondary());
    // The typographic minus sign rather than a hyphen.
    painter.drawText(minusRect(), Qt::AlignCenter, QStringLiteral("\u2212"));
    painter.drawText(plusRect(), Qt::AlignCenter, QStringLiteral("+"));

    painter.setFont(Font::monospacedDigit(Font::vlControlStrong()));
    painter.setPen(palette.text());
    // Centred in the 54-wide middle cell between the two buttons.
    painter.drawText(QRect(buttonWidth, 0, valueWidth, height), Qt::AlignCenter | Qt::TextSingleLine, text());
    FocusRing::paint(painter, this, strip, 4);
}

} // namespace VLDesign
