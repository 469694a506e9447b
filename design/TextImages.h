#pragma once
// Lines of text drawn once and then copied. Tables repaint the same few texts
// (prices, sizes, symbols) frame after frame, and blending each glyph into
// the frame costs far more than copying the pixels it made. A kept line holds
// exactly the pixels QPainter::drawText made at the same sub-pixel position
// over the same ground, so a copy stands in for a drawText only where every
// pixel the line covers still shows that ground: the caller names that room.
//
// A text is kept on its second drawing, so a price seen once (a quote that
// moved) costs one drawText, as before, and nothing more.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QSet>
#include <QString>

class QPainter;
class QRectF;

namespace VLDesign {

class TextImages {
public:
    // What lies under the text: an opaque fill, and over it an optional
    // translucent one (a hover or selection), each filling the whole row.
    struct Ground {
        QColor base;
        QColor over; // invalid or transparent: none
    };

    explicit TextImages(QFont font, int capacity = 512);

    // Draws `text` with its baseline starting at `baseline` in the painter's
    // pen and font (which must be this font), as painter.drawText(baseline,
    // text) would, when the pixels of `room` (painter coordinates) show
    // `ground` alone. Returns false, having drawn nothing, where a copy
    // cannot be told equal to that drawText (a rotated or fractional
    // transform, another blend mode, a translucent ground, a line reaching
    // out of its room, a text seen for the first time): the caller draws the
    // text itself.
    bool draw(QPainter& painter, QPointF baseline, const QString& text, const Ground& ground, const QRectF& room);

    const QFont& font() const { return m_font; }
    // Off: every store declines and keeps nothing (tests paint their
    // reference pictures this way).
    static void setCopying(bool on);
    int size() const { return int(m_lines.size()); }

private:
    struct Key {
        QString text;
        QRgb pen;
        QRgb base;
        QRgb over;
        int subX; // the baseline's device position, in 1/64 pixel, modulo 64
        int subY;
        int scale;
        int dpi;
        int format;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed);
    struct Line {
        bool copyable = false; // false: the ink reached the edge of its image
        QImage pixels; // the ink's bounds over the ground; null for a text without ink
        QPoint offset; // from the baseline's whole device pixel to the image's corner
    };
    Line render(const QPainter& painter, const Key& key, QPointF baseline, QPoint whole, const QTransform& device) const;

    QFont m_font;
    int m_capacity;
    QHash<Key, Line> m_lines;
    QSet<QString> m_seen; // texts drawn once, kept on their next drawing
};

} // namespace VLDesign
