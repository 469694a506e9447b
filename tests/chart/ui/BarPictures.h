#pragma once
// Pictures of the chart's floating bars for a person to check: the layer
// holding them rendered at scale 2 over a plain panel in the light or dark
// palette.
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "support/Pictures.h"

#include <QCoreApplication>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmo::test {

inline void writeBarPicture(QWidget& layer, bool dark, const QString& fileName, QRect crop = {})
{
    VLDesign::Env::palette.set(&layer, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
    QCoreApplication::processEvents();
    const QRegion area(crop.isNull() ? layer.rect() : crop);
    EXPECT_TRUE(savePicture(renderPicture(layer, VLDesign::Env::palette(&layer).panel(), area, QWidget::DrawChildren),
                            fileName))
        << fileName.toStdString();
}

} // namespace velmo::test
