// Writes pictures of the terminal's palettes and backdrops for a person to
// look at, when VELMO_PNG_DIR names a folder; skipped otherwise.
#include <gtest/gtest.h>

#include "app/TerminalBackdrop.h"
#include "app/TerminalTheme.h"
#include "design/SwatchPictures.h"
#include "support/Pictures.h"

namespace TerminalTheme = velmo::terminal::TerminalTheme;
using velmo::terminal::TerminalBackdrop;
using namespace velmo::test;

TEST(TerminalSwatches, WritePicturesForAPersonToCheck)
{
    // Reporting a skip rather than a pass makes it plain in a normal run that no pictures were
    // written.
    if (!picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    // Each entry pairs a file name with its image, and the light backdrop passes false and the
    // dark one true to TerminalBackdrop::paint beside the matching theme.
    const std::pair<QString, QImage> pictures[] = {
        {"palette-terminal-light.png", paletteSheet(TerminalTheme::light())},
        {"palette-terminal-dark.png", paletteSheet(TerminalTheme::dark())},
        {"backdrop-terminal-light.png",
         backdropWithPanel(TerminalTheme::light(),
                           [](QPainter& p, const QRectF& a) { TerminalBackdrop::paint(p, a, false); })},
        {"backdrop-terminal-dark.png",
         backdropWithPanel(TerminalTheme::dark(),
                           [](QPainter& p, const QRectF& a) { TerminalBackdrop::paint(p, a, true); })},
    };
    // Every picture is attempted even after a failed save, and the file name goes into the failure
    // message so the missing file can be named.
    for (const auto& [name, image] : pictures)
        EXPECT_TRUE(savePicture(image, name)) << name.toStdString();
}
