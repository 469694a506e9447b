#pragma once
// Pictures of widgets for a person to look at, written to $VELMO_PNG_DIR when
// that is set (the render runs either way, so painting is exercised).
#include "design/Palette.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace velmo::test {

// Whether $VELMO_PNG_DIR asks for pictures: tests that only write pictures
// skip without it.
inline bool picturesWanted()
{
    return !qEnvironmentVariableIsEmpty("VELMO_PNG_DIR");
}

// Writes `image` to $VELMO_PNG_DIR under `fileName` when that is set; false
// when the image is null (nothing was drawn) or a wanted write failed.
inline bool savePicture(const QImage& image, const QString& fileName)
{
    if (image.isNull())
        return false;
    const QString dir = qEnvironmentVariable("VELMO_PNG_DIR");
    if (dir.isEmpty())
        return true;
    return QDir().mkpath(dir) && image.save(QDir(dir).filePath(fileName));
}

// An image `size` points large at `scale`, filled with `background`, for a
// painter to draw on in points.
inline QImage blankPicture(QSize size, const QColor& background, qreal scale = 2)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    return image;
}

// `area` of `widget` (the whole of it when empty) rendered at `scale` over
// `background`; the area's top-left corner lands on the image's.
inline QImage renderPicture(QWidget& widget, const QColor& background, const QRegion& area = {},
                            QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren,
                            qreal scale = 2)
{
    QImage image = blankPicture(area.isEmpty() ? widget.size() : area.boundingRect().size(), background, scale);
    widget.render(&image, QPoint(), area, flags);
    return image;
}

// The whole widget at scale 2 over the palette's window background, saved as
// `fileName` when pictures are wanted.
inline QImage writePicture(QWidget& widget, const VLDesign::Palette& palette, const QString& fileName)
{
    QImage image = renderPicture(widget, palette.windowBackground());
    savePicture(image, fileName);
    return image;
}

// Calls `each(left, right)` for every pixel of `a` and the same pixel of
// `b`, images of one size, both premultiplied.
template <typename Each>
void eachPixelPair(const QImage& a, const QImage& b, Each each)
{
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < p.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x)
            each(left[x], right[x]);
    }
}

// The most any channel (colour or alpha, premultiplied) of a pixel of `a`
// differs from the same pixel of `b`, images of one size: 0 when they hold
// the same colours. Premultiplied, a nearly clear pixel is nearly nothing.
inline int shadesOff(const QImage& a, const QImage& b)
{
    int most = 0;
    eachPixelPair(a, b, [&](QRgb l, QRgb r) {
        most = std::max({most, std::abs(qRed(l) - qRed(r)), std::abs(qGreen(l) - qGreen(r)),
                         std::abs(qBlue(l) - qBlue(r)), std::abs(qAlpha(l) - qAlpha(r))});
    });
    return most;
}

// How many pixels of `a` differ from `b`'s, images of one size, by more
// than `shades` in some channel.
inline int pixelsOff(const QImage& a, const QImage& b, int shades = 0)
{
    int count = 0;
    eachPixelPair(a, b, [&](QRgb l, QRgb r) {
        count += std::max({std::abs(qRed(l) - qRed(r)), std::abs(qGreen(l) - qGreen(r)),
                           std::abs(qBlue(l) - qBlue(r)), std::abs(qAlpha(l) - qAlpha(r))}) > shades;
    });
    return count;
}

} // namespace velmo::test
