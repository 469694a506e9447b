/*
 * A widget that paints one line of elided text laid out by a VLColumn. A fixed column width fixes
 * the widget's width and policy; without one, the widget expands. The size hint comes from the
 * text's advance and the font height.
 */
#include "design/VLTableCell.h"

#include "design/EnvironmentValues.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

VLTableCell::VLTableCell(const QString& text, const VLColumn& column, std::optional<QColor> color, bool bold,
                         QWidget* parent)
    : QWidget(parent), m_text(text), m_column(column), m_color(color), m_bold(bold)
{
    // Negative widths are clamped to 0 and the result is rounded.
    if (column.width)
        setFixedWidth(int(std::round(std::max<qreal>(0, *column.width))));
    setSizePolicy(column.width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VLTableCell::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // For flexible columns the hinted width follows the text, so the layout must ask again.
    updateGeometry();
    update();
}

void VLTableCell::setColor(std::optional<QColor> color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QFont VLTableCell::cellFont() const
{
    QFont f = font();
    if (m_bold)
        f.setWeight(QFont::Bold);
    return f;
}

QSize VLTableCell::sizeHint() const
{
    const QFontMetricsF metrics(cellFont());
    const int w = m_column.width ? int(std::round(*m_column.width)) : int(std::ceil(metrics.horizontalAdvance(m_text)));
    return {w, int(std::ceil(metrics.height()))};
}

QSize VLTableCell::minimumSizeHint() const
{
    // A flexible cell may shrink to nothing, and its text is elided instead.
    return {m_column.width ? sizeHint().width() : 0, sizeHint().height()};
}

void VLTableCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont f = cellFont();
    painter.setFont(f);
    // With no colour set, the palette's text colour is read on each paint.
    painter.setPen(m_color.value_or(Env::palette(this).text()));
    painter.drawText(rect(), int(m_column.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(f).elidedText(m_text, Qt::ElideRight, width()));
}

} // namespace VLDesign
