/*
 * Checks the design tokens: shadow shades, motion presets, fonts and their tabular-digit variants.
 * Motion tokens are shared objects whose duration() reads 0 while Animations is off, as it is in
 * tests, and their full length once it is on; each row switches animations on and back off so
 * later checks still see them off. Font tokens are checked for size, weight, pixel size, pitch and
 * family. monospacedDigit is checked to swap in the tabular family while keeping size, weight,
 * letter widths and line height.
 */
#include "design/Fonts.h"
#include "design/Tokens.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QVariantAnimation>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include "design/Animations.h"
#include "design/ColorExpect.h"

using namespace VLDesign;
using velmo::test::sameColor;

TEST(Tokens, ShadesDependOnTheirFlag)
{
    // In each pair, the true flag gives the stronger shade: 0.5 against 0.13, and 0.55 against
    // 0.3. The scrim takes no flag.
    EXPECT_TRUE(sameColor(Shade::popover(true), "black@0.5"));
    EXPECT_TRUE(sameColor(Shade::popover(false), "black@0.13"));
    EXPECT_TRUE(sameColor(Shade::modal(true), "black@0.55"));
    EXPECT_TRUE(sameColor(Shade::modal(false), "black@0.3"));
    EXPECT_TRUE(sameColor(Shade::scrim(), "black@0.35"));
}

TEST(Tokens, MotionIsBuiltOnceAndCollapsesWhileAnimationsAreOff)
{
    // The same address on two calls shows that one object is built and reused.
    EXPECT_EQ(&Motion::sheet(), &Motion::sheet());
    const struct {
        const char* name;
        // The rows hold references, which works only because each accessor returns a long-lived
        // object.
        const Motion::Animation& animation;
        int milliseconds;
    } rows[] = {{"hover", Motion::hover(), 120},
                {"toggle", Motion::toggle(), 160},
                {"popover", Motion::popover(), 120},
                {"sheet", Motion::sheet(), 260}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.animation.milliseconds, row.milliseconds);
        EXPECT_EQ(row.animation.duration(), 0) << "tests run with animations off";
        // Animations are switched back off in the same pass, so later rows and later tests again
        // see durations of 0.
        Animations::setEnabled(true);
        EXPECT_EQ(row.animation.duration(), row.milliseconds);
        QVariantAnimation animation;
        // apply must copy both the full duration and the easing onto a QVariantAnimation.
        row.animation.apply(animation);
        EXPECT_EQ(animation.duration(), row.milliseconds);
        EXPECT_EQ(animation.easingCurve(), row.animation.easing);
        Animations::setEnabled(false);
    }
}

TEST(Tokens, EaseOutStartsFastAndTheSheetCurveFaster)
{
    // Ease-out (0, 0)-(0.58, 1) is about 0.69 of the way at half time; the
    // sheet curve (0.22, 1)-(0.36, 1) is nearly there.
    const QEasingCurve& easeOut = Motion::hover().easing;
    EXPECT_NEAR(easeOut.valueForProgress(0.5), 0.69, 0.02);
    EXPECT_DOUBLE_EQ(easeOut.valueForProgress(1.0), 1.0);
    // At half time the sheet curve is already past 0.95, and it starts at 0.
    EXPECT_GT(Motion::sheet().easing.valueForProgress(0.5), 0.95);
    EXPECT_NEAR(Motion::sheet().easing.valueForProgress(0.0), 0.0, 1e-9);
}

TEST(Fonts, TokensHaveTheirSizesInPixelsWeightsAndFaces)
{
    const struct {
        const char* name;
        // Held by reference, like the motion rows, to the tokens' shared fonts.
        const QFont& font;
        qreal points;
        QFont::Weight weight;
        bool monospaced;
    } rows[] = {
        {"vlDisplay", Font::vlDisplay(), 20, QFont::Bold, false},
        {"vlTitle", Font::vlTitle(), 15, QFont::DemiBold, false},
        {"vlHeading", Font::vlHeading(), 13, QFont::DemiBold, false},
        {"vlModalTitle", Font::vlModalTitle(), 12.5, QFont::Bold, false},
        {"vlBody", Font::vlBody(), 12.5, QFont::Normal, false},
        {"vlBodyStrong", Font::vlBodyStrong(), 12.5, QFont::DemiBold, false},
        {"vlControl", Font::vlControl(), 11.5, QFont::Normal, false},
        {"vlControlStrong", Font::vlControlStrong(), 11.5, QFont::Bold, false},
        {"vlTable", Font::vlTable(), 11.5, QFont::Normal, false},
        {"vlTableStrong", Font::vlTableStrong(), 11.5, QFont::Bold, false},
        {"vlColumn", Font::vlColumn(), 10.5, QFont::DemiBold, false},
        {"vlCaption", Font::vlCaption(), 11, QFont::Normal, false},
        {"vlLabel", Font::vlLabel(), 11, QFont::DemiBold, false},
        {"vlMicro", Font::vlMicro(), 10, QFont::Bold, false},
        {"vlToast", Font::vlToast(), 13.5, QFont::Bold, false},
        {"vlCode", Font::vlCode(), 12.5, QFont::Normal, true},
        {"vlCodeSmall", Font::vlCodeSmall(), 11.5, QFont::Normal, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Font::points gives each token's nominal size, such as 12.5 for vlBody.
        EXPECT_NEAR(Font::points(row.font), row.points, 1e-9);
        EXPECT_EQ(row.font.weight(), row.weight);
        const QFontInfo info(row.font);
        // Whole sizes must come out as exactly that many pixels on screen.
        EXPECT_NEAR(info.pixelSize(), row.points, 0.5);
        EXPECT_EQ(info.fixedPitch(), row.monospaced);
        if (!row.monospaced) {
            // Only the proportional tokens must resolve to Inter.
            EXPECT_EQ(info.family(), "Inter");
        }
    }
    // Two calls return the same object, and vlControl equals vlTable.
    EXPECT_EQ(&Font::vlCaption(), &Font::vlCaption());
    EXPECT_EQ(Font::vlControl(), Font::vlTable());
    // Body and code text share the same size, 12.5.
    EXPECT_EQ(Font::points(Font::vlBody()), Font::points(Font::vlCode()));
}

TEST(Fonts, MonospacedDigitsKeepSizeAndWeight)
{
    const QFont digits = Font::monospacedDigit(Font::vlTableStrong());
    EXPECT_EQ(digits.weight(), QFont::Bold);
    EXPECT_NEAR(Font::points(digits), 11.5, 1e-9);
    const QFontMetricsF metrics(digits);
    // With tabular digits, "1" and "8" have the same advance.
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance("1"), metrics.horizontalAdvance("8"));
    // For a face that already has equal-width digits, such as vlCode, monospacedDigit returns the
    // font unchanged.
    EXPECT_EQ(Font::monospacedDigit(Font::vlCode()), Font::vlCode()) << "a code face already has them";
}

// The tabular face is Inter with equal-width default digits: every weight a
// token uses resolves to it, its digits share one advance, and its letters
// are Inter's own, so numbers and words read as one face.
TEST(Fonts, TabularDigitsComeFromTheDerivedInterFace)
{
    // Stops here if the tabular faces did not load, since every check below depends on them.
    ASSERT_TRUE(Font::tabularFacesLoaded());
    EXPECT_TRUE(QFontDatabase::families().contains(Font::tabularFamily));
    for (const QFont& token : {Font::vlBody(), Font::vlBodyStrong(), Font::vlControlStrong(), Font::vlDisplay(),
                               Font::system(13, QFont::ExtraBold), Font::system(12, QFont::Medium)}) {
        SCOPED_TRACE(token.weight());
        const QFont digits = Font::monospacedDigit(token);
        const QFontInfo info(digits);
        EXPECT_EQ(info.family(), Font::tabularFamily);
        // The tabular font must keep the token's own weight.
        EXPECT_EQ(info.weight(), token.weight());
        const QFontMetricsF tabular(digits);
        const QFontMetricsF plain(token);
        for (const char* digit : {"0", "1", "4", "7"})
            EXPECT_DOUBLE_EQ(tabular.horizontalAdvance(digit), tabular.horizontalAdvance("8")) << digit;
        EXPECT_NE(plain.horizontalAdvance("1"), plain.horizontalAdvance("8")) << "Inter's own digits are proportional";
        // Letters keep Inter's advances, and the line height is unchanged.
        EXPECT_DOUBLE_EQ(tabular.horizontalAdvance("Lots"), plain.horizontalAdvance("Lots"));
        EXPECT_DOUBLE_EQ(tabular.height(), plain.height());
    }
}
