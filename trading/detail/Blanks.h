#pragma once
// Trimming as the order sheets trim typed prices, lots and searches: spaces
// (every Unicode space separator) and tabs only. Line breaks stay.
#include <QStringView>

namespace velmo::detail {

inline bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

inline QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isSpaceOrTab(text[first]))
        ++first;
    while (last > first && isSpaceOrTab(text[last - 1]))
        --last;
    return text.sliced(first, last - first);
}

} // namespace velmo::detail
