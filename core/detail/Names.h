#pragma once
// A list of names as a sentence says it.
#include <QStringList>

namespace velmo::detail {

// "A", "A and B", "A, B and C".
inline QString namesOf(const QStringList& names)
{
    if (names.size() < 2)
        return names.value(0);
    return QStringList(names.begin(), names.end() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.back();
}

} // namespace velmo::detail
