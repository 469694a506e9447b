// The design gallery in light and dark. With VELMO_PNG_DIR set, both are
// written there as gallery-light.png and gallery-dark.png.
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLDesignGallery.h"
#include "design/VLField.h"
#include "design/VLScroll.h"
#include "design/VLSearchField.h"
#include "design/VLSegmented.h"
#include "design/VLSelect.h"
#include "design/VLStepper.h"
#include "design/VLSwitchRow.h"
#include "design/WholeGallery.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// The gallery must have a child named "subtitle", and the subtitle text ends with the scheme name
// of the palette it is given.
TEST(VLDesignGallery, SubtitleFollowsThePalette)
{
    VLDesignGallery gallery;
    ASSERT_NE(gallery.findChild<QWidget*>("subtitle"), nullptr);
    EXPECT_EQ(VLDesignGallery::subtitle(Theme::dark()),
              "Every token and control, taken from the web terminal. Dark.");
    EXPECT_EQ(VLDesignGallery::subtitle(Theme::light()),
              "Every token and control, taken from the web terminal. Light.");
}

TEST(VLDesignGallery, BoundControlsStartFromTheSampleState)
{
    VLDesignGallery gallery;
    // Bound controls are found by object name and must start from the sample values: one switch on
    // and one off, "Chart", "M15", "0.10" twice and an empty search.
    EXPECT_TRUE(gallery.findChild<VLSwitchRow*>("switchOn")->isOn());
    EXPECT_FALSE(gallery.findChild<VLSwitchRow*>("switchOff")->isOn());
    EXPECT_EQ(gallery.findChild<VLSegmented*>("segment")->selection(), QVariant(QString("Chart")));
    EXPECT_EQ(gallery.findChild<VLSelect*>("select")->selection(), QVariant(QString("M15")));
    EXPECT_EQ(gallery.findChild<VLField*>("field")->text(), "0.10");
    EXPECT_EQ(gallery.findChild<VLStepper*>("lots")->text(), "0.10");
    EXPECT_EQ(gallery.findChild<VLSearchField*>("search")->text(), "");
}

TEST(VLDesignGallery, RendersInLightAndDark)
{
    // Each palette builds a fresh gallery, so nothing carries over from the light run to the dark
    // one.
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        VLDesignGallery gallery;
        velmo::test::showWholeGallery(gallery, palette);
        const QImage image = gallery.grab().toImage();
        // The corner pixel at 4,4 must be the palette's window background, and savePicture must
        // report success for both pictures.
        EXPECT_EQ(image.pixelColor(4, 4), palette.windowBackground());
        EXPECT_TRUE(velmo::test::savePicture(image, palette.isDark() ? "gallery-dark.png" : "gallery-light.png"));
    }
}

} // namespace
