/*
 * Tests VLIconButton's colour table in the dark theme, how hover and the active flag change its
 * colours under a palette set on the host, the icon size it derives from its side, how help text
 * becomes a tooltip, and that each click runs the action.
 */
#include "design/VLIconButton.h"

#include "ColorExpect.h"
#include "ControlEvents.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QTest>
#include <gtest/gtest.h>

using VLDesign::VLIcon;
using VLDesign::VLIconButton;

// The rows show precedence: active beats hover, which beats rest. The bare flag clears the border,
// and at rest it clears the fill as well.
TEST(VLIconButton, ColourTableTakesTheFirstRowThatApplies)
{
    const VLDesign::Palette p = VLDesign::Theme::dark();
    const QColor clear(Qt::transparent);
    const QColor white(Qt::white);
    struct Row {
        const char* name;
        bool active, bare, hovering;
        VLIconButton::Colors expected;
    };
    const Row rows[] = {
        {"active", true, false, false, {p.accent(), p.accent(), white}},
        {"active hovered", true, false, true, {p.accent(), p.accent(), white}},
        {"active bare hovered", true, true, true, {p.accent(), clear, white}},
        {"hover", false, false, true, {p.selection(), p.selectionBorder(), p.textTertiary()}},
        {"hover bare", false, true, true, {p.selection(), clear, p.textTertiary()}},
        {"rest", false, false, false, {p.surfaceRaised(), p.border(), p.textTertiary()}},
        {"rest bare", false, true, false, {clear, clear, p.textTertiary()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VLIconButton::colors(p, row.active, row.bare, row.hovering), row.expected);
    }
}

TEST(VLIconButton, HoverFollowsThePointerAndDrawsFromThePaletteInForce)
{
    QWidget host;
    VLDesign::Env::palette.set(&host, VLDesign::Theme::dark());
    // Arguments after the icon name are help text, active, side in pixels, bare and the action;
    // the palette comes from Env on the host.
    auto* bare = new VLIconButton(VLIcon::Name::stop, "Stop", false, 18, true, {}, &host);
    const VLDesign::Palette p = VLDesign::Theme::dark();

    EXPECT_EQ(bare->currentColors().fill.alpha(), 0);
    velmo::test::hover(bare, true);
    EXPECT_TRUE(bare->isHovering());
    // Hovering shows the dark theme's selection fill and tertiary icon colour, with a clear border
    // because the button is bare.
    EXPECT_EQ(bare->currentColors(), (VLIconButton::Colors{p.selection(), QColor(Qt::transparent), p.textTertiary()}));
    velmo::test::hover(bare, false);
    EXPECT_EQ(bare->currentColors().fill.alpha(), 0);

    bare->setActive(true);
    velmo::test::hover(bare, true);
    EXPECT_EQ(bare->currentColors().fill, p.accent());
    EXPECT_EQ(bare->currentColors().icon, QColor(Qt::white));
}

TEST(VLIconButton, IconScalesWithTheSideAndEveryClickRunsTheAction)
{
    int calls = 0;
    VLIconButton small(VLIcon::Name::play, QString(), false, 18, true, [&] { ++calls; });
    VLIconButton regular(VLIcon::Name::webhook, "Webhook address", false, 26, false, {});
    // The icon side is 0.54 of the button side: 18 × 0.54 = 9.72 and 26 × 0.54 = 14.04.
    EXPECT_DOUBLE_EQ(small.iconSide(), 9.72);
    EXPECT_DOUBLE_EQ(regular.iconSide(), 14.04);
    EXPECT_EQ(small.size(), QSize(18, 18));
    EXPECT_TRUE(small.toolTip().isEmpty());
    EXPECT_EQ(regular.help(), "Webhook address");
    EXPECT_TRUE(regular.toolTip().contains("Webhook address"));
    // Help text is HTML-escaped into the tooltip, so markup and ampersands show literally; empty
    // help gives no tooltip.
    VLIconButton markup(VLIcon::Name::code, "<b>x</b> & y", false, 26, false, {});
    EXPECT_TRUE(markup.toolTip().contains("&lt;b&gt;x&lt;/b&gt; &amp; y"));

    // Two clicks at the centre of the 18 px button run the action twice.
    QTest::mouseClick(&small, Qt::LeftButton, {}, QPoint(9, 9));
    QTest::mouseClick(&small, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(calls, 2);
}
