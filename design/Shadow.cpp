/*
 * Renders shadows on the CPU. A rounded-rect mask is drawn, its alpha is blurred by a separable
 * Gaussian and then tinted, and the image is kept in a process-wide QCache keyed by every input.
 * paintShadow draws a small square template as nine slices, stretching the edges and centre.
 * Panels too small for the template get a full image of their own.
 */
#include "design/Shadow.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "design/RoundedRect.h"

namespace VLDesign {

namespace {

// A Gaussian's tail past three standard deviations stays under 1/255.
int reach(qreal sigma) { return int(std::ceil(3 * sigma)); }

// How far a corner of `radius` reaches along its edges (a smooth corner
// reaches further than a circular one).
constexpr qreal cornerReach = 1.52866483;

// Blurs the coverage `alpha` (w × h, row-major) with a Gaussian of `sigma`
// pixels; what lies outside the buffer counts as empty.
void gaussianBlur(std::vector<float>& alpha, int w, int h, qreal sigma)
{
    // Below 0.05 pixels the side weights are negligible, so the coverage stays sharp.
    if (sigma < 0.05)
        return;
    const int r = reach(sigma);
    std::vector<float> kernel(size_t(2 * r + 1));
    float total = 0;
    for (int i = -r; i <= r; ++i)
        total += kernel[size_t(i + r)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& k : kernel)
        k /= total;

    std::vector<float> pass(alpha.size());
    for (int y = 0; y < h; ++y) {
        const float* row = alpha.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            // Taps are clipped to the row, so pixels near an edge sum fewer weights and fade, as
            // if everything outside were empty.
            for (int i = std::max(-r, -x); i <= std::min(r, w - 1 - x); ++i)
                sum += row[x + i] * kernel[size_t(i + r)];
            pass[size_t(y) * size_t(w) + size_t(x)] = sum;
        }
    }
    // The second pass runs down the columns of the horizontal result; together the two 1-D passes
    // make the 2-D Gaussian.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int i = std::max(-r, -y); i <= std::min(r, h - 1 - y); ++i)
                sum += pass[size_t(y + i) * size_t(w) + size_t(x)] * kernel[size_t(i + r)];
            alpha[size_t(y) * size_t(w) + size_t(x)] = sum;
        }
}

// The shadow of a `shape` sized rounded rectangle placed `margin` points in
// from each side of the image, blurred and coloured, at `dpr` pixels a point.
QImage renderShadow(QSize shape, int margin, qreal cornerRadius, qreal sigma, const QColor& color, qreal dpr)
{
    const QSizeF logical(shape.width() + 2 * margin, shape.height() + 2 * margin);
    // The buffer is in device pixels, rounded up: at dpr 2, a 10-point shape with margin 3 is 32
    // pixels wide.
    QImage mask(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)),
                QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    mask.setDevicePixelRatio(dpr);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRectPath(QRectF(QPointF(margin, margin), QSizeF(shape)), cornerRadius), Qt::black);
    }

    const int w = mask.width();
    const int h = mask.height();
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(row[x])) / 255.0f;
    }
    // Sigma is given in points; multiplying it by dpr keeps the blur the same visual width at any
    // pixel ratio.
    gaussianBlur(alpha, w, h, sigma * dpr);

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    const QRgb rgb = color.rgb();
    const float opacity = float(color.alphaF());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The clamp catches float sums slightly over 1, and the colour's alpha scales the
            // coverage, e.g. coverage 0.5 at alpha 0.4 gives 51.
            const float a = std::clamp(alpha[size_t(y) * size_t(w) + size_t(x)], 0.0f, 1.0f) * opacity;
            row[x] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), int(std::lround(a * 255.0f))));
        }
    }
    return image;
}

QImage cachedShadow(QSize shape, int margin, qreal cornerRadius, qreal sigma, const QColor& color, qreal dpr)
{
    // A handful of templates and a few small panels' own images.
    static QCache<QString, QImage> cache(32 * 1024 * 1024);
    // Every input that changes the pixels is in the key, dpr included, so screens of different
    // density never share an image.
    const QString key = QStringLiteral("%1x%2 m%3 r%4 s%5 %6 @%7")
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(margin)
                            .arg(cornerRadius)
                            .arg(sigma)
                            .arg(color.rgba64().toArgb32(), 0, 16)
                            .arg(dpr);
    if (const QImage* hit = cache.object(key))
        return *hit;
    // QCache owns the image once it is inserted and may delete it at once if it exceeds the cost
    // limit, so the copy to return is taken first.
    auto* image = new QImage(renderShadow(shape, margin, cornerRadius, sigma, color, dpr));
    const QImage result = *image;
    cache.insert(key, image, qsizetype(image->sizeInBytes()));
    return result;
}

} // namespace

QMarginsF shadowMargins(const Shadow& shadow)
{
    // The margins are the blur reach shifted by the offset, never negative. Example: radius 10
    // with offset (0, 10) gives r = 30, so left 30, top 20, right 30 and bottom 40.
    const qreal r = reach(std::max<qreal>(shadow.radius, 0));
    const QPointF d = shadow.offset;
    return {std::max<qreal>(0, r - d.x()), std::max<qreal>(0, r - d.y()), std::max<qreal>(0, r + d.x()),
            std::max<qreal>(0, r + d.y())};
}

void paintShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const Shadow& shadow)
{
    const QRectF moved = rect.translated(shadow.offset);
    const QRect shape(qRound(moved.x()), qRound(moved.y()), qRound(moved.width()), qRound(moved.height()));
    if (shape.isEmpty() || shadow.color.alpha() == 0)
        return;
    const qreal sigma = std::max<qreal>(shadow.radius, 0);
    const int margin = reach(sigma);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal radius = std::max<qreal>(cornerRadius, 0);
    const QRect target = shape.adjusted(-margin, -margin, margin, margin);

    // Away from its corners a long edge's shadow is the same all along, so a
    // square template just wide enough for the corners stretches to any panel.
    const qreal r = std::min(radius, std::min(shape.width(), shape.height()) / 2.0);
    // half covers the corner's reach plus the blur margin, e.g. radius 12 with margin 30 gives
    // half = ceil(18.34) + 30 = 49 and side 99.
    const int half = int(std::ceil(r * cornerReach)) + margin;
    const int side = 2 * half + 1;
    // A panel narrower or shorter than the template has no stretchable middle, so its shadow is
    // rendered whole at its own size.
    if (shape.width() < side || shape.height() < side) {
        painter.drawImage(target, cachedShadow(shape.size(), margin, radius, sigma, shadow.color, dpr));
        return;
    }

    const QImage image = cachedShadow(QSize(side, side), margin, r, sigma, shadow.color, dpr);
    const int edge = margin + half; // width of a corner slice, in points
    // Slice boundaries in the target: the corner slices are edge points wide and the middle slice
    // takes whatever is left.
    const int xs[] = {target.left(), target.left() + edge, target.right() + 1 - edge, target.right() + 1};
    const int ys[] = {target.top(), target.top() + edge, target.bottom() + 1 - edge, target.bottom() + 1};
    // In the template the middle slice is one point wide, from edge to edge + 1, and is stretched
    // over the panel's straight run; the last slice is again edge points wide.
    const int sourceCuts[] = {0, edge, edge + 1, side + 2 * margin};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QRect to(QPoint(xs[column], ys[row]), QPoint(xs[column + 1] - 1, ys[row + 1] - 1));
            // The cuts are in points but the image is addressed in device pixels, hence the dpr
            // factor.
            const QRectF from(sourceCuts[column] * dpr, sourceCuts[row] * dpr,
                              (sourceCuts[column + 1] - sourceCuts[column]) * dpr,
                              (sourceCuts[row + 1] - sourceCuts[row]) * dpr);
            painter.drawImage(QRectF(to), image, from);
        }
}

void glassShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const Palette& palette)
{
    paintShadow(painter, rect, cornerRadius, {palette.liftShadow(), palette.liftShadowRadius(), {0, 10}});
    paintShadow(painter, rect, cornerRadius, {palette.contactShadow(), 1, {0, 1}});
}

QMarginsF glassShadowMargins(const Palette& palette)
{
    const QMarginsF lift = shadowMargins({palette.liftShadow(), palette.liftShadowRadius(), {0, 10}});
    const QMarginsF contact = shadowMargins({palette.contactShadow(), 1, {0, 1}});
    // Each side takes the larger reach of the two shadows, so one margin covers both.
    return {std::max(lift.left(), contact.left()), std::max(lift.top(), contact.top()),
            std::max(lift.right(), contact.right()), std::max(lift.bottom(), contact.bottom())};
}

} // namespace VLDesign
