#include "chart/render/PaintOnPool.h"
#include "chart/render/DrawingsPainter.h"
#include "chart/render/GridPainter.h"
#include "RenderTestSupport.h"
#include "support/Pictures.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>

namespace velmo::chart {
namespace {

// Two drawings of every tool (text and labels too, the second selected), and
// translucent lines, as the chart's layers hold them.
void paintScene(QPainter& painter, const ChartLayout& layout)
{
    constexpr double kT0 = 1709424000000, kMinute = 60000;
    std::vector<Drawing> drawings;
    for (int k = 0; k < 2; ++k) {
        for (std::size_t i = 1; i < allDrawTools.size(); ++i) {
            const int bar = int(i) * 3 + k * 7;
            const double price = 1.092 + 0.001 * double(i) + 0.002 * k;
            drawings.push_back({.id = QUuid::createUuid(),
                                .tool = allDrawTools[i],
                                .points = {{kT0 + bar * kMinute, price},
                                           {kT0 + (bar + 9) * kMinute, price + 0.004},
                                           {kT0 + (bar + 14) * kMinute, price + 0.001}},
                                .style = {},
                                .text = QStringLiteral("Note %1").arg(i)});
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    TA::Series wave(std::size_t(layout.end));
    for (int i = 0; i < layout.end; ++i)
        wave[std::size_t(i)] = 1.1 + 0.008 * std::sin(i * 0.4);
    strokeSeries(painter, layout, wave, QColor(245, 197, 66, 140), 1.4);
    DrawingsFrame frame;
    frame.drawings = &drawings;
    frame.selectedID = drawings[1].id;
    frame.tf = Timeframe::m1;
    drawDrawings(painter, layout, frame, ChartColors::dark());
}

// Layers painted on the pool's threads hold the pixels the window's thread
// paints (where the raster engine hands its fills out), text included, at
// both pixel ratios; a call from a thread of the pool paints in place.
TEST(PaintOnPool, APoolThreadPaintsThePixelsThisThreadPaints)
{
    const ChartLayout layout = test::handLayout(60, 1.09, 1.11);
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QSize pixels = (layout.size * dpr).toSize();
        // A pixmap keeps the painting on this thread.
        QPixmap here(pixels);
        here.setDevicePixelRatio(dpr);
        here.fill(Qt::transparent);
        {
            QPainter painter(&here);
            paintScene(painter, layout);
        }
        QImage pooled = velmo::test::blankPicture(layout.size.toSize(), Qt::transparent, dpr);
        QThread* ranOn = nullptr;
        QThread* nestedOn = nullptr;
        paintOnPool([&] {
            ranOn = QThread::currentThread();
            QPainter painter(&pooled);
            paintScene(painter, layout);
            paintOnPool([&] { nestedOn = QThread::currentThread(); });
        });
        EXPECT_NE(ranOn, QThread::currentThread());
        EXPECT_TRUE(QThreadPool::globalInstance()->contains(ranOn));
        EXPECT_EQ(nestedOn, ranOn);
        EXPECT_TRUE(here.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) == pooled);
    }
}

// Column ranges painted at once, each into an image over the layer's own
// pixels, hold what the whole layer painted at once holds but for a shade
// where a line crosses a range's edge; a failing task is reported only once
// the others are done.
TEST(PaintOnPool, ColumnRangesPaintTheLayerAtOnce)
{
    const ChartLayout layout = test::handLayout(60, 1.09, 1.11);
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        QImage whole = velmo::test::blankPicture(layout.size.toSize(), Qt::transparent, dpr);
        paintOnPool([&] {
            QPainter painter(&whole);
            paintScene(painter, layout);
        });
        QImage banded = velmo::test::blankPicture(layout.size.toSize(), Qt::transparent, dpr);
        // A second layer, one range: painted whole at the same time.
        QImage other = velmo::test::blankPicture(layout.size.toSize(), Qt::transparent, dpr);
        const auto scene = [&](QImage& columns, int left) {
            QPainter painter(&columns);
            painter.translate(-left / dpr, 0);
            paintScene(painter, layout);
        };
        PoolWork work;
        work.addColumns(banded, columnBands(0, banded.width(), 4), scene);
        work.addColumns(other, {{0, other.width()}}, scene);
        work.wait();
        EXPECT_TRUE(other == whole);
        EXPECT_LE(velmo::test::shadesOff(banded, whole), 6);
    }
    // The others go on only once the first has failed.
    std::atomic<int> finished = 0;
    QSemaphore failed;
    PoolWork work;
    for (int i = 0; i < 6; ++i)
        work.add([&, i] {
            if (i == 0) {
                failed.release(5);
                throw std::runtime_error("band failed");
            }
            failed.acquire();
            ++finished;
        });
    EXPECT_THROW(work.wait(), std::runtime_error);
    EXPECT_EQ(finished, 5);
}

// Items painted in order by several threads: each pixel holds what one
// painter painting them in turn leaves, items that meet are painted one after
// the other, and a failing item is reported once every thread has stopped.
TEST(PaintOnPool, ItemsInOrderPaintWhatOnePainterPaints)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    struct Shape {
        QRectF rect;
        QColor color;
        int kind;
    };
    std::vector<Shape> shapes;
    for (int i = 0; i < 240; ++i)
        shapes.push_back({QRectF(560 * unit(random), 360 * unit(random), 4 + 80 * unit(random), 4 + 50 * unit(random)),
                          QColor::fromHsv(int(360 * unit(random)), 200, 220, 40 + int(200 * unit(random))),
                          int(3 * unit(random))});
    const auto paintShape = [&](QPainter& painter, std::size_t i) {
        const Shape& shape = shapes[i];
        painter.setPen(QPen(shape.color, 1.3));
        painter.setBrush(QColor(shape.color.red(), shape.color.green(), shape.color.blue(), 60));
        if (shape.kind == 0)
            painter.drawRect(shape.rect);
        else if (shape.kind == 1)
            painter.drawEllipse(shape.rect);
        else
            painter.drawLine(shape.rect.topLeft(), shape.rect.bottomRight());
    };
    const QRectF clip(12.5, 8.25, 570, 370);
    const auto setUp = [&](QPainter& painter) { painter.setClipRect(clip); };
    for (qreal dpr : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(dpr);
        const auto blank = [&] { return velmo::test::blankPicture({640, 420}, QColor(20, 24, 30), dpr); };
        QImage alone = blank();
        {
            QPainter painter(&alone);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(3.3, -1.7);
            setUp(painter);
            for (std::size_t i = 0; i < shapes.size(); ++i)
                paintShape(painter, i);
        }
        QMutex lock;
        std::vector<std::pair<int, int>> when(shapes.size()); // its start and end among all
        int tick = 0;
        std::set<QThread*> threads;
        QImage together = blank();
        {
            QPainter painter(&together);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(3.3, -1.7);
            setUp(painter);
            paintInOrder(painter, {.count = shapes.size(),
                                   .reach = [&](std::size_t i) -> std::optional<QRectF> {
                                       // Lines at random reach anywhere.
                                       if (i % 17 == 0)
                                           return std::nullopt;
                                       return shapes[i].rect.adjusted(-1, -1, 1, 1);
                                   },
                                   .paint =
                                       [&](QPainter& p, std::size_t i) {
                                           {
                                               const QMutexLocker locked(&lock);
                                               when[i].first = tick++;
                                               threads.insert(QThread::currentThread());
                                           }
                                           paintShape(p, i);
                                           const QMutexLocker locked(&lock);
                                           when[i].second = tick++;
                                       },
                                   .costly = [](std::size_t) { return true; },
                                   .setUp = setUp});
        }
        EXPECT_TRUE(together == alone);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            for (std::size_t j = i + 1; j < shapes.size(); ++j) {
                if (i % 17 == 0 || j % 17 == 0 ||
                    shapes[i].rect.adjusted(-1, -1, 1, 1).intersects(shapes[j].rect.adjusted(-1, -1, 1, 1))) {
                    ASSERT_LT(when[i].second, when[j].first) << i << " before " << j;
                }
            }
        }
        // The calling thread's share goes to the pool, and one thread is left.
        if (QThreadPool::globalInstance()->maxThreadCount() > 2) {
            EXPECT_GT(threads.size(), 1u);
        }
    }
    // A failure stops the painting and is reported once all have stopped.
    QImage image(640, 420, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    std::atomic<int> painted = 0;
    EXPECT_THROW(paintInOrder(painter, {.count = shapes.size(),
                                        .reach = [&](std::size_t i) -> std::optional<QRectF> { return shapes[i].rect; },
                                        .paint =
                                            [&](QPainter& p, std::size_t i) {
                                                if (i == 40)
                                                    throw std::runtime_error("item failed");
                                                paintShape(p, i);
                                                ++painted;
                                            },
                                        .costly = [](std::size_t) { return true; },
                                        .setUp = [](QPainter&) {}}),
                 std::runtime_error);
    EXPECT_LT(painted, int(shapes.size()) - 1);
}

// Many drawings of every tool, crowded, painted by several threads at 1, 2
// and 1.5 pixels a point: the same bytes as painted one by one; and no
// drawing's pixels lie outside its reach.
TEST(PaintOnPool, ManyDrawingsPaintAsOneByOne)
{
    constexpr double kT0 = 1709424000000, kMinute = 60000;
    const ChartLayout layout = test::handLayout(60, 1.09, 1.11, {900, 520});
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto randomDrawing = [&](DrawTool tool) {
        const double t0 = kT0 + 56 * unit(random) * kMinute, p0 = 1.09 + 0.02 * unit(random);
        Drawing d{.id = QUuid::createUuid(), .tool = tool, .points = {}, .style = {}, .text = QStringLiteral("Note")};
        d.style.lineWidth = 1 + 3 * unit(random);
        d.style.dashed = unit(random) < 0.3;
        d.points.push_back({t0, p0});
        const int more = unit(random) < 0.1 ? 0 : 2;
        for (int k = 0; k < more; ++k) {
            // Folded shapes too: no width, or no height.
            const double fold = unit(random);
            d.points.push_back({fold < 0.15 ? t0 : t0 + (unit(random) - 0.3) * 20 * kMinute,
                                fold > 0.85 ? p0 : p0 + 0.004 * (unit(random) - 0.5)});
        }
        return d;
    };
    std::vector<Drawing> drawings;
    for (int i = 0; i < 300; ++i)
        drawings.push_back(randomDrawing(
            // Mostly the tools with a reach of their own.
            unit(random) < 0.85 ? std::array{DrawTool::measure, DrawTool::trend, DrawTool::rectangle,
                                              DrawTool::ellipse, DrawTool::arrow, DrawTool::channel,
                                              DrawTool::horizontal, DrawTool::vertical, DrawTool::ray}[i % 9]
                                : allDrawTools[1 + std::size_t(i) % (allDrawTools.size() - 1)]));
    const QUuid selected = drawings[5].id;
    const ChartColors colors = ChartColors::dark();
    for (qreal dpr : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(dpr);
        const auto blank = [&] { return velmo::test::blankPicture(layout.size.toSize(), Qt::transparent, dpr); };
        QImage together = blank();
        {
            QPainter painter(&together);
            painter.setRenderHint(QPainter::Antialiasing);
            DrawingsFrame frame;
            frame.drawings = &drawings;
            frame.selectedID = selected;
            frame.tf = Timeframe::m1;
            drawDrawings(painter, layout, frame, colors);
        }
        QImage oneByOne = blank();
        {
            QPainter painter(&oneByOne);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(layout.mainRect);
            for (const Drawing& d : drawings)
                drawDrawing(painter, layout, d, false, d.id == selected, 1, 5, colors);
        }
        EXPECT_EQ(velmo::test::pixelsOff(together, oneByOne), 0);
        // Each tool alone, at random places: nothing painted beyond its reach.
        for (int k = 0; k < 60; ++k) {
            const Drawing d = randomDrawing(allDrawTools[1 + std::size_t(k) % (allDrawTools.size() - 1)]);
            const std::optional<QRectF> reach = drawingReach(layout, d, 1, 5);
            if (!reach)
                continue;
            QImage alone = blank();
            {
                QPainter painter(&alone);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setClipRect(layout.mainRect);
                drawDrawing(painter, layout, d, false, k % 3 == 0, 1, 5, colors);
            }
            const QRect pixels = QTransform::fromScale(dpr, dpr).mapRect(*reach).toAlignedRect();
            for (int y = 0; y < alone.height(); ++y) {
                for (int x = 0; x < alone.width(); ++x) {
                    if (qAlpha(alone.pixel(x, y)) != 0) {
                        ASSERT_TRUE(pixels.contains(x, y)) << rawValue(d.tool).toStdString() << " at " << x << ", " << y;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace velmo::chart
