/*
 * Checks TerminalBackdrop::paint against GlowModel's composite: a scheme's base colour overlaid
 * with three radial glows. Glow centres move with the area while their radii stay fixed. At
 * 1000x800 the centres are (150,48), (880,192) and (500,864); at 400x300 the same fractions give
 * (60,18), (352,72) and (200,324). The widget form is checked at its own size and after switching
 * scheme, and empty areas must paint nothing.
 */
#include "app/TerminalBackdrop.h"

#include <gtest/gtest.h>

#include "design/ColorExpect.h"
#include "design/GlowModel.h"

using velmo::terminal::TerminalBackdrop;
using namespace velmo::test;

TEST(TerminalBackdrop, GlowsFadeToTheBaseAtTheirRadius)
{
    const struct {
        bool dark;
        const char* base;
        const char* glows[3];
    } rows[] = {{true, "#05070F", {"#101740", "#151A3E", "#0A1024"}},
                {false, "#EDF1FB", {"#EAF0FE", "#F3F6FF", "#E4EBFB"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dark ? "dark" : "light");
        const std::vector<GlowModel> model = {{QColor(row.glows[0]), {150, 48}, 520, 520, 1},
                                              {QColor(row.glows[1]), {880, 192}, 540, 540, 1},
                                              {QColor(row.glows[2]), {500, 864}, 700, 700, 1}};
        const QImage image = render(
            {1000, 800}, [&](QPainter& p, const QRectF& area) { TerminalBackdrop::paint(p, area, row.dark); });
        for (QPoint at : backdropSamples) {
            SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
            // Pixels are compared at their centre, hence the 0.5 offset.
            EXPECT_TRUE(near(image.pixelColor(at), composite(QColor(row.base), model, QPointF(at) + QPointF(0.5, 0.5))));
        }
        // At (150,48), glow two is about 744 away (radius 540) and glow three about 888 away
        // (radius 700), so only glow one counts.
        EXPECT_TRUE(near(image.pixelColor(150, 48), QColor(row.glows[0]), 1)) << "glow one alone at its centre";

        // In a large area the middle lies beyond every glow's radius.
        const QImage wide = render(
            {3000, 2000}, [&](QPainter& p, const QRectF& area) { TerminalBackdrop::paint(p, area, row.dark); });
        // From (1500,1000), the centres (450,120), (2640,480) and (1500,2160) lie farther than
        // 520, 540 and 700 away, so only the base shows.
        EXPECT_EQ(wide.pixelColor(1500, 1000), QColor(row.base));
    }

    // The widget paints the same at its own size, and repaints when switched.
    const auto model = [](bool dark) {
        return std::vector<GlowModel>{{QColor(dark ? "#101740" : "#EAF0FE"), {60, 18}, 520, 520, 1},
                                      {QColor(dark ? "#151A3E" : "#F3F6FF"), {352, 72}, 540, 540, 1},
                                      {QColor(dark ? "#0A1024" : "#E4EBFB"), {200, 324}, 700, 700, 1}};
    };
    TerminalBackdrop widget(true);
    widget.resize(400, 300);
    EXPECT_TRUE(near(widget.grab().toImage().pixelColor(60, 18), composite(QColor("#05070F"), model(true), {60.5, 18.5})));
    widget.setDark(false);
    EXPECT_FALSE(widget.isDark());
    EXPECT_TRUE(
        near(widget.grab().toImage().pixelColor(399, 299), composite(QColor("#EDF1FB"), model(false), {399.5, 299.5})));
}

TEST(TerminalBackdrop, AnAreaWithoutWidthOrHeightDrawsNothing)
{
    // Zero width, zero height, both zero, and negative width.
    const QRectF areas[] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {5, 5, 0, 0}, {0, 0, -4, 10}};
    for (const QRectF& area : areas) {
        SCOPED_TRACE(testing::Message() << area.width() << "x" << area.height());
        const QImage image =
            render({10, 10}, [&](QPainter& p, const QRectF&) { TerminalBackdrop::paint(p, area, true); });
        // Every pixel must keep magenta, unchanged by paint. ASSERT stops at the first one that
        // differs.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::magenta));
    }
}
