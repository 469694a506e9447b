#pragma once
// The header band of a simple table: each column's title in the column font,
// muted, placed in its cell by the column's alignment; 22 pt tall on the
// sunken surface with a soft line along the bottom. With a flexible column
// the header fills the width offered; with fixed columns only it is exactly
// as wide as they are with their spacing and padding.
#include "design/VLColumn.h"

#include <QWidget>

namespace VLDesign {

class VLTableHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 22;

    explicit VLTableHeader(const QList<VLColumn>& columns, QWidget* parent = nullptr);

    const QList<VLColumn>& columns() const { return m_columns; }
    void setColumns(const QList<VLColumn>& columns);
    // The cell of each title in the header as it is laid out now.
    QList<QRectF> titleRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColumns();

    QList<VLColumn> m_columns;
};

} // namespace VLDesign
