/*
 * A slider keeps its state as an integer step index, m_position, from 0 to m_steps, and derives
 * values from it with valueOf; nearest maps a value back to the closest index. setRange normalises
 * minimum, maximum and step, recounts the steps and re-snaps the current value. setValue and
 * setPosition are programmatic and emit nothing, while pick, used by keys, clicks and drags, emits
 * valueEdited on each change. positionAt and paintEvent share one mapping from index to x across
 * the track, inset by the knob radius at each end, so the knob is drawn where a click would put
 * it.
 */
#include "design/VLSlider.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/PaintedAccessible.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace VLDesign {

namespace {

constexpr qreal trackHeight = 4;

} // namespace

VLSlider::VLSlider(double minimum, double maximum, double step, QWidget* parent) : QWidget(parent)
{
    setRange(minimum, maximum, step);
    setFixedHeight(sliderHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The arrows move it, so the keyboard must see where it is; it reads as
    // a slider with its value.
    FocusRing::mark(this, sliderHeight / 2.0);
    // Exposed to accessibility as a slider with no painted sub-items, its value given as text with
    // up to 12 significant digits.
    exposePaintedItems(this, QAccessible::Slider, [] { return QList<PaintedItem>(); });
    exposePaintedValue(this, [this] { return QString::number(value(), 'g', 12); });
}

void VLSlider::setRange(double minimum, double maximum, double step)
{
    // Once a range is in place (m_steps non-negative and a positive step) the current value is
    // carried over and snapped into the new range; otherwise the slider starts at the minimum.
    const double shown = m_steps >= 0 && m_step > 0 ? value() : minimum;
    // A non-finite minimum becomes 0, a maximum below the minimum or non-finite collapses onto it,
    // and a non-positive or non-finite step becomes 1.
    m_minimum = std::isfinite(minimum) ? minimum : 0;
    m_maximum = std::isfinite(maximum) ? std::max(m_minimum, maximum) : m_minimum;
    m_step = step > 0 && std::isfinite(step) ? step : 1;
    // A range a hair over a whole number of steps is that number, not one more.
    const double span = (m_maximum - m_minimum) / m_step;
    // A span of 10.0000000001 steps counts as 10, while 10.5 counts as 11 with a short last step;
    // the count is capped at one million.
    m_steps = std::isfinite(span) ? int(std::clamp(std::ceil(span - 1e-9), 0.0, 1e6)) : 0;
    m_position = nearest(shown);
    update();
}

double VLSlider::valueOf(int position) const
{
    // The last index is always the exact maximum, even after a short final step: 0 to 1 by 0.3
    // gives 0, 0.3, 0.6, 0.9 and 1.
    if (position >= m_steps)
        return m_maximum;
    // Steps are decimal (0.05, 0.01 lots): drop the binary noise of minimum + n × step.
    return std::round((m_minimum + std::max(position, 0) * m_step) * 1e8) / 1e8;
}

int VLSlider::nearest(double value) const
{
    if (!std::isfinite(value))
        return 0;
    // The value is clamped into range first; with 0 to 1 by 0.1, 0.34 is 3.4 steps and rounds to
    // index 3. A non-finite value maps to index 0.
    const double steps = (std::clamp(value, m_minimum, m_maximum) - m_minimum) / m_step;
    return std::clamp(int(std::lround(steps)), 0, m_steps);
}

void VLSlider::setValue(double value)
{
    setPosition(nearest(value));
}

void VLSlider::setPosition(int position)
{
    // Programmatic: the index is clamped and repainted with no signal.
    position = std::clamp(position, 0, m_steps);
    if (position == m_position)
        return;
    m_position = position;
    update();
}

void VLSlider::setTint(std::optional<QColor> tint)
{
    m_tint = std::move(tint);
    update();
}

int VLSlider::positionAt(qreal x) const
{
    const qreal knob = sliderHeight / 2.0;
    // The track spans the width less a knob radius at each end, at least 1 so the division stays
    // finite on a tiny widget.
    const qreal span = std::max<qreal>(1, width() - 2 * knob);
    const double fraction = std::clamp((x - knob) / span, 0.0, 1.0);
    // A click half-way along a 10-step track yields index 5.
    return std::clamp(int(std::lround(fraction * m_steps)), 0, m_steps);
}

void VLSlider::pick(int position)
{
    position = std::clamp(position, 0, m_steps);
    // An unchanged index emits nothing, so clicking the current step or pressing an arrow at
    // either end is silent.
    if (position == m_position)
        return;
    m_position = position;
    update();
    Q_EMIT valueEdited(value());
}

void VLSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        pick(m_position - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        pick(m_position + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void VLSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pick(positionAt(event->position().x()));
}

void VLSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        pick(positionAt(event->position().x()));
}

void VLSlider::paintEvent(QPaintEvent*)
{
    const Palette palette = Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal knob = sliderHeight / 2.0;
    const qreal mid = sliderHeight / 2.0;
    const qreal span = std::max<qreal>(1, width() - 2 * knob);
    // Knob centre, from the same mapping as positionAt; with no steps it stays at the start.
    const qreal x = knob + (m_steps > 0 ? span * m_position / m_steps : 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.sheetTileBorder());
    // Full track in sheetTileBorder, then the filled part from the start to the knob in the tint
    // or the accent.
    painter.drawRoundedRect(QRectF(knob, mid - trackHeight / 2, span, trackHeight), trackHeight / 2, trackHeight / 2);
    painter.setBrush(m_tint.value_or(palette.accent()));
    painter.drawRoundedRect(QRectF(knob, mid - trackHeight / 2, x - knob, trackHeight), trackHeight / 2,
                            trackHeight / 2);
    // A soft shadow 1 below the knob, darker on a dark palette.
    painter.setBrush(QColor(0, 0, 0, palette.isDark() ? 90 : 40));
    painter.drawEllipse(QPointF(x, mid + 1), knob - 1.5, knob - 1.5);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(x, mid), knob - 2, knob - 2);
    // With focus the knob also gets its own ring in the tint or accent, besides the widget's focus
    // ring.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_tint.value_or(palette.accent()), 1.5));
        painter.drawEllipse(QPointF(x, mid), knob - 1.25, knob - 1.25);
    }
    FocusRing::paint(painter, this);
}

} // namespace VLDesign
