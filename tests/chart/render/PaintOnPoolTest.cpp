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

#include <atomic>
#include <cmath>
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
        QImage pooled(pixels, QImage::Format_ARGB32_Premultiplied);
        pooled.setDevicePixelRatio(dpr);
        pooled.fill(Qt::transparent);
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
        const QSize pixels = (layout.size * dpr).toSize();
        QImage whole(pixels, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(dpr);
        whole.fill(Qt::transparent);
        paintOnPool([&] {
            QPainter painter(&whole);
            paintScene(painter, layout);
        });
        QImage banded(pixels, QImage::Format_ARGB32_Premultiplied);
        banded.setDevicePixelRatio(dpr);
        banded.fill(Qt::transparent);
        // A second layer, one range: painted whole at the same time.
        QImage other(pixels, QImage::Format_ARGB32_Premultiplied);
        other.setDevicePixelRatio(dpr);
        other.fill(Qt::transparent);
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

} // namespace
} // namespace velmo::chart
