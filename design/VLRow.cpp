/*
 * A table row widget that keeps selection and hover flags, repaints when either changes or the
 * environment changes, and calls its tap callback on a left press followed by a left release
 * inside the row. Its static background helpers are also used on their own to paint rows that have
 * no widget.
 */
#include "design/VLRow.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Hairline.h"
#include "design/VLColumn.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace VLDesign {

QColor VLRow::background(const Palette& palette, bool selected, bool hovering)
{
    if (selected)
        return palette.selection();
    // Hover counts only when the row is not selected, so a selected row keeps the selection colour
    // under the pointer.
    return hovering ? palette.rowHover() : QColor(Qt::transparent);
}

void VLRow::paintBackground(QPainter& painter, const QRectF& rect, const Palette& palette, bool selected,
                            bool hovering)
{
    const QColor fill = background(palette, selected, hovering);
    // A transparent fill is skipped, but the grid line is always drawn.
    if (fill.alpha() > 0)
        painter.fillRect(rect, fill);
    // The line is the last pixel row inside rect: with top 0 and height 24 it fills y 23 to 24.
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), Hairline::color(palette, false, true));
}

VLRow::VLRow(bool selected, qreal height, std::function<void()> onTap, const QList<QWidget*>& cells, QWidget* parent)
    : QWidget(parent), m_selected(selected), m_height(height), m_onTap(std::move(onTap))
{
    // The height is rounded, so 23.5 gives 24.
    setFixedHeight(int(std::round(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Font::vlTable());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(tablePadding, 0, tablePadding, 0);
    row->setSpacing(tableSpacing);
    for (QWidget* cell : cells)
        row->addWidget(cell, 0, Qt::AlignVCenter);
    // Takes what the cells leave unless a flexible cell does: cells start at
    // the left and are never spread out.
    row->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
}

void VLRow::setSelected(bool selected)
{
    // An unchanged value causes no repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void VLRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

bool VLRow::event(QEvent* event)
{
    // The palette is read at paint time, so an environment change only needs a repaint.
    if (event->type() == Environment::changeEventType())
        update();
    return QWidget::event(event);
}

void VLRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void VLRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void VLRow::mousePressEvent(QMouseEvent* event)
{
    // A press with any other button clears the flag, so a right press followed by a left release
    // is not a tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void VLRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Both the press and the release must be left-button, and the release must land inside the
    // row; dragging out cancels the tap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && m_onTap)
        m_onTap();
}

void VLRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter, rect(), Env::palette(this), m_selected, m_hovering);
}

} // namespace VLDesign
