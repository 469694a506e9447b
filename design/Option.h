#pragma once
// One choice of a segmented control or a select: the value the caller's
// selection holds, and the title shown for it (verbatim).
#include <QList>
#include <QString>
#include <QVariant>

namespace VLDesign {

struct Option {
    QVariant value;
    QString title;

    bool operator==(const Option&) const = default;
};

using Options = QList<Option>;

// The index of the first option whose value equals `value`; -1 when none does.
inline int indexOfValue(const Options& options, const QVariant& value)
{
    for (int i = 0; i < options.size(); ++i)
        if (options[i].value == value)
            return i;
    return -1;
}

} // namespace VLDesign
