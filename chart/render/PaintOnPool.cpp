#include "chart/render/PaintOnPool.h"

#include <QImage>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

namespace velmo::chart {

void paintOnPool(const std::function<void()>& paint)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool || pool->contains(QThread::currentThread())) {
        paint();
        return;
    }
    QSemaphore done;
    std::exception_ptr failure;
    const bool started = pool->tryStart([&] {
        try {
            paint();
        } catch (...) {
            failure = std::current_exception();
        }
        done.release();
    });
    if (!started) {
        paint();
        return;
    }
    done.acquire();
    if (failure)
        std::rethrow_exception(failure);
}

std::vector<std::pair<int, int>> columnBands(int from, int to, int bands)
{
    // Narrow bands cost more in cut shapes than they save.
    bands = std::clamp(bands, 1, std::max(1, (to - from) / 128));
    std::vector<std::pair<int, int>> ranges;
    for (int i = 0; i < bands; ++i)
        ranges.emplace_back(from + (to - from) * i / bands, from + (to - from) * (i + 1) / bands);
    return ranges;
}

void runOnPool(const std::vector<std::function<void()>>& tasks)
{
    if (tasks.size() == 1) {
        paintOnPool(tasks.front());
        return;
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore done;
    QMutex failed;
    std::exception_ptr failure;
    // Every task has run before anything leaves: the others use `tasks`.
    const auto run = [&](const std::function<void()>& task) {
        try {
            task();
        } catch (...) {
            const QMutexLocker lock(&failed);
            failure = std::current_exception();
        }
    };
    int started = 0;
    for (const std::function<void()>& task : tasks) {
        if (pool && !pool->contains(QThread::currentThread()) && pool->tryStart([&] {
                run(task);
                done.release();
            }))
            ++started;
        else
            run(task);
    }
    done.acquire(started);
    if (failure)
        std::rethrow_exception(failure);
}

void paintColumnsOnPool(const std::vector<ColumnPaint>& paints)
{
    std::deque<QImage> images;
    std::vector<std::function<void()>> tasks;
    for (const ColumnPaint& job : paints) {
        uchar* const bits = job.layer->bits();
        const int bytesPerPixel = job.layer->depth() / 8;
        for (const auto& [left, right] : job.ranges) {
            if (right <= left)
                continue;
            QImage& columns = images.emplace_back(bits + qsizetype(left) * bytesPerPixel, right - left,
                                                  job.layer->height(), job.layer->bytesPerLine(), job.layer->format());
            columns.setDevicePixelRatio(job.layer->devicePixelRatioF());
            tasks.emplace_back([&paint = job.paint, &columns, left = left] { paint(columns, left); });
        }
    }
    if (!tasks.empty())
        runOnPool(tasks);
}

void paintColumnsOnPool(QImage& layer, const std::vector<std::pair<int, int>>& ranges,
                        const std::function<void(QImage& columns, int left)>& paint)
{
    paintColumnsOnPool({{.layer = &layer, .ranges = ranges, .paint = paint}});
}

} // namespace velmo::chart
