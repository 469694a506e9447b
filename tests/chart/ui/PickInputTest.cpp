// Pick-a-price: the price under the pointer, what the release asks for, and
// the dashed line with its label.
#include "chart/ui/PickInput.h"

#include "chart/layout/ChartLayout.h"
#include "core/Fmt.h"
#include "design/Theme.h"
#include "support/Pictures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::chart {
namespace {

using Outcome = PickOutcome::Kind;

// A 640 by 400 layout whose main plot is 542 wide and 300 high at the origin, spanning prices lo
// to hi.
ChartLayout plot(double lo, double hi)
{
    ChartLayout layout;
    layout.size = QSizeF(640, 400);
    layout.mainRect = QRectF(0, 0, 542, 300);
    layout.lo = lo;
    layout.hi = hi;
    return layout;
}

// Stop-loss and take-profit picks compare both the order id and which level they are; alert equals
// alert but not pending.
TEST(ChartPickValue, EqualityComparesTheOrderOnlyForOrderPicks)
{
    EXPECT_EQ(ChartPick::pendSL(7), ChartPick::pendSL(7));
    EXPECT_NE(ChartPick::pendSL(7), ChartPick::pendTP(7));
    EXPECT_NE(ChartPick::pendSL(7), ChartPick::pendSL(8));
    EXPECT_EQ(ChartPick::alert(), ChartPick::alert());
    EXPECT_NE(ChartPick::alert(), ChartPick::pending());
}

// Price is linear in y over the plot: 0 gives hi, 300 gives lo and 150 the middle. At y 600 the
// result is 2 - 2 = 0, not clamped to the plot. A zero-height plot yields lo.
TEST(PickPrice, UnderThePointerUnclamped)
{
    const ChartLayout layout = plot(1.0, 2.0);
    EXPECT_DOUBLE_EQ(pickPriceAt(layout, 300), 1.0);
    EXPECT_DOUBLE_EQ(pickPriceAt(layout, 0), 2.0);
    EXPECT_DOUBLE_EQ(pickPriceAt(layout, 150), 1.5);
    EXPECT_DOUBLE_EQ(pickPriceAt(layout, 600), 0.0) << "below the plot: not clamped";
    ChartLayout flat = plot(1.0, 2.0);
    flat.mainRect.setHeight(0);
    EXPECT_DOUBLE_EQ(pickPriceAt(flat, 10), 1.0);
}

TEST(PickPrice, ReleaseOutcomes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        std::optional<ChartPick> armed;
        std::vector<double> moves; // drag changes, the first at the press
        double atEnd;
        int digits;
        PickOutcome expected;
    };
    // The last price seen during the drag wins over the release price (1.2, not 1.3). Zero,
    // negatives and NaN are skipped in favour of the last good one (0.4, 1.1), and with no moves
    // the release price is used. The price is rounded to digits (1.23456 becomes 1.23). A price
    // that rounds to 0 (0.004 at 2 digits), or nothing armed, gives an empty outcome.
    const Row rows[] = {
        {"a click picks the price under it", ChartPick::alert(), {1.23456}, 1.23456, 2,
         {.kind = Outcome::alertSheet, .price = 1.23}},
        {"a drag uses the last price it showed", ChartPick::pending(), {1.1, 1.2}, 1.3, 5,
         {.kind = Outcome::ticketSheet, .price = 1.2}},
        {"below zero keeps the last positive price", ChartPick::pendSL(7), {1.1, 0.4, 0.0, -0.3}, -0.3, 5,
         {.kind = Outcome::pendingLevel, .price = 0.4, .orderId = 7, .isSL = true}},
        {"not a number keeps the last price", ChartPick::pendTP(8), {1.1, nan}, nan, 3,
         {.kind = Outcome::pendingLevel, .price = 1.1, .orderId = 8, .isSL = false}},
        {"no change seen: the end price", ChartPick::alert(), {}, 1.5, 5, {.kind = Outcome::alertSheet, .price = 1.5}},
        {"no good price at all", ChartPick::alert(), {-1, 0}, -2, 5, {}},
        {"a price that rounds to zero", ChartPick::pendSL(7), {0.004}, 0.004, 2, {}},
        {"nothing armed", std::nullopt, {1.1}, 1.1, 5, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PickInput input;
        for (const double p : row.moves)
            input.changed(p);
        EXPECT_EQ(input.ended(row.armed, row.atEnd, row.digits), row.expected);
        EXPECT_FALSE(input.price()) << "the release clears the price";
    }
}

TEST(PickLine, FlatRangeDrawsAtTheMiddleAndTheLabelSitsInThePriceStrip)
{
    const ChartLayout flat = plot(1.5, 1.5);
    // With lo equal to hi the line stays at y 150, half of 300, whatever the price.
    EXPECT_DOUBLE_EQ(pickLineY(flat, 1.5), 150);
    EXPECT_DOUBLE_EQ(pickLineY(flat, 9), 150);
    const ChartLayout layout = plot(1.0, 2.0);
    // 1.25 lies 0.75 below hi in a range of 1, and 0.75 * 300 = 225.
    EXPECT_DOUBLE_EQ(pickLineY(layout, 1.25), 225);
    const QRectF label = pickLabelRect(layout, 1.25, 5);
    // The label starts 2 right of the plot's edge at 542, with its top 9 above the line at 225.
    EXPECT_DOUBLE_EQ(label.left(), 544);
    EXPECT_DOUBLE_EQ(label.top(), 216);
}

TEST(PickLine, PaintsTheDashedLineAndTheLabel)
{
    const ChartLayout layout = plot(1.0, 2.0);
    for (const bool dark : {false, true}) {
        const VLDesign::Palette palette = dark ? VLDesign::Theme::dark() : VLDesign::Theme::light();
        // The pixel reads below double the layout coordinates, so the picture is drawn at twice
        // scale: the line at 225 is pixel row 450.
        QImage image = velmo::test::blankPicture({640, 320}, palette.panel());
        {
            QPainter painter(&image);
            paintPickLine(painter, layout, 1.25, 5, palette);
        }
        // The label's middle is the accent colour; the line has gaps.
        const QRectF label = pickLabelRect(layout, 1.25, 5);
        // x is 544 * 2 + 4 = 1092, just inside the label.
        const QColor corner = image.pixelColor(int(label.left() * 2 + 4), int(label.center().y() * 2));
        EXPECT_EQ(corner, palette.accent());
        int dashes = 0;
        bool on = false;
        // Counts blank-to-ink changes along the first 200 pixels of the line's row, one per dash.
        for (int x = 0; x < 200; ++x) {
            const bool ink = image.pixelColor(x, 450) != palette.panel();
            dashes += ink && !on;
            on = ink;
        }
        EXPECT_GE(dashes, 10) << "5 on, 4 off over 100 points";

        EXPECT_TRUE(
            velmo::test::savePicture(image, dark ? "chart-pick-line-dark.png" : "chart-pick-line-light.png"));
    }
}

} // namespace
} // namespace velmo::chart
