/*
 * Tests the VLIcon catalogue: names round-tripping through raw strings, the stroke and circle data
 * for each name, caching of parsed paths, and the rules for the dot ring and stroke width. It also
 * writes an optional sheet of every stroke icon and web glyph. Rendering goes through a local
 * helper that paints into a transparent square image.
 */
#include "design/SVGParser.h"
#include "design/VLIcon.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"
#include "support/Pictures.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using VLDesign::VLIcon;
using Name = VLIcon::Name;

// There are 48 names, from indicators to sliders. Raw values match exactly and are case-sensitive,
// so empty, capitalised, plural, padded or lower-cased text returns nullopt.
TEST(VLIcon, NamesRoundTripThroughTheirRawValues)
{
    const auto& names = VLIcon::allCases();
    ASSERT_EQ(names.size(), 48u);
    EXPECT_EQ(names.front(), Name::indicators);
    EXPECT_EQ(names.back(), Name::sliders);
    for (const Name name : names) {
        SCOPED_TRACE(VLIcon::rawValue(name).toStdString());
        EXPECT_EQ(VLIcon::fromRawValue(VLIcon::rawValue(name)), name);
    }
    EXPECT_EQ(VLIcon::rawValue(Name::chevronDown), QStringLiteral("chevronDown"));
    EXPECT_EQ(VLIcon::fromRawValue(u"table"), Name::table);
    for (const char16_t* text : {u"", u"Table", u"tables", u" table", u"chevrondown"})
        EXPECT_EQ(VLIcon::fromRawValue(text), std::nullopt);
}

TEST(VLIcon, EveryDrawingHasItsShapeOfData)
{
    // Strokes per name, in declaration order.
    const int strokeCounts[] = {2, 2, 3, 1, 2, 1, 1, 1, 2, 1, 2, 1, 3, 2, 1, 1, 2, 1, 1, 3, 3, 4, 2,
                                2, 1, 1, 1, 3, 3, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 0, 1, 1, 1, 2, 3, 2, 3, 3};
    for (const Name name : VLIcon::allCases()) {
        SCOPED_TRACE(VLIcon::rawValue(name).toStdString());
        // The count table is indexed by the enum's integer value, so allCases must list names in
        // declaration order starting at zero.
        ASSERT_EQ(VLIcon::strokes(name).size(), std::size_t(strokeCounts[int(name)]));
        const auto& paths = VLIcon::strokePaths(name);
        ASSERT_EQ(paths.size(), VLIcon::strokes(name).size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_FALSE(paths[i].isEmpty()) << VLIcon::strokes(name)[i];
            // Every drawing stays on the 24-unit grid.
            const QRectF bounds = paths[i].boundingRect();
            // Each bounding box must lie within 0 to 24 on both axes of the design grid.
            EXPECT_TRUE(bounds.left() >= 0 && bounds.top() >= 0 && bounds.right() <= 24 && bounds.bottom() <= 24)
                << VLIcon::strokes(name)[i];
        }
    }
    EXPECT_STREQ(VLIcon::strokes(Name::check)[0], "M5 12.5l4.5 4.5L19 7");
    // "1.5.5" is one token the parser drops; artwork must write "1.5 .5".
    const QRegularExpression twoPoints(QStringLiteral("\\.\\d*\\."));
    for (const Name name : VLIcon::allCases()) {
        for (const char* data : VLIcon::strokes(name))
            EXPECT_FALSE(twoPoints.match(QLatin1StringView(data)).hasMatch()) << data;
    }
    EXPECT_STREQ(VLIcon::strokes(Name::plus)[0], "M12 5v14M5 12h14");
    EXPECT_STREQ(VLIcon::strokes(Name::pending)[0], "M12 7v5l3 2");
}

TEST(VLIcon, CirclesBelongToTenIcons)
{
    using C = VLIcon::Circle;
    const std::pair<Name, std::vector<C>> expected[] = {
        {Name::pending, {{12, 12, 9}}},
        {Name::settings, {{7.5, 12, 1.1}, {10, 8, 1.1}, {15, 8.5, 1.1}}},
        {Name::account, {{12, 8, 4}}},
        {Name::search, {{11, 11, 7}}},
        {Name::clock, {{12, 12, 9}}},
        {Name::webhook, {{9, 9, 0.9}, {17, 18, 0.9}, {7, 18, 0.9}}},
        {Name::zoomIn, {{11, 11, 7}}},
        {Name::zoomOut, {{11, 11, 7}}},
        {Name::dot, {{12, 12, 4}}},
        {Name::sliders, {{15, 6, 2}, {9, 12, 2}, {17, 18, 2}}},
    };
    // Exactly ten names carry circles, each given as x, y and radius on the same grid; sliders,
    // for example, has three knobs of radius 2.
    int withCircles = 0;
    for (const Name name : VLIcon::allCases())
        withCircles += VLIcon::circles(name).empty() ? 0 : 1;
    EXPECT_EQ(withCircles, 10);
    for (const auto& [name, circles] : expected)
        EXPECT_EQ(VLIcon::circles(name), circles) << VLIcon::rawValue(name).toStdString();
}

TEST(VLIcon, PathsAreParsedOncePerName)
{
    // Equal addresses show that strokePaths returns the same cached vector on every call; its
    // first path also equals a fresh parse of "M4 7h16".
    const auto* first = &VLIcon::strokePaths(Name::trash);
    EXPECT_EQ(first, &VLIcon::strokePaths(Name::trash));
    EXPECT_EQ(VLIcon::strokePaths(Name::trash)[0], VLDesign::SVGParser::parsePath(u"M4 7h16"));
}

// Paints one icon in black into a transparent square whose side is the size truncated to whole
// pixels, so coverage can be read from alpha alone.
QImage render(Name name, qreal size, qreal weight)
{
    const int side = static_cast<int>(size);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    VLIcon::paint(painter, name, QRectF(0, 0, size, size), weight, Qt::black);
    return image;
}

TEST(VLIcon, DotIsARingScaledWithTheIcon)
{
    struct Case {
        qreal size;
        qreal radius;
    } cases[] = {{24, 4}, {12, 2}};
    // The ring radius scales as size/24: 4 at 24 and 2 at 12. At size 24, the centre (12,12) must
    // be empty, pixels 15 and 16 on that row must together exceed 100 alpha, and pixels 18 and
    // (1,1) must be empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QImage image = render(Name::dot, c.size, 1);
        const int mid = int(c.size / 2);
        EXPECT_EQ(qAlpha(image.pixel(mid, mid)), 0); // hollow centre
        // The ring crosses the row through the centre at mid ± radius.
        EXPECT_GT(qAlpha(image.pixel(mid + int(c.radius) - 1, mid)) + qAlpha(image.pixel(mid + int(c.radius), mid)), 100);
        EXPECT_EQ(qAlpha(image.pixel(mid + int(c.radius) + 2, mid)), 0);
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    }
}

TEST(VLIcon, StrokeWidthStaysInPointsAtAnySize)
{
    // The horizontal bar of plus at y = 12 (scaled) is `weight` thick whatever the size.
    for (const qreal size : {24.0, 48.0}) {
        SCOPED_TRACE(size);
        const QImage image = render(Name::plus, size, 2);
        // The column at 7/24 of the size crosses only the horizontal bar, which runs from 5 to 19;
        // that is x = 7 at size 24 and x = 14 at 48. Summing alpha down the column and dividing by
        // 255 gives the bar's thickness, which should be the weight of 2 at both sizes.
        const int x = int(size * 7 / 24);
        int coverage = 0;
        for (int y = 0; y < image.height(); ++y)
            coverage += qAlpha(image.pixel(x, y));
        EXPECT_NEAR(coverage / 255.0, 2.0, 0.1);
    }
}

// Renders every stroke icon and web glyph into one sheet for a look by eye.
TEST(VLIcon, IconSheetRendersToPng)
{
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the icon sheet";
    constexpr int cell = 64, columns = 10;
    // Rows are the ceiling of the icon count over ten columns, plus four for web glyphs. With 48
    // names that is 5 + 4 = 9 rows of 64 px.
    const int rows = (VLIcon::nameCount + columns - 1) / columns + 4;
    QImage sheet = velmo::test::blankPicture(QSize(columns * cell, rows * cell), Qt::white, 1);
    QPainter painter(&sheet);
    int i = 0;
    for (const Name name : VLIcon::allCases()) {
        const QRectF box((i % columns) * cell + 8, (i / columns) * cell + 4, 48, 48);
        VLIcon::paint(painter, name, box, 2.5, QColor(0x14, 0x19, 0x32));
        ++i;
    }
    i = 0;
    // Web glyphs start on the first whole row after the stroke icons, so the two groups never
    // share a row.
    const int webTop = ((VLIcon::nameCount + columns - 1) / columns) * cell;
    for (const auto& entry : VLDesign::WebIcons::all) {
        const QRectF box((i % columns) * cell + 8, webTop + (i / columns) * cell + 4, 48, 48);
        VLDesign::VLWebIcon::paint(painter, *entry.glyph, box, 1.5, QColor(0x00, 0x71, 0xE3));
        ++i;
    }
    painter.end();
    ASSERT_TRUE(velmo::test::savePicture(sheet, "design-icons.png"));
}

} // namespace
