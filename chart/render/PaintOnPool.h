#pragma once
// Painting a layer image on a thread of the global pool. The raster engine
// hands each large batch of a translucent fill (a long antialiased line, a
// band, a shaded box) out to that pool and waits for it: a wake-up and a wait
// per batch, which cost many times the fill itself. On one of the pool's own
// threads it fills in place, to the same pixels.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QImage;

namespace velmo::chart {

// Runs `paint` on a free thread of the global pool and waits for it; runs it
// here when no thread is free or this is one. `paint` may only touch what
// the caller lends it (an image, its painter, the data drawn): the calling
// thread waits, so nothing touches them meanwhile.
void paintOnPool(const std::function<void()>& paint);

// Work handed to the pool's threads while the calling thread goes on with
// its own, and waited for before it uses what the work painted. Whatever a
// task touches is lent to it until wait(): the caller touches none of it
// meanwhile. Destroying the work waits for it.
class PoolWork {
public:
    PoolWork();
    ~PoolWork();
    PoolWork(const PoolWork&) = delete;
    PoolWork& operator=(const PoolWork&) = delete;

    // Starts `task` on a free thread of the pool; with none free (or on one
    // of the pool's threads) it runs in wait().
    void add(std::function<void()> task);
    // Paints the device column ranges [first, second) of `layer` (which must
    // not overlap), each as a task: `paint(columns, left)` paints into
    // `columns`, an image over the layer's own pixels from device column
    // `left` on (at the layer's pixel ratio). A range's edges cut what
    // crosses them: a thin line may differ there by a shade from the layer
    // painted whole.
    void addColumns(QImage& layer, const std::vector<std::pair<int, int>>& ranges,
                    std::function<void(QImage& columns, int left)> paint);
    // Runs in wait(), once every task has run, in the order given.
    void then(std::function<void()> step);
    // Returns when every task and every step after them has run; rethrows
    // the first failure.
    void wait();

private:
    struct State;
    std::unique_ptr<State> d;
};

// Clears device columns [from, to) of `layer`.
void clearColumns(QImage& layer, int from, int to);

// Bands of a layer painted at once: half the cores, at most four.
int poolBands();

// Columns [from, to) in up to `bands` ranges side by side, none narrow.
std::vector<std::pair<int, int>> columnBands(int from, int to, int bands);

} // namespace velmo::chart
