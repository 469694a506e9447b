#pragma once
// Pictures of the chart's floating bars for a person to check: the layer
// holding them rendered at scale 2 over a plain panel in the light or dark
// palette.
#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmo::test {

inline void writeBarPicture(QWidget& layer, bool dark, const QString& path, QRect crop = {})
{
    VLDesign::Env::palette.set(&layer, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
    QCoreApplication::processEvents();
    const QRect area = crop.isNull() ? layer.rect() : crop;
    QImage image(area.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(VLDesign::Env::palette(&layer).panel());
    layer.render(&image, QPoint(), QRegion(area), QWidget::DrawChildren);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

} // namespace velmo::test
