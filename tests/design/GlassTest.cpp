#include "design/RoundedRect.h"
#include "design/Shadow.h"
#include "design/Theme.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

#include "design/ColorExpect.h"
#include "support/Pictures.h"

using namespace VLDesign;
using velmo::test::near;

namespace {

const QColor ground("#808890");

// Coverage of a Gaussian-blurred axis-aligned rectangle at a point: the
// product of two one-dimensional edge profiles. Rounded corners change it
// only near the corners, where no sample is taken.
double blurredRect(const QRectF& r, double sigma, QPointF p)
{
    const auto span = [sigma](double x, double lo, double hi) {
        const double s = sigma * std::sqrt(2.0);
        return 0.5 * (std::erf((x - lo) / s) - std::erf((x - hi) / s));
    };
    return span(p.x(), r.left(), r.right()) * span(p.y(), r.top(), r.bottom());
}

QColor over(const QColor& top, double alpha, const QColor& below)
{
    const auto mix = [&](double t, double b) { return t * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
                            float(mix(top.blueF(), below.blueF())));
}

// What glassShadow should leave on the plain ground at `p` around `panel`.
QColor expectedGlass(const Palette& palette, const QRectF& panel, QPointF p)
{
    const double lift = blurredRect(panel.translated(0, 10), palette.liftShadowRadius(), p);
    const double contact = blurredRect(panel.translated(0, 1), 1, p);
    const QColor afterLift = over(palette.liftShadow(), palette.liftShadow().alphaF() * lift, ground);
    return over(palette.contactShadow(), palette.contactShadow().alphaF() * contact, afterLift);
}

QImage paintGlass(const Palette& palette, const QRectF& panel, qreal radius, qreal dpr)
{
    QImage image = velmo::test::blankPicture({500, 400}, ground, dpr);
    QPainter painter(&image);
    glassShadow(painter, panel, radius, palette);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRectPath(panel, radius), palette.glass());
    return image;
}

} // namespace

TEST(GlassShadow, TwoSoftShadowsFallBelowThePanel)
{
    const struct {
        const char* name;
        Palette palette;
        QRectF panel;
        qreal radius;
        qreal dpr;
    } rows[] = {
        {"dark", Theme::dark(), {100, 100, 300, 200}, 16, 1},
        {"light", Theme::light(), {100, 100, 300, 200}, 16, 1},
        {"dark, two pixels a point", Theme::dark(), {100, 100, 300, 200}, 16, 2},
        // Too small for the stretched template: blurred at its own size.
        {"small", Theme::dark(), {220, 180, 60, 40}, 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage image = paintGlass(row.palette, row.panel, row.radius, row.dpr);
        const QRectF p = row.panel;
        // Mid-edges outside the panel (the lift shadow is ten points lower
        // than the panel), and one point beyond the shadows' reach.
        const QPointF samples[] = {{p.center().x(), p.bottom() + 0.5},  {p.center().x(), p.bottom() + 10.5},
                                   {p.center().x(), p.bottom() + 30.5}, {p.center().x(), p.top() - 9.5},
                                   {p.left() - 10.5, p.center().y()},   {p.right() + 20.5, p.center().y() + 10},
                                   {2.5, 2.5}};
        for (QPointF at : samples) {
            SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
            // The pixel holding the point, judged at that pixel's centre.
            const QPoint pixel(int(std::floor(at.x() * row.dpr)), int(std::floor(at.y() * row.dpr)));
            const QPointF centre = (QPointF(pixel) + QPointF(0.5, 0.5)) / row.dpr;
            EXPECT_TRUE(near(image.pixelColor(pixel), expectedGlass(row.palette, p, centre), 2));
        }
    }
    // Deeper below than above, and the far corner untouched.
    const QImage dark = paintGlass(Theme::dark(), {100, 100, 300, 200}, 16, 1);
    EXPECT_LT(dark.pixelColor(250, 310).lightness(), dark.pixelColor(250, 90).lightness());
    EXPECT_EQ(dark.pixelColor(499, 399), ground);
}

TEST(GlassShadow, DegeneratePanelsDrawNothingAndNeverFail)
{
    const QRectF rects[] = {{50, 50, 0, 100}, {50, 50, 100, 0}, {50, 50, 0, 0}, {50, 50, -20, 30}};
    for (const QRectF& rect : rects) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        QPainter painter(&image);
        glassShadow(painter, rect, 16, Theme::dark());
        painter.end();
        for (int y = 0; y < 200; y += 7)
            for (int x = 0; x < 200; x += 7)
                ASSERT_EQ(image.pixelColor(x, y), ground) << rect.width() << "x" << rect.height();
    }
    // Slivers and absurd radii still cast a shadow without trouble.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    glassShadow(painter, {50, 50, 1, 120}, 999, Theme::dark());
    glassShadow(painter, {50, 150, 120, 1}, -5, Theme::light());
    paintShadow(painter, {20, 20, 30, 30}, 4, {QColor(Qt::black), 0, {}});
    painter.end();
    EXPECT_NE(image.pixelColor(51, 110), ground);
    EXPECT_EQ(image.pixelColor(35, 35), QColor(Qt::black)) << "no blur: the shape itself";
}

TEST(GlassShadow, MarginsCoverWhereTheShadowsReach)
{
    const QMarginsF dark = glassShadowMargins(Theme::dark());
    EXPECT_EQ(dark, QMarginsF(51, 41, 51, 61)); // three blur radii, ten points down
    const QMarginsF light = glassShadowMargins(Theme::light());
    EXPECT_EQ(light, QMarginsF(45, 35, 45, 55));
}
