#pragma once
// One column of a simple table: its header title, a fixed width or none (a
// flexible column), and where its title and cells sit horizontally. Header,
// rows and painted tables place cells with columnSpans(), so they line up.
#include <QList>
#include <QString>
#include <optional>

namespace VLDesign {

struct VLColumn {
    QString title;
    std::optional<qreal> width; // none: flexible
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Spacing between cells and padding at each end of header and rows.
inline constexpr int tableSpacing = 10;
inline constexpr int tablePadding = 10;

struct ColumnSpan {
    qreal x = 0;
    qreal width = 0;
};

// The horizontal extent of each column in a band `width` wide: fixed columns
// at their width, flexible ones sharing what is left in equal parts (none
// below zero), 10 pt between neighbours and 10 pt in from each end.
QList<ColumnSpan> columnSpans(const QList<VLColumn>& columns, qreal width);
// The width of the columns with their spacing and padding, flexible ones
// counted as zero.
qreal fixedColumnsWidth(const QList<VLColumn>& columns);
bool hasFlexibleColumn(const QList<VLColumn>& columns);

} // namespace VLDesign
