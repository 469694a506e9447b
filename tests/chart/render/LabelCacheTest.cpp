#include "chart/render/LabelCache.h"
#include "chart/render/DrawingsPainter.h"
#include "RenderTestSupport.h"
#include "support/Pictures.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QStaticText>

#include <gtest/gtest.h>

#include <random>

namespace velmo::chart {
namespace {

constexpr double kLabelT0 = 1709424000000; // the hand layout's first bar
constexpr double kLabelMinute = 60000;

// Turns the cache off for one scope.
struct PlainLabels {
    PlainLabels() { labelCache::setEnabled(false); }
    ~PlainLabels() { labelCache::setEnabled(true); }
};

// Opaque and translucent noise, so that a label pixel copied from anywhere
// but its own interior shows: a tile of it, laid from a random offset.
QImage noiseImage(QSize pixels, qreal dpr, std::mt19937& random)
{
    static const std::vector<QRgb> tile = [] {
        std::mt19937 seed(1);
        std::vector<QRgb> out(251 * 241);
        for (QRgb& pixel : out) {
            const std::uint32_t bits = seed();
            const int a = bits >> 31 ? 255 : int(bits >> 24) & 0x7F;
            pixel = qRgba(int(bits & 0xFF) * a / 255, int(bits >> 8 & 0xFF) * a / 255, int(bits >> 16 & 0xFF) * a / 255,
                          a);
        }
        return out;
    }();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    const int dx = int(random() % 251), dy = int(random() % 241);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const QRgb* row = tile.data() + std::size_t((y + dy) % 241) * 251;
        for (int x = 0; x < image.width(); ++x)
            line[x] = row[(x + dx) % 251];
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

struct MeasureScene {
    ChartLayout layout;
    std::vector<Drawing> drawings;
    QPointF shift; // the painter's translation
    bool layerOrigin = false; // moved as the canvas moves its drawings layer
};

// A few measure drawings close together (their spans and boxes overlap),
// rising and falling, over spans from a bar to thousands of bars (so that
// either line can be the longer), at fractional positions.
MeasureScene randomMeasures(std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    MeasureScene scene;
    const QSizeF size(700 + 300 * unit(random), 420 + 200 * unit(random));
    scene.layout = test::handLayout(60, 1.09, 1.11, size);
    scene.shift = QPointF(unit(random) * 3 - 1.5, unit(random) * 3 - 1.5);
    scene.layerOrigin = unit(random) < 0.3;
    const double centre = 1.092 + 0.016 * unit(random);
    const double bar = 60 * unit(random);
    for (int i = 0; i < 5; ++i) {
        const double t0 = kLabelT0 + (bar + 6 * unit(random)) * kLabelMinute;
        const double bars = unit(random) < 0.3 ? 1 + 5000 * unit(random) : 1 + 30 * unit(random);
        const double sign = unit(random) < 0.5 ? -1 : 1;
        const double p0 = centre + 0.002 * (unit(random) - 0.5);
        const double move = sign * (unit(random) < 0.2 ? 0.03 * unit(random) : 0.002 * unit(random));
        scene.drawings.push_back({.id = QUuid::createUuid(),
                                  .tool = DrawTool::measure,
                                  .points = {{t0, p0}, {t0 + bars * kLabelMinute * sign, p0 + move}},
                                  .style = {},
                                  .text = {}});
    }
    return scene;
}

// One frame of the scene, as the canvas paints one.
void paintMeasures(QImage& image, const MeasureScene& scene, const ChartColors& colors, const QTransform& extra = {})
{
    labelCache::nextFrame();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(extra, true);
    if (scene.layerOrigin)
        painter.translate(-scene.layout.mainRect.topLeft());
    painter.translate(scene.shift);
    DrawingsFrame frame;
    frame.drawings = &scene.drawings;
    frame.tf = Timeframe::m1;
    frame.digits = 5;
    drawDrawings(painter, scene.layout, frame, colors);
}

// The decisive property: labels from the cache leave every byte of the
// image as painting them does, wherever they fall within a device pixel (the
// same labels moved by fractions of a pixel, so that entries made at one
// placement meet another), at any pixel ratio, in both themes, over
// anything, overlapping each other and the spans; the second paint of a
// frame (every label from the cache) too.
TEST(LabelCacheTest, CopiedLabelsAreTheBytesThatPaintingGives)
{
    labelCache::clear();
    std::mt19937 random(65);
    std::uniform_real_distribution<double> unit(0, 1);
    const labelCache::Counts before = labelCache::counts();
    int labels = 0;
    for (qreal dpr : {1.0, 2.0, 1.5}) {
        for (const ChartColors* colors : {&ChartColors::light(), &ChartColors::dark()}) {
            for (int trial = 0; trial < 12; ++trial) {
                MeasureScene scene = randomMeasures(random);
                const QImage beneath = noiseImage((scene.layout.size * dpr).toSize(), dpr, random);
                for (int move = 0; move < 3; ++move) {
                    SCOPED_TRACE(testing::Message() << "dpr " << dpr << (colors == &ChartColors::dark() ? " dark" : " light")
                                                    << " trial " << trial << " move " << move);
                    scene.shift += QPointF(unit(random), unit(random)) / dpr;
                    QImage painted = beneath;
                    {
                        PlainLabels plain;
                        paintMeasures(painted, scene, *colors);
                    }
                    // Seen first, then rendered and copied, then copied.
                    for (int pass = 0; pass < 3; ++pass) {
                        QImage copied = beneath;
                        paintMeasures(copied, scene, *colors);
                        ASSERT_EQ(copied, painted) << "pass " << pass << ": " << velmo::test::pixelsOff(copied, painted)
                                                   << " pixels differ";
                    }
                    labels += 3 * int(scene.drawings.size());
                }
            }
        }
    }
    const labelCache::Counts after = labelCache::counts();
    // Most labels met before came from the cache: the comparisons above
    // compared copies.
    EXPECT_GT(after.copied - before.copied, std::uint64_t(labels) / 2) << "of " << labels;
    EXPECT_LT(after.rendered - before.rendered, std::uint64_t(labels) / 3);
}

// Where the cache cannot give the same pixels the label is painted: a box
// clamped narrower than its text, one running out of the plot, a rotated or
// scaled painter, a clip that is not the plot's rectangle. The pixels are
// the plain ones either way.
TEST(LabelCacheTest, MeasureLabelsItCannotCopyArePainted)
{
    labelCache::clear();
    std::mt19937 random(7);
    const auto measure = [](QSizeF size, QPointF shift) {
        MeasureScene scene;
        scene.layout = test::handLayout(60, 1.09, 1.11, size);
        scene.shift = shift;
        scene.drawings.push_back({.id = QUuid::createUuid(),
                                  .tool = DrawTool::measure,
                                  .points = {{kLabelT0 + 10 * kLabelMinute, 1.095},
                                             {kLabelT0 + 30 * kLabelMinute, 1.1037}},
                                  .style = {},
                                  .text = {}});
        return scene;
    };
    struct Case {
        const char* name;
        MeasureScene scene;
        QTransform transform;
        bool clipped;
    };
    const std::vector<Case> cases{
        {"narrow", measure({150, 300}, {300, 40}), {}, false}, // plot 92 wide
        {"short", measure({1000, 46}, {0, 100}), {}, false},   // the box runs out of the plot
        {"rotated", measure({1000, 600}, {}), QTransform().rotate(3), false},
        {"scaled", measure({1000, 600}, {}), QTransform::fromScale(1.25, 1.25), false},
        {"clip region", measure({1000, 600}, {}), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage beneath = noiseImage({1100, 700}, 1, random);
        const auto paint = [&](QImage& image) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (c.clipped)
                painter.setClipRegion(QRegion(0, 0, 300, 300) + QRegion(200, 200, 600, 300));
            painter.setTransform(c.transform, true);
            painter.translate(c.scene.shift);
            DrawingsFrame frame;
            frame.drawings = &c.scene.drawings;
            frame.tf = Timeframe::m1;
            drawDrawings(painter, c.scene.layout, frame, ChartColors::dark());
        };
        QImage painted = beneath;
        {
            PlainLabels plain;
            paint(painted);
        }
        const labelCache::Counts before = labelCache::counts();
        QImage image = beneath;
        paint(image);
        EXPECT_EQ(image, painted);
        EXPECT_EQ(labelCache::counts().copied, before.copied);
        EXPECT_EQ(labelCache::counts().painted, before.painted + 1);
    }
    // The same label on a plain painter comes from the cache once met before.
    const MeasureScene plain = measure({1000, 600}, {});
    QImage image = noiseImage({1100, 700}, 1, random);
    const labelCache::Counts before = labelCache::counts();
    paintMeasures(image, plain, ChartColors::dark());
    paintMeasures(image, plain, ChartColors::dark());
    EXPECT_EQ(labelCache::counts().copied, before.copied + 1);
}

// Lines whose pixels reach the box's stroke, its corners or beyond it are
// painted: only the fill's clean interior is known beneath them.
TEST(LabelCacheTest, LinesOffTheCleanInteriorArePainted)
{
    labelCache::clear();
    std::mt19937 random(11);
    const QRectF box(100.3, 50.6, 150, 32);
    const QString text = QStringLiteral("▲ 0.00123  +12.3 pips");
    struct Case {
        const char* name;
        QPointF centre;
        bool copied;
    };
    const qreal width = detail::laidOut(text, detail::TextStyle::measureMain).size().width();
    const std::vector<Case> cases{
        {"inside", {box.center().x(), box.top() + 10}, true},
        {"across the top edge", {box.center().x(), box.top() + 2}, false},
        {"across the bottom edge", {box.center().x(), box.bottom() - 3}, false},
        {"across the left edge", {box.left() + width / 2 - 3, box.center().y()}, false},
        {"across the right edge", {box.right() - width / 2 + 2, box.center().y()}, false},
        {"into a corner", {box.left() + width / 2 + 2, box.top() + 7}, false},
    };
    const ChartColors& colors = ChartColors::light();
    for (qreal dpr : {1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << dpr);
            const QImage beneath = noiseImage(QSize(400, 150) * dpr, dpr, random);
            const auto paint = [&](QImage& image) {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                drawLabel(painter, {box, 7, colors.sheetFill, Qt::red, 1},
                          {{text, c.centre, detail::TextStyle::measureMain, colors.chartAxisText}}, std::nullopt);
            };
            QImage painted = beneath;
            {
                PlainLabels plain;
                paint(painted);
            }
            QImage image = beneath;
            paint(image); // seen
            const labelCache::Counts before = labelCache::counts();
            image = beneath;
            paint(image);
            EXPECT_EQ(image, painted) << velmo::test::pixelsOff(image, painted) << " pixels differ";
            EXPECT_EQ(labelCache::counts().copied, before.copied + (c.copied ? 1 : 0));
        }
    }
}

// The cache holds at most its bound of entries and bytes, however many
// different labels pass through it.
TEST(LabelCacheTest, StaysWithinItsBounds)
{
    labelCache::clear();
    const ChartLayout layout = test::handLayout(60, 1.09, 1.11);
    QImage image(layout.size.toSize() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    std::vector<Drawing> drawings;
    for (int i = 0; i < 1500; ++i)
        drawings.push_back({.id = QUuid::createUuid(),
                            .tool = DrawTool::measure,
                            .points = {{kLabelT0 + 10 * kLabelMinute, 1.095}, {kLabelT0 + (11 + i) * kLabelMinute, 1.1 + i * 1e-5}},
                            .style = {},
                            .text = {}});
    for (int start = 0; start < 1500; start += 100) {
        const std::vector<Drawing> some(drawings.begin() + start, drawings.begin() + start + 100);
        for (int pass = 0; pass < 2; ++pass) {
            image.fill(Qt::black);
            QPainter painter(&image);
            DrawingsFrame frame;
            frame.drawings = &some;
            frame.tf = Timeframe::m1;
            drawDrawings(painter, layout, frame, ChartColors::dark());
        }
        const labelCache::Held held = labelCache::held();
        EXPECT_LE(held.entries, labelCache::maxEntries);
        EXPECT_LE(held.bytes, labelCache::maxBytes);
    }
    EXPECT_GT(labelCache::held().entries, 0);
}

} // namespace
} // namespace velmo::chart
