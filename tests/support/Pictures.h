#pragma once
// A widget's picture for a person to look at: rendered at scale 2 over the
// palette's window background, and written to $VELMO_PNG_DIR under `fileName`
// when that is set (the render runs either way, so painting is exercised).
#include "design/Palette.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace velmo::test {

inline QImage writePicture(QWidget& widget, const VLDesign::Palette& palette, const QString& fileName)
{
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(palette.windowBackground());
    widget.render(&image);
    const QString dir = qEnvironmentVariable("VELMO_PNG_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(QDir(dir).filePath(fileName));
    }
    return image;
}

} // namespace velmo::test
