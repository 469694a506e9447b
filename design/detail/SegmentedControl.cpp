/*
 * Base for segmented choice widgets. It holds the options and the selected value and registers the
 * segments with keyboardSegments for keys and screen readers. A left press and a release on the
 * same segment call choose(), which writes through setSelection and then emits selectionEdited
 * even when the value did not change. Subclasses supply segmentRect and the drawing.
 */
#include "design/detail/SegmentedControl.h"

#include "design/SegmentKeys.h"

#include <QMouseEvent>

namespace VLDesign::detail {

SegmentedControl::SegmentedControl(const Options& options, const QVariant& selection, QWidget* parent)
    : QWidget(parent), m_options(options), m_selection(selection)
{
    // A radio group to the keyboard and a screen reader; the ring follows the track.
    keyboardSegments(
        this, QAccessible::Grouping, QAccessible::RadioButton, 6,
        [this] {
            // Rebuilt on each call from the current options, selection and segmentRect, so it
            // follows later changes.
            QList<Segment> segments;
            for (int i = 0; i < m_options.size(); ++i)
                segments.append({m_options[i].title, segmentRect(i), m_options[i].value == m_selection});
            return segments;
        },
        [this](int index) { choose(index); });
}

void SegmentedControl::choose(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    // Copied: a handler of either signal may replace the options.
    const QVariant value = m_options[index].value;
    setSelection(value);
    Q_EMIT selectionEdited(value);
}

void SegmentedControl::setOptions(const Options& options)
{
    if (options == m_options)
        return;
    m_options = options;
    optionsChanged();
    updateGeometry();
    update();
}

void SegmentedControl::setSelection(const QVariant& value)
{
    if (value == m_selection)
        return;
    m_selection = value;
    update();
    Q_EMIT selectionChanged(m_selection);
}

int SegmentedControl::segmentAt(const QPointF& point) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    // A non-left press, or one between segments, records −1, so its release chooses nothing.
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
    m_pressedInside = m_pressed >= 0;
    update();
    event->accept();
}

void SegmentedControl::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging off the pressed segment drops the pressed look; dragging back restores it.
    const bool inside = m_pressed >= 0 && segmentAt(event->position()) == m_pressed;
    if (inside != m_pressedInside) {
        m_pressedInside = inside;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = std::exchange(m_pressed, -1);
    m_pressedInside = false;
    update();
    // A drag that ends off the pressed segment cancels the click.
    if (event->button() != Qt::LeftButton || pressed < 0 || segmentAt(event->position()) != pressed)
        return;
    choose(pressed);
}

} // namespace VLDesign::detail
