/*
 * Places table columns across a band. fixedColumnsWidth() adds the padding at both ends, 10 pt
 * between each pair of neighbours, and every fixed width, counting negatives as zero.
 * columnSpans() shares whatever is left equally among the flexible columns and then places each
 * span from left to right.
 */
#include "design/VLColumn.h"

#include <algorithm>

namespace VLDesign {

qreal fixedColumnsWidth(const QList<VLColumn>& columns)
{
    qreal total = 2 * tablePadding + tableSpacing * std::max<qsizetype>(0, columns.size() - 1);
    for (const VLColumn& c : columns)
        total += std::max<qreal>(0, c.width.value_or(0));
    return total;
}

bool hasFlexibleColumn(const QList<VLColumn>& columns)
{
    return std::any_of(columns.begin(), columns.end(), [](const VLColumn& c) { return !c.width; });
}

QList<ColumnSpan> columnSpans(const QList<VLColumn>& columns, qreal width)
{
    const auto flexible = std::count_if(columns.begin(), columns.end(), [](const VLColumn& c) { return !c.width; });
    // Example: fixed widths 90 and 60 plus two flexible columns need 20 + 30 + 150 = 200. In a
    // band 400 wide, each flexible column therefore gets 100. With no flexible column the share is
    // 0 and any extra width goes unused.
    const qreal share = flexible > 0 ? std::max<qreal>(0, width - fixedColumnsWidth(columns)) / qreal(flexible) : 0;
    QList<ColumnSpan> spans;
    spans.reserve(columns.size());
    qreal x = tablePadding;
    for (const VLColumn& c : columns) {
        const qreal w = c.width ? std::max<qreal>(0, *c.width) : share;
        spans.append({x, w});
        x += w + tableSpacing;
    }
    return spans;
}

} // namespace VLDesign
