#pragma once
// A table model over a list another object owns (the account model's
// positions, say), that follows the list's ListChanges: removed and inserted
// rows go out as row removals and insertions, changed rows as dataChanged, so
// a table keeps its selection and scroll position and repaints only what
// changed. The cells are read through a function from the owner's current
// list.
#include "core/ListChange.h"

#include <QAbstractTableModel>

#include <functional>

namespace velmo {

class ListRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // A cell's value for a role; rows are indices into the owner's current list.
    using Cell = std::function<QVariant(int row, int column, int role)>;

    ListRowsModel(int columns, int rows, Cell cell, QObject* parent = nullptr);

    // Moves to the list's new version, `rows` long, by the steps of `change`.
    void follow(const ListChange& change, int rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int m_columns;
    int m_rows;
    Cell m_cell;
};

} // namespace velmo
