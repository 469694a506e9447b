#include "trading/InstrumentGroups.h"

#include "trading/PlainOrder.h"
#include "trading/detail/Blanks.h"

#include <QHash>

#include <algorithm>
#include <cstdint>

namespace velmo {

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// QStringView::contains(..., Qt::CaseInsensitive), without case folding when
// both texts are ASCII (case folding can turn other letters into ASCII ones:
// the Kelvin sign folds to "k").
bool containsIgnoringCase(QStringView text, QStringView needle, bool needleIsAscii)
{
    if (!needleIsAscii || !isAscii(text))
        return text.contains(needle, Qt::CaseInsensitive);
    if (needle.size() > text.size())
        return false;
    const qsizetype lastStart = text.size() - needle.size();
    for (qsizetype start = 0; start <= lastStart; ++start) {
        qsizetype i = 0;
        while (i < needle.size() && asciiLower(text[start + i].unicode()) == asciiLower(needle[i].unicode()))
            ++i;
        if (i == needle.size())
            return true;
    }
    return false;
}

struct Bucket {
    const QString* name;
    QStringView key;
    std::uint32_t count = 0;
    std::uint32_t rank = 0; // position after sorting by key
    std::uint32_t offset = 0;
};

struct Member {
    QStringView key;
    std::uint32_t index;
};

} // namespace

std::vector<InstrumentGroup> groupInstruments(const std::vector<SymbolSpec>& symbols, const QString& query)
{
    const QStringView needle = detail::trimSpacesAndTabs(query);
    const bool needleIsAscii = isAscii(needle);
    PlainOrderKeys keyOf;

    // Pass 1: keep the matching instruments and find their group, in server order.
    std::vector<Bucket> buckets;
    QHash<QStringView, std::uint32_t> bucketOf;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> kept; // (instrument, bucket)
    kept.reserve(symbols.size());
    for (std::uint32_t i = 0; i < symbols.size(); ++i) {
        const SymbolSpec& spec = symbols[i];
        if (!needle.isEmpty() && !containsIgnoringCase(spec.sym, needle, needleIsAscii) &&
            !containsIgnoringCase(spec.name, needle, needleIsAscii))
            continue;
        auto found = bucketOf.constFind(spec.group);
        if (found == bucketOf.constEnd()) {
            found = bucketOf.insert(spec.group, static_cast<std::uint32_t>(buckets.size()));
            buckets.push_back({&spec.group, keyOf(spec.group)});
        }
        ++buckets[*found].count;
        kept.emplace_back(i, *found);
    }

    // Groups in plain order; stable, so names that differ only in
    // normalisation keep their first-seen order.
    std::vector<std::uint32_t> order(buckets.size());
    for (std::uint32_t b = 0; b < order.size(); ++b)
        order[b] = b;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compareCodePoints(buckets[a].key, buckets[b].key) < 0;
    });
    std::uint32_t offset = 0;
    for (std::uint32_t b : order) {
        buckets[b].offset = offset;
        offset += buckets[b].count;
    }

    // Pass 2: place each instrument in its group's segment (server order
    // within it), then sort each segment by symbol, equal symbols staying put.
    std::vector<Member> members(kept.size());
    std::vector<std::uint32_t> filled(buckets.size(), 0);
    for (const auto& [index, bucket] : kept)
        members[buckets[bucket].offset + filled[bucket]++] = {keyOf(symbols[index].sym), index};

    std::vector<InstrumentGroup> groups;
    groups.reserve(buckets.size());
    for (std::uint32_t b : order) {
        const auto first = members.begin() + buckets[b].offset;
        const auto last = first + buckets[b].count;
        std::stable_sort(first, last,
                         [](const Member& x, const Member& y) { return compareCodePoints(x.key, y.key) < 0; });
        InstrumentGroup& group = groups.emplace_back();
        group.group = *buckets[b].name;
        group.specs.reserve(buckets[b].count);
        for (auto it = first; it != last; ++it)
            group.specs.push_back(symbols[it->index]);
    }
    return groups;
}

} // namespace velmo
