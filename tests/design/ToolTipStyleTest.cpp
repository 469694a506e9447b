/*
 * Shows a tooltip in a light and a dark palette and checks it uses the shared tooltip style and
 * caption font. Its picture must have the outline colour at the edges and the base colour inside.
 * The outline must sit far nearer the base than the text in lightness.
 */
#include "design/ToolTipStyle.h"

#include "design/Fonts.h"

#include "support/Pictures.h"

#include <QApplication>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// QToolTip gives no handle to its label, so this scans top-level widgets for a visible one of Qt's
// internal tooltip label class; it returns null until one is shown.
QWidget* shownToolTip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    return nullptr;
}

// A tooltip keeps its colours but trades the base style's frame in its text
// colour for a soft outline, in either mode, and reads in the kit's font.
TEST(ToolTipStyle, TooltipsAreOutlinedSoftly)
{
    ToolTipStyle::applyToEveryToolTip();
    // QToolTip::setPalette stays set after this test, so the application palette is saved here and
    // restored at the end.
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette palette = before;
        palette.setColor(QPalette::ToolTipBase, dark ? QColor(0x2b, 0x2c, 0x30) : QColor(0xf0, 0xf0, 0xf0));
        palette.setColor(QPalette::ToolTipText, dark ? QColor(0xe8, 0xe8, 0xea) : QColor(0x1d, 0x1d, 0x1f));
        QToolTip::setPalette(palette);
        QWidget owner;
        owner.show();
        QToolTip::showText(owner.mapToGlobal(QPoint(10, 10)), dark ? "Heikin-Ashi" : "Line", &owner);
        QWidget* tip = nullptr;
        // The tooltip appears later, so this polls for up to 30 seconds, storing the found label
        // in tip from inside the predicate.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (tip = shownToolTip()) != nullptr; }, 30000));
        EXPECT_EQ(tip->style(), ToolTipStyle::shared());
        EXPECT_EQ(tip->font(), Font::vlCaption());

        const QImage picture = tip->grab().toImage();
        velmo::test::savePicture(picture, dark ? "tooltip-dark.png" : "tooltip-light.png");
        const QColor outline = ToolTipStyle::outline(tip->palette());
        EXPECT_EQ(picture.pixelColor(0, 0).rgb(), outline.rgb());
        EXPECT_EQ(picture.pixelColor(picture.width() - 1, picture.height() / 2).rgb(), outline.rgb());
        // Pixel (0,0) and the middle of the right edge lie on the outline; a pixel two in from the
        // bottom-left corner is inside and shows the base colour.
        EXPECT_EQ(picture.pixelColor(2, picture.height() - 2).rgb(), palette.color(QPalette::ToolTipBase).rgb());
        // Soft: far nearer the background than the text.
        const auto distance = [](const QColor& a, const QColor& b) { return std::abs(a.lightness() - b.lightness()); };
        // Only lightness is compared: the gap to the base must be under a third of the gap to the
        // text.
        EXPECT_LT(distance(outline, palette.color(QPalette::ToolTipBase)),
                  distance(outline, palette.color(QPalette::ToolTipText)) / 3);
        QToolTip::hideText();
    }
    QToolTip::setPalette(before);
}

} // namespace
