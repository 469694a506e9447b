#pragma once
// A long table drawn as painted rows under a VLTableHeader: only the rows in
// view are painted, whatever the model's size, and no widget is made per row.
// Each model row is one VLRow look (24 pt by default): hover and selection
// backgrounds and the bottom grid line; each model column is drawn in the
// span of the column of the same index. Cells show the model's DisplayRole as
// plain text, in ForegroundRole's colour and FontRole's font when the model
// gives them (the table font in the main text colour otherwise). The header
// stays put while the rows scroll. Selection belongs to the caller: a click
// reports rowTapped(), and setSelectedRow() shows it.
//
// The table follows the model's row insertions, removals and data changes:
// the selection moves with its row (selectedRowMoved() tells the caller), the
// rows in view stay in view when rows come or go above them, and a data
// change repaints only its rows. A reset or layout change repaints all.
#include "design/VLColumn.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <QAbstractItemModel>

namespace VLDesign {

class VLTableHeader;

class VLTable : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit VLTable(const QList<VLColumn>& columns, qreal rowHeight = 24, QWidget* parent = nullptr);

    // Not owned.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return m_model; }
    const QList<VLColumn>& columns() const;
    VLTableHeader* header() const { return m_header; }
    qreal rowHeight() const { return m_rowHeight; }

    int selectedRow() const { return m_selected; }
    void setSelectedRow(int row); // -1: none
    int hoveredRow() const { return m_hovered; }
    // The model row under a point of the viewport; -1 for none.
    int rowAt(const QPoint& viewportPoint) const;
    // The rows the last paint drew, first and last (inclusive); -1, -1 before any.
    std::pair<int, int> paintedRows() const { return m_painted; }

Q_SIGNALS:
    void rowTapped(int row);
    // The selected row moved because rows were inserted or removed above it,
    // or was removed (-1).
    void selectedRowMoved(int row);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int rowCount() const;
    void updateScrollBar();
    void setHovered(int row);
    void refresh();
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void rowsChanged(int first, int last);
    // The viewport's rectangle of rows first to last (inclusive).
    QRect rowsRect(int first, int last) const;
    // The viewport from row `first` down: what moves when rows come or go.
    QRect fromRow(int first) const;

    VLTableHeader* m_header;
    QPointer<QAbstractItemModel> m_model;
    qreal m_rowHeight;
    int m_selected = -1;
    int m_hovered = -1;
    int m_pressed = -1;
    std::pair<int, int> m_painted{-1, -1};
};

} // namespace VLDesign
