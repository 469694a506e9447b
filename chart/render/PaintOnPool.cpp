#include "chart/render/PaintOnPool.h"

#include <QImage>
#include <QMutexLocker>
#include <QMutex>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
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
            const QMutexLocker lock(&m_lock);
            if (!m_failure)
                m_failure = std::current_exception();
            m_failed.store(true, std::memory_order_relaxed);
        }
    }

    bool failed() const { return m_failed.load(std::memory_order_relaxed); }

    // Rethrows it and forgets it.
    void rethrow()
    {
        if (std::exception_ptr failure = std::exchange(m_failure, nullptr)) {
            m_failed.store(false, std::memory_order_relaxed);
            std::rethrow_exception(failure);
        }
    }

private:
    QMutex m_lock;
    std::exception_ptr m_failure;
    std::atomic<bool> m_failed{false};
};

// Fewer costly items a thread than this, or fewer items that can be painted
// side by side, cost more in handing them over than they save: the raster
// engine's fills take a lock of the pool's, and an item painted on another
// core finds the pixels it blends over cold.
constexpr std::size_t kItemsPerThread = 16;
constexpr std::size_t kSideBySide = 3;

// The order the items must keep: each waits for the earlier ones whose reach
// on the device meets its own. Found before any is painted.
struct Plan {
    std::vector<int> waitsFor;                  // earlier items it waits for
    std::vector<std::vector<std::size_t>> then; // later items waiting for it
    std::size_t sideBySide = 1;                 // items over the longest chain of waits

    Plan(const std::vector<std::optional<QRectF>>& reaches, const QTransform& toDevice)
        : waitsFor(reaches.size(), 0), then(reaches.size())
    {
        // Device pixels; everywhere when none or not finite.
        struct Box {
            double left = -1e300, top = -1e300, right = 1e300, bottom = 1e300;
            bool meets(const Box& o) const
            {
                return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
            }
        };
        const std::size_t count = reaches.size();
        std::vector<Box> reach(count);
        std::vector<std::size_t> depth(count, 1);
        std::size_t longest = 1;
        // An item that may reach anywhere waits for all before it: those
        // after it need wait only for it and what follows it.
        std::size_t barrier = 0;
        for (std::size_t i = 0; i < count; ++i) {
            bool everywhere = true;
            if (const std::optional<QRectF>& r = reaches[i]) {
                // Antialiased edges reach into the next pixel: two to spare.
                const QRectF pixels = toDevice.mapRect(*r).adjusted(-2, -2, 2, 2);
                everywhere = !std::isfinite(pixels.left()) || !std::isfinite(pixels.right()) ||
                             !std::isfinite(pixels.top()) || !std::isfinite(pixels.bottom());
                if (!everywhere)
                    reach[i] = {pixels.left(), pixels.top(), pixels.right(), pixels.bottom()};
            }
            for (std::size_t j = barrier; j < i; ++j) {
                if (reach[j].meets(reach[i])) {
                    ++waitsFor[i];
                    then[j].push_back(i);
                    depth[i] = std::max(depth[i], depth[j] + 1);
                }
            }
            longest = std::max(longest, depth[i]);
            if (everywhere)
                barrier = i;
        }
        sideBySide = count / longest;
    }
};

// The items' state while they are painted. Threads paint whatever is ready,
// the oldest first, and wait only while an item is in the hands of another
// (running) thread: the oldest item not yet painted always can be.
class InOrder {
public:
    InOrder(const ItemsInOrder& items, Plan plan) : m_items(items), m_plan(std::move(plan))
    {
        for (std::size_t i = 0; i < items.count; ++i)
            if (m_plan.waitsFor[i] == 0)
                m_ready.push_back(i);
        std::make_heap(m_ready.begin(), m_ready.end(), std::greater<>());
    }

    void work(QPainter& painter)
    {
        std::unique_lock lock(m_lock);
        while (m_finished < m_items.count) {
            if (m_ready.empty()) {
                m_changed.wait(lock);
                continue;
            }
            std::pop_heap(m_ready.begin(), m_ready.end(), std::greater<>());
            const std::size_t i = m_ready.back();
            m_ready.pop_back();
            lock.unlock();
            if (!m_failure.failed())
                guard([&] { m_items.paint(painter, i); });
            lock.lock();
            painted(i);
        }
    }

    // Runs `f`, keeping its failure for rethrow().
    template <typename F>
    void guard(F&& f)
    {
        m_failure.guard(std::forward<F>(f));
    }

    void rethrow() { m_failure.rethrow(); }

private:
    // With the lock held. The first item made ready is this thread's next:
    // another is woken only for a second one.
    void painted(std::size_t i)
    {
        bool mine = true;
        for (std::size_t next : m_plan.then[i]) {
            if (--m_plan.waitsFor[next] != 0)
                continue;
            m_ready.push_back(next);
            std::push_heap(m_ready.begin(), m_ready.end(), std::greater<>());
            if (!std::exchange(mine, false))
                m_changed.notify_one();
        }
        if (++m_finished == m_items.count)
            m_changed.notify_all();
    }

    const ItemsInOrder& m_items;
    Plan m_plan;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::size_t> m_ready; // a heap, the oldest on top
    std::size_t m_finished = 0;
    FirstFailure m_failure;
};

// On a thread of the pool, where the raster engine fills in place: the
// helpers wait on this thread's items, which must not wait on fills queued
// behind the helpers. One thread is left for the fills of threads outside
// the pool. The helpers start at once and find reaches with this thread;
// once the plan is made they paint, or stop when sharing would not pay.
void paintInOrderOnPool(QThreadPool& pool, QPainter& painter, const ItemsInOrder& items)
{
    std::size_t costly = 0;
    for (std::size_t i = 0; i < items.count; ++i)
        costly += items.costly(i) ? 1 : 0;
    const int free = pool.maxThreadCount() - pool.activeThreadCount() - 1;
    const int helpers = int(std::min(costly / kItemsPerThread, std::size_t(std::max(free, 0))));
    if (costly < 2 * kItemsPerThread || helpers < 1) {
        for (std::size_t i = 0; i < items.count; ++i)
            items.paint(painter, i);
        return;
    }
    // Read here: the caller's painter is in use while the helpers set up.
    auto& image = static_cast<QImage&>(*painter.device());
    const QPainter::RenderHints hints = painter.renderHints();
    const QTransform world = painter.worldTransform();

    std::vector<std::optional<QRectF>> reaches(items.count);
    std::atomic<std::size_t> next = 0, found = 0;
    FirstFailure failure;
    const auto find = [&] {
        constexpr std::size_t kChunk = 8;
        for (std::size_t from; (from = next.fetch_add(kChunk)) < items.count;) {
            const std::size_t to = std::min(from + kChunk, items.count);
            failure.guard([&] {
                for (std::size_t i = from; i < to; ++i)
                    reaches[i] = items.reach(i);
            });
            found.fetch_add(to - from);
            found.notify_all();
        }
    };
    // Set before `planned` is raised: the order, and how many helpers paint.
    std::optional<InOrder> order;
    int painting = 0;
    std::atomic<bool> planned = false;
    QSemaphore stopped;
    int started = 0;
    const auto help = [&](int index) {
        find();
        planned.wait(false);
        if (index < painting)
            order->guard([&] {
                // The pixels the caller's painter paints, not a copy of them.
                QImage pixels(const_cast<uchar*>(image.constBits()), image.width(), image.height(),
                              image.bytesPerLine(), image.format());
                pixels.setDevicePixelRatio(image.devicePixelRatio());
                QPainter own(&pixels);
                own.setRenderHints(hints);
                own.setWorldTransform(world);
                items.setUp(own);
                order->work(own);
            });
        stopped.release();
    };
    // Whatever happens here, the helpers are let go and waited for before
    // what they touch goes.
    struct Join {
        std::atomic<bool>& planned;
        QSemaphore& stopped;
        int& started;
        void plan()
        {
            planned.store(true);
            planned.notify_all();
        }
        ~Join()
        {
            plan();
            stopped.acquire(started);
        }
    } join{planned, stopped, started};
    // Only threads free now: each runs at once, so waiting for them ends.
    while (started < helpers && pool.tryStart([&help, index = started] { help(index); }))
        ++started;
    find();
    for (std::size_t seen = found.load(); seen < items.count; seen = found.load())
        found.wait(seen);
    failure.rethrow();
    Plan plan(reaches, painter.deviceTransform());
    if (plan.sideBySide >= kSideBySide) {
        painting = int(std::min(std::size_t(started), plan.sideBySide - 1));
        order.emplace(items, std::move(plan));
    }
    join.plan();
    if (!order) {
        for (std::size_t i = 0; i < items.count; ++i)
            items.paint(painter, i);
        return;
    }
    order->work(painter);
    stopped.acquire(std::exchange(started, 0));
    order->rethrow();
}

} // namespace

void paintInOrder(QPainter& painter, const ItemsInOrder& items)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    QPaintDevice* device = painter.device();
    const bool shareable = pool && device && device->devType() == QInternal::Image &&
                           items.count >= 2 * kItemsPerThread &&
                           painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                           painter.opacity() == 1.0;
    bool shared = false;
    if (shareable && pool->contains(QThread::currentThread())) {
        paintInOrderOnPool(*pool, painter, items);
        shared = true;
    } else if (shareable) {
        paintOnPool([&] {
            shared = pool->contains(QThread::currentThread());
            if (shared)
                paintInOrderOnPool(*pool, painter, items);
        });
    }
    if (!shared)
        for (std::size_t i = 0; i < items.count; ++i)
            items.paint(painter, i);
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

struct PoolWork::State {
    QSemaphore done;
    int started = 0;
    std::deque<std::function<void()>> tasks; // stable: the pool's threads hold them
    std::vector<std::function<void()>*> here;
    std::deque<QImage> columns;
    std::vector<std::function<void()>> after;
    FirstFailure failure;

    void run(const std::function<void()>& task) { failure.guard(task); }
};

PoolWork::PoolWork() : d(std::make_unique<State>()) {}

PoolWork::~PoolWork()
{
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
    uchar* const bits = layer.bits();
    const int bytesPerPixel = layer.depth() / 8;
    const auto shared = std::make_shared<std::function<void(QImage&, int)>>(std::move(paint));
    for (const auto& [left, right] : ranges) {
        if (right <= left)
            continue;
        QImage& columns = d->columns.emplace_back(bits + qsizetype(left) * bytesPerPixel, right - left, layer.height(),
                                                  layer.bytesPerLine(), layer.format());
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
    d->done.acquire(std::exchange(d->started, 0));
    for (const std::function<void()>& step : std::exchange(d->after, {}))
        d->run(step);
    d->tasks.clear();
    d->columns.clear();
    d->failure.rethrow();
}

} // namespace velmo::chart
