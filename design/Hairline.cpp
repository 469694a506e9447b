/*
 * Draws a divider one Size::hairline thick, filled with a palette colour chosen by the static
 * color(). applyOrientation fixes the thickness and lets the length expand, and it re-runs
 * whenever the orientation flips. The colour flags only trigger a repaint.
 */
#include "design/Hairline.h"

#include "design/EnvironmentValues.h"
#include "design/Tokens.h"

#include <QPainter>

namespace VLDesign {

Hairline::Hairline(bool soft, bool vertical, bool grid, QWidget* parent)
    : QWidget(parent), m_soft(soft), m_vertical(vertical), m_grid(grid)
{
    applyOrientation();
}

QColor Hairline::color(const Palette& palette, bool soft, bool grid)
{
    if (grid)
        return palette.gridline();
    return soft ? palette.borderSoft() : palette.border();
}

void Hairline::setSoft(bool soft)
{
    if (soft == m_soft)
        return;
    m_soft = soft;
    // Only the colour changes, so a repaint is enough and the layout is left alone.
    update();
}

void Hairline::setVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    applyOrientation();
}

void Hairline::setGrid(bool grid)
{
    if (grid == m_grid)
        return;
    m_grid = grid;
    update();
}

void Hairline::applyOrientation()
{
    // setFixedWidth and setFixedHeight set both the minimum and the maximum. Without this reset, a
    // line turned from horizontal to vertical would keep its fixed height as well.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (m_vertical) {
        setFixedWidth(Size::hairline);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(Size::hairline);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Tells the layout that the size hint and the policy have changed.
    updateGeometry();
    update();
}

QSize Hairline::sizeHint() const
{
    return m_vertical ? QSize(Size::hairline, 0) : QSize(0, Size::hairline);
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The palette is read at every paint, so a palette change shows on the next repaint.
    painter.fillRect(rect(), color(Env::palette(this), m_soft, m_grid));
}

} // namespace VLDesign
