#include "trading/InstrumentGroups.h"

#include "trading/PlainOrder.h"
#include "trading/detail/Blanks.h"

#include <QHash>

#include <algorithm>

namespace velmo {

namespace {

bool matches(const SymbolSpec& spec, QStringView query)
{
    return query.isEmpty() || spec.sym.contains(query, Qt::CaseInsensitive) ||
           spec.name.contains(query, Qt::CaseInsensitive);
}

// Members of one group: indices into `symbols`, with their sort keys.
struct Bucket {
    QString name;
    QString key;
    std::vector<size_t> members;
};

} // namespace

std::vector<InstrumentGroup> groupInstruments(const std::vector<SymbolSpec>& symbols, const QString& query)
{
    const QStringView needle = detail::trimSpacesAndTabs(query);
    std::vector<Bucket> buckets;
    QHash<QString, size_t> bucketOf;
    for (size_t i = 0; i < symbols.size(); ++i) {
        if (!matches(symbols[i], needle))
            continue;
        auto found = bucketOf.constFind(symbols[i].group);
        if (found == bucketOf.constEnd()) {
            found = bucketOf.insert(symbols[i].group, buckets.size());
            buckets.push_back({symbols[i].group, plainOrderKey(symbols[i].group), {}});
        }
        buckets[*found].members.push_back(i);
    }
    // Stable: names that differ only in normalisation keep their first-seen order.
    std::stable_sort(buckets.begin(), buckets.end(),
              [](const Bucket& a, const Bucket& b) { return compareCodePoints(a.key, b.key) < 0; });

    std::vector<InstrumentGroup> groups;
    groups.reserve(buckets.size());
    std::vector<std::pair<QString, size_t>> keyed;
    for (const Bucket& bucket : buckets) {
        keyed.clear();
        for (size_t i : bucket.members)
            keyed.emplace_back(plainOrderKey(symbols[i].sym), i);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return compareCodePoints(a.first, b.first) < 0;
        });
        InstrumentGroup& group = groups.emplace_back(InstrumentGroup{bucket.name, {}});
        group.specs.reserve(keyed.size());
        for (const auto& entry : keyed)
            group.specs.push_back(symbols[entry.second]);
    }
    return groups;
}

} // namespace velmo
