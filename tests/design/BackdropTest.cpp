#include "design/EnvironmentValues.h"
#include "design/TerminalBackdrop.h"
#include "design/VLBackdrop.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

#include "design/ColorExpect.h"

using namespace VLDesign;
using velmo::terminal::TerminalBackdrop;
using velmo::test::near;

namespace {

// A glow as an independent model of what the backdrops should show: full
// colour at the centre, fading linearly to nothing at `fade` of the radii.
struct GlowModel {
    QColor color;
    QPointF centre;
    qreal rx, ry, fade;
};

QColor composite(const QColor& base, const std::vector<GlowModel>& glows, QPointF at)
{
    double r = base.redF(), g = base.greenF(), b = base.blueF();
    for (const GlowModel& glow : glows) {
        const double d = std::hypot((at.x() - glow.centre.x()) / glow.rx, (at.y() - glow.centre.y()) / glow.ry);
        const double a = std::max(0.0, 1.0 - d / glow.fade);
        r = glow.color.redF() * a + r * (1 - a);
        g = glow.color.greenF() * a + g * (1 - a);
        b = glow.color.blueF() * a + b * (1 - a);
    }
    return QColor::fromRgbF(float(r), float(g), float(b));
}

QImage render(QSize size, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Glow centres, the corners, the middle and a point on each fade boundary.
const QPoint samples[] = {{120, 64}, {880, 144}, {150, 48}, {880, 192}, {500, 799}, {0, 0},  {999, 0},
                          {0, 799},  {999, 799}, {500, 400}, {540, 64}, {300, 300}, {700, 600}};

} // namespace

TEST(VLBackdrop, GlowsSitWhereTheLayoutPutsThem)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Palette palette = Theme::light();
        palette.setDark(dark);
        const Palette::Backdrop c = palette.backdrop();
        // In 1000 × 800: radii (700, 480), (750, 520), (900, 680).
        const std::vector<GlowModel> model = {{c.one, {120, 64}, 700, 480, 0.6},
                                              {c.two, {880, 144}, 750, 520, 0.6},
                                              {c.three, {500, 864}, 900, 680, 0.62}};
        const QImage image =
            render({1000, 800}, [&](QPainter& p, const QRectF& area) { VLBackdrop::paint(p, area, c); });
        for (QPoint at : samples) {
            SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
            EXPECT_TRUE(near(image.pixelColor(at), composite(c.base, model, QPointF(at) + QPointF(0.5, 0.5))));
        }
    }
}

TEST(VLBackdrop, PaintsThePaletteOfItsEnvironment)
{
    QWidget host;
    Env::palette.set(&host, Theme::dark());
    VLBackdrop backdrop(&host);
    backdrop.resize(1000, 800);
    const QImage image = backdrop.grab().toImage();
    const QImage expected = render(
        {1000, 800}, [](QPainter& p, const QRectF& area) { VLBackdrop::paint(p, area, Theme::dark().backdrop()); });
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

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
        for (QPoint at : samples) {
            SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
            EXPECT_TRUE(near(image.pixelColor(at), composite(QColor(row.base), model, QPointF(at) + QPointF(0.5, 0.5))));
        }
        EXPECT_TRUE(near(image.pixelColor(150, 48), QColor(row.glows[0]), 1)) << "glow one alone at its centre";

        // In a large area the middle lies beyond every glow's radius.
        const QImage wide = render(
            {3000, 2000}, [&](QPainter& p, const QRectF& area) { TerminalBackdrop::paint(p, area, row.dark); });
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

TEST(Backdrops, AnAreaWithoutWidthOrHeightDrawsNothing)
{
    const QRectF areas[] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {5, 5, 0, 0}, {0, 0, -4, 10}};
    for (const QRectF& area : areas) {
        SCOPED_TRACE(testing::Message() << area.width() << "x" << area.height());
        const QImage vl = render({10, 10}, [&](QPainter& p, const QRectF&) {
            VLBackdrop::paint(p, area, Theme::dark().backdrop());
        });
        const QImage terminal =
            render({10, 10}, [&](QPainter& p, const QRectF&) { TerminalBackdrop::paint(p, area, true); });
        for (const QImage& image : {vl, terminal})
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x)
                    ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::magenta));
    }
    // A one-pixel-high strip still gets its base and glows without trouble.
    const QImage strip = render({1000, 1}, [](QPainter& p, const QRectF& area) {
        VLBackdrop::paint(p, area, Theme::light().backdrop());
    });
    EXPECT_NE(strip.pixelColor(500, 0), QColor(Qt::magenta));

    VLBackdrop widget;
    widget.resize(0, 800);
    EXPECT_TRUE(widget.grab().isNull());
}
