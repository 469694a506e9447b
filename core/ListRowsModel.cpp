/*
 * Presents a row count and a cell function as a flat table model; follow() turns each ListChange
 * into Qt's remove, insert and dataChanged notifications, and falls back to a reset.
 */
#include "core/ListRowsModel.h"

#include <algorithm>

namespace velmo {

ListRowsModel::ListRowsModel(int columns, int rows, Cell cell, QObject* parent)
    : QAbstractTableModel(parent)
    , m_columns(std::max(0, columns))
    , m_rows(std::max(0, rows))
    , m_cell(std::move(cell))
{
}

void ListRowsModel::follow(const ListChange& change, int rows)
{
    rows = std::max(0, rows);
    // The steps must add up to the new length; anything else starts over.
    int expected = m_rows;
    for (const RowRange& r : change.removed)
        expected -= r.count();
    for (const RowRange& r : change.inserted)
        expected += r.count();
    if (change.reset || expected != rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // Removals go first, on old indices, then insertions on new ones, the order ListChange's
    // ranges are built for.
    for (const RowRange& r : change.removed) {
        beginRemoveRows({}, r.first, r.last);
        m_rows -= r.count();
        endRemoveRows();
    }
    for (const RowRange& r : change.inserted) {
        beginInsertRows({}, r.first, r.last);
        m_rows += r.count();
        endInsertRows();
    }
    // With no columns, index(row, -1) would be invalid, so no dataChanged is sent.
    if (m_columns == 0)
        return;
    for (const RowRange& r : change.changed)
        Q_EMIT dataChanged(index(r.first, 0), index(r.last, m_columns - 1));
}

int ListRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int ListRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant ListRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns || !m_cell)
        return {};
    return m_cell(index.row(), index.column(), role);
}

} // namespace velmo
