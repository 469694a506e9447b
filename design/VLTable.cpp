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

VLTable::VLTable(const QList<VLColumn>& columns, qreal rowHeight, QWidget* parent)
    : QAbstractScrollArea(parent), m_header(new VLTableHeader(columns, this)), m_rowHeight(std::max<qreal>(1, rowHeight))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, VLTableHeader::bandHeight, 0, 0);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(int(m_rowHeight));
}

const QList<VLColumn>& VLTable::columns() const
{
    return m_header->columns();
}

void VLTable::setModel(QAbstractItemModel* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        const auto refresh = [this] {
            updateScrollBar();
            viewport()->update();
        };
        connect(model, &QAbstractItemModel::modelReset, this, refresh);
        connect(model, &QAbstractItemModel::layoutChanged, this, refresh);
        connect(model, &QAbstractItemModel::rowsInserted, this, refresh);
        connect(model, &QAbstractItemModel::rowsRemoved, this, refresh);
        connect(model, &QAbstractItemModel::dataChanged, this, refresh);
    }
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
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return -1;
    const int row = int((point.y() + verticalScrollBar()->value()) / m_rowHeight);
    return row < rowCount() ? row : -1;
}

void VLTable::updateScrollBar()
{
    const qreal total = rowCount() * m_rowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->height()));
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
    m_header->setGeometry(inner.left(), inner.top(), viewport()->width(), VLTableHeader::bandHeight);
    updateScrollBar();
}

void VLTable::scrollContentsBy(int, int)
{
    viewport()->update();
}

bool VLTable::event(QEvent* event)
{
    if (event->type() == Environment::changeEventType())
        viewport()->update();
    return QAbstractScrollArea::event(event);
}

bool VLTable::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        setHovered(rowAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        return true;
    case QEvent::Leave:
        setHovered(-1);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressed = mouse->button() == Qt::LeftButton ? rowAt(mouse->position().toPoint()) : -1;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int row = mouse->button() == Qt::LeftButton ? rowAt(mouse->position().toPoint()) : -1;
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
    if (count == 0) {
        m_painted = {-1, -1};
        return;
    }
    const int first = std::clamp(int((dirty.top() + offset) / m_rowHeight), 0, count - 1);
    const int last = std::clamp(int((dirty.bottom() + offset) / m_rowHeight), 0, count - 1);
    m_painted = {first, last};

    const QList<VLColumn>& cols = columns();
    const QList<ColumnSpan> spans = columnSpans(cols, viewport()->width());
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
            const QFont font = fontData.canConvert<QFont>() ? fontData.value<QFont>() : baseFont;
            const QVariant colorData = index.data(Qt::ForegroundRole);
            QColor color = colorData.metaType().id() == QMetaType::QBrush ? colorData.value<QBrush>().color()
                                                                          : colorData.value<QColor>();
            if (!color.isValid())
                color = palette.text();
            const QRectF cell(spans[c].x, band.top(), spans[c].width, m_rowHeight);
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(cell, int(cols[c].alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter
                                       | Qt::TextSingleLine,
                             QFontMetricsF(font).elidedText(text, Qt::ElideRight, cell.width()));
        }
    }
}

} // namespace VLDesign
