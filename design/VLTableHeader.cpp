/*
 * Paints the header band: a sunken fill, one elided title per column span, and a bottom line.
 * Spans come from columnSpans() over the current width, the same call VLTable uses for its cells.
 * Given the same width, titles line up over the cell text. applyColumns() resets the size policy
 * and asks for new geometry whenever the columns change.
 */
#include "design/VLTableHeader.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Hairline.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

VLTableHeader::VLTableHeader(const QList<VLColumn>& columns, QWidget* parent) : QWidget(parent), m_columns(columns)
{
    setFixedHeight(bandHeight);
    applyColumns();
}

void VLTableHeader::setColumns(const QList<VLColumn>& columns)
{
    m_columns = columns;
    applyColumns();
}

void VLTableHeader::applyColumns()
{
    // A flexible column lets the header take the width offered; otherwise it stays at its hinted
    // width.
    setSizePolicy(hasFlexibleColumn(m_columns) ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QSize VLTableHeader::sizeHint() const
{
    // The hinted width is rounded up, so fractional column widths are never cut off.
    return {int(std::ceil(fixedColumnsWidth(m_columns))), bandHeight};
}

QSize VLTableHeader::minimumSizeHint() const
{
    return sizeHint();
}

QList<QRectF> VLTableHeader::titleRects() const
{
    QList<QRectF> rects;
    for (const ColumnSpan& span : columnSpans(m_columns, width()))
        rects.append(QRectF(span.x, 0, span.width, bandHeight));
    return rects;
}

void VLTableHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Palette palette = Env::palette(this);
    painter.fillRect(rect(), palette.surfaceSunken());
    painter.setFont(Font::vlColumn());
    painter.setPen(palette.muted());
    const QFontMetricsF metrics(Font::vlColumn());
    const QList<QRectF> rects = titleRects();
    for (int i = 0; i < m_columns.size(); ++i) {
        const VLColumn& column = m_columns[i];
        const QRectF cell = rects[i];
        painter.drawText(cell, int(column.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(column.title, Qt::ElideRight, cell.width()));
    }
    // A 1-pixel line on the band's last row, drawn after the titles so it sits on top.
    painter.fillRect(QRect(0, bandHeight - 1, width(), 1), Hairline::color(palette, true, false));
}

} // namespace VLDesign
