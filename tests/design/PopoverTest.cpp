// Popover panels and their menu rows.
#include "ControlEvents.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/Tokens.h"
#include "design/VLMenuRow.h"
#include "design/VLPopover.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// A popover 250 wide holds rows 240 wide at x = 5, leaving 5 px on each side. Its height is the
// three rows, plus the two 1 px gaps between them, plus 10.
TEST(VLPopover, RowsSpanTheInnerWidthAndTitlesLineUpByIcon)
{
    int clicks = 0;
    auto* withIcon = new VLMenuRow("Firm 8812", QString("Challenge · 25,000 USD"), VLIcon::Name::account, true,
                                   [&] { ++clicks; });
    auto* plain = new VLMenuRow("Log out", std::nullopt, std::nullopt, false, [&] { ++clicks; });
    auto* longTitle = new VLMenuRow(QString("A very long account name ").repeated(6), std::nullopt, std::nullopt,
                                    true, {});
    VLPopover popover(250, {withIcon, plain, longTitle});
    popover.resize(popover.sizeHint());
    popover.show();
    QApplication::processEvents();

    EXPECT_EQ(popover.width(), 250);
    for (VLMenuRow* row : {withIcon, plain, longTitle}) {
        EXPECT_EQ(row->width(), 240);
        EXPECT_EQ(row->x(), 5);
    }
    // geometry().bottom() is y + height − 1 in Qt, so one more is taken off to count only the
    // blank pixels between the two rows, which must be 1.
    EXPECT_EQ(plain->y() - withIcon->geometry().bottom() - 1, 1);
    EXPECT_EQ(popover.height(), withIcon->height() + plain->height() + longTitle->height() + 2 + 10);
    // With no icon the title starts 10 in; the icon moves it 23 further, to 33.
    EXPECT_DOUBLE_EQ(plain->titleX(), 10);
    EXPECT_DOUBLE_EQ(withIcon->titleX() - plain->titleX(), 23);

    // Highlight: active always, others under the pointer only.
    EXPECT_TRUE(withIcon->isHighlighted());
    EXPECT_FALSE(plain->isHighlighted());
    // velmo::test::hover flips the pointer-over state, so highlighting can be checked without a
    // real pointer.
    velmo::test::hover(plain, true);
    EXPECT_TRUE(plain->isHighlighted());
    velmo::test::hover(plain, false);
    EXPECT_FALSE(plain->isHighlighted());
    // The row was built active (fourth argument true), so losing the pointer leaves it
    // highlighted.
    velmo::test::hover(withIcon, false);
    EXPECT_TRUE(withIcon->isHighlighted());

    // Padding and the empty middle are part of the row.
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(2, 2));
    // The click at (2, 2) lands in the padding and this one in the empty middle; both must reach
    // the callback, giving two clicks.
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(150, plain->height() / 2));
    EXPECT_EQ(clicks, 2);

    // The shadow colour follows the palette's darkness through Shade::popover(isDark), and it
    // changes as soon as the dark palette is set.
    EXPECT_EQ(popover.shadow().color, Shade::popover(false));
    Env::palette.set(&popover, Theme::dark());
    EXPECT_EQ(popover.shadow().color, Shade::popover(true));
}

TEST(VLMenuRow, HighlightUsesTheRaisedSurface)
{
    VLMenuRow row("Demo 991", QString("Demo · 10,000 USD"), VLIcon::Name::account, true, {});
    row.resize(240, row.sizeHint().height());
    Env::palette.set(&row, Theme::dark());
    const QImage image = row.grab().toImage();
    // At (120, 2) an active row paints the raised surface of the dark theme, not the panel behind
    // it.
    EXPECT_EQ(image.pixelColor(120, 2), Theme::dark().surfaceRaised());
}

} // namespace
