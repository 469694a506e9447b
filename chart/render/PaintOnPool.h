#pragma once
// Painting a layer image on a thread of the global pool. The raster engine
// hands each large batch of a translucent fill (a long antialiased line, a
// band, a shaded box) out to that pool and waits for it: a wake-up and a wait
// per batch, which cost many times the fill itself. On one of the pool's own
// threads it fills in place, to the same pixels.
#include <functional>
#include <utility>
#include <vector>

class QImage;

namespace velmo::chart {

// Runs `paint` on a free thread of the global pool and waits for it; runs it
// here when no thread is free or this is one. `paint` may only touch what
// the caller lends it (an image, its painter, the data drawn): the calling
// thread waits, so nothing touches them meanwhile.
void paintOnPool(const std::function<void()>& paint);

// Paints the device column ranges [first, second) of `layer` (which must not
// overlap) at once, each on a thread of the pool: `paint(columns, left)`
// paints into `columns`, an image over the layer's own pixels from device
// column `left` on (at the layer's pixel ratio). A range's edges cut what
// crosses them: a thin line may differ there by a shade from the layer
// painted whole.
void paintColumnsOnPool(QImage& layer, const std::vector<std::pair<int, int>>& ranges,
                        const std::function<void(QImage& columns, int left)>& paint);
// Columns of several layers at once.
struct ColumnPaint {
    QImage* layer = nullptr;
    std::vector<std::pair<int, int>> ranges;
    std::function<void(QImage& columns, int left)> paint;
};
void paintColumnsOnPool(const std::vector<ColumnPaint>& paints);
// Columns [from, to) in up to `bands` ranges side by side, none narrow.
std::vector<std::pair<int, int>> columnBands(int from, int to, int bands);
// Runs every task at once, each on a free thread of the pool (here when none
// is free), and returns when all have run; rethrows the first failure.
void runOnPool(const std::vector<std::function<void()>>& tasks);
// Columns [from, to) in up to `bands` ranges side by side, none narrow.
std::vector<std::pair<int, int>> columnBands(int from, int to, int bands);

} // namespace velmo::chart
