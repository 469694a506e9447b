// Writes pictures of the palettes and backdrops for a person to look at, when
// VELMO_PNG_DIR names a folder; skipped otherwise.
#include <gtest/gtest.h>

#include "design/SwatchPictures.h"
#include "design/Theme.h"
#include "design/VLBackdrop.h"
#include "support/Pictures.h"

using namespace VLDesign;
using namespace velmo::test;

TEST(Swatches, WritePicturesForAPersonToCheck)
{
    // Nothing is rendered unless a folder for the pictures is set.
    if (!picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    const std::pair<QString, QImage> pictures[] = {
        {"palette-design-light.png", paletteSheet(Theme::light())},
        {"palette-design-dark.png", paletteSheet(Theme::dark())},
        {"backdrop-design-light.png",
         backdropWithPanel(Theme::light(),
                           [](QPainter& p, const QRectF& a) { VLBackdrop::paint(p, a, Theme::light().backdrop()); })},
        {"backdrop-design-dark.png",
         backdropWithPanel(Theme::dark(),
                           [](QPainter& p, const QRectF& a) { VLBackdrop::paint(p, a, Theme::dark().backdrop()); })},
    };
    // Every picture is saved even if an earlier one fails, and a failure names the file.
    for (const auto& [name, image] : pictures)
        EXPECT_TRUE(savePicture(image, name)) << name.toStdString();
}
