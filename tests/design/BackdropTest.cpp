/*
 * Checks VLBackdrop painting. Sampled pixels are compared with a composite of three modelled glows
 * over the base colour, in both light and dark. A widget grab must equal a direct paint with the
 * palette set on its host. Areas with no width or height, including negative ones, must leave the
 * canvas untouched.
 */
#include "design/EnvironmentValues.h"
#include "design/VLBackdrop.h"

#include <gtest/gtest.h>

#include "design/ColorExpect.h"
#include "design/GlowModel.h"

using namespace VLDesign;
using namespace velmo::test;

TEST(VLBackdrop, GlowsSitWhereTheLayoutPutsThem)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The light theme with only its dark flag changed, so the backdrop colours come from the
        // palette's dark switch.
        Palette palette = Theme::light();
        palette.setDark(dark);
        const Palette::Backdrop c = palette.backdrop();
        // In 1000 × 800: radii (700, 480), (750, 520), (900, 680).
        const std::vector<GlowModel> model = {{c.one, {120, 64}, 700, 480, 0.6},
                                              {c.two, {880, 144}, 750, 520, 0.6},
                                              {c.three, {500, 864}, 900, 680, 0.62}};
        const QImage image =
            render({1000, 800}, [&](QPainter& p, const QRectF& area) { VLBackdrop::paint(p, area, c); });
        for (QPoint at : backdropSamples) {
            SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
            // The model is evaluated at the pixel centre; `near` allows 2 per channel for rounding
            // in the painted gradients.
            EXPECT_TRUE(near(image.pixelColor(at), composite(c.base, model, QPointF(at) + QPointF(0.5, 0.5))));
        }
    }
}

TEST(VLBackdrop, PaintsThePaletteOfItsEnvironment)
{
    QWidget host;
    Env::palette.set(&host, Theme::dark());
    // The backdrop takes its palette from the host's environment, not from a palette given to it
    // directly.
    VLBackdrop backdrop(&host);
    backdrop.resize(1000, 800);
    const QImage image = backdrop.grab().toImage();
    const QImage expected = render(
        {1000, 800}, [](QPainter& p, const QRectF& area) { VLBackdrop::paint(p, area, Theme::dark().backdrop()); });
    // Both images are converted to RGB32 so they are compared by colour alone, not by pixel
    // format.
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

TEST(VLBackdrop, AnAreaWithoutWidthOrHeightDrawsNothing)
{
    // The last area has width -4, which must count as empty just like zero.
    const QRectF areas[] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {5, 5, 0, 0}, {0, 0, -4, 10}};
    for (const QRectF& area : areas) {
        SCOPED_TRACE(testing::Message() << area.width() << "x" << area.height());
        const QImage vl = render({10, 10}, [&](QPainter& p, const QRectF&) {
            VLBackdrop::paint(p, area, Theme::dark().backdrop());
        });
        // Every pixel must still be the magenta the canvas started with.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(vl.pixelColor(x, y), QColor(Qt::magenta));
    }
    // A one-pixel-high strip still gets its base and glows without trouble.
    const QImage strip = render({1000, 1}, [](QPainter& p, const QRectF& area) {
        VLBackdrop::paint(p, area, Theme::light().backdrop());
    });
    EXPECT_NE(strip.pixelColor(500, 0), QColor(Qt::magenta));

    VLBackdrop widget;
    widget.resize(0, 800);
    // A widget of zero width grabs as a null pixmap.
    EXPECT_TRUE(widget.grab().isNull());
}
