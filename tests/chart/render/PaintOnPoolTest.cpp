#include "chart/render/PaintOnPool.h"
#include "chart/render/DrawingsPainter.h"
#include "chart/render/GridPainter.h"
#include "chart/render/LabelCache.h"
#include "chart/render/detail/PaintKit.h"
#include "RenderTestSupport.h"
#include "support/Pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>

namespace velmo::chart {
namespace {

// Two drawings of every tool that paints no text (the second selected), and
// translucent lines, as the chart's layers hold them. Glyphs are rendered by
// each thread's own font engines: text is kept on the window's thread.
void paintScene(QPainter& painter, const ChartLayout& layout)
{
    constexpr double kT0 = 1709424000000, kMinute = 60000;
    std::vector<Drawing> drawings;
    for (int k = 0; k < 2; ++k) {
        for (std::size_t i = 1; i < allDrawTools.size(); ++i) {
            if (paintsText(allDrawTools[i]))
                continue;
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
// paints (where the raster engine hands its fills out), at both pixel
// ratios; a call from a thread of the pool paints in place.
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

// The chart's text styles on a thread of the pool are sized for the DPI the
// window's thread reads, as the window's thread's are.
TEST(PaintOnPool, TextStylesOnThePoolTakeTheWindowThreadsDpi)
{
    const detail::Text& here = detail::text(detail::TextStyle::measureMain);
    const qreal points = here.font.pointSizeF();
    EXPECT_DOUBLE_EQ(points, 10.5 * 72 / QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    qreal onPool = 0, heightOnPool = 0;
    paintOnPool([&] {
        const detail::Text& there = detail::text(detail::TextStyle::measureMain);
        onPool = there.font.pointSizeF();
        heightOnPool = there.metrics.height();
    });
    EXPECT_EQ(onPool, points);
    EXPECT_EQ(heightOnPool, here.metrics.height());
}

// A random drawing of `tool` at a random place of a plot of 60 one-minute
// bars from 1.09 to 1.11: folded shapes too (no width, or no height), a
// tenth with one point only.
Drawing randomDrawing(std::mt19937& random, DrawTool tool)
{
    constexpr double kT0 = 1709424000000, kMinute = 60000;
    std::uniform_real_distribution<double> unit(0, 1);
    const double t0 = kT0 + 56 * unit(random) * kMinute, p0 = 1.09 + 0.02 * unit(random);
    Drawing d{.id = QUuid::createUuid(), .tool = tool, .points = {}, .style = {}, .text = QStringLiteral("Note")};
    d.style.lineWidth = 1 + 3 * unit(random);
    d.style.dashed = unit(random) < 0.3;
    d.style.opacity = 0.4 + 0.6 * unit(random);
    d.points.push_back({t0, p0});
    const int more = unit(random) < 0.1 ? 0 : 2;
    for (int k = 0; k < more; ++k) {
        const double fold = unit(random);
        d.points.push_back({fold < 0.15 ? t0 : t0 + (unit(random) - 0.3) * 20 * kMinute,
                            fold > 0.85 ? p0 : p0 + 0.004 * (unit(random) - 0.5)});
    }
    return d;
}

// The drawings layer painted afresh by one painter on a thread of the pool,
// text included, holds, to the byte, what one painter on this thread painting
// the drawings in turn leaves: over random crowded scenes of every tool, of
// the tools without text, of those with measures among them and of measures
// alone (labels this thread rendered into the cache and the pool copies, or
// the other way round), the selected one's handles too, whole and split
// around the selected drawing (the kept layers below and above it), at four
// pixel ratios, on a wide plot and a narrow one. The layer's old pixels are
// cleared.
TEST(PaintOnPool, TheDrawingsLayerHoldsWhatOnePainterPaints)
{
    std::vector<DrawTool> withoutText, withMeasures;
    for (std::size_t i = 1; i < allDrawTools.size(); ++i) {
        if (!paintsText(allDrawTools[i]))
            withoutText.push_back(allDrawTools[i]);
        if (!paintsText(allDrawTools[i]) || allDrawTools[i] == DrawTool::measure)
            withMeasures.push_back(allDrawTools[i]);
    }
    std::vector<DrawTool> every(allDrawTools.begin() + 1, allDrawTools.end());
    const std::vector<DrawTool> measures{DrawTool::measure};
    struct Row {
        const char* name;
        QSizeF canvas; // the plot is 58 points narrower and 20 lower
        const std::vector<DrawTool>* tools;
        int count;
    };
    const Row rows[] = {
        {"every tool, wide", {958, 540}, &every, 160},
        {"no text, wide", {958, 540}, &withoutText, 160},
        {"measures among them, wide", {958, 540}, &withMeasures, 160},
        {"measures, wide", {958, 540}, &measures, 40},
        {"every tool, narrow", {178, 340}, &every, 60},
        {"no text, narrow", {178, 340}, &withoutText, 60},
        {"measures among them, narrow", {178, 340}, &withMeasures, 60},
    };
    const ChartColors colors = ChartColors::dark();
    std::mt19937 random(11);
    for (const Row& row : rows) {
        const ChartLayout layout = test::handLayout(60, 1.09, 1.11, row.canvas);
        std::vector<Drawing> drawings;
        for (int i = 0; i < row.count; ++i)
            drawings.push_back(randomDrawing(random, (*row.tools)[std::size_t(i) % row.tools->size()]));
        std::shuffle(drawings.begin(), drawings.end(), random);
        const std::size_t selected = std::size_t(row.count) / 3;
        for (qreal dpr : {1.0, 1.5, 2.0, 3.0}) {
            // Whole, and split below and above the selected drawing.
            for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{0, drawings.size()},
                                           {0, selected},
                                           {selected + 1, drawings.size()}}) {
                SCOPED_TRACE(testing::Message() << row.name << " at " << dpr << ", drawings " << from << " to " << to);
                QImage onePainter = velmo::test::blankPicture(layout.mainRect.size().toSize(), Qt::transparent, dpr);
                {
                    QPainter painter(&onePainter);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setClipRect(layout.mainRect);
                    for (std::size_t i = from; i < to; ++i)
                        drawDrawing(painter, layout, drawings[i], false, i == selected, 1, 5, colors);
                }
                QImage layer = velmo::test::blankPicture(layout.mainRect.size().toSize(), Qt::red, dpr);
                DrawingsFrame frame;
                frame.drawings = &drawings;
                frame.selectedID = drawings[selected].id;
                frame.tf = Timeframe::m1;
                frame.from = from;
                frame.to = to;
                PoolWork work;
                addDrawingsLayer(work, layer, layout, frame, colors);
                work.wait();
                EXPECT_EQ(velmo::test::pixelsOff(layer, onePainter), 0);
            }
        }
    }
}

} // namespace
} // namespace velmo::chart
