/*
 * A scroll area that paints a flat model's rows straight onto its viewport, with the header widget
 * placed in a top viewport margin. setModel() routes the model's reset and layout signals to
 * refresh(), and its top-level insert, remove and data signals to rowsInserted(), rowsRemoved()
 * and rowsChanged(). Those handlers shift the scroll value and the selected row, then repaint only
 * what moved. Viewport mouse events track the hovered row and a press/release pair that yields
 * rowTapped(). paintEvent() turns the dirty rectangle into a row range, records it as m_painted,
 * and draws each row's background and one elided cell per column span.
 */
#include "design/VLTable.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLRow.h"
#include "design/VLTableHeader.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace VLDesign {

// The row height is clamped to at least 1, so the divisions by m_rowHeight in rowAt(), the insert
// and remove handlers and paintEvent() never divide by zero.
VLTable::VLTable(const QList<VLColumn>& columns, qreal rowHeight, QWidget* parent)
    : QAbstractScrollArea(parent), m_header(new VLTableHeader(columns, this)), m_rowHeight(std::max<qreal>(1, rowHeight))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Reserves the header band above the viewport, and resizeEvent() places the header there.
    // Viewport y = 0 is therefore the top of the first visible row.
    setViewportMargins(0, VLTableHeader::bandHeight, 0, 0);
    // Without tracking, MouseMove would arrive only while a button is held, and hover would not
    // follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // One arrow step scrolls one row, truncated to whole pixels: 24.5 gives 24.
    verticalScrollBar()->setSingleStep(int(m_rowHeight));
}

const QList<VLColumn>& VLTable::columns() const
{
    return m_header->columns();
}

void VLTable::setModel(QAbstractItemModel* model)
{
    // m_model is a QPointer, so a model already destroyed reads as null here and there is nothing
    // to disconnect.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &VLTable::refresh);
        connect(model, &QAbstractItemModel::layoutChanged, this, &VLTable::refresh);
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    // Only top-level rows are shown, so changes under a child index are ignored.
                    if (!parent.isValid())
                        rowsInserted(first, last);
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        rowsRemoved(first, last);
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    if (!topLeft.parent().isValid())
                        rowsChanged(topLeft.row(), bottomRight.row());
                });
    }
    // The hover index may point at a row of the old model, so it is cleared before the full
    // repaint.
    m_hovered = -1;
    updateScrollBar();
    viewport()->update();
}

int VLTable::rowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

void VLTable::setSelectedRow(int row)
{
    if (row == m_selected)
        return;
    m_selected = row;
    viewport()->update();
}

int VLTable::rowAt(const QPoint& point) const
{
    // Points in the header margin (negative y) or outside the viewport's width hit no row.
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return -1;
    // Adds the scroll offset and truncates. With a height of 24, an offset of 30 and y = 20, (20 +
    // 30) / 24 gives row 2. Space below the last row gives -1.
    const int row = int((point.y() + verticalScrollBar()->value()) / m_rowHeight);
    return row < rowCount() ? row : -1;
}

void VLTable::updateScrollBar()
{
    const qreal total = rowCount() * m_rowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    // For 10 rows of 24 and a 200-high viewport, the range is 0..40. When all rows fit, the
    // maximum is 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->height()));
}

void VLTable::refresh()
{
    updateScrollBar();
    viewport()->update();
}

QRect VLTable::rowsRect(int first, int last) const
{
    const int offset = verticalScrollBar()->value();
    // The top is floored and the bottom ceiled, so fractional rows are fully covered. At 24.5,
    // rows 1..2 span 24..74 before the offset. Clipping to the viewport leaves rows out of view
    // empty.
    const int top = int(std::floor(first * m_rowHeight)) - offset;
    const int bottom = int(std::ceil((last + 1) * m_rowHeight)) - offset;
    return QRect(0, top, viewport()->width(), bottom - top).intersected(viewport()->rect());
}

QRect VLTable::fromRow(int first) const
{
    const int top = int(std::floor(first * m_rowHeight)) - verticalScrollBar()->value();
    return QRect(0, top, viewport()->width(), viewport()->height() - top).intersected(viewport()->rect());
}

void VLTable::rowsInserted(int first, int last)
{
    const int count = last - first + 1;
    if (count <= 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    // Rows arriving above the top row push the view down by as much, so the
    // rows in view stay where they are.
    const int topRow = int(bar->value() / m_rowHeight);
    // At scroll value 0, rows inserted at row 0 simply appear at the top and push the rest down.
    // Once scrolled, an insert at the top row counts as above.
    const bool above = first < topRow || (first == topRow && bar->value() > 0);
    // The range is widened before setValue(), which would otherwise clamp the larger value to the
    // old maximum.
    updateScrollBar();
    if (above) {
        // Blocking valueChanged keeps scrollContentsBy() from running. The repaint at the end
        // covers the move. Example: value 48 at height 24 gives topRow 2; inserting rows 0..1
        // raises the value to 96, so the old row 2, now row 4, stays put.
        QSignalBlocker quiet(bar);
        bar->setValue(bar->value() + int(std::lround(count * m_rowHeight)));
    }
    m_hovered = -1;
    m_pressed = -1;
    // A selection at `first` is pushed down as well, because the new rows go before it.
    if (m_selected >= first) {
        m_selected += count;
        Q_EMIT selectedRowMoved(m_selected);
    }
    if (above)
        viewport()->update();
    else
        viewport()->update(fromRow(first));
}

void VLTable::rowsRemoved(int first, int last)
{
    const int count = last - first + 1;
    if (count <= 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int topRow = int(bar->value() / m_rowHeight);
    // Counts only the removed rows before topRow. With topRow 5, removing 3..7 gives min(8, 5) - 3
    // = 2. Removing 6..8 gives -1, clamped to 0.
    const int removedAbove = std::max(0, std::min(last + 1, topRow) - first);
    if (removedAbove > 0) {
        // The value is lowered while the old, larger range still holds. updateScrollBar() then
        // shrinks the range around it.
        QSignalBlocker quiet(bar);
        bar->setValue(bar->value() - int(std::lround(removedAbove * m_rowHeight)));
    }
    updateScrollBar();
    m_hovered = -1;
    m_pressed = -1;
    if (m_selected >= first) {
        // A selection inside the removed rows becomes -1; one after them moves up. Selected 10,
        // removing 3..7, gives 5.
        m_selected = m_selected <= last ? -1 : m_selected - count;
        Q_EMIT selectedRowMoved(m_selected);
    }
    if (removedAbove > 0)
        viewport()->update();
    else
        viewport()->update(fromRow(first));
}

void VLTable::rowsChanged(int first, int last)
{
    if (first < 0 || last < first)
        return;
    // Only the visible part of the changed rows is repainted. Rows out of view give an empty
    // rectangle and no update.
    const QRect dirty = rowsRect(first, last);
    if (!dirty.isEmpty())
        viewport()->update(dirty);
}

void VLTable::setHovered(int row)
{
    if (row == m_hovered)
        return;
    m_hovered = row;
    viewport()->update();
}

void VLTable::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect inner = contentsRect();
    // The header sits in the top margin band and is as wide as the viewport, so it never runs
    // under the vertical scroll bar.
    m_header->setGeometry(inner.left(), inner.top(), viewport()->width(), VLTableHeader::bandHeight);
    updateScrollBar();
}

// Nothing is scrolled pixel-wise, because paintEvent() reads the scroll value itself. A full
// repaint is enough.
void VLTable::scrollContentsBy(int, int)
{
    viewport()->update();
}

bool VLTable::event(QEvent* event)
{
    // An environment change may bring a new palette, which paintEvent() reads on each pass. The
    // event still goes on to the base class.
    if (event->type() == Environment::changeEventType())
        viewport()->update();
    return QAbstractScrollArea::event(event);
}

bool VLTable::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        // Consumed here after updating hover, so the base class never sees the move.
        setHovered(rowAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        return true;
    case QEvent::Leave:
        setHovered(-1);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left press arms a tap; any other button clears it. A double-click arms it again,
        // so its second release can tap too.
        m_pressed = mouse->button() == Qt::LeftButton ? rowAt(mouse->position().toPoint()) : -1;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int row = mouse->button() == Qt::LeftButton ? rowAt(mouse->position().toPoint()) : -1;
        // A tap needs the release over the row that was pressed. Pressing row 3 and releasing on
        // row 4 emits nothing.
        const bool tap = row >= 0 && row == m_pressed;
        m_pressed = -1;
        if (tap)
            Q_EMIT rowTapped(row);
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void VLTable::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const Palette palette = Env::palette(this);
    const int count = rowCount();
    const int offset = verticalScrollBar()->value();
    const QRect dirty = event->rect();
    // With no rows nothing is drawn, not even a background, since auto-fill is off.
    if (count == 0) {
        m_painted = {-1, -1};
        return;
    }
    // Row range of the dirty area: top 0, bottom 199, offset 30 and height 24 give rows 1..9,
    // clamped to the model.
    const int first = std::clamp(int((dirty.top() + offset) / m_rowHeight), 0, count - 1);
    const int last = std::clamp(int((dirty.bottom() + offset) / m_rowHeight), 0, count - 1);
    m_painted = {first, last};

    const QList<VLColumn>& cols = columns();
    const QList<ColumnSpan> spans = columnSpans(cols, viewport()->width());
    // Columns past either the spans or the model's columns are not drawn.
    const int modelColumns = m_model->columnCount();
    const QFont baseFont = Font::vlTable();
    for (int row = first; row <= last; ++row) {
        const QRectF band(0, row * m_rowHeight - offset, viewport()->width(), m_rowHeight);
        VLRow::paintBackground(painter, band, palette, row == m_selected, row == m_hovered);
        for (int c = 0; c < std::min<int>(int(spans.size()), modelColumns); ++c) {
            const QModelIndex index = m_model->index(row, c);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const QVariant fontData = index.data(Qt::FontRole);
            // Any FontRole value convertible to QFont wins; otherwise the table font is used.
            const QFont font = fontData.canConvert<QFont>() ? fontData.value<QFont>() : baseFont;
            const QVariant colorData = index.data(Qt::ForegroundRole);
            // ForegroundRole may hold a brush or a colour. With no data the colour is invalid and
            // falls back to the palette's text colour.
            QColor color = colorData.metaType().id() == QMetaType::QBrush ? colorData.value<QBrush>().color()
                                                                          : colorData.value<QColor>();
            if (!color.isValid())
                color = palette.text();
            const QRectF cell(spans[c].x, band.top(), spans[c].width, m_rowHeight);
            painter.setFont(font);
            painter.setPen(color);
            // Only the column's horizontal alignment is kept; text is always vertically centred on
            // one line and elided to the cell's width.
            painter.drawText(cell, int(cols[c].alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter
                                       | Qt::TextSingleLine,
                             QFontMetricsF(font).elidedText(text, Qt::ElideRight, cell.width()));
        }
    }
}

} // namespace VLDesign
