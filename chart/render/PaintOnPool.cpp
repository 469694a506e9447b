/*
 * Runs painting work on threads of Qt's global thread pool and brings any exception back to the
 * calling thread. paintOnPool hands one job to a free pool thread and blocks on a semaphore until
 * it finishes. PoolWork queues many jobs and counts how many really started on the pool; wait()
 * then runs the rest, collects one semaphore release per started job, runs the follow-up steps,
 * and only then frees the tasks and column images. addColumns cuts a layer into side-by-side
 * QImage views over the layer's own pixels, so bands can paint in parallel. FirstFailure keeps the
 * earliest exception from any thread.
 */
#include "chart/render/PaintOnPool.h"

#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace velmo::chart {

void paintOnPool(const std::function<void()>& paint)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // On a pool thread it paints in place rather than blocking that thread while it waits for
    // another pool thread.
    if (!pool || pool->contains(QThread::currentThread())) {
        paint();
        return;
    }
    QSemaphore done;
    std::exception_ptr failure;
    // The lambda captures `done` and `failure` by reference, which holds only because this
    // function does not return until acquire() has seen the release.
    const bool started = pool->tryStart([&] {
        try {
            paint();
        } catch (...) {
            failure = std::current_exception();
        }
        done.release();
    });
    // tryStart returns false when no pool thread is free, and then the work runs on the calling
    // thread.
    if (!started) {
        paint();
        return;
    }
    // The release comes after `failure` is written, so once acquire() returns, reading `failure`
    // sees the worker's value.
    done.acquire();
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

// The first failure of work run on several threads, kept to be rethrown
// once they have all stopped.
class FirstFailure {
public:
    // Runs `f`, keeping its failure.
    template <typename F>
    void guard(F&& f)
    {
        try {
            f();
        } catch (...) {
            // Threads that fail together contend only for the slot: the first to take the lock is
            // kept and later failures are dropped.
            const QMutexLocker lock(&m_lock);
            if (!m_failure)
                m_failure = std::current_exception();
        }
    }

    // Rethrows it and forgets it.
    void rethrow()
    {
        // The slot is emptied before the rethrow, so a later wait(), for example from the
        // destructor, does not throw the same failure twice.
        if (std::exception_ptr failure = std::exchange(m_failure, nullptr))
            std::rethrow_exception(failure);
    }

private:
    QMutex m_lock;
    std::exception_ptr m_failure;
};

} // namespace

// Half the ideal thread count, clamped to 1..4: 12 threads give 6, clamped to 4, and 1 thread
// gives 0, raised to 1.
int poolBands() { return std::clamp(QThread::idealThreadCount() / 2, 1, 4); }

void clearColumns(QImage& layer, int from, int to)
{
    // Each scan line is zeroed separately because bytesPerLine can exceed the pixel width; offsets
    // are column × depth/8, for example 4 bytes per pixel at depth 32.
    const auto bytesPerPixel = std::size_t(layer.depth() / 8);
    for (int y = 0; y < layer.height(); ++y)
        std::memset(layer.scanLine(y) + std::size_t(from) * bytesPerPixel, 0, std::size_t(to - from) * bytesPerPixel);
}

std::vector<std::pair<int, int>> columnBands(int from, int to, int bands)
{
    // Narrow bands cost more in cut shapes than they save.
    bands = std::clamp(bands, 1, std::max(1, (to - from) / 128));
    std::vector<std::pair<int, int>> ranges;
    // Integer division makes adjacent bands share edges with no gap: columns 0..500 asked for 4
    // bands clamp to 500/128 = 3, giving [0,166), [166,333), [333,500).
    for (int i = 0; i < bands; ++i)
        ranges.emplace_back(from + (to - from) * i / bands, from + (to - from) * (i + 1) / bands);
    return ranges;
}

// Pool threads reach this state through a raw pointer. `tasks` and `columns` are deques because
// emplace_back keeps earlier elements in place, and running tasks hold their addresses. `started`
// is the number of releases wait() must collect.
struct PoolWork::State {
    QSemaphore done;
    int started = 0;
    std::deque<std::function<void()>> tasks; // stable: the pool's threads hold them
    std::vector<std::function<void()>*> here;
    std::deque<QImage> columns;
    std::vector<std::function<void()>> after;
    FirstFailure failure;

    // Every task, whether pooled or run inline, goes through the guard, so its failure surfaces
    // only from wait().
    void run(const std::function<void()>& task) { failure.guard(task); }
};

PoolWork::PoolWork() : d(std::make_unique<State>()) {}

PoolWork::~PoolWork()
{
    // Waiting here stops pool threads from touching State after it is freed.
    try {
        wait();
    } catch (...) {
        // Already leaving by a failure of the caller's own.
    }
}

void PoolWork::add(std::function<void()> task)
{
    std::function<void()>* held = &d->tasks.emplace_back(std::move(task));
    QThreadPool* pool = QThreadPool::globalInstance();
    State* state = d.get();
    // A pool thread starts no further pool work; its tasks go to `here` for wait() instead.
    if (pool && !pool->contains(QThread::currentThread()) && pool->tryStart([state, held] {
            state->run(*held);
            state->done.release();
        }))
        ++d->started;
    else
        d->here.push_back(held);
}

void PoolWork::addColumns(QImage& layer, const std::vector<std::pair<int, int>>& ranges,
                          std::function<void(QImage& columns, int left)> paint)
{
    // Non-const bits() may detach a shared image, so the pointer is taken once, before any view is
    // built on it.
    uchar* const bits = layer.bits();
    const int bytesPerPixel = layer.depth() / 8;
    const auto shared = std::make_shared<std::function<void(QImage&, int)>>(std::move(paint));
    for (const auto& [left, right] : ranges) {
        if (right <= left)
            continue;
        // The image is built over the layer's buffer with the layer's stride, so it shares those
        // pixels; the deque keeps it alive until wait().
        QImage& columns = d->columns.emplace_back(bits + qsizetype(left) * bytesPerPixel, right - left, layer.height(),
                                                  layer.bytesPerLine(), layer.format());
        // Copying the pixel ratio lets paint() use logical coordinates at the layer's scale.
        columns.setDevicePixelRatio(layer.devicePixelRatioF());
        add([shared, &columns, left = left] { (*shared)(columns, left); });
    }
}

void PoolWork::then(std::function<void()> step) { d->after.push_back(std::move(step)); }

void PoolWork::wait()
{
    // What found no free thread: on the pool still if one is free now.
    for (std::function<void()>* task : std::exchange(d->here, {}))
        paintOnPool([&] { d->run(*task); });
    // Blocks until every task that started on the pool has released; with none started it returns
    // at once.
    d->done.acquire(std::exchange(d->started, 0));
    for (const std::function<void()>& step : std::exchange(d->after, {}))
        d->run(step);
    // Tasks and column views are freed only after every thread is done, and the failure is
    // rethrown last, so the object is reset and reusable.
    d->tasks.clear();
    d->columns.clear();
    d->failure.rethrow();
}

} // namespace velmo::chart
