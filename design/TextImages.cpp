/*
 * Caches drawn lines of text as images and copies them in place of drawText where the pixels would
 * match. draw() screens the painter's state, builds a Key from the text, colours, the baseline's
 * sub-pixel device position, scale, dpi and target format, and on a miss either only records a
 * first-seen text in m_seen or has render() paint the line once into an offscreen image over the
 * same ground. The stored Line is copied at the baseline's whole device pixel when its bounds fit
 * the caller's room. Both containers are cleared outright on reaching the capacity.
 */
#include "design/TextImages.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace VLDesign {

namespace {

// A switch shared by every TextImages, set by setCopying(); while false, draw() returns false at
// once.
bool copying = true;

// True only for values with no fractional part.
bool whole(qreal v) { return std::floor(v) == v; }

// The bounds of the pixels that differ from `ground`.
QRect inkBounds(const QImage& image, QRgb ground)
{
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are read as 32-bit QRgb values; render() only receives the two 32-bit formats
        // draw() accepts.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == ground)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            // Rows are visited top to bottom, so the latest inked row is the lowest.
            bottom = y;
        }
    }
    // right stays -1 when no pixel differs, giving an empty rectangle.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

size_t qHash(const TextImages::Key& key, size_t seed)
{
    // Hashes every Key field, the same fields the defaulted operator== compares.
    return qHashMulti(seed, key.text, key.pen, key.base, key.over, key.subX, key.subY, key.scale, key.dpi,
                      key.format);
}

void TextImages::setCopying(bool on) { copying = on; }

TextImages::TextImages(QFont font, int capacity) : m_font(std::move(font)), m_capacity(capacity) {}

TextImages::Line TextImages::render(const QPainter& painter, const Key& key, QPointF baseline, QPoint wholePixel,
                                    const QTransform& device) const
{
    const QFontMetricsF metrics(m_font);
    const qreal scale = key.scale;
    // Room for a glyph's overhang past its advance and the font's ascent and
    // descent; a line whose ink still reaches the edge is never copied.
    const int margin = int(std::ceil(4 * scale)) + 1;
    const QSize size(int(std::ceil(metrics.horizontalAdvance(key.text) * scale)) + 2 * margin,
                     int(std::ceil(metrics.height() * scale)) + 2 * margin);
    // The baseline sits one margin plus the scaled ascent below the top.
    const QPoint origin(margin, margin + int(std::ceil(metrics.ascent() * scale)));
    QImage image(size, QImage::Format(key.format));
    // The painter resolves point sizes against the device's dots per inch.
    image.setDotsPerMeterX(qRound(key.dpi / 0.0254));
    image.setDotsPerMeterY(qRound(key.dpi / 0.0254));
    // If the round trip through dots per metre does not give back the dpi, the empty, non-copyable
    // Line is returned and cached, so that key always falls back to drawText.
    if (image.logicalDpiY() != key.dpi)
        return {};
    QPainter p(&image);
    p.fillRect(image.rect(), QColor::fromRgba(key.base));
    if (qAlpha(key.over) > 0)
        p.fillRect(image.rect(), QColor::fromRgba(key.over));
    // Read after both fills, so ground is the blended colour the text sits on.
    const QRgb ground = image.pixel(0, 0);
    p.setRenderHints(painter.renderHints());
    p.setLayoutDirection(painter.layoutDirection());
    // The painter's font: this font resolved against its device's font.
    p.setFont(painter.font());
    p.setPen(painter.pen());
    // The same transform as the target's, moved by whole pixels: glyphs land
    // on the same sub-pixel positions.
    p.setTransform(QTransform(scale, 0, 0, scale, device.dx() - wholePixel.x() + origin.x(),
                              device.dy() - wholePixel.y() + origin.y()));
    p.drawText(baseline, key.text);
    p.end();
    const QRect ink = inkBounds(image, ground);
    Line line;
    // No ink (spaces only): copyable with null pixels, and draw() then succeeds without drawing.
    if (ink.isEmpty()) {
        line.copyable = true;
        return line;
    }
    // Ink touching an edge may have been cut off, so the line stays non-copyable.
    if (ink.left() == 0 || ink.top() == 0 || ink.right() == size.width() - 1 || ink.bottom() == size.height() - 1)
        return line;
    line.copyable = true;
    line.pixels = image.copy(ink);
    line.offset = ink.topLeft() - origin;
    return line;
}

bool TextImages::draw(QPainter& painter, QPointF baseline, const QString& text, const Ground& ground,
                      const QRectF& room)
{
    // Only an opaque base can match the ground the image was painted over.
    if (!copying || text.isEmpty() || ground.base.alpha() != 255)
        return false;
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    // Only a pure scale of 1 or 2, equal on both axes, with a whole-pixel translation.
    if (device.type() > QTransform::TxScale || device.m22() != scale || (scale != 1 && scale != 2) ||
        !whole(device.dx()) || !whole(device.dy()))
        return false;
    if (painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QPen& pen = painter.pen();
    if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern)
        return false;
    // Only painting straight into a QImage of one of the two 32-bit formats.
    QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!target || target->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<QImage*>(target)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QPointF at = device.map(baseline);
    // Positions are non-negative and below 1e6, so the shift and mask below act as floor and
    // fraction.
    if (at.x() < 0 || at.y() < 0 || at.x() > 1e6 || at.y() > 1e6)
        return false;
    // The glyphs' positions are 26.6 fixed point, truncated as the font engine does.
    const qint64 fixedX = qint64(at.x() * 64);
    const qint64 fixedY = qint64(at.y() * 64);
    const QPoint wholePixel(int(fixedX >> 6), int(fixedY >> 6));
    const Key key{text,
                  pen.color().rgba(),
                  ground.base.rgba(),
                  ground.over.isValid() ? ground.over.rgba() : 0,
                  int(fixedX & 63),
                  int(fixedY & 63),
                  int(scale),
                  painter.device()->logicalDpiY(),
                  int(format)};
    auto found = m_lines.constFind(key);
    if (found == m_lines.constEnd()) {
        // A text must be seen once before anything is rendered: the first sighting only records it
        // and declines.
        if (!m_seen.contains(text)) {
            if (m_seen.size() >= m_capacity)
                m_seen.clear();
            m_seen.insert(text);
            return false;
        }
        if (m_lines.size() >= m_capacity)
            m_lines.clear();
        // The result is cached even when not copyable, so a failing key is never rendered again.
        found = m_lines.insert(key, render(painter, key, baseline, wholePixel, device));
    }
    if (!found->copyable)
        return false;
    if (found->pixels.isNull())
        return true;
    const QRect lineRect(wholePixel + found->offset, found->pixels.size());
    const QRectF roomPixels = device.mapRect(room);
    // Only whole device pixels inside room count: a room spanning 10.5 to 20 keeps columns 11 to
    // 19.
    const QRect inside(QPoint(int(std::ceil(roomPixels.left())), int(std::ceil(roomPixels.top()))),
                       QPoint(int(std::floor(roomPixels.right())) - 1, int(std::floor(roomPixels.bottom())) - 1));
    if (!inside.contains(lineRect))
        return false;
    if (scale == 1) {
        // At scale 1 the device transform is a whole-pixel translation, so subtracting it gives
        // painter coordinates.
        painter.drawImage(QPointF(lineRect.left() - device.dx(), lineRect.top() - device.dy()), found->pixels);
        return true;
    }
    // Copied at device pixels: a world transform that undoes the scale.
    const QTransform world = painter.worldTransform();
    // A 1/scale world transform makes one unit one device pixel; the image is drawn only if the
    // result is a whole-pixel translation, and the world transform is restored either way.
    painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
    const QTransform flat = painter.deviceTransform();
    const bool copied = flat.type() <= QTransform::TxTranslate && whole(flat.dx()) && whole(flat.dy());
    if (copied)
        painter.drawImage(QPointF(lineRect.left() - flat.dx(), lineRect.top() - flat.dy()), found->pixels);
    painter.setWorldTransform(world);
    return copied;
}

} // namespace VLDesign
