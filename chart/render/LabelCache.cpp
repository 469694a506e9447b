#include "chart/render/LabelCache.h"

#include "design/RoundedRect.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace velmo::chart {

using namespace detail;

namespace {

std::atomic<bool> g_labelsEnabled{true};
std::atomic<std::uint64_t> g_labelsCopied{0};
std::atomic<std::uint64_t> g_labelsPainted{0};
std::atomic<std::uint64_t> g_labelsRendered{0};

constexpr int kMaxLabelLines = 4;
// How far a design corner reaches along each edge, in radii (RoundedRect).
constexpr qreal kLabelCornerExtent = 1.52866483;
// Hashes of labels seen once, kept to tell a label seen again.
constexpr qsizetype kLabelsSeenKept = 8192;

// What the rendered interior's pixels depend on. The glyphs' device
// positions are kept as the raster engine keeps them (26.6 fixed point),
// relative to the interior's whole-pixel origin.
struct LabelKey {
    int count = 0;
    QString strings[kMaxLabelLines];
    int styles[kMaxLabelLines] = {};
    quint64 colors[kMaxLabelLines] = {};
    int x[kMaxLabelLines] = {};
    int y[kMaxLabelLines] = {};
    quint64 fill = 0;
    qreal scaleX = 1;
    qreal scaleY = 1;
    int hints = 0;
    int dotsX = 0;
    int dotsY = 0;

    bool operator==(const LabelKey& o) const
    {
        if (count != o.count || fill != o.fill || scaleX != o.scaleX || scaleY != o.scaleY || hints != o.hints ||
            dotsX != o.dotsX || dotsY != o.dotsY)
            return false;
        for (int i = 0; i < count; ++i)
            if (styles[i] != o.styles[i] || colors[i] != o.colors[i] || x[i] != o.x[i] || y[i] != o.y[i] ||
                strings[i] != o.strings[i])
                return false;
        return true;
    }
};

size_t qHash(const LabelKey& key, size_t seed = 0)
{
    seed = qHashMulti(seed, key.count, key.fill, key.scaleX, key.scaleY, key.hints, key.dotsX, key.dotsY);
    for (int i = 0; i < key.count; ++i)
        seed = qHashMulti(seed, key.strings[i], key.styles[i], key.colors[i], key.x[i], key.y[i]);
    return seed;
}

// The lines rendered over the fill, cut to the pixels they changed.
struct RenderedLabel {
    bool usable = false; // false: the ink reached the rendering's edge
    QImage pixels;       // the changed pixels' bounding box
    QPoint origin;       // of `pixels` from the interior's origin
    // Per row of `pixels`, the changed columns [first, last); empty rows first == last.
    std::vector<std::pair<int, int>> rows;
    qsizetype bytes() const { return pixels.sizeInBytes() + qsizetype(rows.size() * sizeof(rows[0])) + 256; }
};

// Rendered labels of every thread that paints, in one store: every thread's
// glyphs are the same bytes, so any thread copies what another rendered. Entries never change once in. When full, the least
// recently used make room, but only ones that neither this frame nor the
// one before used: a frame with more labels than fit keeps the ones it holds
// and paints the rest, rather than pushing out what it is about to use.
class LabelStore {
public:
    std::shared_ptr<const RenderedLabel> find(const LabelKey& key)
    {
        const std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return nullptr;
        it->lastUse = m_frame;
        m_order.splice(m_order.begin(), m_order, it->order);
        return it->rendered;
    }

    // Whether a label with this key's hash was looked up before (recently):
    // only those are rendered. A label seen once, as every label of a frame
    // painted while the chart pans by fractions of a pixel, is painted: its
    // rendering would cost more than painting it and never be used again.
    bool seenBefore(size_t hash)
    {
        const std::lock_guard lock(m_mutex);
        if (m_seen.contains(hash))
            return true;
        if (m_seen.size() >= kLabelsSeenKept)
            m_seen.clear();
        m_seen.insert(hash);
        return false;
    }

    // Whether an entry of `bytes` would be taken in now.
    bool admits(qsizetype bytes)
    {
        const std::lock_guard lock(m_mutex);
        return makeRoom(bytes, false);
    }

    void insert(const LabelKey& key, std::shared_ptr<const RenderedLabel> rendered)
    {
        const std::lock_guard lock(m_mutex);
        if (m_entries.contains(key) || !makeRoom(rendered->bytes(), true))
            return;
        m_order.push_front(key);
        m_bytes += rendered->bytes();
        m_entries.insert(key, Entry{std::move(rendered), m_frame, m_order.begin()});
    }

    void nextFrame()
    {
        const std::lock_guard lock(m_mutex);
        ++m_frame;
    }

    labelCache::Held held()
    {
        const std::lock_guard lock(m_mutex);
        return {int(m_entries.size()), m_bytes};
    }

    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_order.clear();
        m_seen.clear();
        m_bytes = 0;
    }

private:
    struct Entry {
        std::shared_ptr<const RenderedLabel> rendered;
        std::uint64_t lastUse = 0; // frame
        std::list<LabelKey>::iterator order;
    };

    bool makeRoom(qsizetype bytes, bool evict)
    {
        if (bytes > labelCache::maxBytes)
            return false;
        auto full = [&](qsizetype used, qsizetype count) {
            return count + 1 > labelCache::maxEntries || used + bytes > labelCache::maxBytes;
        };
        qsizetype used = m_bytes, count = m_entries.size();
        auto victim = m_order.end();
        while (full(used, count)) {
            if (victim == m_order.begin())
                return false;
            --victim;
            const auto entry = m_entries.constFind(*victim);
            if (entry->lastUse + 1 >= m_frame)
                return false;
            used -= entry->rendered->bytes();
            --count;
        }
        // Drops the entries from the least recently used up to `victim`.
        for (bool more = evict && victim != m_order.end(); more;) {
            const auto last = std::prev(m_order.end());
            more = last != victim;
            m_bytes -= m_entries.constFind(*last)->rendered->bytes();
            m_entries.remove(*last);
            m_order.erase(last);
        }
        return true;
    }

    std::mutex m_mutex;
    QHash<LabelKey, Entry> m_entries;
    std::list<LabelKey> m_order; // most recently used first
    QSet<size_t> m_seen;         // hashes of keys looked up and not found
    qsizetype m_bytes = 0;
    std::uint64_t m_frame = 0;
};

LabelStore& labelStore()
{
    static LabelStore instance;
    return instance;
}

// Renders the lines at their fixed-point positions over `fill`. The painter
// that renders has the target's scale and a translation that puts each
// line's top-left corner exactly where the target's would fall less the
// whole pixels of the origin: the same glyph positions, whole pixels apart.
// `painter` paints on `image`, which is at least `size` large: the label
// takes its top-left corner, and what lies beyond is not looked at (ink
// reaching the corner's edge makes the rendering unusable, as it would at
// the edge of an image of that size).
std::shared_ptr<const RenderedLabel> renderLabel(QImage& image, QPainter& painter, const LabelKey& key,
                                                const QPointF* offsets, QSize size)
{
    painter.resetTransform();
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(QRgba64::fromRgba64(key.fill)));
    const QRgb ground = reinterpret_cast<const QRgb*>(image.constScanLine(0))[0];
    painter.setRenderHints(QPainter::RenderHints(key.hints));
    for (int i = 0; i < key.count; ++i) {
        painter.setTransform(QTransform(key.scaleX, 0, 0, key.scaleY, offsets[i].x(), offsets[i].y()));
        drawLaidOut(painter, key.strings[i], QPointF(0, 0), TextStyle(key.styles[i]),
                    QColor(QRgba64::fromRgba64(key.colors[i])));
    }
    auto out = std::make_shared<RenderedLabel>();
    const int w = size.width(), h = size.height();
    std::vector<std::pair<int, int>> rows(std::size_t(h), {0, 0});
    int top = h, bottom = -1, left = w, right = -1;
    bool edge = false;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < w && line[first] == ground)
            ++first;
        if (first == w)
            continue;
        int last = w;
        while (line[last - 1] == ground)
            --last;
        edge = edge || y == 0 || y == h - 1 || first == 0 || last == w;
        rows[std::size_t(y)] = {first, last};
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    out->usable = !edge;
    if (out->usable && bottom >= top) {
        out->origin = QPoint(left, top);
        out->pixels = image.copy(left, top, right - left, bottom - top + 1);
        out->rows.reserve(std::size_t(bottom - top + 1));
        for (int y = top; y <= bottom; ++y) {
            const auto [first, last] = rows[std::size_t(y)];
            out->rows.emplace_back(first == last ? 0 : first - left, first == last ? 0 : last - left);
        }
    }
    g_labelsRendered.fetch_add(1, std::memory_order_relaxed);
    return out;
}

std::shared_ptr<const RenderedLabel> renderLabel(const LabelKey& key, const QPointF* offsets, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(key.dotsX);
    image.setDotsPerMeterY(key.dotsY);
    QPainter painter(&image);
    return renderLabel(image, painter, key, offsets, size);
}

// Whether the device pixels [x0, x1) × [y0, y1) lie in the box's interior
// that its fill covers wholly and its stroke does not touch. The outline runs
// along the edges and, at each corner, within the triangle cut off by the
// line joining the points where the corner leaves its edges (a corner is
// convex and its curve's control points lie in that triangle): a pixel at
// more than half the stroke width from the edges and from those lines is
// clear of it. A unit of margin covers the rasteriser's rounding.
struct LabelInterior {
    QRectF box;
    qreal edge = 0;   // least distance from each edge
    qreal corner = 0; // least sum of the distances from a corner's two edges
    QTransform device;

    bool holds(int x0, int x1, int y0, int y1) const
    {
        const qreal left = (x0 - device.dx()) / device.m11() - box.left();
        const qreal right = box.right() - (x1 - device.dx()) / device.m11();
        const qreal top = (y0 - device.dy()) / device.m22() - box.top();
        const qreal bottom = box.bottom() - (y1 - device.dy()) / device.m22();
        return std::min({left, right, top, bottom}) >= edge && left + top >= corner && right + top >= corner &&
               left + bottom >= corner && right + bottom >= corner;
    }
};

// Where a label's lines fall on the painter's target, and the key of their
// rendering.
struct LabelPlace {
    LabelKey key;
    QPointF offsets[kMaxLabelLines];
    QSize size;
    int originX = 0;
    int originY = 0;
};

// None when the lines cannot be shown to come out as copied.
std::optional<LabelPlace> placeLabel(QPainter& painter, const LabelBox& box, std::initializer_list<LabelLine> lines,
                                     const std::optional<QRectF>& clip)
{
    if (!g_labelsEnabled.load(std::memory_order_relaxed) || lines.size() == 0 || lines.size() > kMaxLabelLines)
        return std::nullopt;
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster)
        return std::nullopt;
    auto& target = *static_cast<QImage*>(device);
    if (target.format() != QImage::Format_ARGB32_Premultiplied || !target.isDetached() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1 ||
        box.fill.rgba64().alpha() != 0xFFFF)
        return std::nullopt;
    if (painter.hasClipping() && !clip)
        return std::nullopt;
    // Scaled by the pixel ratio only.
    const QTransform& m = painter.deviceTransform();
    const qreal dpr = target.devicePixelRatio();
    if (m.type() > QTransform::TxScale || m.m11() != dpr || m.m22() != dpr || !(dpr > 0))
        return std::nullopt;

    // Where the target puts each line's top-left corner, as the painter works
    // it out, and its width.
    LabelPlace place;
    LabelKey& key = place.key;
    key.count = int(lines.size());
    QPointF at[kMaxLabelLines];
    qreal ends[kMaxLabelLines];
    qreal bottoms[kMaxLabelLines];
    qreal minX = 0, minY = 0;
    int i = 0;
    for (const LabelLine& line : lines) {
        const QStaticText& laid = laidOut(line.string, line.style);
        const QSizeF size = laid.size();
        if (size.width() > box.rect.width())
            return std::nullopt;
        at[i] = m.map(centredTopLeft(line.string, line.centre, line.style));
        ends[i] = at[i].x() + size.width() * m.m11();
        bottoms[i] = at[i].y() + size.height() * m.m22();
        // Non-negative and well within 26.6 fixed point.
        if (!(at[i].x() >= 0 && at[i].y() >= 0 && ends[i] < 1 << 20 && bottoms[i] < 1 << 20))
            return std::nullopt;
        minX = i == 0 ? at[i].x() : std::min(minX, at[i].x());
        minY = i == 0 ? at[i].y() : std::min(minY, at[i].y());
        key.strings[i] = line.string;
        key.styles[i] = int(line.style);
        key.colors[i] = line.color.rgba64();
        ++i;
    }
    const int pad = 3 + int(std::ceil(2 * std::max(m.m11(), m.m22())));
    place.originX = int(std::floor(minX)) - pad;
    place.originY = int(std::floor(minY)) - pad;
    if (place.originX < 0 || place.originY < 0)
        return std::nullopt;
    qreal right = 0, bottom = 0;
    for (i = 0; i < key.count; ++i) {
        place.offsets[i] = QPointF(at[i].x() - place.originX, at[i].y() - place.originY);
        // Exact, and so the same fixed-point fractions: the painter truncates
        // x × 64 and both are non-negative.
        if (place.offsets[i].x() + place.originX != at[i].x() || place.offsets[i].y() + place.originY != at[i].y())
            return std::nullopt;
        key.x[i] = int(at[i].x() * 64) - 64 * place.originX;
        key.y[i] = int(at[i].y() * 64) - 64 * place.originY;
        right = std::max(right, ends[i]);
        bottom = std::max(bottom, bottoms[i]);
    }
    place.size = QSize(int(std::ceil(right)) - place.originX + pad, int(std::ceil(bottom)) - place.originY + pad);
    key.fill = box.fill.rgba64();
    key.scaleX = m.m11();
    key.scaleY = m.m22();
    key.hints = int(painter.renderHints());
    key.dotsX = target.dotsPerMeterX();
    key.dotsY = target.dotsPerMeterY();
    return place;
}

// Copies the rendered lines into the painter's target; false, copying
// nothing, when a changed pixel would fall outside the target, its clip or
// the box's clean interior.
bool copyRendered(QPainter& painter, const LabelBox& box, const std::optional<QRectF>& clip, const LabelPlace& place,
                  const RenderedLabel& rendered)
{
    if (!rendered.usable)
        return false;
    auto& target = *static_cast<QImage*>(painter.device());
    const QTransform& m = painter.deviceTransform();
    const qreal s = box.strokeWidth > 0 ? box.strokeWidth / 2 : 0;
    const qreal half = std::min(box.rect.width(), box.rect.height()) / 2;
    const LabelInterior interior{box.rect, s + 1,
                                 kLabelCornerExtent * std::min(box.radius, half) + s * std::numbers::sqrt2 + 1, m};
    QRect allowed = target.rect();
    if (clip) {
        const QRectF mapped = m.mapRect(*clip);
        allowed &= QRect(QPoint(int(std::ceil(mapped.left())) + 1, int(std::ceil(mapped.top())) + 1),
                         QPoint(int(std::floor(mapped.right())) - 2, int(std::floor(mapped.bottom())) - 2));
    }
    const int x = place.originX + rendered.origin.x(), y = place.originY + rendered.origin.y();
    const int rows = int(rendered.rows.size());
    for (int r = 0; r < rows; ++r) {
        const auto [first, last] = rendered.rows[std::size_t(r)];
        if (first == last)
            continue;
        if (x + first < allowed.left() || x + last - 1 > allowed.right() || y + r < allowed.top() ||
            y + r > allowed.bottom() || !interior.holds(x + first, x + last, y + r, y + r + 1))
            return false;
    }
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (int r = 0; r < rows; ++r) {
        const auto [first, last] = rendered.rows[std::size_t(r)];
        if (first != last)
            std::memcpy(bits + (y + r) * stride + (x + first) * 4, rendered.pixels.constScanLine(r) + first * 4,
                        std::size_t(last - first) * 4);
    }
    return true;
}

bool copyLabelLines(QPainter& painter, const LabelBox& box, std::initializer_list<LabelLine> lines,
                    const std::optional<QRectF>& clip)
{
    std::optional<LabelPlace> place = placeLabel(painter, box, lines, clip);
    if (!place)
        return false;
    std::shared_ptr<const RenderedLabel> rendered = labelStore().find(place->key);
    if (!rendered) {
        if (!labelStore().seenBefore(qHash(place->key)) ||
            !labelStore().admits(qsizetype(place->size.width()) * place->size.height() * 4))
            return false;
        rendered = renderLabel(place->key, place->offsets, place->size);
        labelStore().insert(place->key, rendered);
    }
    return copyRendered(painter, box, clip, *place, *rendered);
}

} // namespace

void drawLabel(QPainter& painter, const LabelBox& box, std::initializer_list<LabelLine> lines,
               std::optional<QRectF> clip)
{
    painter.setPen(strokePen(box.stroke, box.strokeWidth));
    painter.setBrush(box.fill);
    painter.drawPath(VLDesign::roundedRectPath(box.rect, box.radius));
    if (copyLabelLines(painter, box, lines, clip)) {
        g_labelsCopied.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    g_labelsPainted.fetch_add(1, std::memory_order_relaxed);
    for (const LabelLine& line : lines)
        drawCentred(painter, line.string, line.centre, line.style, line.color);
}

namespace labelCache {

void setEnabled(bool enabled) { g_labelsEnabled.store(enabled); }

Counts counts()
{
    return {g_labelsCopied.load(), g_labelsPainted.load(), g_labelsRendered.load()};
}

Held held() { return labelStore().held(); }

void nextFrame() { labelStore().nextFrame(); }

void clear() { labelStore().clear(); }

} // namespace labelCache

} // namespace velmo::chart
