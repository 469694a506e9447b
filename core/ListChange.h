#pragma once
// What changed between two versions of an id-keyed list (positions, pending
// orders, history...), so a table can move its rows instead of starting over:
// rows removed, rows inserted and rows whose content changed, as ranges.
//
// Applying it: remove the `removed` ranges in the order given (old-list rows,
// bottom first, so earlier ranges keep later indices valid), then insert the
// `inserted` ranges in the order given (new-list rows, top first); `changed`
// names new-list rows whose record differs. When the surviving rows changed
// their order, or ids are not unique, `reset` says to take the list whole.
#include <QHash>

#include <algorithm>
#include <type_traits>

#include <vector>

namespace velmo {

struct RowRange {
    int first = 0;
    int last = 0; // inclusive
    int count() const { return last - first + 1; }
    bool operator==(const RowRange&) const = default;
};

struct ListChange {
    bool reset = false;
    std::vector<RowRange> removed;
    std::vector<RowRange> inserted;
    std::vector<RowRange> changed;

    bool isEmpty() const { return !reset && removed.empty() && inserted.empty() && changed.empty(); }
    static ListChange whole() { return ListChange{true, {}, {}, {}}; }
};

namespace detail {

// Appends `row` to the last range when it follows it, else starts a range.
inline void extend(std::vector<RowRange>& ranges, int row)
{
    if (!ranges.empty() && ranges.back().last + 1 == row)
        ranges.back().last = row;
    else
        ranges.push_back({row, row});
}

} // namespace detail

// Compares two versions of a list whose records are told apart by `keyOf`
// (an id or a symbol) and compared whole with operator==.
template <class T, class KeyOf>
ListChange diffById(const std::vector<T>& before, const std::vector<T>& after, KeyOf keyOf)
{
    using Key = std::decay_t<decltype(keyOf(before.front()))>;
    QHash<Key, int> oldRows;
    QHash<Key, int> newRows;
    oldRows.reserve(qsizetype(before.size()));
    newRows.reserve(qsizetype(after.size()));
    for (int i = 0; i < int(before.size()); ++i) {
        if (!oldRows.contains(keyOf(before[std::size_t(i)])))
            oldRows.insert(keyOf(before[std::size_t(i)]), i);
        else
            return ListChange::whole();
    }
    for (int i = 0; i < int(after.size()); ++i) {
        if (!newRows.contains(keyOf(after[std::size_t(i)])))
            newRows.insert(keyOf(after[std::size_t(i)]), i);
        else
            return ListChange::whole();
    }

    ListChange change;
    // The rows both versions hold must keep their order; a move is a reset.
    int nextSurvivor = 0;
    for (int i = 0; i < int(before.size()); ++i) {
        const auto found = newRows.constFind(keyOf(before[std::size_t(i)]));
        if (found == newRows.constEnd()) {
            detail::extend(change.removed, i);
            continue;
        }
        // Survivors appear in the new list in the same order: skip the new
        // rows between them, which must all be insertions.
        while (nextSurvivor < found.value()) {
            if (oldRows.contains(keyOf(after[std::size_t(nextSurvivor)])))
                return ListChange::whole();
            detail::extend(change.inserted, nextSurvivor);
            ++nextSurvivor;
        }
        if (nextSurvivor != found.value())
            return ListChange::whole();
        if (!(before[std::size_t(i)] == after[std::size_t(nextSurvivor)]))
            detail::extend(change.changed, nextSurvivor);
        ++nextSurvivor;
    }
    for (; nextSurvivor < int(after.size()); ++nextSurvivor) {
        if (oldRows.contains(keyOf(after[std::size_t(nextSurvivor)])))
            return ListChange::whole();
        detail::extend(change.inserted, nextSurvivor);
    }
    std::reverse(change.removed.begin(), change.removed.end());
    return change;
}

} // namespace velmo
